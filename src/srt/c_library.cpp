// The C library's functions, on the model and the software arithmetic. Built without exceptions
// and run-time type information, and linked as C: nothing here may need the C++ run-time. Nothing
// here writes anything but what a caller hands it.
#include "fpu/soft_float.h"
#include "srt/divider.h"
#include "srt/veldranox_fdiv.h"

namespace {

constexpr uint64_t top_bit = 0x8000000000000000;
constexpr uint16_t raised_bits = 0x003F | VELDRANOX_FDIV_C1;
constexpr uint16_t leaves_destination = VELDRANOX_FDIV_IE | VELDRANOX_FDIV_DE | VELDRANOX_FDIV_ZE;

bool is_flawed(veldranox_fdiv_table divider) {
  return static_cast<int>(divider) == VELDRANOX_FDIV_FLAWED;
}

srt::Table table_of(veldranox_fdiv_table divider) {
  return is_flawed(divider) ? srt::Table::flawed : srt::Table::correct;
}

// Both exact: integer division, and on the flawed table the SRT steps where the divisor may
// reach a missing cell.
soft_float::SignificandDivider divider_of(veldranox_fdiv_table divider) {
  return is_flawed(divider) ? &srt::quick_flawed_divide : &srt::integer_divide;
}

soft_float::Extended extended_of(veldranox_fdiv_extended value) {
  return {value.significand, value.sign_exponent};
}

veldranox_fdiv_extended api_of(soft_float::Extended value) {
  return {value.significand, value.sign_exponent};
}

veldranox_fdiv_word word_of(unsigned __int128 value) {
  return {static_cast<uint64_t>(value), static_cast<uint8_t>((value >> 64) & 7)};
}

veldranox_fdiv_wide wide_of(soft_float::WideQuotient q) {
  return {q.low, q.high, static_cast<uint8_t>(q.inexact ? 1 : 0)};
}

}  // namespace

extern "C" {

veldranox_fdiv_extended veldranox_fdiv_from_bytes(const unsigned char bytes[10]) {
  veldranox_fdiv_extended value{0, 0};
  if (bytes == nullptr) return value;
  for (int i = 7; i >= 0; --i) value.significand = value.significand << 8 | bytes[i];
  value.sign_exponent = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
  return value;
}

void veldranox_fdiv_to_bytes(veldranox_fdiv_extended value, unsigned char bytes[10]) {
  if (bytes == nullptr) return;
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value.significand >> (8 * i));
  bytes[8] = static_cast<unsigned char>(value.sign_exponent);
  bytes[9] = static_cast<unsigned char>(value.sign_exponent >> 8);
}

uint16_t veldranox_fdiv_divide_widened(veldranox_fdiv_table divider,
                                       veldranox_fdiv_extended dividend,
                                       veldranox_fdiv_extended divisor, uint16_t widened,
                                       uint16_t control_word, veldranox_fdiv_extended* quotient) {
  uint16_t status = 0;
  const soft_float::Extended q =
      soft_float::divide(extended_of(dividend), extended_of(divisor), control_word, status,
                         divider_of(divider), widened);
  if (quotient != nullptr && (status & ~control_word & leaves_destination) == 0) {
    *quotient = api_of(q);
  }
  return status & raised_bits;
}

uint16_t veldranox_fdiv_divide(veldranox_fdiv_table divider, veldranox_fdiv_extended dividend,
                               veldranox_fdiv_extended divisor, uint16_t control_word,
                               veldranox_fdiv_extended* quotient) {
  return veldranox_fdiv_divide_widened(divider, dividend, divisor, 0, control_word, quotient);
}

uint16_t veldranox_fdiv_divide_bytes(veldranox_fdiv_table divider, const unsigned char dividend[10],
                                     const unsigned char divisor[10], uint16_t control_word,
                                     unsigned char quotient[10]) {
  if (dividend == nullptr || divisor == nullptr) return VELDRANOX_FDIV_IE;
  veldranox_fdiv_extended q = veldranox_fdiv_from_bytes(quotient);
  const uint16_t status =
      veldranox_fdiv_divide(divider, veldranox_fdiv_from_bytes(dividend),
                            veldranox_fdiv_from_bytes(divisor), control_word, &q);
  veldranox_fdiv_to_bytes(q, quotient);
  return status;
}

uint16_t veldranox_fdiv_widen_single(uint32_t bits, veldranox_fdiv_extended* value) {
  if (value != nullptr) *value = api_of(soft_float::from_single(bits));
  return soft_float::single_load_exceptions(bits);
}

uint16_t veldranox_fdiv_widen_double(uint64_t bits, veldranox_fdiv_extended* value) {
  if (value != nullptr) *value = api_of(soft_float::from_double(bits));
  return soft_float::double_load_exceptions(bits);
}

veldranox_fdiv_extended veldranox_fdiv_widen_int16(int16_t integer) {
  return api_of(soft_float::from_integer(integer));
}

veldranox_fdiv_extended veldranox_fdiv_widen_int32(int32_t integer) {
  return api_of(soft_float::from_integer(integer));
}

int veldranox_fdiv_may_reach_flaw(uint64_t significand) {
  if (significand == 0) return 0;
  return srt::may_reach_flaw(significand << __builtin_clzll(significand)) ? 1 : 0;
}

veldranox_fdiv_wide veldranox_fdiv_significands(veldranox_fdiv_table divider, uint64_t a,
                                                uint64_t b) {
  if (!(a & top_bit) || !(b & top_bit)) return {0, 0, 0};
  return wide_of(divider_of(divider)(a, b));
}

int veldranox_fdiv_reaches_flaw(uint64_t a, uint64_t b) {
  return (a & top_bit) && (b & top_bit) && srt::quick_touches_flawed_cell(a, b);
}

int veldranox_fdiv_trace_divide(veldranox_fdiv_table divider, uint64_t a, uint64_t b,
                                veldranox_fdiv_trace* trace) {
  if (!(a & top_bit) || !(b & top_bit) || trace == nullptr) return -1;
  srt::Trace steps;
  const soft_float::WideQuotient q = srt::divide(a, b, table_of(divider), &steps);
  trace->column = steps.column;
  trace->first_missing_step = steps.first_bad_step;
  for (int k = 0; k < srt::steps; ++k) {
    veldranox_fdiv_step& step = trace->step[k];
    step.remainder = word_of(static_cast<unsigned __int128>(srt::assimilated(steps.p[k])));
    step.sum = word_of(steps.p[k].sum);
    step.carry = word_of(steps.p[k].carry);
    step.row = steps.row[k];
    step.digit = steps.digit[k];
    step.missing = srt::missing_cell(steps.column, steps.row[k]) ? 1 : 0;
  }
  trace->last_sum = word_of(steps.last.sum);
  trace->last_carry = word_of(steps.last.carry);
  trace->quotient = wide_of(q);
  return 0;
}

}  // extern "C"
