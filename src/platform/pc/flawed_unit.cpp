// The flawed unit is the emulation's table of operations with its divide replaced: the divider
// is part of the unit, so no reset or other unit's call can swap it. The emulation's table is
// constant-initialised, so it is complete before this copy of it is made.
//
// Its FDIV m32 (the one divide the program issues) calls the C library's interface,
// veldranox_fdiv.h, as another emulator would: the single widened with its load's exceptions,
// then the flawed table's divide.
#include "platform/pc/flawed_unit.h"

#include "fpu/emulated_unit.h"
#include "srt/veldranox_fdiv.h"

namespace pc {

namespace {

uint16_t flawed_single_divide(soft_float::Extended dividend, uint32_t divisor_bits,
                              uint16_t control_word, soft_float::Extended* quotient) {
  veldranox_fdiv_extended divisor;
  const uint16_t widened = veldranox_fdiv_widen_single(divisor_bits, &divisor);
  veldranox_fdiv_extended q = {quotient->significand, quotient->sign_exponent};
  const uint16_t raised = veldranox_fdiv_divide_widened(
      VELDRANOX_FDIV_FLAWED, {dividend.significand, dividend.sign_exponent}, divisor, widened,
      control_word, &q);
  *quotient = {q.significand, q.sign_exponent};
  return raised;
}

void flawed_divide_by_single(const volatile float* divisor) {
  soft_float::divide_by_single_through(divisor, flawed_single_divide);
}

fpu::Unit with_flawed_divide(fpu::Unit unit) {
  unit.divide_by_single = flawed_divide_by_single;
  return unit;
}

}  // namespace

const fpu::Unit flawed_float_unit = with_flawed_divide(soft_float::emulated_unit);

}  // namespace pc
