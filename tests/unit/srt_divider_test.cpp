// The Pentium divider model: its two digit tables, the correct table as an exact divider, the
// flawed table against quotients published from flawed chips, and the flawed unit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fpu/emulated_unit.h"
#include "fpu/unit.h"
#include "platform/pc/flawed_unit.h"
#include "srt/divider.h"
#include "wide_quotient_reference.h"

namespace {

using soft_float::Extended;
using soft_float::WideQuotient;

constexpr uint64_t integer_bit = 0x8000000000000000;

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
  return text;
}

using test::reference_quotient;
bool same(const WideQuotient& x, const WideQuotient& y) {
  return test::same_quotient(x, y);
}

// Significands with long runs of ones and zeros, the patterns carry-save dividers find hard.
uint64_t patterned(std::mt19937_64& rng) {
  uint64_t v = 0;
  int bit = 63;
  while (bit >= 0) {
    int run = 1 + static_cast<int>(rng() % 24);
    bool ones = rng() & 1;
    for (; run > 0 && bit >= 0; --run, --bit) {
      if (ones) v |= uint64_t{1} << bit;
    }
  }
  return v | integer_bit;
}

// A divisor the flaw can reach: one of the five columns with missing cells (1.0001, 1.0100,
// 1.0111, 1.1010, 1.1101), ones in fraction bits 5 to 10.
uint64_t reachable_divisor(std::mt19937_64& rng) {
  constexpr int flawed_columns[] = {1, 4, 7, 10, 13};
  const int column = flawed_columns[rng() % 5];
  uint64_t tail = rng() >> 11;  // fraction bits 11 and on
  if (rng() % 2) tail |= (uint64_t{1} << 53) - (uint64_t{1} << (53 - 1 - rng() % 20));
  return integer_bit | (uint64_t(column) << 59) | (uint64_t{0x3F} << 53) | tail;
}

Extended from_long_double(long double v) {
  if (v == 0) return {0, static_cast<uint16_t>(std::signbit(v) ? 0x8000 : 0)};
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(v), &exponent);  // in [1/2, 1)
  const uint64_t significand = static_cast<uint64_t>(std::ldexp(fraction, 64));
  const uint16_t sign = v < 0 ? 0x8000 : 0;
  return {significand, static_cast<uint16_t>(sign | (exponent - 1 + 16383))};
}

long double to_long_double(Extended x) {
  const int exponent = x.sign_exponent & 0x7FFF;
  long double v = std::ldexp(static_cast<long double>(x.significand), exponent - 16383 - 63);
  return (x.sign_exponent & 0x8000) ? -v : v;
}

// x / y on the model at extended precision, to nearest, every exception masked.
long double model_divide(long double x, long double y, soft_float::SignificandDivider divider) {
  uint16_t status = 0;
  return to_long_double(soft_float::divide(from_long_double(x), from_long_double(y),
                                           fpu::initial_control_word, status, divider));
}

long double flawed(long double x, long double y) {
  return model_divide(x, y, &srt::flawed_divide);
}

long double correct(long double x, long double y) {
  return model_divide(x, y, &srt::correct_divide);
}

