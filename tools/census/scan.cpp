// The census's scan, bit-sliced: rather than one pair's words in a machine word, it keeps one bit
// position of many pairs' words in a vector, one lane a pair (lane l is bit l % 64 of element
// l / 64): 512 lanes with AVX-512, 256 with AVX2, 128 otherwise. A step is then a few hundred
// bitwise operations for all of them, the same for every lane and with no data-dependent
// branch. Lane by lane it follows the divider's correct path on the plan's reduced words (the
// unit tests and --check compare it with the full models).
#include "census/scan.h"

#include <bit>
#include <cstdlib>

namespace census {

namespace {

constexpr int word_bits = 27;     // the scan's words: bits 40 to 66 of the divider's registers
constexpr int estimate_bit = 20;  // bits 60 to 66: the estimate's seven bits
constexpr int row_bits = 7;
constexpr int steps = srt::steps;
// The words shift up by two bits a step. Rather than move them, bit i at step k lives in slot
// i - 2k + slack, so that the carry-save addition writes its sum back into the slot it read and
// its carry into the slot above.
constexpr int slack = 2 * steps;
constexpr int slots = slack + word_bits;
constexpr int since_limit = 13;  // the cap of the counter of census::ScanPlan

// Everything a divisor's scan needs, as all-zero or all-one 64-bit masks, one per bit.
struct Masks {
  uint64_t at_least[4][row_bits + 1];  // bits of the four thresholds (eighth bit: 128, never)
  uint64_t bad_row[row_bits];
  // What the low bits pass up (census::ScanPlan::low_bits), bit b by counter class: for a
  // positive digit and for any other.
  uint64_t up_positive[3][5];
  uint64_t up_other[3][5];
  // Which multiple the digit puts at bit i: 0 none, 1 the divisor's bit, 2 its bit below (twice
  // the divisor), 3 both.
  int multiple_kind[word_bits];
};

uint64_t mask_of(uint32_t value, int bit) {
  return ((value >> bit) & 1) != 0 ? ~uint64_t{0} : 0;
}

Masks masks_for(const ScanPlan& plan, uint32_t divisor) {
  Masks m{};
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i <= row_bits; ++i) {
      m.at_least[t][i] = mask_of(static_cast<uint32_t>(plan.at_least[t]), i);
    }
  }
  for (int i = 0; i < row_bits; ++i) m.bad_row[i] = mask_of(static_cast<uint32_t>(plan.bad_row), i);
  for (int c = 0; c < 3; ++c) {
    for (int b = 0; b < 5; ++b) {
      m.up_positive[c][b] = mask_of(plan.low_bits[c][1], b);
      m.up_other[c][b] = mask_of(plan.low_bits[c][0], b);
    }
  }
  for (int i = 0; i < word_bits; ++i) {
    const uint32_t once = (divisor >> i) & 1;
    const uint32_t twice = i > 0 ? (divisor >> (i - 1)) & 1 : 0;
    m.multiple_kind[i] = static_cast<int>(once | (twice << 1));
  }
  return m;
}

// Bit j of the lane number for j < 6; the bits above are the number of the lane's element.
constexpr uint64_t lane_pattern[6] = {0xAAAAAAAAAAAAAAAA, 0xCCCCCCCCCCCCCCCC, 0xF0F0F0F0F0F0F0F0,
                                      0xFF00FF00FF00FF00, 0xFFFF0000FFFF0000, 0xFFFFFFFF00000000};

template <int Elements>
struct Vector;
template <>
struct Vector<2> {
  using type = uint64_t __attribute__((vector_size(16)));
};
template <>
struct Vector<4> {
  using type = uint64_t __attribute__((vector_size(32)));
};
template <>
struct Vector<8> {
  using type = uint64_t __attribute__((vector_size(64)));
};

