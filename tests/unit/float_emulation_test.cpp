// The software x87 against the host's own x87, bit for bit: results, status words and stack
// state, under the same control word. Tests that drive the host unit leave it reinitialised.
#include <gtest/gtest.h>

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "fpu/emulated_unit.h"
#include "fpu/unit.h"
#include "fpu/x87_unit.h"
#include "wide_quotient_reference.h"

#if defined(__x86_64__) || defined(__i386__)

namespace soft_float {

bool operator==(const Extended& a, const Extended& b) {
  return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

void PrintTo(const Extended& x, std::ostream* out) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.sign_exponent,
                static_cast<unsigned long long>(x.significand));
  *out << text;
}

}  // namespace soft_float

namespace {

using soft_float::Extended;

constexpr uint16_t top_field = 0x3800;
constexpr uint16_t all_masked = 0x003F;
constexpr uint64_t integer_bit = 0x8000000000000000;

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string hex(const Extended& x) {
  return hex(x.sign_exponent) + ":" + hex(x.significand);
}

// Test-only reach into the host unit beyond what the probe's operations offer.
uint16_t hardware_status() {
  uint16_t status;
  asm volatile("fnstsw %0" : "=a"(status));
  return status;
}

uint16_t hardware_control() {
  uint16_t control;
  asm volatile("fnstcw %0" : "=m"(control));
  return control;
}

// ST(0) as 80 bits, the stack left as it was (a copy is pushed and stored).
Extended hardware_top() {
  Extended value{};
  asm volatile(
      "fld %%st(0)\n\t"
      "fstpt %0"
      : "=m"(value));
  return value;
}

struct Outcome {
  Extended value;
  uint64_t bits;
  uint16_t status;
};

// a / b on 80-bit operands, register to register.
Outcome hardware_divide(Extended a, Extended b, uint16_t control_word) {
  volatile uint16_t control = control_word;
  Outcome out{};
  asm volatile(
      "fninit\n\t"
      "fldcw %[control]\n\t"
      "fldt %[b]\n\t"
      "fldt %[a]\n\t"
      "fdiv %%st(1), %%st\n\t"
      "fnstsw %%ax\n\t"
      "fstpt %[result]\n\t"
      "fstp %%st(0)\n\t"
      "fninit"
      : [result] "=m"(out.value), "=a"(out.status)
      : [control] "m"(control), [a] "m"(a), [b] "m"(b));
  out.status &= static_cast<uint16_t>(~top_field);
  return out;
}

Outcome hardware_to_double(Extended value, uint16_t control_word) {
  volatile uint16_t control = control_word;
  Outcome out{};
  asm volatile(
      "fninit\n\t"
      "fldcw %[control]\n\t"
      "fldt %[value]\n\t"
      "fstpl %[result]\n\t"
      "fnstsw %%ax\n\t"
      "fninit"
      : [result] "=m"(out.bits), "=a"(out.status)
      : [control] "m"(control), [value] "m"(value));
  return out;
}

Outcome hardware_to_single(Extended value, uint16_t control_word) {
  volatile uint16_t control = control_word;
  uint32_t bits = 0;
  Outcome out{};
  asm volatile(
      "fninit\n\t"
      "fldcw %[control]\n\t"
      "fldt %[value]\n\t"
      "fstps %[result]\n\t"
      "fnstsw %%ax\n\t"
      "fninit"
      : [result] "=m"(bits), "=a"(out.status)
      : [control] "m"(control), [value] "m"(value));
  out.bits = bits;
  return out;
}

Outcome emulated_divide(Extended a, Extended b, uint16_t control_word) {
  Outcome out{};
  out.value = soft_float::divide(a, b, control_word, out.status, soft_float::exact_divide);
  return out;
}

Outcome emulated_to_double(Extended value, uint16_t control_word) {
  Outcome out{};
  out.bits = soft_float::to_double(value, control_word, out.status);
  return out;
}

Outcome emulated_to_single(Extended value, uint16_t control_word) {
  Outcome out{};
  out.bits = soft_float::to_single(value, control_word, out.status);
  return out;
}

// A unit with the means to watch it.
struct Side {
  const char* name;
  const fpu::Unit* unit;
  uint16_t (*status)();
  Extended (*top)();
};

Extended emulated_top() {
  return soft_float::stack_register(0);
}

const Side hardware = {"x87", &x87::unit, hardware_status, hardware_top};
const Side emulation = {"emulation", &soft_float::emulated_unit, soft_float::status_word,
                        emulated_top};
// The emulation for the run's control word alone (the DOS build's): right only under that word.
const Side run_word_emulation = {"emulation for the run's control word", &soft_float::run_word_unit,
                                 soft_float::status_word, emulated_top};

// Every combination of precision control (24, 53, 64 bits) and rounding control, all masked.
std::vector<uint16_t> every_mode() {
  std::vector<uint16_t> words;
  for (uint16_t precision : {0x000, 0x200, 0x300}) {
    for (uint16_t rounding : {0x000, 0x400, 0x800, 0xC00}) {
      words.push_back(static_cast<uint16_t>(0x1000 | precision | rounding | all_masked));
    }
  }
  return words;
}

constexpr uint16_t masked_run_word = fpu::run_control_word | all_masked;

// Special and boundary values of the register format, each with both signs.
std::vector<Extended> special_extended() {
  const Extended positives[] = {
      {0, 0},                        // zero
      {1, 0},                        // smallest denormal
      {0x4000000000000000, 0},       // denormal
      {0x7FFFFFFFFFFFFFFF, 0},       // largest denormal
      {0x8000000000000001, 0},       // pseudo-denormal
      {integer_bit, 1},              // smallest normal
      {integer_bit, 0x3FFF},         // 1
      {0xC000000000000000, 0x3FFF},  // 1.5
      {0xC000000000000000, 0x4000},  // 3
      {0xFFFFFFFFFFFFFFFF, 0x3FFE},  // just under 1
      {0xFFFFFFFFFFFFFFFF, 0x7FFE},  // largest finite
      {integer_bit, 0x7FFE},         // 2^16383
      {integer_bit, 0x7FFF},         // infinity
      {0xC000000000000000, 0x7FFF},  // quiet NaN (indefinite's pattern)
      {0xC000000000000001, 0x7FFF},  // quiet NaN
      {0xE000000000000000, 0x7FFF},  // quiet NaN
      {0x8000000000000001, 0x7FFF},  // signalling NaN
      {0xA000000000000000, 0x7FFF},  // signalling NaN
      {0x4000000000000000, 0x3FFF},  // unnormal
      {0, 0x7FFF},                   // pseudo-infinity
      {0x4000000000000001, 0x7FFF},  // pseudo-NaN
  };
  std::vector<Extended> values;
  for (const Extended& x : positives) {
    values.push_back(x);
    values.push_back({x.significand, static_cast<uint16_t>(x.sign_exponent | 0x8000)});
  }
  return values;
}

// Significands that end in runs of zeros or ones or in a lone one bit, where rounding decides.
uint64_t patterned_significand(std::mt19937_64& rng) {
  uint64_t r = rng() | integer_bit;
  unsigned k = static_cast<unsigned>(rng() % 64);
  uint64_t low_mask = k == 0 ? 0 : (~uint64_t{0} >> (64 - k));
  switch (rng() % 4) {
    case 0:
      return r;
    case 1:
      return (r & ~low_mask) | (k == 0 ? 0 : uint64_t{1} << (k - 1));
    case 2:
      return r | low_mask;
    default:
      return (r & ~low_mask) | integer_bit;
  }
}

uint16_t random_exponent(std::mt19937_64& rng) {
  switch (rng() % 5) {
    case 0:
      return static_cast<uint16_t>(1 + rng() % 0x7FFE);
    case 1:
      return static_cast<uint16_t>(1 + rng() % 80);
    case 2:
      return static_cast<uint16_t>(0x7FFE - rng() % 80);
    case 3:
      return static_cast<uint16_t>(16383 - 40 + rng() % 80);
    default:
      return 0;
  }
}

Extended random_extended(std::mt19937_64& rng) {
  uint16_t exponent = random_exponent(rng);
  uint64_t significand = patterned_significand(rng);
  if (exponent == 0 && rng() % 8 != 0) significand >>= 1 + rng() % 63;  // denormal
  uint16_t sign = (rng() & 1) ? 0x8000 : 0;
  return {significand, static_cast<uint16_t>(sign | exponent)};
}

// Records the first few mismatches of a long comparison.
struct Mismatches {
  int count = 0;
  std::string first;
  void add(const std::string& what) {
    if (count++ < 5) first += what + "\n";
  }
};

// Every test that drives the host unit starts and ends with it reinitialised.
class HostUnitTest : public ::testing::Test {
 protected:
  void SetUp() override { x87::unit.reset(); }
  void TearDown() override { x87::unit.reset(); }
};

// The probe's sequence on one unit: load a single, divide by a single, look at the 80-bit
// quotient, store it as a double.
struct ProbeRun {
  Extended quotient;
  uint16_t status_after_divide;
  uint64_t stored;
  uint16_t status_after_store;
  uint8_t in_use;
};

ProbeRun run_probe_sequence(const Side& side, uint32_t dividend, uint32_t divisor,
                            uint16_t control_word) {
  volatile float a = std::bit_cast<float>(dividend);
  volatile float b = std::bit_cast<float>(divisor);
  volatile double q = 0;
  ProbeRun run{};
  side.unit->reset();
  side.unit->set_control_word(control_word);
  side.unit->load_single(&a);
  side.unit->divide_by_single(&b);
  run.status_after_divide = side.status();
  run.quotient = side.top();
  side.unit->store_double_pop(&q);
  run.status_after_store = side.status();
  run.in_use = side.unit->registers_in_use();
  run.stored = std::bit_cast<uint64_t>(static_cast<double>(q));
  return run;
}

std::string differences(const ProbeRun& h, const ProbeRun& e) {
  std::string text;
  if (!(h.quotient == e.quotient))
    text += " quotient " + hex(h.quotient) + " vs " + hex(e.quotient);
  if (h.status_after_divide != e.status_after_divide)
    text += " divide status " + hex(h.status_after_divide) + " vs " + hex(e.status_after_divide);
  if (h.stored != e.stored) text += " stored " + hex(h.stored) + " vs " + hex(e.stored);
  if (h.status_after_store != e.status_after_store)
    text += " store status " + hex(h.status_after_store) + " vs " + hex(e.status_after_store);
  if (h.in_use != e.in_use) text += " registers in use differ";
  return text;
}

void compare_probe_sequence(uint32_t a, uint32_t b, uint16_t control_word, Mismatches& found) {
  ProbeRun h = run_probe_sequence(hardware, a, b, control_word);
  ProbeRun e = run_probe_sequence(emulation, a, b, control_word);
  std::string text = differences(h, e);
  if (!text.empty()) {
    found.add(hex(a) + " / " + hex(b) + " under " + hex(control_word) + ":" + text);
  }
}

// Singles of every class, with a bias towards the kinds of operand that are hard to divide.
uint32_t random_single(std::mt19937_64& rng) {
  uint64_t r = rng();
  uint32_t bits = static_cast<uint32_t>(r);
  uint32_t sign = bits & 0x80000000;
  switch ((r >> 32) % 8) {
    case 0:
    case 1:
      return bits;  // any pattern: NaNs, infinities, zeros and denormals among them
    case 2:
      return sign | (static_cast<uint32_t>(96 + (r >> 40) % 64) << 23) | (bits & 0x7FFFFF);
    case 3:  // whole numbers below 2^24, like the probe's operands
      return std::bit_cast<uint32_t>(static_cast<float>((r >> 40) & 0xFFFFFF));
    case 4: {  // a significand ending in a run of ones or zeros
      uint32_t k = static_cast<uint32_t>((r >> 40) % 23);
      uint32_t low = (1u << k) - 1;
      uint32_t fraction = ((r >> 63) ? (bits | low) : (bits & ~low)) & 0x7FFFFF;
      return sign | (static_cast<uint32_t>(120 + (r >> 48) % 16) << 23) | fraction;
    }
    case 5:
      return bits & 0x807FFFFF;  // denormal (or zero)
    case 6:
      return sign | 0x3F800000 | (bits & 0x7F);  // just above a power of two
    default:
      return sign | 0x3FFFFF80 | (bits & 0x7F);  // just below one
  }
}

TEST_F(HostUnitTest, ProbeOperandsGiveTheKnownQuotientOnEveryUnit) {
  for (const Side* side : {&hardware, &emulation, &run_word_emulation}) {
    SCOPED_TRACE(side->name);
    ProbeRun run = run_probe_sequence(*side, 0x4A800BF6, 0x4A3FFFFC, fpu::run_control_word);
    EXPECT_EQ(run.quotient, (Extended{0xAABAA0E3E35A14BD, 0x3FFF}));
    EXPECT_EQ(run.stored, 0x3FF557541C7C6B43u);
    EXPECT_EQ(run.status_after_store & 0x3F, fpu::precision);
    EXPECT_EQ(run.in_use, 0);

    volatile double expected = std::bit_cast<double>(uint64_t{0x3FF557541C7C6B43});
    volatile double quotient = std::bit_cast<double>(run.stored);
    side->unit->load_double(&expected);
    side->unit->load_double(&quotient);
    side->unit->wait();
    uint16_t status = side->unit->compare_and_pop();
    EXPECT_EQ(status & (fpu::condition_c3 | fpu::condition_c2 | fpu::condition_c0),
              fpu::condition_c3);
    EXPECT_EQ(side->unit->registers_in_use(), 0);
  }
}

TEST_F(HostUnitTest, RandomSinglePairsMatchUnderTheRunControlWord) {
  std::mt19937_64 rng(0x5EED0001);
  Mismatches found;
  for (int i = 0; i < 1000000; ++i) {
    compare_probe_sequence(random_single(rng), random_single(rng), masked_run_word, found);
  }
  EXPECT_EQ(found.count, 0) << found.first;
}

TEST_F(HostUnitTest, RandomSinglePairsMatchUnderEveryPrecisionAndRounding) {
  std::mt19937_64 rng(0x5EED0002);
  Mismatches found;
  for (uint16_t control_word : every_mode()) {
    for (int i = 0; i < 40000; ++i) {
      compare_probe_sequence(random_single(rng), random_single(rng), control_word, found);
    }
  }
  EXPECT_EQ(found.count, 0) << found.first;
}

// At 53 bits with rounding to nearest the sequence rounds once, so it must give what the host's
// SSE division gives: the correctly rounded double quotient.
TEST(FloatEmulation, FiftyThreeBitQuotientsAreCorrectlyRounded) {
  std::mt19937_64 rng(0x5EED0003);
  Mismatches found;
  for (int i = 0; i < 200000; ++i) {
    uint32_t a = random_single(rng);
    uint32_t b = random_single(rng);
    double reference =
        static_cast<double>(std::bit_cast<float>(a)) / static_cast<double>(std::bit_cast<float>(b));
    if (reference != reference) continue;  // NaN payload rules differ between the units
    ProbeRun e = run_probe_sequence(emulation, a, b, 0x123F);
    if (e.stored != std::bit_cast<uint64_t>(reference)) {
      found.add(hex(a) + " / " + hex(b) + ": " + hex(e.stored) + " vs " +
                hex(std::bit_cast<uint64_t>(reference)));
    }
  }
  EXPECT_EQ(found.count, 0) << found.first;
}

// Quotients that come to a 53-bit halfway point after rounding to 64 bits: the store then rounds
// a second time. The true quotient lies on either side of the halfway point.
TEST_F(HostUnitTest, DoubleRoundingCasesMatch) {
  std::mt19937_64 rng(0x5EED0004);
  Mismatches found;
  int cases = 0;
  int rounded_differently = 0;
  while (cases < 400) {
    uint32_t a = 0x3F800000 | (static_cast<uint32_t>(rng()) & 0x7FFFFF);
    uint32_t b = 0x3F800000 | (static_cast<uint32_t>(rng()) & 0x7FFFFF);
    ProbeRun e = run_probe_sequence(emulation, a, b, masked_run_word);
    if ((e.quotient.significand & 0x7FF) != 0x400) continue;
    ++cases;
    double direct =
        static_cast<double>(std::bit_cast<float>(a)) / static_cast<double>(std::bit_cast<float>(b));
    if (std::bit_cast<uint64_t>(direct) != e.stored) ++rounded_differently;
    ProbeRun h = run_probe_sequence(hardware, a, b, masked_run_word);
    std::string text = differences(h, e);
    if (!text.empty()) found.add(hex(a) + " / " + hex(b) + ":" + text);
  }
  EXPECT_EQ(found.count, 0) << found.first;
  EXPECT_GT(rounded_differently, 0) << "no quotient was rounded twice to a different double";
}

// Zeros, denormals, the largest and smallest normals, infinities and NaNs through the whole
// sequence, under every mode.
// Each magnitude with both signs.
std::vector<uint32_t> both_signs(std::initializer_list<uint32_t> magnitudes) {
  std::vector<uint32_t> values;
  for (uint32_t m : magnitudes) {
    values.push_back(m);
    values.push_back(m | 0x80000000);
  }
  return values;
}

TEST_F(HostUnitTest, SpecialSinglesMatch) {
  const std::vector<uint32_t> values =
      both_signs({0x00000000, 0x00000001, 0x00400000, 0x007FFFFF, 0x00800000, 0x3F800000,
                  0x3FC00000, 0x40400000, 0x7F7FFFFF, 0x7F800000, 0x7FC00000, 0x7FC00001,
                  0x7FE00000, 0x7F800001, 0x7FA00000});
  Mismatches found;
  for (uint16_t control_word : every_mode()) {
    for (uint32_t a : values) {
      for (uint32_t b : values) compare_probe_sequence(a, b, control_word, found);
    }
  }
  EXPECT_EQ(found.count, 0) << found.first;
}

void compare_divide(Extended a, Extended b, uint16_t control_word, Mismatches& found) {
  Outcome h = hardware_divide(a, b, control_word);
  Outcome e = emulated_divide(a, b, control_word);
  if (!(h.value == e.value) || h.status != e.status) {
    found.add(hex(a) + " / " + hex(b) + " under " + hex(control_word) + ": " + hex(h.value) +
              " status " + hex(h.status) + " vs " + hex(e.value) + " status " + hex(e.status));
  }
}

TEST(FloatEmulation, SpecialExtendedOperandsDivideAsOnTheHost) {
  Mismatches found;
  std::vector<Extended> values = special_extended();
  for (uint16_t control_word : every_mode()) {
    for (const Extended& a : values) {
      for (const Extended& b : values) compare_divide(a, b, control_word, found);
    }
  }
  EXPECT_EQ(found.count, 0) << found.first;
}

// Operands across the whole exponent range: quotients that overflow, underflow into denormals
// or vanish, and denormal operands.
TEST(FloatEmulation, RandomExtendedOperandsDivideAsOnTheHost) {
  std::mt19937_64 rng(0x5EED0005);
  std::vector<uint16_t> modes = every_mode();
  Mismatches found;
  for (int i = 0; i < 300000; ++i) {
    Extended a = random_extended(rng);
    Extended b = random_extended(rng);
    if (rng() % 4 == 0) b.significand = integer_bit;  // exact quotients, ties in denormals
    compare_divide(a, b, modes[rng() % modes.size()], found);
  }
  EXPECT_EQ(found.count, 0) << found.first;
}

using u128 = unsigned __int128;

// The inverse of an odd number modulo 2^128, by Newton's iteration.
u128 inverse(u128 odd) {
  u128 x = odd;
  for (int i = 0; i < 7; ++i) x *= 2 - odd * x;
  return x;
}

// A dividend whose quotient by b lies just above (side +1) or below (side -1) a halfway point
// of a `precision`-bit quotient in [1/2, 1): a * 2^(p+1) = h * b + side with h odd. 0 when b
// gives no such dividend with its top bit set.
uint64_t near_halfway_dividend(uint64_t b, unsigned precision, int side) {
  unsigned k = precision + 1;
  u128 modulus_mask = k >= 128 ? ~u128{0} : (u128{1} << k) - 1;
  u128 h = (side > 0 ? (0 - inverse(b)) : inverse(b)) & modulus_mask;  // h*b = -side mod 2^k
  if (!(h >> precision)) return 0;                                     // h must have k bits
  u128 h_low = h & ~uint64_t{0};
  u128 t = h_low * b;
  t = side > 0 ? t + 1 : t - 1;
  u128 total_shifted;
  if (k == 65) {
    total_shifted = (u128{b} + (t >> 64)) >> 1;  // h = 2^64 + h_low
  } else {
    total_shifted = t >> k;
  }
  uint64_t a = static_cast<uint64_t>(total_shifted);
  return (a & integer_bit) ? a : 0;
}

TEST(FloatEmulation, QuotientsNextToHalfwayPointsRoundAsOnTheHost) {
  std::mt19937_64 rng(0x5EED0006);
  Mismatches found;
  for (unsigned precision : {24u, 53u, 64u}) {
    uint16_t precision_bits = precision == 24 ? 0x000 : precision == 53 ? 0x200 : 0x300;
    for (uint16_t rounding : {0x000, 0x400, 0x800, 0xC00}) {
      uint16_t control_word = static_cast<uint16_t>(0x1000 | precision_bits | rounding | 0x3F);
      int made = 0;
      while (made < 2000) {
        uint64_t b = rng() | integer_bit | 1;
        int side = (rng() & 1) ? 1 : -1;
        uint64_t a = near_halfway_dividend(b, precision, side);
        if (a == 0) continue;
        ++made;
        uint16_t sign = (rng() & 1) ? 0x8000 : 0;
        compare_divide({a, static_cast<uint16_t>(sign | 0x3FFF)}, {b, 0x3FFF}, control_word, found);
        // The same quotient scaled to the bottom of the exponent range, where it is denormal.
        compare_divide({a, static_cast<uint16_t>(sign | (1 + rng() % 70))}, {b, 0x3FFF + 2},
                       control_word, found);
      }
    }
  }
  EXPECT_EQ(found.count, 0) << found.first;
}

// Quotients exactly on a halfway point: possible below 64 bits, with a divisor that is a small
// odd number times a power of two.
TEST(FloatEmulation, QuotientsOnHalfwayPointsRoundAsOnTheHost) {
  std::mt19937_64 rng(0x5EED0007);
  Mismatches found;
  for (unsigned precision : {24u, 53u}) {
    uint16_t precision_bits = precision == 24 ? 0x000 : 0x200;
    for (uint16_t rounding : {0x000, 0x400, 0x800, 0xC00}) {
      uint16_t control_word = static_cast<uint16_t>(0x1000 | precision_bits | rounding | 0x3F);
      int made = 0;
      while (made < 2000) {
        unsigned odd_bits = 1 + static_cast<unsigned>(rng() % (62 - precision));
        uint64_t c = (rng() >> (64 - odd_bits)) | 1;
        uint64_t b = c << __builtin_clzll(c);
        uint64_t h = (rng() >> (63 - precision)) | (uint64_t{1} << precision) | 1;
        uint64_t product = h * c;  // at most 63 bits: a / b = h * 2^-(p+1) once both are aligned
        uint64_t a = product << __builtin_clzll(product);
        ++made;
        compare_divide({a, 0x3FFF}, {b, 0x3FFF}, control_word, found);
        compare_divide({a, static_cast<uint16_t>(0x8000 | 0x3FFF)}, {b, 0x3FFF}, control_word,
                       found);
      }
    }
  }
  EXPECT_EQ(found.count, 0) << found.first;
}

void compare_stores(Extended value, uint16_t control_word, Mismatches& found) {
  Outcome h = hardware_to_double(value, control_word);
  Outcome e = emulated_to_double(value, control_word);
  h.status &= static_cast<uint16_t>(~top_field);
  if (h.bits != e.bits || h.status != e.status) {
    found.add("double " + hex(value) + " under " + hex(control_word) + ": " + hex(h.bits) +
              " status " + hex(h.status) + " vs " + hex(e.bits) + " status " + hex(e.status));
  }
  h = hardware_to_single(value, control_word);
  e = emulated_to_single(value, control_word);
  h.status &= static_cast<uint16_t>(~top_field);
  if (h.bits != e.bits || h.status != e.status) {
    found.add("single " + hex(value) + " under " + hex(control_word) + ": " + hex(h.bits) +
              " status " + hex(h.status) + " vs " + hex(e.bits) + " status " + hex(e.status));
  }
}

// Stores round by the rounding control alone; precision control does not apply to them.
TEST(FloatEmulation, StoresToSingleAndDoubleRoundAsOnTheHost) {
  std::mt19937_64 rng(0x5EED0008);
  std::vector<uint16_t> modes = every_mode();
  Mismatches found;
  for (uint16_t control_word : modes) {
    for (const Extended& value : special_extended()) compare_stores(value, control_word, found);
  }
  // Exponents around the edges of both formats: overflow, the denormal range, total loss.
  const int edges[] = {1023, -1022, -1074, 127, -126, -149};
  for (int i = 0; i < 200000; ++i) {
    Extended value = random_extended(rng);
    if (rng() % 4 != 0) {
      int exponent = 16383 + edges[rng() % 6] + static_cast<int>(rng() % 8) - 4;
      value.sign_exponent = static_cast<uint16_t>((value.sign_exponent & 0x8000) | exponent);
      value.significand |= integer_bit;
    }
    compare_stores(value, modes[rng() % modes.size()], found);
  }
  EXPECT_EQ(found.count, 0) << found.first;
}

TEST(FloatEmulation, LoadsWidenExactly) {
  std::mt19937_64 rng(0x5EED0009);
  for (int i = 0; i < 100000; ++i) {
    uint32_t single = random_single(rng);
    uint64_t wide = rng();
    uint16_t status = 0;
    // Widening then narrowing gives the pattern back wherever no NaN gets quietened.
    Extended x = soft_float::from_single(single);
    if ((single & 0x7FC00000) != 0x7F800000 || (single & 0x7FFFFF) == 0) {
      EXPECT_EQ(soft_float::to_single(x, all_masked, status), single) << hex(single);
    }
    Extended y = soft_float::from_double(wide);
    if ((wide & 0x7FF8000000000000) != 0x7FF0000000000000 || (wide << 12) == 0) {
      EXPECT_EQ(soft_float::to_double(y, all_masked, status), wide) << hex(wide);
    }
    EXPECT_EQ(status & 0x3F, 0) << hex(single) << " " << hex(wide);
  }
  EXPECT_EQ(soft_float::from_single(0x00000001), (Extended{integer_bit, 16383 - 149}));
  EXPECT_EQ(soft_float::from_double(0x8000000000000001),
            (Extended{integer_bit, 0x8000 | (16383 - 1074)}));
  EXPECT_EQ(soft_float::from_single(0x7F800001),
            (Extended{integer_bit | (uint64_t{1} << 40), 0x7FFF}));
}

using test::reference_quotient;

TEST(FloatEmulation, ExactDivideGivesTheWideQuotient) {
  std::mt19937_64 rng(0x5EED000A);
  std::vector<std::pair<uint64_t, uint64_t>> pairs = test::boundary_significand_pairs();

  for (int i = 0; i < 100000; ++i) pairs.push_back({rng() | integer_bit, rng() | integer_bit});
  for (auto [a, b] : pairs) {
    soft_float::WideQuotient got = soft_float::exact_divide(a, b);
    soft_float::WideQuotient want = reference_quotient(a, b);
    ASSERT_TRUE(test::same_quotient(got, want)) << hex(a) << " / " << hex(b);
  }
}

// Scripts of the probe's operations, run on both units with every exception masked; the status
// word, the registers in use and every stored or compared value must agree after each step.
enum class Op : uint8_t { load_single, load_double, store_single, store_double, divide, compare };

struct Step {
  Op op;
  uint64_t bits;
};

struct Observation {
  uint16_t status;
  uint64_t result;
  uint8_t in_use;
};

std::vector<Observation> run_script(const Side& side, const std::vector<Step>& steps,
                                    uint16_t control_word = fpu::initial_control_word) {
  std::vector<Observation> seen;
  side.unit->reset();
  side.unit->set_control_word(control_word);
  for (const Step& step : steps) {
    volatile float single = std::bit_cast<float>(static_cast<uint32_t>(step.bits));
    volatile double wide = std::bit_cast<double>(step.bits);
    Observation o{};
    switch (step.op) {
      case Op::load_single:
        side.unit->load_single(&single);
        break;
      case Op::load_double:
        side.unit->load_double(&wide);
        break;
      case Op::store_single:
        side.unit->store_single_pop(&single);
        o.result = std::bit_cast<uint32_t>(static_cast<float>(single));
        break;
      case Op::store_double:
        side.unit->store_double_pop(&wide);
        o.result = std::bit_cast<uint64_t>(static_cast<double>(wide));
        break;
      case Op::divide:
        side.unit->divide_by_single(&single);
        break;
      case Op::compare:
        o.result = side.unit->compare_and_pop();
        break;
    }
    side.unit->wait();
    o.status = side.status();
    o.in_use = side.unit->registers_in_use();
    seen.push_back(o);
  }
  return seen;
}

struct Script {
  const char* name;
  std::vector<Step> steps;
};

constexpr uint64_t one_single = 0x3F800000;
constexpr uint64_t sentinel = 0x5A5A5A5A;

std::vector<Script> stack_scripts() {
  std::vector<Step> nine_loads(9, Step{Op::load_single, one_single});
  std::vector<Step> overflow_then_drain = nine_loads;
  for (int i = 0; i < 9; ++i) overflow_then_drain.push_back({Op::store_double, 0});
  auto pair_compare = [](uint64_t left, uint64_t right) {
    return std::vector<Step>{{Op::load_double, right}, {Op::load_double, left}, {Op::compare, 0}};
  };
  return {
      {"stack overflow, then stores past the bottom", overflow_then_drain},
      {"store from an empty stack", {{Op::store_single, sentinel}, {Op::store_double, sentinel}}},
      {"divide on an empty stack", {{Op::divide, one_single}, {Op::store_double, 0}}},
      {"compare on an empty stack", {{Op::compare, 0}}},
      {"compare with one register", {{Op::load_single, one_single}, {Op::compare, 0}}},
      {"compare equal", pair_compare(0x3FF557541C7C6B43, 0x3FF557541C7C6B43)},
      {"compare below", pair_compare(0x3FF557541C7C6B42, 0x3FF557541C7C6B43)},
      {"compare above", pair_compare(0x3FF557541C7C6B44, 0x3FF557541C7C6B43)},
      {"compare zeros of both signs", pair_compare(0x8000000000000000, 0)},
      {"compare infinities", pair_compare(0xFFF0000000000000, 0x7FF0000000000000)},
      {"compare denormals", pair_compare(0x0000000000000001, 0x0000000000000002)},
      {"compare negative values", pair_compare(0xC000000000000000, 0xBFF0000000000000)},
      {"compare quiet NaN", pair_compare(0x7FF8000000000000, 0x3FF0000000000000)},
      {"compare signalling NaN", pair_compare(0x3FF0000000000000, 0x7FF0000000000001)},
      {"load and store a signalling NaN",
       {{Op::load_single, 0x7F800001},
        {Op::store_single, 0},
        {Op::load_double, 0x7FF0000000000001},
        {Op::store_double, 0}}},
      {"load a denormal single and double",
       {{Op::load_single, 0x00000001},
        {Op::load_double, 1},
        {Op::store_double, 0},
        {Op::store_single, 0}}},
      {"divide by zero, store the infinity",
       {{Op::load_single, one_single}, {Op::divide, 0}, {Op::store_single, 0}}},
      {"overflow and underflow on the single store",
       {{Op::load_double, 0x7FEFFFFFFFFFFFFF},
        {Op::store_single, 0},
        {Op::load_double, 1},
        {Op::store_single, 0}}},
      {"flags collect across operations",
       {{Op::load_single, 0},
        {Op::divide, 0},
        {Op::load_single, one_single},
        {Op::divide, 0x40400000},
        {Op::store_double, 0},
        {Op::store_double, 0}}},
  };
}

TEST_F(HostUnitTest, StackAndCompareScriptsMatch) {
  for (const Script& script : stack_scripts()) {
    SCOPED_TRACE(script.name);
    std::vector<Observation> h = run_script(hardware, script.steps);
    std::vector<Observation> e = run_script(emulation, script.steps);
    for (size_t i = 0; i < h.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      EXPECT_EQ(hex(e[i].status), hex(h[i].status));
      EXPECT_EQ(hex(e[i].result), hex(h[i].result));
      EXPECT_EQ(e[i].in_use, h[i].in_use);
    }
    x87::unit.reset();
  }
}

TEST_F(HostUnitTest, ResetEmptiesTheStackAndRestoresTheInitialControlWord) {
  for (const Side* side : {&hardware, &emulation}) {
    SCOPED_TRACE(side->name);
    volatile float one = 1.0f;
    volatile float zero = 0.0f;
    side->unit->reset();
    side->unit->set_control_word(masked_run_word);
    side->unit->load_single(&one);
    side->unit->divide_by_single(&zero);
    side->unit->load_single(&one);
    EXPECT_NE(side->status(), 0);
    side->unit->reset();
    EXPECT_EQ(side->status(), 0);
    EXPECT_EQ(side->unit->registers_in_use(), 0);
  }
  EXPECT_EQ(hardware_control(), fpu::initial_control_word);
  EXPECT_EQ(soft_float::control_word(), fpu::initial_control_word);
}

// Unmasked exceptions on the emulation reach the handler at once; the handler here leaves by
// longjmp, as the program's own does not return either.
std::jmp_buf escape;
uint16_t caught_status;
int handler_calls;

[[noreturn]] void jump_out(uint16_t status_word) {
  caught_status = status_word;
  ++handler_calls;
  std::longjmp(escape, 1);
}

struct Unmasked {
  const char* name;
  std::vector<Step> steps;  // the last step raises the exception
  uint16_t expected;        // flags and condition bits that must be set
  uint16_t absent;          // bits that must be clear
  uint8_t in_use_after;
};

class UnmaskedExceptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    soft_float::emulated_unit.reset();
    soft_float::emulated_unit.set_control_word(fpu::run_control_word);
    soft_float::set_error_handler(jump_out);
    handler_calls = 0;
    caught_status = 0;
  }
  void TearDown() override {
    soft_float::set_error_handler(nullptr);
    soft_float::emulated_unit.reset();
  }

  // Runs the steps; true when the last one reached the handler and no earlier one did.
  static bool raises(const std::vector<Step>& steps) {
    volatile size_t done = 0;
    if (setjmp(escape) == 0) {
      for (size_t index = 0; index < steps.size(); ++index) {
        done = index;
        const Step& step = steps[index];
        volatile float single = std::bit_cast<float>(static_cast<uint32_t>(step.bits));
        volatile double wide = std::bit_cast<double>(step.bits);
        const fpu::Unit& unit = soft_float::emulated_unit;
        switch (step.op) {
          case Op::load_single:
            unit.load_single(&single);
            break;
          case Op::load_double:
            unit.load_double(&wide);
            break;
          case Op::store_single:
            unit.store_single_pop(&single);
            break;
          case Op::store_double:
            unit.store_double_pop(&wide);
            break;
          case Op::divide:
            unit.divide_by_single(&single);
            break;
          case Op::compare:
            unit.compare_and_pop();
            break;
        }
      }
      return false;
    }
    return done == steps.size() - 1;
  }
};

