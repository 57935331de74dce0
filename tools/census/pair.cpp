#include "pair.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fpu/unit.h"
#include "platform/pc/srt_divider.h"

namespace census_tool {

namespace {

long double as_long_double(soft_float::Extended x) {
  const int exponent = x.sign_exponent & 0x7FFF;
  long double v = x.significand == 0
                      ? 0.0L
                      : std::ldexp(static_cast<long double>(x.significand), exponent - 16383 - 63);
  return (x.sign_exponent & 0x8000) ? -v : v;
}

}  // namespace

bool parse_decimal(const std::string& text, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && std::isfinite(value);
}

soft_float::Extended extended_of(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof value);
  return soft_float::from_double(bits);
}

std::string pair_lines(double x, double y) {
  const soft_float::Extended a = extended_of(x);
  const soft_float::Extended b = extended_of(y);
  const struct {
    const char* name;
    soft_float::SignificandDivider divider;
  } sides[] = {{"correct", &pc::srt_correct_divide}, {"flawed", &pc::srt_flawed_divide}};
  std::string lines;
  for (const auto& side : sides) {
    uint16_t status = 0;
    const uint16_t control = fpu::initial_control_word;
    const soft_float::Extended q = soft_float::divide(a, b, control, status, side.divider);
    const uint64_t stored = soft_float::to_double(q, control, status);
    char line[96];
    std::snprintf(line, sizeof line, "%s %.20Lg 0x%016llX\n", side.name, as_long_double(q),
                  static_cast<unsigned long long>(stored));
    lines += line;
  }
  return lines;
}

}  // namespace census_tool
