// veldranox-census --random's parts: the divisors it samples against a direct count of the
// divisors that can reach a missing cell, its scan against the full divider models pair by
// pair, and its Poisson intervals against published tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "census/random_command.h"
#include "census/random_rate.h"
#include "census/scan.h"

namespace {

// Whether a 64-bit significand can reach a missing cell, tested bit by bit: its first four
// fraction bits one of the five flawed columns, the next six all ones.
bool can_reach(uint64_t significand) {
  const unsigned column = (significand >> 59) & 15;
  const bool flawed_column =
      column == 1 || column == 4 || column == 7 || column == 10 || column == 13;
  return flawed_column && ((significand >> 53) & 63) == 63;
}

uint64_t significand_of(uint64_t magnitude) {
  int shift = 0;
  while (!((magnitude << shift) >> 63)) ++shift;
  return magnitude << shift;
}

// Every `bits`-bit integer counted directly, and the sampler's index walked over its whole range:
// the same set, each member once.
TEST(RandomSample, IntegerDivisorsAreExactlyThoseThatCanReach) {
  for (int bits : {12, 13, 16, 20}) {
    std::set<int64_t> direct;
    const int64_t low = -(int64_t{1} << (bits - 1));
    const int64_t high = int64_t{1} << (bits - 1);
    for (int64_t v = low; v < high; ++v) {
      if (v != 0 && can_reach(significand_of(static_cast<uint64_t>(v < 0 ? -v : v)))) {
        direct.insert(v);
      }
    }
    const uint64_t count = census::eligible_integer_count(bits);
    ASSERT_EQ(count, direct.size()) << bits << " bits";
    std::set<int64_t> sampled;
    for (uint64_t i = 0; i < count; ++i) sampled.insert(census::eligible_integer(bits, i));
    EXPECT_EQ(sampled, direct) << bits << " bits";
  }
}

TEST(RandomSample, SignificandDivisorsAreExactlyThoseThatCanReach) {
  for (int bits : {11, 14, 18}) {
    std::set<uint64_t> direct;
    for (uint64_t f = 0; f < (uint64_t{1} << (bits - 1)); ++f) {
      const uint64_t s = ((uint64_t{1} << (bits - 1)) | f) << (64 - bits);
      if (can_reach(s)) direct.insert(s);
    }
    const uint64_t count = census::eligible_significand_count(bits);
    ASSERT_EQ(count, direct.size()) << bits << " bits";
    std::set<uint64_t> sampled;
    for (uint64_t i = 0; i < count; ++i) sampled.insert(census::eligible_significand(bits, i));
    EXPECT_EQ(sampled, direct) << bits << " bits";
  }
}

// The probabilities, worked out by hand: 5 columns of 16 times 1 in 2^6 for the six ones is
// 5/1024 for significands; for 32-bit integers, each length L from 11 to 31 bits has
// 5 x 2^(L - 11) such magnitudes, with both signs: 10 x (2^21 - 1) = 20,971,510 in 2^32.
TEST(RandomSample, TheProbabilityOfADivisorThatCanReach) {
  EXPECT_DOUBLE_EQ(census::eligible_probability(census::RandomKind::doubles).value(), 5.0 / 1024);
  EXPECT_DOUBLE_EQ(census::eligible_probability(census::RandomKind::singles).value(), 5.0 / 1024);
  const census::Probability p = census::eligible_probability(census::RandomKind::int32);
  EXPECT_EQ(p.count, 20971510u);
  EXPECT_EQ(p.log2_total, 32);
}

// The scan on pairs that matter: every pair the census flags in its test slices (Coe's and
// Deley's among them) with the dividends next to them, as single-precision significands and with
// random low bits added (double-precision operands); each against the correct full model.
TEST(RandomScan, AgreesWithTheFullModelPairByPair) {
  struct Slice {
    uint32_t divisor;
    uint32_t first;
    uint32_t count;
  };
  const Slice slices[] = {
      {0xBFFFFC, 0x800BF6 - 300, 1000}, {0x8FFFE0, 0xA7FF00, 4096},   {0x8FFFFE, 0x85C000, 0x30000},
      {0x8FFFEC, 0x8CD000, 0x13000},    {0xA7FFFF, 0xA7B001, 20000},  {0xBFFFEC, 0x850000, 0x20000},
      {0xD7FFFF, 0x8F6000, 0xA000},     {0xEFFFFA, 0x878000, 0x9000},
  };
  std::mt19937_64 rng(26);
  std::vector<uint64_t> as;
  std::vector<uint64_t> bs;
  size_t flagged_pairs = 0;
  for (const Slice& s : slices) {
    std::vector<census::Pair> flagged;
    census::scan_slice(s.divisor, s.first, s.count, &flagged);
    ASSERT_FALSE(flagged.empty()) << std::hex << s.divisor;
    flagged_pairs += flagged.size();
    for (const census::Pair& p : flagged) {
      for (uint32_t near = 0; near < 8; ++near) {
        const uint32_t dividend = p.dividend - 4 + near;
        if (dividend < 0x800000 || dividend > 0xFFFFFF) continue;
        as.push_back(uint64_t{dividend} << 40);
        bs.push_back(uint64_t{p.divisor} << 40);
        // The same pair with random bits 11 to 39 in both operands: double significands.
        for (int variant = 0; variant < 8; ++variant) {
          as.push_back(uint64_t{dividend} << 40 | (rng() & 0xFFFFFFF800));
          bs.push_back(uint64_t{p.divisor} << 40 | (rng() & 0xFFFFFFF800));
        }
      }
    }
  }
  size_t reaching = 0;
  size_t reaching_wide = 0;  // those with low bits: double significands
  size_t disagreeing = 0;
  for (size_t start = 0; start + census::random_lanes <= as.size(); start += census::random_lanes) {
    bool reaches[census::random_lanes];
    census::scan_pairs(&as[start], &bs[start], reaches);
    for (int l = 0; l < census::random_lanes; ++l) {
      const bool full = census::classify_significands(as[start + l], bs[start + l]).reaches;
      reaching += full;
      reaching_wide += full && (as[start + l] & 0xFFFFFFFFFF) != 0;
      if (full != reaches[l] && ++disagreeing < 5) {
        ADD_FAILURE() << std::hex << as[start + l] << " / " << bs[start + l] << ": scan "
                      << reaches[l] << ", full model " << full;
      }
    }
  }
  EXPECT_EQ(disagreeing, 0u);
  EXPECT_GE(reaching, flagged_pairs);  // the flagged pairs themselves are among them
  EXPECT_GT(reaching_wide, 50u) << "too few double pairs that reach to test the scan on";
}

// Random pairs of each kind the sampler draws, scanned and divided in full.
TEST(RandomScan, AgreesWithTheFullModelOnRandomPairs) {
  std::mt19937_64 rng(1994);
  for (int bits : {24, 53}) {
    for (int batch = 0; batch < 300; ++batch) {
      uint64_t a[census::random_lanes];
      uint64_t b[census::random_lanes];
      bool reaches[census::random_lanes];
      for (int l = 0; l < census::random_lanes; ++l) {
        a[l] = (rng() | uint64_t{1} << 63) >> (64 - bits) << (64 - bits);
        b[l] = census::eligible_significand(bits, rng() % census::eligible_significand_count(bits));
      }
      census::scan_pairs(a, b, reaches);
      for (int l = 0; l < census::random_lanes; ++l) {
        ASSERT_EQ(reaches[l], census::classify_significands(a[l], b[l]).reaches)
            << std::hex << a[l] << " / " << b[l];
      }
    }
  }
}

TEST(RandomRun, TheSameSeedGivesTheSameFiguresOnAnyNumberOfThreads) {
  const uint64_t samples = 5 * census::chunk_pairs + 12345;
  const std::string one = census::run_random(census::RandomKind::int32, samples, 7, 1, false);
  EXPECT_EQ(census::run_random(census::RandomKind::int32, samples, 7, 3, false), one);
  EXPECT_NE(census::run_random(census::RandomKind::int32, samples, 8, 3, false), one);
}

// Exact Poisson intervals at 95% (Garwood), as statistics tables give them: for 0, 1, 2, 5,
// 10 and 100 events seen.
TEST(RandomInterval, PoissonIntervalsAreTheTablesOnes) {
  const struct {
    uint64_t count;
    double low;
    double high;
  } table[] = {
      {0, 0, 3.689},        {1, 0.0253, 5.572},    {2, 0.2422, 7.225},
      {5, 1.6235, 11.6683}, {10, 4.7954, 18.3904}, {100, 81.3639, 121.627},
  };
  for (const auto& row : table) {
    const census::Interval interval = census::poisson_interval(row.count);
    EXPECT_NEAR(interval.low, row.low, 0.0006 * (row.low + 1)) << row.count;
    EXPECT_NEAR(interval.high, row.high, 0.0006 * row.high) << row.count;
  }
  // Chi-square quantiles, half of them: 3.841 and 6.635 for 1 degree of freedom at 95% and 99%.
  EXPECT_NEAR(2 * census::gamma_quantile(0.5, 0.95), 3.8415, 0.0005);
  EXPECT_NEAR(2 * census::gamma_quantile(0.5, 0.99), 6.6349, 0.0005);
}

TEST(RandomReport, OneLineAResultInTheRatesForm) {
  census::RandomTally tally;
  tally.pairs = uint64_t{1} << 30;
  tally.reaching = 100;
  tally.wrong_extended = 10;
  tally.wrong_double = 1;
  tally.wrong_single = 0;
  const std::string report = census::random_report(census::RandomKind::doubles, 3, tally);
  // 2^30 pairs are 2^30 x 1024 / 5 random divisions, 2.199e11: 1 in 2.199e9 for 100 events,
  // with the 95% interval of 100 from 81.36 to 121.63 (the table above).
  EXPECT_NE(report.find("\nreaches   1 in 2.20e+09  (95%: 1.81e+09 to 2.70e+09)\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\nextended  1 in 2.20e+10  (95%: 1.20e+10 to 4.59e+10)\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\nsingle    none seen  (95%: rarer than 1 in 5.96e+10)\n"),
            std::string::npos)
      << report;
}

TEST(RandomCommand, SamplesAreWholeNumbers) {
  uint64_t n = 0;
  EXPECT_TRUE(census::parse_samples("4000000000", n));
  EXPECT_EQ(n, 4000000000u);
  EXPECT_TRUE(census::parse_samples("4e9", n));
  EXPECT_EQ(n, 4000000000u);
  for (const char* bad : {"", "0", "-5", "1.5e9", "e9", "4e", "1e30", "12x", "0x10"}) {
    EXPECT_FALSE(census::parse_samples(bad, n)) << bad;
  }
}

}  // namespace