TEST_F(UnmaskedExceptionTest, ReachTheHandlerWithTheirBits) {
  constexpr uint16_t invalid = fpu::invalid_operation;
  constexpr uint16_t summary = soft_float::error_summary | soft_float::busy;
  constexpr uint16_t c1 = soft_float::condition_c1;
  const Unmasked cases[] = {
      {"zero divide",
       {{Op::load_single, one_single}, {Op::divide, 0}},
       fpu::zero_divide | summary,
       invalid,
       1},
      {"zero by zero",
       {{Op::load_single, 0}, {Op::divide, 0x80000000}},
       invalid | summary,
       fpu::zero_divide | fpu::stack_fault,
       1},
      {"infinity by infinity",
       {{Op::load_single, 0x7F800000}, {Op::divide, 0xFF800000}},
       invalid | summary,
       fpu::stack_fault,
       1},
      {"signalling NaN load",
       {{Op::load_single, 0x7F800001}},
       invalid | summary,
       fpu::stack_fault,
       0},
      {"NaN in a comparison",
       {{Op::load_double, 0x3FF0000000000000},
        {Op::load_double, 0x7FF8000000000000},
        {Op::compare, 0}},
       invalid | summary,
       fpu::stack_fault,
       2},
      {"overflow on the single store",
       {{Op::load_double, 0x7FEFFFFFFFFFFFFF}, {Op::store_single, 0}},
       fpu::overflow | summary,
       invalid,
       1},
      {"stack overflow", std::vector<Step>(9, Step{Op::load_single, one_single}),
       invalid | fpu::stack_fault | c1 | summary, 0, 8},
      {"stack underflow on a store",
       {{Op::store_double, 0}},
       invalid | fpu::stack_fault | summary,
       c1,
       0},
      {"stack underflow on a compare",
       {{Op::load_single, one_single}, {Op::compare, 0}},
       invalid | fpu::stack_fault | summary,
       c1,
       1},
  };
  for (const Unmasked& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    EXPECT_TRUE(raises(c.steps));
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(caught_status & c.expected, c.expected) << hex(caught_status);
    EXPECT_EQ(caught_status & c.absent, 0) << hex(caught_status);
    EXPECT_EQ(soft_float::status_word(), caught_status);
    // The faulting instruction changed nothing on the stack.
    EXPECT_EQ(soft_float::emulated_unit.registers_in_use(), c.in_use_after);
  }
}