std::string printed(const char* format, long double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// ---- The tables ----

TEST(SrtTables, DifferInExactlyTheFiveCellsAtTheTopOfTheTwoRegion) {
  // The five cells of the flaw: columns 1.0001, 1.0100, 1.0111, 1.1010, 1.1101, rows 23, 27, 31,
  // 35, 39 eighths.
  const std::vector<std::pair<int, int>> expected = {{1, 23}, {4, 27}, {7, 31}, {10, 35}, {13, 39}};
  std::vector<std::pair<int, int>> found;
  const srt::Cells missing = srt::differing_cells();
  for (int i = 0; i < missing.count; ++i)
    found.push_back({missing.cell[i].column, missing.cell[i].row});
  ASSERT_EQ(found, expected);
  for (auto [column, row] : expected) {
    EXPECT_EQ(srt::digit(srt::Table::correct, column, row), 2);
    EXPECT_EQ(srt::digit(srt::Table::flawed, column, row), 0);
    EXPECT_TRUE(srt::reachable(column, row));
    EXPECT_FALSE(srt::reachable(column, row + 1)) << "not the top of column " << column;
  }
}

// Every point of every reachable cell, sampled finely, keeps the next remainder within 2/3 d
// under the correct table's digit: the table is a valid SRT table.
TEST(SrtTables, CorrectDigitsKeepTheRemainderInBounds) {
  for (int column = 0; column < srt::columns; ++column) {
    for (int row = -64; row < 64; ++row) {
      const int digit = srt::digit(srt::Table::correct, column, row);
      if (!srt::reachable(column, row)) {
        EXPECT_EQ(digit, 0) << column << "," << row;
        EXPECT_EQ(srt::digit(srt::Table::flawed, column, row), 0);
        continue;
      }
      for (int i = 0; i <= 32; ++i) {
        const double d = (16 + column + i / 32.0 * 0.999) / 16;
        for (int j = 0; j <= 64; ++j) {
          const double p = (row + j / 64.0 * 1.999) / 8;
          if (std::fabs(p) > 8.0 / 3 * d) continue;
          EXPECT_LE(std::fabs(p - digit * d), 2.0 / 3 * d + 1e-12)
              << "column " << column << " row " << row << " p " << p << " d " << d;
        }
      }
    }
  }
}

// ---- The correct table divides exactly ----

TEST(SrtDivider, CorrectTableGivesTheExactWideQuotient) {
  std::mt19937_64 rng(0x5127001);
  std::vector<std::pair<uint64_t, uint64_t>> pairs = test::boundary_significand_pairs();

  for (int i = 0; i < 100000; ++i) pairs.push_back({rng() | integer_bit, rng() | integer_bit});
  for (int i = 0; i < 50000; ++i) pairs.push_back({patterned(rng), patterned(rng)});
  for (int i = 0; i < 50000; ++i) pairs.push_back({rng() | integer_bit, reachable_divisor(rng)});
  for (int i = 0; i < 20000; ++i) {
    uint64_t b = rng() | integer_bit;
    pairs.push_back({b, b});  // exact quotient 1
    pairs.push_back({b | 1, b & ~uint64_t{1}});
  }
  int mismatches = 0;
  std::string first;
  for (auto [a, b] : pairs) {
    if (!same(srt::correct_divide(a, b), reference_quotient(a, b)) && mismatches++ == 0) {
      first = hex(a) + " / " + hex(b);
    }
  }
  EXPECT_EQ(mismatches, 0) << "first: " << first;
}

#if defined(__x86_64__) || defined(__i386__)
// Through the emulation's divide, against the host's own x87 dividing long doubles (64 bits, to
// nearest, every exception masked).
TEST(SrtDivider, CorrectTableDividesAsTheHostUnit) {
  std::mt19937_64 rng(0x5127002);
  int mismatches = 0;
  std::string first;
  for (int i = 0; i < 100000; ++i) {
    const int ea = static_cast<int>(rng() % 200) - 100;
    const int eb = static_cast<int>(rng() % 200) - 100;
    const uint64_t sa = (i % 3 == 0) ? patterned(rng) : rng() | integer_bit;
    const uint64_t sb = (i % 3 == 1) ? reachable_divisor(rng) : rng() | integer_bit;
    const long double x = std::ldexp(static_cast<long double>(sa), ea) * ((rng() & 1) ? -1 : 1);
    const long double y = std::ldexp(static_cast<long double>(sb), eb);
    const long double host = x / y;
    const long double model = correct(x, y);
    if (std::memcmp(&host, &model, 10) != 0 && mismatches++ == 0) {
      first = hex(sa) + " / " + hex(sb);
    }
  }
  EXPECT_EQ(mismatches, 0) << "first: " << first;
}
#endif

// ---- The flawed table against flawed chips ----

// Coe's pair, as published by Nicely: the quotient at extended precision and the classic check.
TEST(SrtFlawed, Pair4195835By3145727GivesThePublishedQuotient) {
  const long double x = 4195835;
  const long double y = 3145727;
  const long double q = flawed(x, y);
  EXPECT_EQ(printed("%.20Lg", q), "1.3337390689020375894");
  EXPECT_EQ(printed("%.20Lg", correct(x, y)), "1.3338204491362410025");
  const long double check = x - q * y;  // extended arithmetic throughout
  EXPECT_EQ(check, 256.0L);
  const double stored = static_cast<double>(q);
  EXPECT_NE(std::bit_cast<uint64_t>(stored), 0x3FF557541C7C6B43u);
  EXPECT_EQ(std::bit_cast<uint64_t>(static_cast<double>(correct(x, y))), 0x3FF557541C7C6B43u);
}

struct Published {
  long double x;
  long double y;
  const char* format;
  const char* flawed_chip;  // as published
  const char* sound_chip;
};

TEST(SrtFlawed, OtherPublishedQuotientsAreReproduced) {
  const Published cases[] = {
      // Deley, "The Pentium Division Flaw", chapter 4: divisor column 1.0001, where the wrapped
      // remainder passes through cells that cannot be reached.
      {5506153, 294911, "%.16Lg", "18.66990719233938", "18.67055823621364"},
      // A usenet list of checks from December 1994.
      {5505001, 294911, "%.10Lg", "18.66600093", "18.66665197"},
      // Computer Hope's check.
      {962306957033.0L, 11010046, "%.15Lg", "87399.5805831329", "87402.6282027341"},
      // Pratt's one-liner: printf("%.0f", x/y) in double.
      {137489121280.0L, 3145727, "%.0Lf", "43704", "43707"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printed(c.format, static_cast<double>(flawed(c.x, c.y))), c.flawed_chip)
        << printed("%.0Lf", c.x) << " / " << printed("%.0Lf", c.y);
    EXPECT_EQ(printed(c.format, static_cast<double>(correct(c.x, c.y))), c.sound_chip);
  }
}

// Nicely's report of 30 October 1994: x * (1/x) = 0.999999996274709702 for x = 824633702441,
// a similar error for most x from 824633702418 to 824633702449, and 1/(1/x) in double often
// exactly 3072 above x.
TEST(SrtFlawed, ReciprocalsNear824633702441AreWrongAfterTheEighthDigit) {
  const long double x = 824633702441.0L;
  EXPECT_EQ(printed("%.18Lf", x * flawed(1, x)), "0.999999996274709702");
  EXPECT_EQ(printed("%.18Lf", x * correct(1, x)), "1.000000000000000000");
  int exactly_3072 = 0;
  for (long double v = 824633702418.0L; v <= 824633702449.0L; v += 1) {
    EXPECT_GT(std::fabs(v * flawed(1, v) - 1), 1e-9L) << printed("%.0Lf", v);
    const double reciprocal = static_cast<double>(flawed(1, v));
    const double back = static_cast<double>(flawed(1, reciprocal));
    EXPECT_EQ(std::lround(back - static_cast<double>(v)), 3072) << printed("%.0Lf", v);
    if (back - static_cast<double>(v) == 3072) ++exactly_3072;
    const double sound = static_cast<double>(correct(1, static_cast<double>(correct(1, v))));
    EXPECT_EQ(std::lround(sound - static_cast<double>(v)), 0);
  }
  EXPECT_GE(exactly_3072, 8);
}

// The flawed path leaves the correct one only at a flawed cell.
TEST(SrtFlawed, DivisionsThatMissTheFlawedCellsAreExact) {
  std::mt19937_64 rng(0x5127003);
  int touched = 0;
  for (int i = 0; i < 100000; ++i) {
    const uint64_t a = (i % 2) ? patterned(rng) : rng() | integer_bit;
    const uint64_t b = reachable_divisor(rng);
    const bool touches = srt::touches_flawed_cell(a, b);
    const bool equal = same(srt::flawed_divide(a, b), srt::correct_divide(a, b));
    if (touches) ++touched;
    ASSERT_TRUE(touches || equal) << hex(a) << " / " << hex(b);
  }
  EXPECT_GT(touched, 0);  // the corpus does reach the flaw
  EXPECT_TRUE(srt::touches_flawed_cell(0x800BF60000000000, 0xBFFFFC0000000000));
}

// ---- The flawed unit ----

uint64_t probe_on(const fpu::Unit& unit) {
  volatile float a = 4195835.0f;
  volatile float b = 3145727.0f;
  volatile double q = 0;
  unit.reset();
  unit.set_control_word(fpu::run_control_word);
  unit.load_single(&a);
  unit.divide_by_single(&b);
  unit.store_double_pop(&q);
  EXPECT_EQ(unit.registers_in_use(), 0);
  return std::bit_cast<uint64_t>(static_cast<double>(q));
}

TEST(FlawedUnit, DividesOnTheFlawedTableWhateverUnitRanBefore) {
  const uint64_t expected = std::bit_cast<uint64_t>(static_cast<double>(flawed(4195835, 3145727)));
  EXPECT_EQ(probe_on(pc::flawed_float_unit), expected);
  EXPECT_NE(expected, 0x3FF557541C7C6B43u);
  EXPECT_EQ(probe_on(soft_float::emulated_unit), 0x3FF557541C7C6B43u);
  EXPECT_EQ(probe_on(pc::flawed_float_unit), expected);
  soft_float::emulated_unit.reset();
}

}  // namespace
