// The C library's fast paths against the SRT model they stand in for: integer division against
// the correct table's digits, the flawed divide that runs the SRT steps only where the divisor
// may reach a missing cell, and the predicate that decides it, which must never be false for a
// division that reaches one. Also the library's calls at their null pointers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "census/scan.h"
#include "fpu/soft_float.h"
#include "srt/divider.h"
#include "srt/veldranox_fdiv.h"
#include "wide_quotient_reference.h"

namespace {

using soft_float::WideQuotient;

constexpr uint64_t integer_bit = 0x8000000000000000;

std::string pair_text(uint64_t a, uint64_t b) {
  char text[48];
  std::snprintf(text, sizeof text, "%016llX / %016llX", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return text;
}

// Significands with long runs of ones and zeros, the patterns carry-save dividers find hard.
uint64_t patterned(std::mt19937_64& rng) {
  uint64_t v = 0;
  for (int bit = 63; bit >= 0;) {
    const bool ones = rng() & 1;
    for (int run = 1 + static_cast<int>(rng() % 24); run > 0 && bit >= 0; --run, --bit) {
      if (ones) v |= uint64_t{1} << bit;
    }
  }
  return v | integer_bit;
}

// The five columns that hold a missing cell (1.0001, 1.0100, 1.0111, 1.1010, 1.1101), typed from
// the published description of the flaw.
constexpr int published_columns[5] = {1, 4, 7, 10, 13};

// A divisor in a flawed column with the given fraction bits 5 to 10 and a random tail.
uint64_t divisor_with(int column, uint64_t bits_5_to_10, uint64_t tail) {
  return integer_bit | uint64_t(column) << 59 | bits_5_to_10 << 53 | (tail >> 11);
}

// The significands of the divisions published from flawed chips (x / y as long doubles).
uint64_t significand_of(long double v) {
  int exponent = 0;
  return static_cast<uint64_t>(std::ldexp(std::frexp(v, &exponent), 64));
}

struct Division {
  long double x;
  long double y;
};
const Division published_pairs[] = {
    {4195835, 3145727},          {5505001, 294911},          {5506153, 294911},
    {962306957033.0L, 11010046}, {137489121280.0L, 3145727}, {1, 824633702441.0L},
};

// ---- Integer division is the correct table ----

TEST(FastDivider, IntegerDivisionIsTheCorrectTablesQuotient) {
  std::vector<std::pair<uint64_t, uint64_t>> pairs = test::boundary_significand_pairs();
  std::mt19937_64 rng(0x5EED1001);
  for (int i = 0; i < 100000; ++i) {
    pairs.push_back({rng() | integer_bit, rng() | integer_bit});
    pairs.push_back({patterned(rng), patterned(rng)});
  }
  // Each divisor's multiples and neighbours: remainders of 0, 1 and b - 1.
  for (int i = 0; i < 2000; ++i) {
    const uint64_t b = patterned(rng);
    pairs.push_back({b, b});
    pairs.push_back({b + (b != ~uint64_t{0}), b});
    pairs.push_back({(b - 1) | integer_bit, b});
  }
  int mismatches = 0;
  for (auto [a, b] : pairs) {
    const WideQuotient fast = srt::integer_divide(a, b);
    const WideQuotient model = srt::divide(a, b, srt::Table::correct);
    if (!test::same_quotient(fast, model) ||
        !test::same_quotient(fast, test::reference_quotient(a, b))) {
      if (++mismatches < 5) ADD_FAILURE() << pair_text(a, b);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// ---- The flawed divide, by the SRT steps only where they can matter ----

TEST(FastDivider, QuickFlawedDivideIsTheFlawedTablesQuotient) {
  std::vector<std::pair<uint64_t, uint64_t>> pairs = test::boundary_significand_pairs();
  for (const Division& d : published_pairs)
    pairs.push_back({significand_of(d.x), significand_of(d.y)});
  std::mt19937_64 rng(0x5EED1002);
  for (int i = 0; i < 50000; ++i) {
    pairs.push_back({rng() | integer_bit, rng() | integer_bit});
    // Divisors the flaw can reach, whose dividends take the SRT path.
    const int column = published_columns[rng() % 5];
    pairs.push_back({patterned(rng), divisor_with(column, 0x3F, patterned(rng) << 1)});
    pairs.push_back(
        {rng() | integer_bit, divisor_with(column, 0x3F, ~uint64_t{0} << (rng() % 40))});
  }
  int mismatches = 0;
  int differing = 0;
  for (auto [a, b] : pairs) {
    const WideQuotient quick = srt::quick_flawed_divide(a, b);
    const WideQuotient model = srt::divide(a, b, srt::Table::flawed);
    if (!test::same_quotient(quick, model)) {
      if (++mismatches < 5) ADD_FAILURE() << pair_text(a, b);
    }
    if (!test::same_quotient(model, test::reference_quotient(a, b))) ++differing;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GE(differing, 6) << "the published pairs at least come out wrong";
}

// ---- The predicate: a bit test, never false for a division that reaches a missing cell ----

TEST(FlawPredicate, IsTrueForThePublishedFlawedDivisions) {
  for (const Division& d : published_pairs) {
    const uint64_t a = significand_of(d.x);
    const uint64_t b = significand_of(d.y);
    EXPECT_TRUE(srt::touches_flawed_cell(a, b)) << pair_text(a, b);
    EXPECT_EQ(veldranox_fdiv_may_reach_flaw(b), 1) << pair_text(a, b);
    EXPECT_EQ(veldranox_fdiv_reaches_flaw(a, b), 1) << pair_text(a, b);
  }
}

TEST(FlawPredicate, SaysTheColumnAndTheSixOnes) {
  for (int column = 0; column < 16; ++column) {
    bool flawed_column = false;
    for (int c : published_columns) flawed_column |= c == column;
    for (uint64_t bits = 0; bits < 64; ++bits) {
      const uint64_t b = divisor_with(column, bits, 0x123456789ABCDEF0);
      EXPECT_EQ(srt::may_reach_flaw(b), flawed_column && bits == 0x3F) << pair_text(0, b);
    }
  }
  // The library's form normalises a denormal's significand as the divide does.
  const uint64_t b = divisor_with(1, 0x3F, 0);
  EXPECT_EQ(veldranox_fdiv_may_reach_flaw(b >> 7), 1);
  EXPECT_EQ(veldranox_fdiv_may_reach_flaw((b ^ uint64_t{1} << 55) >> 7), 0);
  EXPECT_EQ(veldranox_fdiv_may_reach_flaw(0), 0);
}

// Every single-precision dividend against divisors the predicate turns away, on the census's
// scan (checked against the full models pair by pair in its own tests): divisors with the six
// ones in a flawed column and a long tail of ones, one of their first 16 fraction bits flipped.
// None reaches a missing cell, while the same divisors unflipped do.
TEST(FlawPredicate, NoSingleDividendReachesAMissingCellWhereItIsFalse) {
  std::mt19937_64 rng(0x5EED1003);
  std::vector<uint32_t> divisors;
  for (int column : published_columns) {
    for (int bit = 1; bit <= 16; ++bit) {
      const uint32_t base = 0x800000u | uint32_t(column) << 19 | 0x3Fu << 13 |
                            (0x1FFFu & ~static_cast<uint32_t>(rng() % 4));
      const uint32_t flipped = base ^ 1u << (23 - bit);
      if (!srt::may_reach_flaw(uint64_t{flipped} << 40)) divisors.push_back(flipped);
    }
  }
  ASSERT_GE(divisors.size(), 5u * 10);
  std::vector<census::Tally> tallies(divisors.size());
  std::vector<std::thread> threads;
  const unsigned thread_count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = t; i < divisors.size(); i += thread_count) {
        tallies[i] = census::scan_slice(divisors[i], 0x800000, 0x800000);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < divisors.size(); ++i) {
    EXPECT_EQ(tallies[i].pairs, 0x800000u);
    EXPECT_EQ(tallies[i].touching, 0u) << std::hex << divisors[i];
  }
  // The same scan finds the flaw where the six ones are, in every flawed column.
  for (int column : published_columns) {
    const uint32_t divisor = 0x800000u | uint32_t(column) << 19 | 0x3Fu << 13 | 0x1FFC;
    EXPECT_TRUE(srt::may_reach_flaw(uint64_t{divisor} << 40));
    EXPECT_GT(census::scan_slice(divisor, 0x800000, 0x800000).touching, 0u) << column;
  }
}

// Extended significands on the full model: divisors one bit short of the six ones, or the six
// ones in a column without a missing cell, with dividends of every kind.
TEST(FlawPredicate, NoExtendedDivisionReachesAMissingCellWithoutTheSixOnes) {
  std::mt19937_64 rng(0x5EED1004);
  int reached = 0;
  for (int i = 0; i < 40000; ++i) {
    const int zero = static_cast<int>(rng() % 6);
    const uint64_t tail = rng() % 2 ? ~uint64_t{0} << (rng() % 53) : patterned(rng) << 1;
    uint64_t b = divisor_with(published_columns[rng() % 5], 0x3F & ~(1u << zero), tail);
    if (i % 4 == 0) b = divisor_with(static_cast<int>(rng() % 16), 0x3F, tail);
    if (srt::may_reach_flaw(b)) continue;
    const uint64_t a = i % 2 ? patterned(rng) : rng() | integer_bit;
    if (srt::touches_flawed_cell(a, b)) {
      if (++reached < 5) ADD_FAILURE() << pair_text(a, b);
    }
    EXPECT_EQ(veldranox_fdiv_reaches_flaw(a, b), 0);
  }
  EXPECT_EQ(reached, 0);
}

// ---- The library's pointers ----

TEST(FdivLibrary, NullOutputsGiveTheStatusAlone) {
  const veldranox_fdiv_extended one = {integer_bit, 0x3FFF};
  const veldranox_fdiv_extended three = {0xC000000000000000, 0x4000};
  // 1 / 3 is inexact and rounds up; 1 / 0 raises ZE (masked, so the quotient would be written).
  EXPECT_EQ(veldranox_fdiv_divide(VELDRANOX_FDIV_CORRECT, one, three, 0x037F, nullptr),
            VELDRANOX_FDIV_PE | VELDRANOX_FDIV_C1);
  EXPECT_EQ(veldranox_fdiv_divide(VELDRANOX_FDIV_FLAWED, one, {0, 0}, 0x037F, nullptr),
            VELDRANOX_FDIV_ZE);
  EXPECT_EQ(veldranox_fdiv_widen_single(0x00000001, nullptr), VELDRANOX_FDIV_DE);
  EXPECT_EQ(veldranox_fdiv_widen_double(0x7FF0000000000001, nullptr), VELDRANOX_FDIV_IE);
  unsigned char bytes[10];
  veldranox_fdiv_to_bytes(one, bytes);
  EXPECT_EQ(veldranox_fdiv_divide_bytes(VELDRANOX_FDIV_CORRECT, bytes, bytes, 0x037F, nullptr), 0);
  veldranox_fdiv_to_bytes(one, nullptr);  // nothing to write to, and no fault
}

TEST(FdivLibrary, NullInputsAreRefused) {
  unsigned char bytes[10] = {1, 2, 3, 4, 5, 6, 7, 0x80, 0xFF, 0x3F};
  const unsigned char before[10] = {1, 2, 3, 4, 5, 6, 7, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(veldranox_fdiv_divide_bytes(VELDRANOX_FDIV_CORRECT, nullptr, bytes, 0x037F, bytes),
            VELDRANOX_FDIV_IE);
  EXPECT_EQ(veldranox_fdiv_divide_bytes(VELDRANOX_FDIV_FLAWED, bytes, nullptr, 0x037F, bytes),
            VELDRANOX_FDIV_IE);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 10),
            std::vector<unsigned char>(before, before + 10));
  const veldranox_fdiv_extended zero = veldranox_fdiv_from_bytes(nullptr);
  EXPECT_EQ(zero.significand, 0u);
  EXPECT_EQ(zero.sign_exponent, 0u);
  EXPECT_EQ(veldranox_fdiv_trace_divide(VELDRANOX_FDIV_FLAWED, integer_bit, integer_bit, nullptr),
            -1);
}

}  // namespace