TEST_F(UnmaskedExceptionTest, AZeroDivideLeavesTheDividendInPlace) {
  EXPECT_TRUE(raises({{Op::load_single, 0x40400000}, {Op::divide, 0}}));
  EXPECT_EQ(soft_float::stack_register(0), (Extended{0xC000000000000000, 0x4000}));
}

TEST_F(UnmaskedExceptionTest, MaskedExceptionsNeverReachTheHandler) {
  // Inexact, underflow and denormal are masked under the run's control word.
  EXPECT_FALSE(raises({{Op::load_single, 0x00000001},
                       {Op::divide, 0x40400000},
                       {Op::load_double, 1},
                       {Op::store_single, 0},
                       {Op::store_single, 0}}));
  EXPECT_EQ(handler_calls, 0);
  uint16_t raised = fpu::denormal_operand | fpu::underflow | fpu::precision;
  EXPECT_EQ(soft_float::status_word() & raised, raised);
}

TEST_F(UnmaskedExceptionTest, UnmaskingARaisedFlagReportsIt) {
  soft_float::emulated_unit.set_control_word(masked_run_word);
  EXPECT_FALSE(raises({{Op::load_single, one_single}, {Op::divide, 0}}));
  EXPECT_EQ(handler_calls, 0);
  if (setjmp(escape) == 0) soft_float::emulated_unit.set_control_word(fpu::run_control_word);
  EXPECT_EQ(handler_calls, 1);
  EXPECT_NE(caught_status & fpu::zero_divide, 0);
}

