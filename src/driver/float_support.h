// The floating-point support: chooses, once at start-up, whether floating-point instructions run
// on the hardware unit or in the software emulation, and turns unmasked floating-point
// exceptions into the fatal error report.
#pragma once

#include <cstdint>

#include "console/text.h"
#include "fpu/unit.h"

enum class FloatMode : uint8_t { HardwareUnit, SoftwareEmulation };

namespace float_support {

// Reads the environment block and the equipment word, prepares the chosen unit and sets the
// control word 0x1332. False when the hardware unit is reported but cannot be used.
bool init_floating_point(FloatMode& mode);

// The unit chosen by init_floating_point, each call noted for the report of an exception in it.
const fpu::Unit& unit();

// The chosen unit itself, beneath the noting calls.
const fpu::Unit& chosen_unit();

struct ErrorKind {
  uint8_t number;
  Text message;
};
// The error number and message for an exception status word.
ErrorKind classify(uint16_t status_word);

}  // namespace float_support
