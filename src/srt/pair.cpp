// One division as a person asks for it: operands in the forms people write them, both dividers'
// results to the bit, and a division's steps. `veldranox-census --pair` and `--trace` print these
// texts and the web page's calculator shows them, so the two always agree.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fpu/unit.h"
#include "srt/divider.h"

namespace srt {

namespace {

using soft_float::Extended;
using i128 = __int128;
using u128 = unsigned __int128;

constexpr uint16_t exponent_mask = 0x7FFF;
constexpr uint16_t sign_bit = 0x8000;
constexpr uint64_t integer_bit = 0x8000000000000000;
constexpr int extended_bias = 16383;
constexpr uint16_t exception_bits = 0x003F;
constexpr uint16_t not_delivered =  // unmasked, these leave the destination as it was
    fpu::invalid_operation | fpu::denormal_operand | fpu::zero_divide;
constexpr uint16_t store_not_delivered = fpu::invalid_operation | fpu::overflow | fpu::underflow;

const struct {
  uint16_t bit;
  const char* name;
} exception_names[] = {
    {fpu::invalid_operation, "IE"}, {fpu::denormal_operand, "DE"}, {fpu::zero_divide, "ZE"},
    {fpu::overflow, "OE"},          {fpu::underflow, "UE"},        {fpu::precision, "PE"},
};

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool all_hex(const std::string& text) {
  for (char c : text) {
    if (hex_digit(c) < 0) return false;
  }
  return !text.empty();
}

std::string not_a_number() {
  return std::string("is not ") + operand_forms;
}

// 0x and 20 hex digits: the register's sign and exponent, then its significand.
Extended raw_pattern(const std::string& digits) {
  const uint16_t top =
      static_cast<uint16_t>(std::strtoul(digits.substr(0, 4).c_str(), nullptr, 16));
  const uint64_t low = std::strtoull(digits.substr(4).c_str(), nullptr, 16);
  return {low, top};
}

// Hex floating: digits with an optional point, then an optional binary exponent; exact or refused.
bool hex_floating(const std::string& body, bool minus, Extended& value, std::string& why) {
  const size_t p = body.find_first_of("pP");
  const std::string mantissa = body.substr(0, p);
  const size_t point = mantissa.find('.');
  const std::string whole = mantissa.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : mantissa.substr(point + 1);
  if ((whole.empty() && fraction.empty()) || (!whole.empty() && !all_hex(whole)) ||
      (!fraction.empty() && !all_hex(fraction)) ||
      mantissa.find('.', point + 1) != std::string::npos) {
    why = not_a_number();
    return false;
  }
  long exponent = 0;
  if (p != std::string::npos) {
    const std::string text = body.substr(p + 1);
    size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size()) {
      why = not_a_number();
      return false;
    }
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') {
        why = not_a_number();
        return false;
      }
      if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (text[0] == '-') exponent = -exponent;
  }
  // The digits' value, kept in 128 bits: once the top digit has reached bit 124, any further
  // non-zero digit lies more than 64 bits below it. What counts is the span of significant bits,
  // not the number of digits (0x1.0000000000000002p0 has 17 digits and 64 bits).
  u128 digits_value = 0;
  long dropped_bits = 0;
  bool dropped_ones = false;
  const std::string digits = whole + fraction;
  for (char c : digits) {
    const int d = hex_digit(c);
    if (digits_value >> 124) {
      dropped_bits += 4;
      dropped_ones = dropped_ones || d != 0;
    } else {
      digits_value = digits_value << 4 | static_cast<u128>(d);
    }
  }
  const uint16_t sign = minus ? sign_bit : 0;
  if (digits_value == 0) {
    value = {0, sign};
    return true;
  }
  int top = 127;
  while (!((digits_value >> top) & 1)) --top;
  int lowest = 0;
  while (!((digits_value >> lowest) & 1)) ++lowest;
  if (dropped_ones || top - lowest >= 64) {
    why = "has more than 64 significant bits";
    return false;
  }
  // value = digits_value * 2^(exponent + dropped_bits - 4 * fraction digits)
  long biased =
      exponent + dropped_bits - 4 * static_cast<long>(fraction.size()) + top + extended_bias;
  uint64_t significand = top >= 63 ? static_cast<uint64_t>(digits_value >> (top - 63))
                                   : static_cast<uint64_t>(digits_value) << (63 - top);
  if (biased >= exponent_mask) {
    why = "is beyond the extended range (about 1.19e4932)";
    return false;
  }
  if (biased <= 0) {  // a denormal: exact only when no one is shifted out
    const long shift = 1 - biased;
    if (shift > 63 || (significand & ((uint64_t{1} << shift) - 1)) != 0) {
      why = "is below the extended range (about 3.65e-4951)";
      return false;
    }
    significand >>= shift;
    biased = 0;
  }
  value = {significand, static_cast<uint16_t>(sign | biased)};
  return true;
}

