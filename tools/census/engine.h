// The census engine behind veldranox-census: it finds the single-precision pairs whose division
// on the divider model (srt/divider.h) reaches a flawed cell.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "srt/divider.h"

namespace census {

// Single-precision significands as 24-bit integers with the top bit set: 1.f = value / 2^23.
constexpr uint32_t lowest_significand = 1u << 23;
constexpr uint32_t significand_count = 1u << 23;

// The flaw needs a divisor in one of the five columns whose top cells are missing, followed by
// six ones in fraction bits 5 to 10 (Coe and Tang, "It takes six ones to reach a flaw"; Edelman,
// "The mathematics of the Pentium division bug"). The remaining 13 bits are free.
// The columns, in order, are the divider's own mask (srt::flawed_columns) as a list.
constexpr std::array<int, 5> flawed_columns = [] {
  std::array<int, 5> columns{};
  int n = 0;
  for (int c = 0; c < 16; ++c) {
    if ((srt::flawed_columns >> c) & 1) columns[n++] = c;
  }
  return columns;
}();
static_assert(std::popcount(srt::flawed_columns) == 5, "the census expects five flawed columns");
constexpr uint32_t divisors_per_column = 1u << 13;
constexpr uint32_t divisor_count = flawed_columns.size() * divisors_per_column;
uint32_t divisor(uint32_t index);  // index < divisor_count, in column order

// One pair whose correct path reaches a flawed cell, divided on both tables at extended
// precision (64 bits, to nearest).
struct Pair {
  uint32_t dividend;
  uint32_t divisor;
  int8_t first_bad_step;
  int8_t accurate_bits;  // relative error of the flawed quotient below 2^-accurate_bits
  bool wrong_extended;   // the 64-bit quotients differ
  bool wrong_double;     // rounded to 53 bits they differ
  bool wrong_single;     // rounded to 24 bits they differ

  bool operator==(const Pair&) const = default;
};

Pair classify(uint32_t dividend, uint32_t divisor);

// The published software workaround: a divisor whose first eight fraction bits are a flawed
// column followed by four ones (1F, 4F, 7F, AF or DF hex) has both operands multiplied by 15/16
// before the division, which moves it out of the column; other divisions go ahead as they are.
bool workaround_scales(uint32_t divisor);

// The column (first four fraction bits) of the divisor the workaround divides by.
int workaround_column(uint32_t divisor);

// The pair divided as the workaround divides it, on both full models: first_bad_step is that of
// the division actually made, and the flags and accurate bits compare its flawed quotient with
// the exact dividend / divisor.
Pair classify_with_workaround(uint32_t dividend, uint32_t divisor);

constexpr int histogram_size = 70;

struct Tally {
  uint64_t pairs = 0;     // divided on the correct path
  uint64_t touching = 0;  // that reach a flawed cell
  uint64_t wrong_extended = 0;
  uint64_t wrong_double = 0;
  uint64_t wrong_single = 0;
  uint64_t below_single = 0;                       // wrong and accurate to fewer than 24 bits
  uint64_t by_accurate_bits[histogram_size] = {};  // wrong pairs
  uint64_t by_first_bad_step[srt::steps] = {};     // touching pairs
  int least_accurate_bits = histogram_size;

  void add(const Tally& other);
  void add(const Pair& pair);
};

// Divides every dividend in [first, first + count) by the divisor on both full models, pair by
// pair with no shortcut, and tallies the result; the touching pairs go to pairs when it is given.
// The check of the census's scan (census/scan.h), which gives the same much faster.
Tally divide_slice_directly(uint32_t divisor, uint32_t first, uint32_t count,
                            std::vector<Pair>* pairs = nullptr);

// What the census's scan (census/scan.h) needs of a divisor's column. The scan follows the
// correct path with the carry-save words cut to their top 27 bits (40 and up): a single-precision
// divisor has zeros below, so the low bits of the words only ever hold the pattern of a pending
// carry from the inverted multiples, which a step counter since the last positive digit (capped
// at 13) captures exactly (checked when the plan is made).
struct ScanPlan {
  int32_t at_least[4];      // biased row (row + 64) from which the digit is >= 2, 1, 0, -1
  int32_t bad_row;          // biased row of the column's flawed cell, or -1
  uint32_t low_bits[3][2];  // what the low bits pass up, by counter class and digit sign
};

// The plan for a divisor column; false if the reduction does not hold for it.
bool scan_plan(int column, ScanPlan& plan);

}  // namespace census
