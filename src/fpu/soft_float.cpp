// The x87's arithmetic in software. Integer arithmetic only, and no 64-bit division: the DOS
// build has no run-time library to lend it. Nothing here keeps state between calls.
#include "fpu/soft_float.h"

namespace soft_float {
namespace {

constexpr uint16_t sign_bit = 0x8000;
constexpr uint16_t exponent_mask = 0x7FFF;
constexpr uint64_t integer_bit = 0x8000000000000000;
constexpr int32_t extended_bias = 16383;
constexpr int32_t double_bias = 1023;
constexpr int32_t single_bias = 127;
constexpr int32_t wrap_adjust = 24576;  // exponent shift of an unmasked overflow or underflow

// Rounding control, bits 10-11 of the control word.
constexpr uint8_t to_nearest = 0;
constexpr uint8_t toward_minus = 1;
constexpr uint8_t toward_plus = 2;

// The arithmetic and the unit are written once for any control word. Instantiated with
// run_word_only, they take the run's control word as a constant, whatever word they are given or
// the unit holds, and the compiler leaves out the precisions, roundings and masks it never has.
template <bool run_word_only>
constexpr uint16_t in_force(uint16_t control_word) {
  return run_word_only ? fpu::run_control_word : control_word;
}

bool negative(const Extended& x) {
  return (x.sign_exponent & sign_bit) != 0;
}

Extended infinity(uint16_t sign) {
  return {integer_bit, static_cast<uint16_t>(sign | 0x7FFF)};
}

Extended zero(uint16_t sign) {
  return {0, sign};
}

// A finite non-zero value: significand * 2^(exponent - 63), significand's top bit set.
struct Unpacked {
  uint64_t significand;
  int32_t exponent;
};

// Shifts a non-zero significand up until its top bit is set, in halving steps.
Unpacked normalise(uint64_t significand, int32_t exponent) {
  for (uint8_t step = 32; step != 0; step >>= 1) {
    if ((significand >> (64 - step)) == 0) {
      significand <<= step;
      exponent -= step;
    }
  }
  return {significand, exponent};
}

// A denormal's exponent field 0 counts as 1, its integer bit as clear.
Unpacked unpack(const Extended& x) {
  int32_t exponent = x.sign_exponent & exponent_mask;
  if (exponent == 0) exponent = 1;
  if (x.significand & integer_bit) return {x.significand, exponent};  // nothing to shift
  return normalise(x.significand, exponent);
}

// A rounding of high (and low below it) to a multiple of 2^dropped: kept counts those multiples.
// carry: kept wrapped around, the value is 2^64 (only when nothing is dropped).
struct Rounding {
  uint64_t kept;
  bool carry;
  bool inexact;
  bool up;
};

Rounding round_off(uint64_t high, uint64_t low, uint32_t dropped, bool minus, uint8_t mode) {
  Rounding r{};
  bool guard = false;
  bool sticky = false;
  if (dropped == 0) {
    r.kept = high;
    guard = (low >> 63) != 0;
    sticky = (low << 1) != 0;
  } else if (dropped <= 64) {
    r.kept = dropped == 64 ? 0 : high >> dropped;
    guard = ((high >> (dropped - 1)) & 1) != 0;
    sticky = (dropped > 1 && (high << (65 - dropped)) != 0) || low != 0;
  } else {
    r.kept = 0;
    sticky = high != 0 || low != 0;
  }
  r.inexact = guard || sticky;
  if (mode == to_nearest) {
    r.up = guard && (sticky || (r.kept & 1) != 0);
  } else if (mode == toward_minus) {
    r.up = r.inexact && minus;
  } else if (mode == toward_plus) {
    r.up = r.inexact && !minus;
  }
  if (r.up) {
    ++r.kept;
    r.carry = r.kept == 0;
  }
  return r;
}

// A format to round into: precision in bits and largest biased exponent. Its denormals have
// their last bit where the smallest normal number has its.
struct Format {
  uint8_t precision;
  int32_t max_exponent;
};

// A rounded result: significand in the 64-bit frame (top bit clear for a denormal), biased
// exponent field, the exceptions raised, and whether the magnitude was rounded up.
struct Result {
  uint64_t significand;
  int32_t exponent;
  uint16_t flags;
  bool up;
};

uint8_t rounding_mode(uint16_t control_word) {
  return (control_word >> 10) & 3;
}

bool is_masked(uint16_t control_word, uint16_t flag) {
  return (control_word & flag) != 0;
}

// Rounds significand * 2^(exponent - 63) plus low below it (bits further down folded into low's
// lowest bit) into the format. Tininess and overflow are judged after rounding to the precision
// with an unbounded exponent, as the x87 does.
template <bool run_word_only>
Result round_value(bool minus, uint64_t significand, uint64_t low, int32_t exponent,
                   const Format& format, uint16_t control_word) {
  control_word = in_force<run_word_only>(control_word);
  uint8_t mode = rounding_mode(control_word);
  uint8_t dropped = 64 - format.precision;
  Rounding n = round_off(significand, low, dropped, minus, mode);
  uint64_t rounded;
  int32_t rounded_exponent = exponent;
  if (n.carry || (format.precision < 64 && (n.kept >> format.precision) != 0)) {
    rounded = integer_bit;
    ++rounded_exponent;
  } else {
    rounded = n.kept << dropped;
  }
  uint16_t inexact = n.inexact ? fpu::precision : 0;

  if (rounded_exponent > format.max_exponent) {
    if (!is_masked(control_word, fpu::overflow)) {
      return {rounded, rounded_exponent - wrap_adjust,
              static_cast<uint16_t>(fpu::overflow | inexact), n.up};
    }
    uint16_t flags = fpu::overflow | fpu::precision;
    bool to_infinity =
        mode == to_nearest || (mode == toward_plus && !minus) || (mode == toward_minus && minus);
    if (to_infinity) return {integer_bit, format.max_exponent + 1, flags, true};
    return {~uint64_t{0} << dropped, format.max_exponent, flags, false};
  }

  if (rounded_exponent < 1) {
    if (!is_masked(control_word, fpu::underflow)) {
      return {rounded, rounded_exponent + wrap_adjust,
              static_cast<uint16_t>(fpu::underflow | inexact), n.up};
    }
    // Denormalise: shifting the exponent up to 1 moves the rounding point up as far.
    uint32_t shift = static_cast<uint32_t>(1 - exponent);
    if (shift > 200) shift = 200;  // all of it sticky by then
    Rounding d = round_off(significand, low, dropped + shift, minus, mode);
    uint64_t field = d.kept << dropped;
    uint16_t flags = d.inexact ? static_cast<uint16_t>(fpu::underflow | fpu::precision) : 0;
    return {field, (field & integer_bit) ? 1 : 0, flags, d.up};
  }

  return {rounded, rounded_exponent, inexact, n.up};
}

// Precision control 00 is 24 bits, 10 is 53, 11 (and the reserved 01) 64. Below 64 bits the
// register's denormals lose bits from the reduced precision, as the x87 rounds them.
constexpr Format extended_format(uint16_t control_word) {
  uint8_t control = (control_word >> 8) & 3;
  uint8_t precision = control == 0 ? 24 : control == 2 ? 53 : 64;
  return {precision, 0x7FFE};
}

constexpr Format double_format = {53, 0x7FE};
constexpr Format single_format = {24, 0xFE};

// The NaN an operation on NaNs gives: a quiet NaN operand before a signalling one, else the one
// with the larger significand, quietened; of two with the same significand, the positive one.
Extended nan_result(const Extended& a, Kind a_kind, const Extended& b, Kind b_kind) {
  Extended pick = a;
  if (is_nan(a_kind) && is_nan(b_kind)) {
    if (a_kind != b_kind) {
      pick = a_kind == Kind::quiet_nan ? a : b;
    } else if (b.significand > a.significand || (b.significand == a.significand && !negative(b))) {
      pick = b;
    }
  } else if (is_nan(b_kind)) {
    pick = b;
  }
  pick.significand |= quiet_bit;
  return pick;
}

// Narrowing for the stores: the rounded value's field bits, or the special cases'.
struct Narrowed {
  uint64_t sign;  // 1 for negative
  int32_t exponent;
  uint64_t significand;  // 64-bit frame
};

template <bool run_word_only>
Narrowed narrow(Extended value, const Format& format, int32_t bias, uint16_t control_word,
                uint16_t& status, bool& indefinite_result) {
  set_c1(status, false);
  indefinite_result = false;
  Narrowed out{negative(value) ? 1u : 0u, 0, 0};
  switch (kind_of(value)) {
    case Kind::zero:
      return out;
    case Kind::unsupported:
      status |= fpu::invalid_operation;
      indefinite_result = true;
      return out;
    case Kind::signalling_nan:
      status |= fpu::invalid_operation;
      value.significand |= quiet_bit;
      [[fallthrough]];
    case Kind::quiet_nan:
    case Kind::infinity:
      out.exponent = format.max_exponent + 1;
      out.significand = value.significand;
      return out;
    default:
      break;
  }
  Unpacked u = unpack(value);
  Result r = round_value<run_word_only>(out.sign != 0, u.significand, 0,
                                        u.exponent - extended_bias + bias, format, control_word);
  status |= r.flags;
  set_c1(status, r.up);
  out.exponent = r.exponent;
  out.significand = r.significand;
  return out;
}

}  // namespace

Kind kind_of(const Extended& x) {
  uint16_t exponent = x.sign_exponent & exponent_mask;
  if (exponent == 0) return x.significand == 0 ? Kind::zero : Kind::denormal;
  if (!(x.significand & integer_bit)) return Kind::unsupported;
  if (exponent != exponent_mask) return Kind::normal;
  if ((x.significand << 1) == 0) return Kind::infinity;
  return (x.significand & quiet_bit) ? Kind::quiet_nan : Kind::signalling_nan;
}

bool is_nan(Kind kind) {
  return kind == Kind::quiet_nan || kind == Kind::signalling_nan;
}

void set_c1(uint16_t& status, bool on) {
  status = static_cast<uint16_t>((status & ~condition_c1) | (on ? condition_c1 : 0));
}

WideQuotient exact_divide(uint64_t a, uint64_t b) {
  WideQuotient q{0, 0, false};
  uint64_t remainder = a;
  if (remainder >= b) {
    remainder -= b;
    q.low = 1;
  }
  for (uint8_t bit = 0; bit < 66; ++bit) {
    bool carry = (remainder >> 63) != 0;  // the doubled remainder's 65th bit
    remainder <<= 1;
    q.high = static_cast<uint8_t>((q.high << 1) | (q.low >> 63));
    q.low <<= 1;
    if (carry || remainder >= b) {
      remainder -= b;
      q.low |= 1;
    }
  }
  q.inexact = remainder != 0;
  return q;
}

namespace {

// An IEEE value taken apart: its sign in bit 15, its biased exponent (all_ones for infinities
// and NaNs), its fraction moved up to sit just below the integer bit.
Extended widen(uint16_t sign, uint16_t exponent, uint16_t all_ones, uint64_t fraction,
               int32_t bias) {
  if (exponent == all_ones) return {integer_bit | fraction, static_cast<uint16_t>(sign | 0x7FFF)};
  if (exponent == 0) {
    if (fraction == 0) return zero(sign);
    Unpacked u = normalise(fraction, 1 - bias + extended_bias);
    return {u.significand, static_cast<uint16_t>(sign | u.exponent)};
  }
  return {integer_bit | fraction, static_cast<uint16_t>(sign | (exponent - bias + extended_bias))};
}

}  // namespace

Extended from_single(uint32_t bits) {
  return widen(static_cast<uint16_t>((bits >> 16) & sign_bit), (bits >> 23) & 0xFF, 0xFF,
               uint64_t{bits & 0x7FFFFF} << 40, single_bias);
}

Extended from_double(uint64_t bits) {
  return widen(static_cast<uint16_t>((bits >> 48) & sign_bit), (bits >> 52) & 0x7FF, 0x7FF,
               (bits & 0xFFFFFFFFFFFFF) << 11, double_bias);
}

Extended from_integer(int32_t value) {
  if (value == 0) return zero(0);
  const uint16_t sign = value < 0 ? sign_bit : 0;
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  Unpacked u = normalise(magnitude, 63 + extended_bias);
  return {u.significand, static_cast<uint16_t>(sign | u.exponent)};
}

uint16_t single_load_exceptions(uint32_t bits) {
  const uint32_t exponent = bits & 0x7F800000;
  const uint32_t fraction = bits & 0x7FFFFF;
  if (exponent == 0 && fraction != 0) return fpu::denormal_operand;
  if (exponent == 0x7F800000 && fraction != 0 && !(fraction & 0x400000)) {
    return fpu::invalid_operation;
  }
  return 0;
}

uint16_t double_load_exceptions(uint64_t bits) {
  const uint64_t exponent = bits & 0x7FF0000000000000;
  const uint64_t fraction = bits & 0xFFFFFFFFFFFFF;
  if (exponent == 0 && fraction != 0) return fpu::denormal_operand;
  if (exponent == 0x7FF0000000000000 && fraction != 0 && !(fraction & 0x8000000000000)) {
    return fpu::invalid_operation;
  }
  return 0;
}

template <bool run_word_only>
uint32_t single_store(Extended value, uint16_t control_word, uint16_t& status) {
  bool indefinite_result;
  Narrowed n = narrow<run_word_only>(value, single_format, single_bias, control_word, status,
                                     indefinite_result);
  if (indefinite_result) return single_indefinite;
  return static_cast<uint32_t>(n.sign << 31) | (static_cast<uint32_t>(n.exponent) << 23) |
         (static_cast<uint32_t>(n.significand >> 40) & 0x7FFFFF);
}

template <bool run_word_only>
uint64_t double_store(Extended value, uint16_t control_word, uint16_t& status) {
  bool indefinite_result;
  Narrowed n = narrow<run_word_only>(value, double_format, double_bias, control_word, status,
                                     indefinite_result);
  if (indefinite_result) return double_indefinite;
  return (n.sign << 63) | (static_cast<uint64_t>(n.exponent) << 52) |
         ((n.significand >> 11) & 0xFFFFFFFFFFFFF);
}

template <bool run_word_only>
Extended divided(const Extended& a, const Extended& b, uint16_t control_word, uint16_t& status,
                 SignificandDivider divider, uint16_t loaded) {
  control_word = in_force<run_word_only>(control_word);
  set_c1(status, false);
  Kind a_kind = kind_of(a);
  Kind b_kind = kind_of(b);
  uint16_t sign = (a.sign_exponent ^ b.sign_exponent) & sign_bit;

  if (a_kind == Kind::unsupported || b_kind == Kind::unsupported) {
    status |= fpu::invalid_operation;
    return indefinite;
  }
  if (is_nan(a_kind) || is_nan(b_kind)) {
    if (a_kind == Kind::signalling_nan || b_kind == Kind::signalling_nan) {
      status |= fpu::invalid_operation;
    }
    return nan_result(a, a_kind, b, b_kind);
  }
  if ((a_kind == Kind::zero && b_kind == Kind::zero) ||
      (a_kind == Kind::infinity && b_kind == Kind::infinity)) {
    status |= fpu::invalid_operation;
    return indefinite;
  }
  if (b_kind == Kind::zero) {
    if (a_kind != Kind::infinity) status |= fpu::zero_divide;
    return infinity(sign);
  }
  if (a_kind == Kind::denormal || b_kind == Kind::denormal || (loaded & fpu::denormal_operand)) {
    status |= fpu::denormal_operand;
    if (!is_masked(control_word, fpu::denormal_operand)) return a;
  }
  if (a_kind == Kind::infinity) return infinity(sign);
  if (a_kind == Kind::zero || b_kind == Kind::infinity) return zero(sign);

  Unpacked x = unpack(a);
  Unpacked y = unpack(b);
  WideQuotient q = divider(x.significand, y.significand);
  // The quotient's top bit sits at 66 for a >= b, at 65 otherwise; take whatever the divider
  // gave and bring its top bit to bit 63, the rest into low.
  int32_t exponent = x.exponent - y.exponent + extended_bias;
  uint64_t significand;
  uint64_t low;
  if (q.high != 0) {
    const uint8_t length = q.high >= 4 ? 3 : q.high >= 2 ? 2 : 1;  // high is below 8
    significand = (static_cast<uint64_t>(q.high) << (64 - length)) | (q.low >> length);
    low = q.low << (64 - length);
    exponent += length - 3;
  } else if (q.low != 0) {
    Unpacked n = normalise(q.low, 63 - 66);
    significand = n.significand;
    low = 0;
    exponent += n.exponent;
  } else {
    if (q.inexact) status |= fpu::precision;
    return zero(sign);
  }
  if (q.inexact) low |= 1;

  Result r = round_value<run_word_only>(sign != 0, significand, low, exponent,
                                        extended_format(control_word), control_word);
  status |= r.flags;
  set_c1(status, r.up);
  return {r.significand, static_cast<uint16_t>(sign | (r.exponent & exponent_mask))};
}

template uint32_t single_store<false>(Extended, uint16_t, uint16_t&);
template uint32_t single_store<true>(Extended, uint16_t, uint16_t&);
template uint64_t double_store<false>(Extended, uint16_t, uint16_t&);
template uint64_t double_store<true>(Extended, uint16_t, uint16_t&);
template Extended divided<false>(const Extended&, const Extended&, uint16_t, uint16_t&,
                                 SignificandDivider, uint16_t);
template Extended divided<true>(const Extended&, const Extended&, uint16_t, uint16_t&,
                                SignificandDivider, uint16_t);

// -1, 0, 1 for below, equal, above; both finite or infinite, neither a NaN.
int8_t order(const Extended& a, const Extended& b) {
  Kind a_kind = kind_of(a);
  Kind b_kind = kind_of(b);
  if (a_kind == Kind::zero && b_kind == Kind::zero) return 0;
  bool a_minus = negative(a) && a_kind != Kind::zero;
  bool b_minus = negative(b) && b_kind != Kind::zero;
  if (a_minus != b_minus) return a_minus ? -1 : 1;
  int8_t magnitude;
  if (a_kind == Kind::zero || b_kind == Kind::zero) {
    magnitude = a_kind == Kind::zero ? -1 : 1;
  } else if (a_kind == Kind::infinity || b_kind == Kind::infinity) {
    magnitude = a_kind == b_kind ? 0 : a_kind == Kind::infinity ? 1 : -1;
  } else {
    Unpacked x = unpack(a);
    Unpacked y = unpack(b);
    if (x.exponent != y.exponent) {
      magnitude = x.exponent > y.exponent ? 1 : -1;
    } else if (x.significand != y.significand) {
      magnitude = x.significand > y.significand ? 1 : -1;
    } else {
      magnitude = 0;
    }
  }
  return a_minus ? static_cast<int8_t>(-magnitude) : magnitude;
}

uint32_t to_single(Extended value, uint16_t control_word, uint16_t& status) {
  return single_store<false>(value, control_word, status);
}

uint64_t to_double(Extended value, uint16_t control_word, uint16_t& status) {
  return double_store<false>(value, control_word, status);
}

Extended divide(Extended a, Extended b, uint16_t control_word, uint16_t& status,
                SignificandDivider divider, uint16_t loaded) {
  return divided<false>(a, b, control_word, status, divider, loaded);
}

}  // namespace soft_float