// Elements: 64-bit elements a vector. Built once for each instruction set below, as wide as its
// registers: wider vectors than that only spill.
template <int Elements>
[[gnu::always_inline]] inline void scan_block(const Masks& m, uint32_t first, uint64_t* touched) {
  using Lanes = typename Vector<Elements>::type;
  constexpr int lane_bits = 6 + std::countr_zero(static_cast<unsigned>(Elements));
  const Lanes ones = ~Lanes{};
  Lanes sum[slots];
  Lanes carry[slots];
  // positive[j + since_limit]: whether step j's digit was positive; none before step 0.
  Lanes positive[steps + since_limit];
  for (int j = 0; j < since_limit; ++j) positive[j] = Lanes{};

  // p0: the dividends first + lane, added bit by bit; the carry word is zero.
  Lanes lane_bit[lane_bits];
  for (int j = 0; j < 6; ++j) {
    for (int e = 0; e < Elements; ++e) lane_bit[j][e] = lane_pattern[j];
  }
  for (int j = 6; j < lane_bits; ++j) {
    for (int e = 0; e < Elements; ++e) lane_bit[j][e] = mask_of(static_cast<uint32_t>(e), j - 6);
  }
  {
    Lanes rising = Lanes{};
    for (int i = 0; i < word_bits; ++i) {
      const Lanes x = i < lane_bits ? lane_bit[i] : Lanes{};
      const Lanes f = ones & mask_of(first, i);
      sum[slack + i] = x ^ f ^ rising;
      rising = (x & f) | (rising & (x ^ f));
      carry[slack + i] = Lanes{};
    }
  }

  Lanes hit = Lanes{};
  for (int k = 0; k < steps; ++k) {
    Lanes* s = sum + slack - 2 * k;
    Lanes* c = carry + slack - 2 * k;
    // The estimate: the words' top seven bits added, biased by flipping its sign.
    Lanes row[row_bits];
    Lanes rising = Lanes{};
    for (int i = 0; i < row_bits; ++i) {
      const Lanes a = s[estimate_bit + i];
      const Lanes b = c[estimate_bit + i];
      row[i] = a ^ b ^ rising;
      rising = (a & b) | (rising & (a ^ b));
    }
    row[row_bits - 1] = ~row[row_bits - 1];
    // row >= threshold, from the lowest bit up; the eighth bit is 128, never reached.
    Lanes at_least[4];
    for (int t = 0; t < 4; ++t) {
      Lanes g = ones;
      for (int i = 0; i < row_bits; ++i) {
        const Lanes bit = ones & m.at_least[t][i];
        g = (row[i] & g) | (~bit & (row[i] | g));
      }
      at_least[t] = g & ~(ones & m.at_least[t][row_bits]);
    }
    Lanes equal = ones;
    for (int i = 0; i < row_bits; ++i) equal &= ~(row[i] ^ (ones & m.bad_row[i]));
    hit |= equal;
    if (k + 1 == steps) break;  // the last step's remainder is not needed

    const Lanes pos = at_least[1];
    const Lanes two = at_least[0] | ~at_least[3];
    const Lanes one = (at_least[1] ^ at_least[0]) | (at_least[3] ^ at_least[2]);
    Lanes z_of[4];
    z_of[0] = pos;  // inverted for a positive digit
    z_of[1] = one ^ pos;
    z_of[2] = two ^ pos;
    z_of[3] = (one | two) ^ pos;

    // The counter class: a positive digit within the last 12 steps, exactly 13 steps back, or
    // neither.
    Lanes recent = Lanes{};
    for (int j = k + 1; j <= k + 12; ++j) recent |= positive[j];
    const Lanes edge = ~recent & positive[k];
    const Lanes none = ~(recent | positive[k]);
    positive[k + since_limit] = pos;
    Lanes up[5];
    for (int b = 0; b < 5; ++b) {
      Lanes by_class[3];
      for (int cls = 0; cls < 3; ++cls) {
        by_class[cls] = (pos & m.up_positive[cls][b]) | (~pos & m.up_other[cls][b]);
      }
      up[b] = (recent & by_class[0]) | (edge & by_class[1]) | (none & by_class[2]);
    }

    // w = p - q d in carry-save form; the shift by two is the slots' move.
    for (int i = word_bits - 1; i >= 0; --i) {
      const Lanes z = z_of[m.multiple_kind[i]];
      const Lanes a = s[i];
      const Lanes b = c[i];
      const Lanes x = a ^ b;
      s[i] = x ^ z;
      if (i + 1 < word_bits) c[i + 1] = (a & b) | (z & x);
    }
    c[0] = up[0];
    s[-2] = up[1];
    s[-1] = up[2];
    c[-2] = up[3];
    c[-1] = up[4];
  }
  for (int e = 0; e < Elements; ++e) touched[e] = hit[e];
}

using BlockScan = void (*)(const Masks& m, uint32_t first, uint64_t* touched);

__attribute__((target("avx512f"))) void scan_avx512(const Masks& m, uint32_t first,
                                                    uint64_t* touched) {
  scan_block<8>(m, first, touched);
}

__attribute__((target("avx2"))) void scan_avx2(const Masks& m, uint32_t first, uint64_t* touched) {
  scan_block<4>(m, first, touched);
}

void scan_plain(const Masks& m, uint32_t first, uint64_t* touched) {
  scan_block<2>(m, first, touched);
}

struct Build {
  BlockScan scan;
  uint32_t lanes;
};

Build build_of(ScanBuild which) {
  switch (which) {
    case ScanBuild::avx512:
      return {&scan_avx512, 512};
    case ScanBuild::avx2:
      return {&scan_avx2, 256};
    case ScanBuild::plain:
      break;
  }
  return {&scan_plain, 128};
}

}  // namespace

bool host_runs(ScanBuild build) {
  __builtin_cpu_init();
  switch (build) {
    case ScanBuild::avx512:
      return __builtin_cpu_supports("avx512f");
    case ScanBuild::avx2:
      return __builtin_cpu_supports("avx2");
    case ScanBuild::plain:
      break;
  }
  return true;
}

namespace {

ScanBuild host_scan_build() {
  for (ScanBuild build : {ScanBuild::avx512, ScanBuild::avx2}) {
    if (host_runs(build)) return build;
  }
  return ScanBuild::plain;
}

}  // namespace

Tally scan_slice(uint32_t divisor, uint32_t first, uint32_t count, std::vector<Pair>* pairs) {
  static const ScanBuild host = host_scan_build();
  return scan_slice_on(host, divisor, first, count, pairs);
}

Tally scan_slice_on(ScanBuild which, uint32_t divisor, uint32_t first, uint32_t count,
                    std::vector<Pair>* pairs) {
  Tally tally;
  ScanPlan plan;
  const int column = static_cast<int>((divisor >> 19) & 15);
  if (!scan_plan(column, plan)) std::abort();
  tally.pairs = count;
  if (plan.bad_row < 0) return tally;  // nothing in this column can go wrong
  const Masks masks = masks_for(plan, divisor);
  const Build build = build_of(which);
  uint64_t touched[8];  // as many lanes as the widest build's
  for (uint32_t block = 0; block < count; block += build.lanes) {
    build.scan(masks, first + block, touched);
    for (uint32_t e = 0; e < build.lanes / 64; ++e) {
      for (uint64_t bits = touched[e]; bits != 0; bits &= bits - 1) {
        const uint32_t l = e * 64 + static_cast<uint32_t>(std::countr_zero(bits));
        if (block + l >= count) break;
        Pair pair = classify(first + block + l, divisor);
        tally.add(pair);
        if (pairs != nullptr) pairs->push_back(pair);
      }
    }
  }
  return tally;
}

}  // namespace census
