// The flaw's rate for random divisions, `veldranox-census --random`: pairs drawn at random, but
// only with divisors that can reach a missing cell (a flawed column, then ones in fraction bits 5
// to 10), followed on the correct path by a scan of many pairs at once, and the pairs it flags
// divided on both full models. Each count, times the exact probability of such a divisor, is
// the rate among all random divisions.
#pragma once

#include <cstdint>
#include <string>

namespace census {

enum class RandomKind : uint8_t {
  doubles,  // uniform 53-bit significands
  singles,  // uniform 24-bit significands
  int32,    // uniform 32-bit two's-complement integers, as FIDIV m32int's operand
};

// "doubles", "singles" or "int32"; false for anything else.
bool random_kind(const std::string& name, RandomKind& kind);
const char* random_kind_name(RandomKind kind);

// What the sampled pairs did: each reaches a missing cell or not, and its flawed quotient differs
// from the correct one at 64 bits, at 53 (precision control 53, stored as a double) and at 24.
struct RandomTally {
  uint64_t pairs = 0;
  uint64_t reaching = 0;
  uint64_t wrong_extended = 0;
  uint64_t wrong_double = 0;
  uint64_t wrong_single = 0;

  void add(const RandomTally& other);
};

// The probability that a random divisor of the kind can reach a missing cell: count / 2^log2_total
// exactly.
struct Probability {
  uint64_t count;
  int log2_total;
  double value() const;
};
Probability eligible_probability(RandomKind kind);

// Significands of `bits` bits (24, 53) that can reach, as 64-bit significands (top bit set):
// 5 x 2^(bits - 11) of them, index 0 .. count - 1 each giving one.
uint64_t eligible_significand_count(int bits);
uint64_t eligible_significand(int bits, uint64_t index);

// The same for `bits`-bit two's-complement integers (12 <= bits <= 32): those whose magnitude,
// normalised, is such a significand, each index giving one.
uint64_t eligible_integer_count(int bits);
int64_t eligible_integer(int bits, uint64_t index);

// A run is cut into chunks of this many pairs, each drawn from its own generator seeded by the
// run's seed and the chunk's number: the same figures whatever the number of threads.
constexpr uint64_t chunk_pairs = uint64_t{1} << 20;

// The pairs first .. first + count - 1 of chunk `chunk` of the run with this seed (count and
// first within the chunk).
RandomTally sample_chunk(RandomKind kind, uint64_t seed, uint64_t chunk, uint64_t count);

// A pair of 64-bit significands (top bits set, the low 11 bits zero) divided on the full models.
struct Verdict {
  bool reaches;
  bool wrong_extended;
  bool wrong_double;
  bool wrong_single;
};
Verdict classify_significands(uint64_t a, uint64_t b);

// The fast scan behind sample_chunk, for random_lanes pairs with their own divisors: whether each
// pair's correct path reads a missing cell. Exact for significands whose low 11 bits are zero.
constexpr int random_lanes = 64;
void scan_pairs(const uint64_t* a, const uint64_t* b, bool* reaches);

// The quantile of the gamma distribution with this shape and scale 1: x with P(shape, x) = p.
double gamma_quantile(double shape, double p);

// The exact (Garwood) interval of a Poisson mean at 95%, for count events seen.
struct Interval {
  double low;
  double high;
};
Interval poisson_interval(uint64_t count);

// The report: a line naming the sample, then one a result:
// "extended  1 in 8.61e+09  (95%: 8.20e+09 to 9.05e+09)".
std::string random_report(RandomKind kind, uint64_t seed, const RandomTally& tally);

}  // namespace census
