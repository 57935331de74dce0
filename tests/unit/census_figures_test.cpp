// The census's own figures against the host's x87: each pair's accurate bits, the summary's
// "fewer than 24 bits" and the histogram's bars, for one-pair censuses at the threshold and for a
// slice, with the expected figures typed here and each checked again on the x87.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "census/scan.h"
#include "fpu/soft_float.h"
#include "srt/divider.h"

namespace {

using census::Pair;
using census::Tally;

// Precision control in the x87 control word (bits 8-9), every exception masked, to nearest.
constexpr uint16_t single_precision = 0x007F;
constexpr uint16_t double_precision = 0x027F;
constexpr uint16_t extended_precision = 0x037F;

// A 24-bit significand (1.f = s / 2^23) as an extended value in [1, 2).
soft_float::Extended significand_value(uint32_t significand) {
  return {uint64_t{significand} << 40, 16383};
}

long double as_host(soft_float::Extended x) {
  long double value = 0;
  std::memcpy(&value, &x.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&value) + 8, &x.sign_exponent, 2);
  return value;
}

// The flawed model's quotient, rounded once at the precision control's width by the unit.
long double flawed_quotient(uint32_t dividend, uint32_t divisor, uint16_t control) {
  uint16_t status = 0;
  return as_host(soft_float::divide(significand_value(dividend), significand_value(divisor),
                                    control, status, &srt::flawed_divide));
}

// What the x87 says of one pair: the flawed extended quotient's accurate bits (relative error
// below 2^-bits, not below 2^-(bits+1)), from its exact residual, and whether the flawed
// quotient differs from the host's own division at each precision.
struct HostVerdict {
  int accurate_bits;
  bool wrong_extended;
  bool wrong_double;
  bool wrong_single;
};

HostVerdict host_verdict(uint32_t dividend, uint32_t divisor) {
  const long double a = dividend;
  const long double b = divisor;
  const long double q = flawed_quotient(dividend, divisor, extended_precision);
  // fmal is exact before its one rounding: q * b - a is the true residual, so |q - a/b| / (a/b)
  // is |q * b - a| / a.
  const long double error = std::fabs(std::fma(q, b, -a)) / a;
  HostVerdict v{};
  v.accurate_bits = error == 0 ? 69 : -std::ilogb(error) - 1;
  v.wrong_extended = q != a / b;
  v.wrong_double = static_cast<double>(flawed_quotient(dividend, divisor, double_precision)) !=
                   static_cast<double>(dividend) / static_cast<double>(divisor);
  v.wrong_single = static_cast<float>(flawed_quotient(dividend, divisor, single_precision)) !=
                   static_cast<float>(dividend) / static_cast<float>(divisor);
  return v;
}

TEST(CensusFigures, OnePairCensusesAtTheThreshold) {
  const struct {
    uint32_t dividend;
    uint32_t divisor;
    int accurate_bits;
    uint64_t fewer_than_24;
  } cases[] = {
      {0xEFC859, 0x8FFF02, 23, 1},  // the most accurate pair still less accurate than single
      {0xA45FFA, 0xBFFFF9, 24, 0},  // the least accurate pair as accurate as single
      {0x800BF6, 0xBFFFFC, 14, 1},  // Coe's 4195835 / 3145727, the worst there is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.dividend << " / " << c.divisor);
    const HostVerdict host = host_verdict(c.dividend, c.divisor);
    EXPECT_EQ(host.accurate_bits, c.accurate_bits);
    ASSERT_TRUE(host.wrong_extended);
    std::vector<Pair> pairs;
    const Tally tally = census::scan_slice(c.divisor, c.dividend, 1, &pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].accurate_bits, c.accurate_bits);
    EXPECT_EQ(tally.wrong_extended, 1u);
    EXPECT_EQ(tally.below_single, c.fewer_than_24);
    EXPECT_EQ(tally.by_accurate_bits[c.accurate_bits], 1u);
    EXPECT_EQ(tally.least_accurate_bits, c.accurate_bits);
  }
}

// A slice's summary figures.
struct Figures {
  uint64_t wrong_extended;
  uint64_t wrong_double;
  uint64_t wrong_single;
  uint64_t fewer_than_24;
};

void expect_figures(const Tally& tally, const Figures& figures) {
  EXPECT_EQ(tally.wrong_extended, figures.wrong_extended);
  EXPECT_EQ(tally.wrong_double, figures.wrong_double);
  EXPECT_EQ(tally.wrong_single, figures.wrong_single);
  EXPECT_EQ(tally.below_single, figures.fewer_than_24);
}

