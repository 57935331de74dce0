// The floating-point units of the emulated PC, and its error signal. The boundary's floating-point
// functions (platform/platform.h) are defined beside this.
#pragma once

#include "fpu/unit.h"
#include "platform/pc/machine.h"

namespace pc {

// The unit the emulated PC reports as fitted, by kind (nullptr for none).
const fpu::Unit* float_unit_for(FpuKind kind);

// The unit's error signal, taken over for the run and given back at its end.
void take_float_signal();
void release_float_signal();

}  // namespace pc