// A decimal as strtod reads it, but nothing strtod takes beyond digits, a point and an exponent.
bool decimal(const std::string& body, bool minus, Extended& value, std::string& why) {
  size_t i = 0;
  bool nonzero = false;
  size_t digits = 0;
  for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i, ++digits)
    nonzero |= body[i] != '0';
  if (i < body.size() && body[i] == '.') {
    for (++i; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i, ++digits) {
      nonzero |= body[i] != '0';
    }
  }
  if (digits == 0) {
    why = not_a_number();
    return false;
  }
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const size_t start = i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
    if (i == start) i = std::string::npos;
  }
  if (i != body.size()) {
    why = not_a_number();
    return false;
  }
  const double magnitude = std::strtod(body.c_str(), nullptr);
  if (std::isinf(magnitude)) {
    why = "is beyond the double's range (about 1.8e308)";
    return false;
  }
  if (magnitude == 0 && nonzero) {
    why = "is below the double's range (about 4.9e-324) and would be 0";
    return false;
  }
  uint64_t bits;
  const double signed_value = minus ? -magnitude : magnitude;
  std::memcpy(&bits, &signed_value, sizeof bits);
  value = soft_float::from_double(bits);
  return true;
}

long double as_long_double(Extended x) {
  const int field = x.sign_exponent & exponent_mask;
  const long double v = std::ldexp(static_cast<long double>(x.significand),
                                   (field == 0 ? 1 : field) - extended_bias - 63);
  return (x.sign_exponent & sign_bit) ? -v : v;
}

// The value in decimal, 21 significant digits: enough to tell any two extended values apart.
std::string extended_decimal(Extended x) {
  const bool minus = (x.sign_exponent & sign_bit) != 0;
  const int field = x.sign_exponent & exponent_mask;
  if (field == exponent_mask) {
    if (!(x.significand & integer_bit)) return "pseudo-infinity-or-NaN";
    if ((x.significand << 1) == 0) return minus ? "-inf" : "inf";
    return minus ? "-nan" : "nan";
  }
  if (field != 0 && !(x.significand & integer_bit)) return "unnormal";
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", as_long_double(x));
  return text;
}

std::string extended_hex(Extended x) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04X%016llX", x.sign_exponent,
                static_cast<unsigned long long>(x.significand));
  return text;
}

std::string flag_names(uint16_t status) {
  std::string names;
  for (const auto& e : exception_names) {
    if (status & e.bit) names += std::string(names.empty() ? "" : " ") + e.name;
  }
  if (status & soft_float::condition_c1) names += names.empty() ? "C1" : " C1";
  return names.empty() ? "-" : names;
}

// The exceptions of status that control_word leaves unmasked.
uint16_t unmasked(uint16_t status, uint16_t control_word) {
  return status & ~control_word & exception_bits;
}

// A store's line: what it stored and the status bits it raised, or that it stored nothing.
std::string store_line(const std::string& start, const char* stored, uint16_t status,
                       uint16_t control_word) {
  const uint16_t open = unmasked(status, control_word);
  if (open & store_not_delivered)
    return start + "nothing stored: " + flag_names(open) + " unmasked\n";
  return start + stored + " " + flag_names(status) + "\n";
}

