// One division's texts (veldranox-census --pair and --trace, the page's calculator): the
// operands' forms against values typed here, every correct result against the host's own x87
// under all twelve precision and rounding combinations, and the trace's steps against the
// division's arithmetic redone from the printed numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fpu/soft_float.h"
#include "srt/divider.h"

namespace {

using soft_float::Extended;

bool same(const Extended& a, const Extended& b) {
  return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

TEST(PairOperands, TheThreeFormsGiveTheValuesTheyWrite) {
  const struct {
    const char* text;
    Extended value;
  } cases[] = {
      {"4195835", {0x800BF60000000000, 0x4015}},
      {"  3145727 ", {0xBFFFFC0000000000, 0x4014}},
      {"-0.75", {0xC000000000000000, 0xBFFE}},
      {"1e-320",
       {0xFD00000000000000, 0x3BD7}},  // 2024 x 2^-1074, a denormal double, normal in the register
      {"0", {0, 0}},
      {"-0", {0, 0x8000}},
      {"0x1.8p3", {0xC000000000000000, 0x4002}},
      {"0x10", {0x8000000000000000, 0x4003}},
      {"-0x3p-2", {0xC000000000000000, 0xBFFE}},
      {"0x.8P+1", {0x8000000000000000, 0x3FFF}},
      {"0xFFFFFFFFFFFFFFFF", {0xFFFFFFFFFFFFFFFF, 0x403E}},
      {"0x1p-16445", {1, 0}},  // the least extended denormal
      {"0x4000C000000000000000", {0xC000000000000000, 0x4000}},
      {"0x7FFF0000000000000001", {1, 0x7FFF}},  // a pseudo-NaN, as it stands
  };
  for (const auto& c : cases) {
    Extended value{};
    std::string why;
    ASSERT_TRUE(srt::parse_operand(c.text, value, why)) << c.text << ": " << why;
    EXPECT_TRUE(same(value, c.value))
        << c.text << std::hex << ": " << value.sign_exponent << " " << value.significand;
  }
}

TEST(PairOperands, OverflowAndUnderflowAreRefusedAlike) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"1e400", "beyond the double's range"},
      {"-1e400", "beyond the double's range"},
      {"1e-400", "below the double's range"},
      {"0x1p16384", "beyond the extended range"},
      {"0x1p-16446", "below the extended range"},
      {"0x1.00000000000000001", "more than 64 significant bits"},
      {"", "empty"},
      {"abc", "is not a decimal number"},
      {"inf", "is not a decimal number"},
      {"nan", "is not a decimal number"},
      {"12x", "is not a decimal number"},
      {"3 4", "is not a decimal number"},
      {"1e", "is not a decimal number"},
      {"0x", "is not a decimal number"},
      {"0x1.8p", "is not a decimal number"},
      {"0x1.8.1", "is not a decimal number"},
      {"-0x4000C000000000000000", "holds its own sign"},
  };
  for (const auto& c : cases) {
    Extended value{};
    std::string why;
    EXPECT_FALSE(srt::parse_operand(c.text, value, why)) << c.text;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << ": " << why;
  }
}

TEST(PairControlWord, OptionsSetTheirFieldsAndTheLineSaysThem) {
  uint16_t word = 0x1332;
  ASSERT_TRUE(srt::set_precision("24", word));
  ASSERT_TRUE(srt::set_rounding("zero", word));
  EXPECT_EQ(word, 0x1C32);
  const struct {
    const char* precision;
    const char* rounding;
    uint16_t word;
  } fields[] = {{"53", "down", 0x167F}, {"64", "up", 0x1B7F}, {"24", "nearest", 0x107F}};
  for (const auto& f : fields) {
    word = 0x137F;
    EXPECT_TRUE(srt::set_precision(f.precision, word) && srt::set_rounding(f.rounding, word));
    EXPECT_EQ(word, f.word) << f.precision << " " << f.rounding;
  }
  EXPECT_FALSE(srt::set_precision("32", word));
  EXPECT_FALSE(srt::set_rounding("even", word));
  EXPECT_TRUE(srt::parse_control_word("1332h", word) && word == 0x1332);
  EXPECT_TRUE(srt::parse_control_word("0x037f", word) && word == 0x037F);
  EXPECT_FALSE(srt::parse_control_word("12345", word));
  EXPECT_EQ(srt::control_word_line(0x1332),
            "control word 1332h: 64-bit precision, round to nearest, IE ZE OE unmasked");
  EXPECT_EQ(srt::control_word_line(0x067F),
            "control word 067Fh: 53-bit precision, round down, every exception masked");
}

// The fields of the line that starts with `start`: the words after it.
std::vector<std::string> fields(const std::string& lines, const std::string& start) {
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(start, 0) != 0) continue;
    std::istringstream words(line.substr(start.size()));
    std::vector<std::string> out;
    std::string word;
    while (words >> word) out.push_back(word);
    return out;
  }
  return {};
}