TEST_F(UnmaskedExceptionTest, WithoutAHandlerTheBitsAreOnlyRecorded) {
  soft_float::set_error_handler(nullptr);
  EXPECT_FALSE(raises({{Op::load_single, one_single}, {Op::divide, 0}}));
  uint16_t expected = fpu::zero_divide | soft_float::error_summary | soft_float::busy;
  EXPECT_EQ(soft_float::status_word() & expected, expected);
  EXPECT_EQ(soft_float::stack_register(0), (Extended{integer_bit, 0x3FFF}));
}

// A divider that comes out low in the quotient's 21st bit from the bottom.
soft_float::WideQuotient low_divide(uint64_t a, uint64_t b) {
  soft_float::WideQuotient q = soft_float::exact_divide(a, b);
  if (q.low < (uint64_t{1} << 20)) --q.high;
  q.low -= uint64_t{1} << 20;
  return q;
}

// The emulated unit's FDIV m32 through an arithmetic of its own.
uint16_t low_single_divide(Extended dividend, uint32_t divisor_bits, uint16_t control_word,
                           Extended* quotient) {
  uint16_t status = 0;
  *quotient = soft_float::divide(dividend, soft_float::from_single(divisor_bits), control_word,
                                 status, low_divide);
  return status;
}

// A unit built with divide_by_single_through divides on its own arithmetic; the emulated unit's
// own divide stays exact, whichever ran last, with no reset in between.
TEST(FloatEmulation, AnotherDividerServesOnlyTheDivideGivenIt) {
  ProbeRun sound = run_probe_sequence(emulation, 0x4A800BF6, 0x4A3FFFFC, fpu::run_control_word);

  const fpu::Unit& unit = soft_float::emulated_unit;
  volatile float a = std::bit_cast<float>(uint32_t{0x4A800BF6});
  volatile float b = std::bit_cast<float>(uint32_t{0x4A3FFFFC});
  volatile double q = 0;
  auto divide_twice = [&](bool low_first) {
    uint64_t results[2];
    for (int i = 0; i < 2; ++i) {
      unit.load_single(&a);
      if ((i == 0) == low_first) {
        soft_float::divide_by_single_through(&b, low_single_divide);
      } else {
        unit.divide_by_single(&b);
      }
      unit.store_double_pop(&q);
      results[i] = std::bit_cast<uint64_t>(static_cast<double>(q));
    }
    return low_first ? std::make_pair(results[0], results[1])
                     : std::make_pair(results[1], results[0]);
  };
  unit.reset();
  unit.set_control_word(fpu::run_control_word);
  for (bool low_first : {true, false}) {
    const auto [low, exact] = divide_twice(low_first);
    EXPECT_LT(low, sound.stored);
    EXPECT_EQ(exact, sound.stored);
  }
}