std::string result_lines(const char* name, Extended x, Extended y, uint16_t control_word,
                         soft_float::SignificandDivider divider) {
  uint16_t status = 0;
  const Extended q = soft_float::divide(x, y, control_word, status, divider);
  const std::string label = std::string(name) + std::string(8 - std::strlen(name), ' ');
  const uint16_t raised = unmasked(status, control_word);
  if (raised & not_delivered) {
    return label + "extended no result: " + flag_names(raised) +
           " unmasked, the handler runs and ST(0) keeps the dividend\n";
  }
  std::string lines =
      label + "extended " + extended_decimal(q) + " " + extended_hex(q) + " " + flag_names(status);
  if (raised & (fpu::overflow | fpu::underflow)) {
    // The unit hands the handler the rounded quotient with its exponent wrapped, and goes no
    // further: the stores below never run.
    return lines + " (" + flag_names(raised) +
           " unmasked: the exponent wrapped by 24576, for the handler)\n";
  }
  // An unmasked PE alone leaves the quotient as it is: the handler runs, and the stores follow.
  lines += raised ? " (PE unmasked: the quotient is delivered, then the handler runs)\n" : "\n";
  char text[64];
  uint16_t double_status = 0;
  const uint64_t stored_double = soft_float::to_double(q, control_word, double_status);
  double d;
  std::memcpy(&d, &stored_double, sizeof d);
  std::snprintf(text, sizeof text, "%.17g 0x%016llX", d,
                static_cast<unsigned long long>(stored_double));
  lines += store_line(label + "double   ", text, double_status, control_word);
  uint16_t single_status = 0;
  const uint32_t stored_single = soft_float::to_single(q, control_word, single_status);
  float f;
  std::memcpy(&f, &stored_single, sizeof f);
  std::snprintf(text, sizeof text, "%.9g 0x%08X", static_cast<double>(f), stored_single);
  lines += store_line(label + "single   ", text, single_status, control_word);
  return lines;
}

// 67 bits as 17 hex digits.
std::string word_hex(u128 word) {
  char text[24];
  std::snprintf(text, sizeof text, "%01X%016llX", static_cast<unsigned>(word >> 64) & 0xF,
                static_cast<unsigned long long>(word));
  return text;
}

// A remainder in units of 2^-63, exactly: sign, integer part and 16 hex digits of fraction.
std::string remainder_hex(i128 value) {
  const bool minus = value < 0;
  const u128 magnitude = minus ? static_cast<u128>(-value) : static_cast<u128>(value);
  char text[32];
  std::snprintf(text, sizeof text, "%c%u.%016llX", minus ? '-' : '+',
                static_cast<unsigned>(magnitude >> 63),
                static_cast<unsigned long long>(static_cast<uint64_t>(magnitude) << 1));
  return text;
}

std::string column_bits(int column) {
  std::string bits;
  for (int b = 3; b >= 0; --b) bits += ((column >> b) & 1) ? '1' : '0';
  return bits;
}

}  // namespace

const char* const operand_forms =
    "a decimal number (4195835, 1.5e3), hex floating (0x1.8p3) or an 80-bit pattern "
    "(0x4000C000000000000000)";

bool parse_operand(const std::string& text, Extended& value, std::string& why) {
  const std::string t = trimmed(text);
  if (t.empty()) {
    why = "is empty";
    return false;
  }
  const bool minus = t[0] == '-';
  const std::string body = (t[0] == '-' || t[0] == '+') ? t.substr(1) : t;
  const bool hex = body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X');
  if (!hex) return decimal(body, minus, value, why);
  const std::string digits = body.substr(2);
  if (digits.size() == 20 && all_hex(digits)) {
    if (body.size() != t.size()) {
      why = "is an 80-bit pattern with a sign before it: the pattern holds its own sign";
      return false;
    }
    value = raw_pattern(digits);
    return true;
  }
  return hex_floating(digits, minus, value, why);
}

bool set_precision(const std::string& bits, uint16_t& control_word) {
  const struct {
    const char* bits;
    uint16_t field;
  } precisions[] = {{"24", 0}, {"53", 2}, {"64", 3}};
  for (const auto& p : precisions) {
    if (bits == p.bits) {
      control_word = static_cast<uint16_t>((control_word & ~0x0300) | p.field << 8);
      return true;
    }
  }
  return false;
}

bool set_rounding(const std::string& mode, uint16_t& control_word) {
  const char* const modes[] = {"nearest", "down", "up", "zero"};
  for (uint16_t field = 0; field < 4; ++field) {
    if (mode == modes[field]) {
      control_word = static_cast<uint16_t>((control_word & ~0x0C00) | field << 10);
      return true;
    }
  }
  return false;
}

bool parse_control_word(const std::string& text, uint16_t& control_word) {
  std::string digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
  } else if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) {
    digits.pop_back();
  }
  if (!all_hex(digits) || digits.size() > 4) return false;
  control_word = static_cast<uint16_t>(std::strtoul(digits.c_str(), nullptr, 16));
  return true;
}

