// The census engine: its scan against the divider models pair by pair, its count of a pair by
// hand, and the divisors it leaves out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "census/engine.h"
#include "census/scan.h"
#include "census_tally_check.h"

namespace {

using test::expect_same_tally;

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
  return text;
}

// The census scan needs each column's digits to rise with the estimate over its reachable rows
// and the words' low bits to reduce to a step counter.
TEST(CensusEngine, EveryColumnHasAScanPlan) {
  for (int column = 0; column < srt::columns; ++column) {
    census::ScanPlan plan;
    EXPECT_TRUE(census::scan_plan(column, plan)) << column;
  }
}

struct Slice {
  uint32_t divisor;
  uint32_t first;
  uint32_t count;
};

TEST(CensusEngine, SlicesMatchBruteForce) {
  const Slice slices[] = {
      {0xBFFFFC, 0x800000, 8192},  // 3145727, around 4195835
      {0x8FFFF8, 0xA80000, 8192},  // 294911, around 5506153 and 5505001
      {0x8FFFF8, 0xA7F000, 8192},  // the same divisor, lower dividends
      {0xD7FFFF, 0xC00000, 4096},  // column 1.1010, all ones after
      {0xEFFFC1, 0xF00000, 4096},  // column 1.1101
      {0xA7F000, 0x900000, 4096},  // ones in fraction bits 5-10 only
      {0x8FE000, 0x800000, 4096},  // the same in column 1.0001
      {0xBFBFFF, 0x800000, 4096},  // fraction bit 9 clear: no flawed cell may be reached
  };
  uint64_t wrong = 0;
  for (const auto& s : slices) {
    std::vector<census::Pair> fast_pairs;
    std::vector<census::Pair> slow_pairs;
    const auto fast = census::scan_slice(s.divisor, s.first, s.count, &fast_pairs);
    const auto slow = census::divide_slice_directly(s.divisor, s.first, s.count, &slow_pairs);
    SCOPED_TRACE(hex(s.divisor));
    expect_same_tally(fast, slow);
    ASSERT_EQ(fast_pairs.size(), slow_pairs.size());
    for (size_t i = 0; i < fast_pairs.size(); ++i) {
      EXPECT_EQ(fast_pairs[i].dividend, slow_pairs[i].dividend);
      EXPECT_EQ(fast_pairs[i].accurate_bits, slow_pairs[i].accurate_bits);
      EXPECT_EQ(fast_pairs[i].first_bad_step, slow_pairs[i].first_bad_step);
    }
    wrong += slow.wrong_extended;
  }
  EXPECT_GT(wrong, 0u);  // the slices do hold wrong quotients
}

// The census's own count of a pair, by hand: Coe's pair in single precision.
TEST(CensusEngine, Pair4195835By3145727IsAccurateToFourteenBits) {
  const census::Pair p = census::classify(0x800BF6, 0xBFFFFC);
  EXPECT_TRUE(p.wrong_extended && p.wrong_double && p.wrong_single);
  // Relative error of 1.3337390689020375894 against 4195835/3145727: 6.1014e-5, below 2^-14.
  const double relative = std::fabs(1.3337390689020375894 / (4195835.0 / 3145727.0) - 1);
  EXPECT_EQ(p.accurate_bits, static_cast<int>(std::floor(-std::log2(relative))));
  EXPECT_EQ(p.first_bad_step, 8);
}

TEST(CensusEngine, DivisorsAreThePrunedSet) {
  for (uint32_t i = 0; i < census::divisor_count; i += 97) {
    const uint32_t d = census::divisor(i);
    EXPECT_EQ(d >> 23, 1u);
    EXPECT_EQ((d >> 13) & 0x3F, 0x3Fu);
    EXPECT_EQ(static_cast<int>((d >> 19) & 15),
              census::flawed_columns[i / census::divisors_per_column]);
  }
  EXPECT_EQ(census::divisor(census::divisor_count - 1), 0xEFFFFFu);
}

}  // namespace