// x / y's lines, both typed as a user would.
std::string lines_of(const char* x_text, const char* y_text, uint16_t control_word) {
  Extended x;
  Extended y;
  std::string why;
  EXPECT_TRUE(srt::parse_operand(x_text, x, why) && srt::parse_operand(y_text, y, why)) << why;
  return srt::pair_lines(x, y, control_word);
}

// Coe's pair and the pair whose two quotients differ only in the last bit (...255D against
// ...255C), whose 20-digit decimals are the same.
TEST(PairLines, TheTwoDividersDifferInTheBitsAndTheDigits) {
  const std::string lines = lines_of("958237248", "9436930", 0x037F);
  const auto correct = fields(lines, "correct extended ");
  const auto flawed = fields(lines, "flawed  extended ");
  ASSERT_GE(correct.size(), 2u);
  ASSERT_GE(flawed.size(), 2u);
  EXPECT_EQ(correct[1].substr(correct[1].size() - 4), "255D");
  EXPECT_EQ(flawed[1].substr(flawed[1].size() - 4), "255C");
  EXPECT_EQ(correct[1].substr(0, 18), flawed[1].substr(0, 18));
  EXPECT_NE(correct[0], flawed[0]);

  const std::string pair_4195835_3145727 = lines_of("4195835", "3145727", 0x1332);
  EXPECT_EQ(fields(pair_4195835_3145727, "correct double ")[1], "0x3FF557541C7C6B43");
  EXPECT_EQ(fields(pair_4195835_3145727, "flawed  double ")[1], "0x3FF556FEC7254ED1");
  EXPECT_EQ(fields(pair_4195835_3145727, "flawed  extended ")[0].substr(0, 20),
            "1.333739068902037589");
}

// With the probe's control word an overflow is unmasked: the double store of 1e308 / 1e-308
// stores nothing (its quotient is in the extended range), where the defaults give infinity.
TEST(PairLines, TheProbesControlWordReportsTheStoresOverflow) {
  const std::string probe = lines_of("1e308", "1e-308", 0x1332);
  EXPECT_NE(probe.find("correct double   nothing stored: OE unmasked\n"), std::string::npos)
      << probe;
  EXPECT_NE(probe.find("flawed  single   nothing stored: OE unmasked\n"), std::string::npos);
  const auto masked = fields(lines_of("1e308", "1e-308", 0x037F), "correct double ");
  ASSERT_GE(masked.size(), 3u);
  EXPECT_EQ(masked[1], "0x7FF0000000000000");
  EXPECT_EQ(masked[2], "OE");
  // A quotient beyond the extended range, unmasked: the wrapped result goes to the handler.
  EXPECT_NE(
      lines_of("0x1p16000", "0x1p-1000", 0x1332).find("OE unmasked: the exponent wrapped by 24576"),
      std::string::npos);
}

#if defined(__x86_64__) || defined(__i386__)
struct HostResult {
  long double value;
  uint16_t status;
};

// FDIV ST(0), ST(1) with ST(0) = x, ST(1) = y under the control word, on this machine's x87.
HostResult host_divide(long double x, long double y, uint16_t control_word) {
  volatile long double a = x;
  volatile long double b = y;
  volatile uint16_t word = control_word;
  volatile long double q;
  uint16_t saved;
  uint16_t status;
  asm volatile(
      "fnstcw %[saved]\n\t"
      "fnclex\n\t"
      "fldcw %[word]\n\t"
      "fldt %[b]\n\t"
      "fldt %[a]\n\t"
      "fdiv %%st(1), %%st\n\t"
      "fnstsw %[status]\n\t"
      "fstpt %[q]\n\t"
      "fstp %%st(0)\n\t"
      "fldcw %[saved]"
      : [q] "=m"(q), [status] "=m"(status), [saved] "=m"(saved)
      : [a] "m"(a), [b] "m"(b), [word] "m"(word));
  return {q, status};
}

