// One division on both divider models, as `veldranox-census --pair X/Y` prints it. Shared with
// the web page's calculator, so the page shows exactly the tool's two lines.
#pragma once

#include <string>

#include "fpu/soft_float.h"

namespace census_tool {

// A decimal number as strtod reads it, rounded to double; false unless the whole text is one
// finite number.
bool parse_decimal(const std::string& text, double& value);

// x and y as the unit loads them from doubles.
soft_float::Extended extended_of(double value);

// The two lines: "correct EXT 0xDOUBLE\n" and "flawed EXT 0xDOUBLE\n", EXT the 64-bit quotient
// to 20 significant digits and DOUBLE it stored as a double, under the unit's defaults (64 bits,
// to nearest, every exception masked). y must not be zero.
std::string pair_lines(double x, double y);

}  // namespace census_tool
