// The census's bit-sliced scan, in each build the host runs, against the full divider models pair
// by pair: on slices of every column and over every dividend of the divisor with the most
// flagged pairs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "census/scan.h"
#include "census_tally_check.h"

namespace census {

// The build's name in the tests' names and messages.
std::string build_name(ScanBuild build) {
  switch (build) {
    case ScanBuild::avx512:
      return "avx512";
    case ScanBuild::avx2:
      return "avx2";
    case ScanBuild::plain:
      break;
  }
  return "plain";
}

void PrintTo(ScanBuild build, std::ostream* out) {
  *out << build_name(build);
}

}  // namespace census

namespace {

using census::Pair;
using census::Tally;

std::string pair_text(const Pair& p) {
  char text[80];
  std::snprintf(text, sizeof text, "%06X / %06X step %d bits %d wrong %d%d%d", p.dividend,
                p.divisor, p.first_bad_step, p.accurate_bits, p.wrong_extended, p.wrong_double,
                p.wrong_single);
  return text;
}

std::vector<std::string> texts(const std::vector<Pair>& pairs) {
  std::vector<std::string> out;
  for (const Pair& p : pairs) out.push_back(pair_text(p));
  return out;
}

using test::expect_same_tally;

struct Slice {
  uint32_t divisor;
  uint32_t first;
  uint32_t count;
  const char* what;
};

// Starts and lengths off the scan's 512-lane blocks on purpose.
const Slice slices[] = {
    {0xBFFFFC, 0x800BF6 - 300, 1000, "3145727, around 4195835 (Coe)"},
    {0x8FFFE0, 0xA7FF00, 4096, "294911, around 5505001 and 5506153 (Deley)"},
    {0x8FFFFE, 0x85C000, 0x30000, "column 1.0001, the divisor with the most flagged pairs"},
    {0x8FFFEC, 0x8CD000, 0x13000, "column 1.0001, pairs first flawed at the last step"},
    {0xA7FFFF, 0xA7B001, 20000, "column 1.0100"},
    {0xBFFFEC, 0x850000, 0x20000, "column 1.0111"},
    {0xD7FFFF, 0x8F6000, 0xA000, "column 1.1010"},
    {0xEFFFFF, 0xFE0007, 0x1FFF9, "column 1.1101, up to the last significand"},
    {0xEFFFFA, 0x878000, 0x9000, "column 1.1101, pairs first flawed at the last step"},
    {0xBFBFFF, 0x800000, 4096, "fraction bit 9 clear: no flawed cell may be reached"},
    {0x87FFFF, 0x800000, 1024, "column 1.0000, which has no flawed cell"},
};

// Each build of the scan, on a host that runs it (every lane width, whichever the census picks).
class CensusScan : public ::testing::TestWithParam<census::ScanBuild> {
 protected:
  void SetUp() override {
    if (!census::host_runs(GetParam())) GTEST_SKIP() << "this host does not run the build";
  }
};

TEST_P(CensusScan, SlicesMatchTheFullModels) {
  uint64_t touching_in_slices = 0;
  for (const Slice& s : slices) {
    SCOPED_TRACE(s.what);
    std::vector<Pair> slow_pairs;
    const Tally slow = census::divide_slice_directly(s.divisor, s.first, s.count, &slow_pairs);
    touching_in_slices += slow.touching;
    std::vector<Pair> fast_pairs;
    const Tally fast = census::scan_slice_on(GetParam(), s.divisor, s.first, s.count, &fast_pairs);
    EXPECT_EQ(texts(fast_pairs), texts(slow_pairs));
    expect_same_tally(fast, slow);
  }
  EXPECT_GE(touching_in_slices, 40u);  // the slices do reach flawed cells
}

TEST_P(CensusScan, PublishedPairsAreFlagged) {
  const struct {
    uint32_t dividend;
    uint32_t divisor;
  } published[] = {{0x800BF6, 0xBFFFFC}, {0xA7FFD2, 0x8FFFE0}, {0xA808D2, 0x8FFFE0}};
  for (const auto& p : published) {
    std::vector<Pair> pairs;
    census::scan_slice_on(GetParam(), p.divisor, p.dividend, 1, &pairs);
    ASSERT_EQ(pairs.size(), 1u) << std::hex << p.dividend << " / " << p.divisor;
    EXPECT_EQ(pairs[0].first_bad_step, 8);
    EXPECT_EQ(pairs[0].accurate_bits, 14);
  }
}

// Every dividend of the divisor with the most flagged pairs, against the full models (divided
// once for all builds).
TEST_P(CensusScan, EveryDividendMatchesTheFullModels) {
  const uint32_t divisor = 0x8FFFFE;
  const uint32_t first = census::lowest_significand;
  const uint32_t count = census::significand_count;
  static std::vector<Pair> slow_pairs;
  static const Tally slow = census::divide_slice_directly(divisor, first, count, &slow_pairs);
  EXPECT_GT(slow.touching, 100u);
  std::vector<Pair> fast_pairs;
  const Tally fast = census::scan_slice_on(GetParam(), divisor, first, count, &fast_pairs);
  EXPECT_EQ(texts(fast_pairs), texts(slow_pairs));
  expect_same_tally(fast, slow);
}

INSTANTIATE_TEST_SUITE_P(Builds, CensusScan,
                         ::testing::Values(census::ScanBuild::avx512, census::ScanBuild::avx2,
                                           census::ScanBuild::plain),
                         [](const ::testing::TestParamInfo<census::ScanBuild>& info) {
                           return census::build_name(info.param);
                         });

}  // namespace
