// The x87 emulated in software: an eight-register stack machine running the probe's instructions
// on the arithmetic of fpu/soft_float.h. Its registers, status and control word are this file's
// state, one unit for the whole program.
#pragma once

#include <cstdint>

#include "fpu/soft_float.h"
#include "fpu/unit.h"

namespace soft_float {

extern const fpu::Unit emulated_unit;

// The same unit (the same registers and status) for the run's control word alone: its arithmetic
// and masks are those of fpu::run_control_word whatever control word it holds, so a build that
// needs no other carries only what that word needs.
extern const fpu::Unit run_word_unit;

// Where an exception that is unmasked in the control word goes, at once, with the status word as
// it then stands (error summary and busy set). The handler need not return. With none set, the
// status bits are only recorded.
void set_error_handler(void (*handler)(uint16_t status_word));

// An FDIV m32's arithmetic from elsewhere: the dividend ST(0), the single's bits, the control
// word; it returns the status bits raised (C1 among them) and writes *quotient unless an
// unmasked exception leaves ST(0) as it was.
using SingleDivide = uint16_t (*)(Extended dividend, uint32_t divisor_bits, uint16_t control_word,
                                  Extended* quotient);

// The emulated unit's FDIV m32 with that arithmetic, for a unit that differs from emulated_unit
// in its divide alone: the same registers, status and exceptions.
void divide_by_single_through(const volatile float* divisor, SingleDivide divide);

// The emulated unit's state, for checks.
uint16_t status_word();
uint16_t control_word();
Extended stack_register(uint8_t index);  // ST(index), whatever its tag

}  // namespace soft_float
