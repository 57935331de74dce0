// The wide quotient every significand divider must give, worked out with 128-bit integers, and
// the boundary pairs each divider is tried on.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "fpu/soft_float.h"

namespace test {

// floor(a * 2^66 / b) and whether it is exact, by 128-bit division in two steps.
inline soft_float::WideQuotient reference_quotient(uint64_t a, uint64_t b) {
  using u128 = unsigned __int128;
  const u128 first = (u128{a} << 62) / b;
  const u128 rest = (u128{a} << 62) % b;
  const u128 q = (first << 4) + (rest << 4) / b;
  return {static_cast<uint64_t>(q), static_cast<uint8_t>(q >> 64), (rest << 4) % b != 0};
}

inline bool same_quotient(const soft_float::WideQuotient& x, const soft_float::WideQuotient& y) {
  return x.low == y.low && x.high == y.high && x.inexact == y.inexact;
}

// The ends of the significand range, and the probe's own pair.
inline std::vector<std::pair<uint64_t, uint64_t>> boundary_significand_pairs() {
  constexpr uint64_t top = 0x8000000000000000;
  return {
      {top, top},
      {~uint64_t{0}, top},
      {top, ~uint64_t{0}},
      {~uint64_t{0}, ~uint64_t{0}},
      {0xC000000000000000, 0xC000000000000000},
      {0x8000000000000001, 0xFFFFFFFFFFFFFFFE},
      {0x800BF60000000000, 0xBFFFFC0000000000},  // 4195835 / 3145727
  };
}

}  // namespace test