std::string control_word_line(uint16_t control_word) {
  const char* const precisions[] = {"24-bit", "64-bit (reserved 01)", "53-bit", "64-bit"};
  const char* const roundings[] = {"round to nearest", "round down", "round up",
                                   "round toward zero"};
  char text[96];
  std::snprintf(text, sizeof text, "control word %04Xh: %s precision, %s, ", control_word,
                precisions[(control_word >> 8) & 3], roundings[(control_word >> 10) & 3]);
  const uint16_t open = static_cast<uint16_t>(~control_word & exception_bits);
  return std::string(text) +
         (open == 0 ? "every exception masked" : flag_names(open) + " unmasked");
}

std::string pair_lines(Extended x, Extended y, uint16_t control_word) {
  std::string lines = "dividend " + extended_decimal(x) + " " + extended_hex(x) + "\n" +
                      "divisor  " + extended_decimal(y) + " " + extended_hex(y) + "\n" +
                      control_word_line(control_word) + "\n";
  lines += result_lines("correct", x, y, control_word, &correct_divide);
  lines += result_lines("flawed", x, y, control_word, &flawed_divide);
  return lines;
}

bool is_zero(Extended value) {
  return (value.sign_exponent & exponent_mask) == 0 && value.significand == 0;
}

bool is_finite(Extended value) {
  return (value.sign_exponent & exponent_mask) != exponent_mask;
}

bool traceable(Extended x, Extended y) {
  return is_finite(x) && is_finite(y) && x.significand != 0 && y.significand != 0;
}

TraceText trace_text(Extended x, Extended y, Table which) {
  TraceText text;
  Trace& trace = text.trace;
  for (Extended* v :
       {&x, &y}) {  // a denormal's or unnormal's significand, as the unit normalises it
    while (!(v->significand & integer_bit)) v->significand <<= 1;
  }
  const soft_float::WideQuotient q = divide(x.significand, y.significand, which, &trace);
  char line[256];
  std::snprintf(line, sizeof line,
                "%s divider: significands 0x%016llX / 0x%016llX, divisor column %s (1.%s)",
                which == Table::correct ? "correct" : "flawed",
                static_cast<unsigned long long>(x.significand),
                static_cast<unsigned long long>(y.significand), column_bits(trace.column).c_str(),
                column_bits(trace.column).c_str());
  text.heading = line;
  for (int k = 0; k < steps; ++k) {
    std::snprintf(line, sizeof line, "step %2d: row %+3d, digit %+d, p %s, sum %s, carry %s", k,
                  trace.row[k], trace.digit[k], remainder_hex(assimilated(trace.p[k])).c_str(),
                  word_hex(trace.p[k].sum).c_str(), word_hex(trace.p[k].carry).c_str());
    std::string step = line;
    if (k == trace.first_bad_step) {
      std::snprintf(line, sizeof line,
                    which == Table::flawed
                        ? ": first read of a missing cell, %+d where the correct table has %+d"
                        : ": first read of a missing cell, which the flawed chip reads as %+d here",
                    digit(Table::flawed, trace.column, trace.row[k]),
                    digit(Table::correct, trace.column, trace.row[k]));
      step += line;
    }
    text.steps.push_back(step);
  }
  // The quotient these digits make; on the flawed table it need not be a x 2^66 / b, which the
  // correct table gives (rounded down, or exact).
  const soft_float::WideQuotient right =
      which == Table::correct ? q : divide(x.significand, y.significand, Table::correct);
  const bool same = q.high == right.high && q.low == right.low && q.inexact == right.inexact;
  char right_text[64];
  std::snprintf(right_text, sizeof right_text, "0x%X%016llX", right.high,
                static_cast<unsigned long long>(right.low));
  const std::string label =
      same ? std::string("a x 2^66 / b, ") + (q.inexact ? "rounded down" : "exact")
           : std::string("not a x 2^66 / b, which is ") + right_text +
                 (right.inexact ? " rounded down" : " exactly");
  std::snprintf(line, sizeof line, "end: w %s, sum %s, carry %s; quotient 0x%X%016llX (%s)",
                remainder_hex(assimilated(trace.last)).c_str(), word_hex(trace.last.sum).c_str(),
                word_hex(trace.last.carry).c_str(), q.high, static_cast<unsigned long long>(q.low),
                label.c_str());
  text.ending = line;
  return text;
}

}  // namespace srt
