// A floating-point unit as the division probe drives it: the x87 itself, the software emulation,
// or a modelled unit of an emulated machine. Each operation is one x87 instruction (or, for
// compare_and_pop, the short sequence FCOMPP / FSTSW / FWAIT), working on the unit's register
// stack.
#pragma once

#include <cstdint>

namespace fpu {

// Status word bits.
constexpr uint16_t invalid_operation = 0x0001;
constexpr uint16_t denormal_operand = 0x0002;
constexpr uint16_t zero_divide = 0x0004;
constexpr uint16_t overflow = 0x0008;
constexpr uint16_t underflow = 0x0010;
constexpr uint16_t precision = 0x0020;
constexpr uint16_t stack_fault = 0x0040;
constexpr uint16_t condition_c0 = 0x0100;
constexpr uint16_t condition_c2 = 0x0400;
constexpr uint16_t condition_c3 = 0x4000;

// The control word in force for the whole run: 64-bit significand, round to nearest, affine
// infinity; invalid, zero-divide and overflow unmasked; denormal, underflow and precision masked.
constexpr uint16_t run_control_word = 0x1332;

// The unit's defaults after FNINIT: every exception masked.
constexpr uint16_t initial_control_word = 0x037F;

struct Unit {
  void (*reset)();  // FNINIT: empty stack, exceptions cleared, initial control word
  void (*set_control_word)(uint16_t control_word);          // FLDCW
  void (*load_single)(const volatile float* source);        // FLD m32
  void (*store_single_pop)(volatile float* target);         // FSTP m32
  void (*load_double)(const volatile double* source);       // FLD m64
  void (*store_double_pop)(volatile double* target);        // FSTP m64
  void (*divide_by_single)(const volatile float* divisor);  // FDIV m32: top = top / memory
  uint16_t (*compare_and_pop)();                            // FCOMPP; FSTSW; FWAIT -> status
  void (*wait)();                                           // FWAIT
  uint8_t (*registers_in_use)();                            // registers not tagged empty
};

}  // namespace fpu