TEST(CensusFigures, SliceSummariesAgreeWithTheirHistogramsAndTheHost) {
  // Slices of eight divisors with every dividend, as veldranox-census --divisors I:8 prints them:
  // the top of column 1.0100 (BFFFF8 to BFFFFF, Coe's among them: even bit counts only), and the
  // top of column 1.0001 (8FFFF8 to 8FFFFF: the odd counts too, 23 bits among them).
  const struct {
    uint32_t first_divisor;
    uint64_t touching;
    Figures figures;
    int least;
    uint64_t at_least;
  } slices[] = {
      {24568, 924, {912, 758, 240, 178}, 14, 8},
      {8184, 1357, {1315, 1104, 338, 312}, 15, 74},
  };
  for (const auto& s : slices) {
    SCOPED_TRACE(s.first_divisor);
    Tally tally;
    std::vector<Pair> pairs;
    for (uint32_t i = s.first_divisor; i < s.first_divisor + 8; ++i) {
      tally.add(census::scan_slice(census::divisor(i), census::lowest_significand,
                                   census::significand_count, &pairs));
    }
    EXPECT_EQ(tally.touching, s.touching);
    expect_figures(tally, s.figures);
    EXPECT_EQ(tally.least_accurate_bits, s.least);
    EXPECT_EQ(tally.by_accurate_bits[s.least], s.at_least);
    uint64_t bars_below_24 = 0;
    for (int b = 0; b < 24; ++b) bars_below_24 += tally.by_accurate_bits[b];
    EXPECT_EQ(bars_below_24, tally.below_single);
    // Fewer than 24 bits is exactly a first flawed step from 8 to 12, the earliest 8.
    uint64_t steps_8_to_12 = 0;
    for (int k = 0; k < srt::steps; ++k) {
      if (k < 8) {
        EXPECT_EQ(tally.by_first_bad_step[k], 0u) << k;
      } else if (k <= 12) {
        steps_8_to_12 += tally.by_first_bad_step[k];
      }
    }
    EXPECT_EQ(steps_8_to_12, s.figures.fewer_than_24);
    // The same figures counted pair by pair on the x87 (the bit counts up to 60: beyond, the
    // host's own rounding of a / b is as large as the error).
    Tally host;
    for (const Pair& p : pairs) {
      const HostVerdict v = host_verdict(p.dividend, p.divisor);
      EXPECT_EQ(std::min(v.accurate_bits, 60), std::min<int>(p.accurate_bits, 60))
          << std::hex << p.dividend << " / " << p.divisor;
      host.wrong_extended += v.wrong_extended;
      host.wrong_double += v.wrong_double;
      host.wrong_single += v.wrong_single;
      host.below_single += v.wrong_extended && v.accurate_bits < 24;
    }
    EXPECT_EQ(pairs.size(), s.touching);
    expect_figures(host, s.figures);
  }
}

TEST(CensusFigures, WorkaroundDividesAsTheHostDoes) {
  // Both operands times 15/16 (exact at 64 bits) and divided on the flawed model: the quotient is
  // the host's a / b, for divisors the workaround scales; others divide as they are.
  const struct {
    uint32_t dividend;
    uint32_t divisor;
    bool scaled;
  } cases[] = {
      {0x800BF6, 0xBFFFFC, true}, {0xEFC859, 0x8FFF02, true},  {0xA7FFD2, 0x8FFFE0, true},
      {0xFFFFFF, 0xEFFFFF, true}, {0x800BF6, 0xBF7FFC, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.dividend << " / " << c.divisor);
    EXPECT_EQ(census::workaround_scales(c.divisor), c.scaled);
    // The divisor the workaround divides by, as a number in [1, 2), and its first four bits.
    double by = c.divisor / 8388608.0 * (c.scaled ? 15.0 / 16 : 1);
    if (by < 1) by *= 2;
    const int column = static_cast<int>(std::floor((by - 1) * 16));
    EXPECT_EQ(census::workaround_column(c.divisor), column);
    const long double a = c.dividend * 15.0L / 16;
    const long double b = c.divisor * 15.0L / 16;
    soft_float::Extended x{};
    soft_float::Extended y{};
    std::memcpy(&x, &a, 10);
    std::memcpy(&y, &b, 10);
    uint16_t status = 0;
    const long double q =
        as_host(soft_float::divide(x, y, extended_precision, status, &srt::flawed_divide));
    EXPECT_EQ(q, static_cast<long double>(c.dividend) / c.divisor);
    const Pair p = census::classify_with_workaround(c.dividend, c.divisor);
    EXPECT_FALSE(p.wrong_extended || p.wrong_double || p.wrong_single);
    EXPECT_EQ(p.first_bad_step, -1);
  }
  // Without the scaling Coe's pair stays wrong: the figures above are the workaround's doing.
  EXPECT_TRUE(census::classify(0x800BF6, 0xBFFFFC).wrong_extended);
}

}  // namespace
