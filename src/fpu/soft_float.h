// The x87's arithmetic in software, on the 80-bit register format: widening, rounding, narrowing
// and division, each call depending on its arguments alone. The emulated unit (fpu/emulated_unit.h)
// and the divider models (src/srt) build on it.
#pragma once

#include <cstdint>

#include "fpu/unit.h"

namespace soft_float {

// A value in the unit's register format: explicit integer bit in bit 63 of the significand,
// 15-bit exponent biased by 16383 in bits 0-14 of sign_exponent, sign in bit 15.
struct Extended {
  uint64_t significand;
  uint16_t sign_exponent;
};

// Status word bits that fpu/unit.h leaves out.
constexpr uint16_t condition_c1 = 0x0200;  // rounded up; on a stack fault, overflow
constexpr uint16_t error_summary = 0x0080;
constexpr uint16_t busy = 0x8000;
constexpr uint16_t exception_flags = 0x003F;
constexpr uint16_t condition_codes =
    fpu::condition_c0 | condition_c1 | fpu::condition_c2 | fpu::condition_c3;

constexpr uint64_t quiet_bit = 0x4000000000000000;  // of a NaN's significand
constexpr Extended indefinite = {0xC000000000000000, 0xFFFF};
constexpr uint32_t single_indefinite = 0xFFC00000;
constexpr uint64_t double_indefinite = 0xFFF8000000000000;

enum class Kind : uint8_t {
  zero,
  denormal,  // pseudo-denormals too: the 387 and later take them as denormal operands
  normal,
  infinity,
  quiet_nan,
  signalling_nan,
  unsupported  // unnormals, pseudo-infinities, pseudo-NaNs
};

Kind kind_of(const Extended& x);
bool is_nan(Kind kind);

// Sets or clears C1 in a status word.
void set_c1(uint16_t& status, bool on);

// floor(a * 2^66 / b) = high * 2^64 + low; inexact: remainder non-zero
struct WideQuotient {
  uint64_t low;
  uint8_t high;
  bool inexact;
};

// The divider at the heart of divide; a, b in [2^63, 2^64).
using SignificandDivider = WideQuotient (*)(uint64_t a, uint64_t b);

// The correct divider: restoring division, one quotient bit per shift and subtract.
WideQuotient exact_divide(uint64_t a, uint64_t b);

// Exact widenings of IEEE single and double bit patterns and of integers. A signalling NaN stays
// signalling and a denormal comes out normalised; the load's exceptions are given apart.
Extended from_single(uint32_t bits);
Extended from_double(uint64_t bits);
Extended from_integer(int32_t value);

// What loading the single or double raises on the x87: DE for a denormal, IE for a signalling NaN.
uint16_t single_load_exceptions(uint32_t bits);
uint16_t double_load_exceptions(uint64_t bits);

// The operations below take the control word's precision, rounding and masks as the unit does.
// They OR the exceptions they raise into status and set its C1 as the instruction would (rounded
// up or not). Where an unmasked exception would leave the destination unchanged, the value
// returned is not to be stored.

// FST m32 / FST m64: rounding by the rounding control, overflow to infinity or the largest
// finite number, gradual underflow to denormals.
uint32_t to_single(Extended value, uint16_t control_word, uint16_t& status);
uint64_t to_double(Extended value, uint16_t control_word, uint16_t& status);

// FDIV: a / b rounded to the precision control's 24, 53 or 64 bits. An unmasked overflow or
// underflow gives the rounded quotient with its exponent wrapped by 24576, as the unit delivers
// it to the handler. loaded: what widening a memory operand raised; its DE counts where a
// denormal register operand's would (after the invalid, NaN and zero-divide cases).
Extended divide(Extended a, Extended b, uint16_t control_word, uint16_t& status,
                SignificandDivider divider, uint16_t loaded = 0);

// The stores and the divide for the emulated unit (fpu/emulated_unit.cpp), which comes in two
// builds: with run_word_only they take fpu::run_control_word whatever word they are given, and
// the compiler leaves out the precisions, roundings and masks that word never has (the DOS
// build's emulation). loaded as for divide.
template <bool run_word_only>
uint32_t single_store(Extended value, uint16_t control_word, uint16_t& status);
template <bool run_word_only>
uint64_t double_store(Extended value, uint16_t control_word, uint16_t& status);
template <bool run_word_only>
Extended divided(const Extended& a, const Extended& b, uint16_t control_word, uint16_t& status,
                 SignificandDivider divider, uint16_t loaded);

// -1, 0, 1 for a below, equal to or above b; both finite or infinite, neither a NaN.
int8_t order(const Extended& a, const Extended& b);

}  // namespace soft_float