// FST m64 and FST m32 of the register value under the control word: the bits and the status.
template <typename Bits, typename Float>
Bits host_store(long double value, uint16_t control_word, uint16_t& status) {
  volatile long double v = value;
  volatile uint16_t word = control_word;
  volatile Float stored;
  uint16_t saved;
  if constexpr (sizeof(Float) == 8) {
    asm volatile(
        "fnstcw %[saved]\n\tfnclex\n\tfldcw %[word]\n\tfldt %[v]\n\tfstpl %[out]\n\t"
        "fnstsw %[status]\n\tfldcw %[saved]"
        : [out] "=m"(stored), [status] "=m"(status), [saved] "=m"(saved)
        : [v] "m"(v), [word] "m"(word));
  } else {
    asm volatile(
        "fnstcw %[saved]\n\tfnclex\n\tfldcw %[word]\n\tfldt %[v]\n\tfstps %[out]\n\t"
        "fnstsw %[status]\n\tfldcw %[saved]"
        : [out] "=m"(stored), [status] "=m"(status), [saved] "=m"(saved)
        : [v] "m"(v), [word] "m"(word));
  }
  Float f = stored;
  Bits bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

long double as_host(Extended x) {
  long double v = 0;
  std::memcpy(&v, &x.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &x.sign_exponent, 2);
  return v;
}

std::string hex_of(const char* format, unsigned long long bits) {
  char text[32];
  std::snprintf(text, sizeof text, format, bits);
  return text;
}

// The status bits as the lines name them.
std::string flag_names(uint16_t status) {
  const char* names[] = {"IE", "DE", "ZE", "OE", "UE", "PE"};
  std::string out;
  for (int i = 0; i < 6; ++i) {
    if (status & (1 << i)) out += std::string(out.empty() ? "" : " ") + names[i];
  }
  if (status & 0x0200) out += out.empty() ? "C1" : " C1";
  return out.empty() ? "-" : out;
}

std::string joined(const std::vector<std::string>& words, size_t from) {
  std::string out;
  for (size_t i = from; i < words.size(); ++i) out += (i > from ? " " : "") + words[i];
  return out;
}

Extended random_extended(std::mt19937_64& rng) {
  const uint64_t significand = rng() | 0x8000000000000000;
  static const int exponents[] = {
      0x3FFF, 0x3FFF - 1022, 0x3FFF + 1023, 0x3FFF - 126, 0x3FFF + 127, 1, 0x7FFE, 40, 0x7FFE - 40};
  const int base = exponents[rng() % 9];
  int exponent = base + static_cast<int>(rng() % 61) - 30;
  if (exponent < 1) exponent = 1;
  if (exponent > 0x7FFE) exponent = 0x7FFE;
  const uint16_t sign = (rng() & 1) ? 0x8000 : 0;
  return {significand, static_cast<uint16_t>(sign | exponent)};
}

// Every correct line against the host: all twelve precision and rounding combinations, every
// exception masked, on operands around 1 and near the ends of the double, single and extended
// ranges (overflow, underflow and denormal results included).
TEST(PairLines, CorrectResultsAreTheHostUnits) {
  std::mt19937_64 rng(0x9A1E5);
  int compared = 0;
  std::string first_mismatch;
  for (int i = 0; i < 3000; ++i) {
    const Extended x = random_extended(rng);
    const Extended y = random_extended(rng);
    for (const char* precision : {"24", "53", "64"}) {
      for (const char* rounding : {"nearest", "down", "up", "zero"}) {
        uint16_t word = 0x037F;
        srt::set_precision(precision, word);
        srt::set_rounding(rounding, word);
        const std::string lines = srt::pair_lines(x, y, word);
        const HostResult host = host_divide(as_host(x), as_host(y), word);
        Extended q;
        std::memcpy(&q.significand, &host.value, 8);
        std::memcpy(&q.sign_exponent, reinterpret_cast<const char*>(&host.value) + 8, 2);
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.21Lg", host.value);
        uint16_t double_status = 0;
        uint16_t single_status = 0;
        const uint64_t d = host_store<uint64_t, double>(host.value, word, double_status);
        const uint32_t s = host_store<uint32_t, float>(host.value, word, single_status);
        double d_value;
        float s_value;
        std::memcpy(&d_value, &d, 8);
        std::memcpy(&s_value, &s, 4);
        char d_digits[40];
        char s_digits[40];
        std::snprintf(d_digits, sizeof d_digits, "%.17g", d_value);
        std::snprintf(s_digits, sizeof s_digits, "%.9g", static_cast<double>(s_value));
        const std::vector<std::string> want[] = {
            {digits, hex_of("0x%04llX", q.sign_exponent) + hex_of("%016llX", q.significand),
             flag_names(host.status)},
            {d_digits, hex_of("0x%016llX", d), flag_names(double_status)},
            {s_digits, hex_of("0x%08llX", s), flag_names(single_status)},
        };
        const char* starts[] = {"correct extended ", "correct double   ", "correct single   "};
        for (int r = 0; r < 3; ++r) {
          const auto got = fields(lines, starts[r]);
          ++compared;
          if (got.size() < 3 || got[0] != want[r][0] || got[1] != want[r][1] ||
              joined(got, 2) != want[r][2]) {
            if (first_mismatch.empty()) {
              first_mismatch = lines + "host: " + want[r][0] + " " + want[r][1] + " " + want[r][2];
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(first_mismatch, "");
  EXPECT_EQ(compared, 3000 * 12 * 3);
}
#endif

// Which operands the trace can follow, patterns typed as the user gives them: an unnormal with a
// zero significand has no bit to normalise from, whatever its exponent.
TEST(PairTrace, TraceableOperandsHaveABitToNormaliseFrom) {
  const struct {
    const char* x;
    const char* y;
    bool traceable;
  } cases[] = {
      {"4195835", "3145727", true},
      {"0x00000000000000000001", "3", true},   // a denormal dividend
      {"3", "0x40004000000000000000", true},   // an unnormal divisor with a bit set
      {"0", "3", false},                       // zero
      {"0x40000000000000000000", "3", false},  // an unnormal dividend, zero significand
      {"3", "0x40000000000000000000", false},  // an unnormal divisor, zero significand
      {"0x7FFF8000000000000000", "3", false},  // infinity
      {"3", "0x7FFFC000000000000000", false},  // a NaN
  };
  for (const auto& c : cases) {
    Extended x;
    Extended y;
    std::string why;
    ASSERT_TRUE(srt::parse_operand(c.x, x, why) && srt::parse_operand(c.y, y, why)) << why;
    EXPECT_EQ(srt::traceable(x, y), c.traceable) << c.x << " / " << c.y;
    if (c.traceable) {
      EXPECT_EQ(srt::trace_text(x, y, srt::Table::flawed).steps.size(), 34u);
    }
  }
}

// The trace's numbers redone: p0 is the dividend, each p is its sum and carry words added up,
// and each next p is 4 (p - digit x divisor) in the 67-bit registers; Coe's pair reads its missing
// cell (column 0111, row 31) at step 8.
TEST(PairTrace, EachStepIsTheDivisionsArithmetic) {
  using i128 = __int128;
  using u128 = unsigned __int128;
  Extended x;
  Extended y;
  std::string why;
  ASSERT_TRUE(srt::parse_operand("4195835", x, why) && srt::parse_operand("3145727", y, why));
  const srt::TraceText trace = srt::trace_text(x, y, srt::Table::flawed);
  ASSERT_EQ(trace.steps.size(), 34u);
  EXPECT_NE(trace.heading.find("column 0111"), std::string::npos) << trace.heading;
  const u128 modulus = u128{1} << 67;
  auto signed_67 = [&](u128 v) {
    v %= modulus;
    return v >> 66 ? static_cast<i128>(v) - static_cast<i128>(modulus) : static_cast<i128>(v);
  };
  auto hex_word = [](const std::string& text) {
    u128 v = 0;
    for (char c : text) v = v * 16 + static_cast<u128>(std::stoi(std::string(1, c), nullptr, 16));
    return v;
  };
  i128 previous = 0;
  int previous_digit = 0;
  int marked = -1;
  for (int k = 0; k < 34; ++k) {
    const std::string& line = trace.steps[k];
    int step;
    int row;
    int digit;
    char sign;
    unsigned whole;
    char fraction[17];
    char sum[18];
    char carry[18];
    ASSERT_EQ(
        std::sscanf(
            line.c_str(),
            "step %d: row %d, digit %d, p %c%u.%16[0-9A-F], sum %17[0-9A-F], carry %17[0-9A-F]",
            &step, &row, &digit, &sign, &whole, fraction, sum, carry),
        8)
        << line;
    EXPECT_EQ(step, k);
    const i128 magnitude =
        (static_cast<i128>(whole) << 63) | static_cast<i128>(hex_word(fraction) >> 1);
    const i128 p = sign == '-' ? -magnitude : magnitude;
    EXPECT_EQ(p, signed_67(hex_word(sum) + hex_word(carry))) << line;
    if (k == 0) {
      EXPECT_EQ(p, static_cast<i128>(x.significand));
    } else {
      const i128 expected = signed_67(
          static_cast<u128>(4 * (previous - previous_digit * static_cast<i128>(y.significand))));
      EXPECT_EQ(p, expected) << line;
    }
    EXPECT_EQ(row >> 0, row);
    EXPECT_LE(digit, 2);
    EXPECT_GE(digit, -2);
    if (line.find("first read of a missing cell") != std::string::npos) {
      EXPECT_EQ(marked, -1) << "marked twice";
      marked = k;
      EXPECT_EQ(row, 31);
      EXPECT_EQ(digit, 0);
    }
    previous = p;
    previous_digit = digit;
  }
  EXPECT_EQ(marked, 8);
  // On the correct table the same cell is read at the same step, with its +2.
  const srt::TraceText correct = srt::trace_text(x, y, srt::Table::correct);
  EXPECT_NE(correct.steps[8].find("row +31, digit +2"), std::string::npos) << correct.steps[8];
  EXPECT_EQ(correct.steps[7], trace.steps[7]);
}

}  // namespace
