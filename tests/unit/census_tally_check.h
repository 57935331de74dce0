// Two census tallies compared figure by figure.
#pragma once

#include <gtest/gtest.h>

#include "census/scan.h"

namespace test {

inline void expect_same_tally(const census::Tally& fast, const census::Tally& slow) {
  EXPECT_EQ(fast.pairs, slow.pairs);
  EXPECT_EQ(fast.touching, slow.touching);
  EXPECT_EQ(fast.wrong_extended, slow.wrong_extended);
  EXPECT_EQ(fast.wrong_double, slow.wrong_double);
  EXPECT_EQ(fast.wrong_single, slow.wrong_single);
  EXPECT_EQ(fast.below_single, slow.below_single);
  EXPECT_EQ(fast.least_accurate_bits, slow.least_accurate_bits);
  for (int b = 0; b < census::histogram_size; ++b) {
    EXPECT_EQ(fast.by_accurate_bits[b], slow.by_accurate_bits[b]) << b;
  }
  for (int k = 0; k < srt::steps; ++k) {
    EXPECT_EQ(fast.by_first_bad_step[k], slow.by_first_bad_step[k]) << k;
  }
}

}  // namespace test