// The emulation for the run's control word alone against the general one under that word,
// unmasked exceptions included (no handler: their bits are only recorded, as both units do).
TEST(FloatEmulation, RunWordUnitMatchesTheGeneralOneUnderTheRunControlWord) {
  soft_float::set_error_handler(nullptr);
  std::vector<uint32_t> singles =
      both_signs({0x00000000, 0x00000001, 0x007FFFFF, 0x00800000, 0x3F800000, 0x3FC00000,
                  0x40400000, 0x4A800BF6, 0x4A3FFFFC, 0x7F7FFFFF, 0x7F800000, 0x7FC00000,
                  0x7F800001, 0x0DA24260, 0x72E6F4B1});
  std::mt19937_64 rng(0x5EED0003);
  for (int i = 0; i < 20000; ++i) singles.push_back(random_single(rng));

  Mismatches found;
  for (size_t i = 0; i + 1 < singles.size(); ++i) {
    const size_t j = i < 30 ? (i * 7 + 3) % 30 : i + 1;
    for (uint32_t divisor : {singles[j], singles[(i + 1) % 30]}) {
      ProbeRun general = run_probe_sequence(emulation, singles[i], divisor, fpu::run_control_word);
      ProbeRun run_word =
          run_probe_sequence(run_word_emulation, singles[i], divisor, fpu::run_control_word);
      std::string text = differences(general, run_word);
      if (!text.empty()) found.add(hex(singles[i]) + " / " + hex(divisor) + ":" + text);
    }
  }
  for (const Script& script : stack_scripts()) {
    std::vector<Observation> general = run_script(emulation, script.steps, fpu::run_control_word);
    std::vector<Observation> run_word =
        run_script(run_word_emulation, script.steps, fpu::run_control_word);
    for (size_t i = 0; i < general.size(); ++i) {
      if (general[i].status != run_word[i].status || general[i].result != run_word[i].result ||
          general[i].in_use != run_word[i].in_use) {
        found.add(std::string(script.name) + ", step " + std::to_string(i) + ": status " +
                  hex(general[i].status) + " vs " + hex(run_word[i].status) + ", result " +
                  hex(general[i].result) + " vs " + hex(run_word[i].result));
      }
    }
  }
  soft_float::emulated_unit.reset();
  EXPECT_EQ(found.count, 0) << found.first;
}

}  // namespace

#endif
