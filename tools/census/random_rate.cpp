// veldranox-census --random: sampling, the scan of pairs with their own divisors, and the
// Poisson intervals.
#include "census/random_rate.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "census/engine.h"
#include "srt/divider.h"

namespace census {

namespace {

using u128 = unsigned __int128;

// The scan keeps bits 11 to 66 of the 67-bit words: below them the operands (53 significant
// bits at most) are zero, and what those bits pass up depends only on the digits' signs.
constexpr int low_bits = 11;
constexpr int word_bits = srt::register_bits - low_bits;
constexpr uint64_t word_mask = (uint64_t{1} << word_bits) - 1;
constexpr int estimate_shift = 60 - low_bits;  // bits 60..66: the estimate's seven bits

// What the low bits pass up (the carry into bit 11, and the sum and carry words' bits 9 and 10,
// which the shift by two moves to 11 and 12), by the steps since the last positive digit: fewer
// than `edge`, exactly `edge`, or more; for a positive digit and for any other.
struct LowBits {
  int edge;
  uint32_t up[3][2];  // [class: 0 fewer, 1 edge, 2 more][positive]
};

// Walks every state the low bits reach from zero with the divider's own step, paired with the
// count of steps since the last positive digit, and finds the smallest edge for which what they
// pass up depends on the count's class alone. Aborts if none does: then the scan would not be
// exact.
LowBits derive_low_bits() {
  const u128 low_mask = (u128{1} << low_bits) - 1;
  const u128 wide_mask = (u128{1} << (low_bits + 1)) - 1;
  for (int edge = 0; edge < 20; ++edge) {
    const uint32_t cap = static_cast<uint32_t>(edge + 1);
    LowBits result{edge, {}};
    bool seen[3][2] = {};
    bool consistent = true;
    std::map<std::pair<std::pair<uint64_t, uint64_t>, uint32_t>, bool> visited;
    std::vector<std::pair<srt::Words, uint32_t>> pending = {{srt::Words{0, 0}, cap}};
    while (!pending.empty() && consistent) {
      auto [words, since] = pending.back();
      pending.pop_back();
      const auto key = std::make_pair(
          std::make_pair(static_cast<uint64_t>(words.sum), static_cast<uint64_t>(words.carry)),
          since);
      if (visited.count(key)) continue;
      visited[key] = true;
      const int cls = since > static_cast<uint32_t>(edge) ? 2 : since == cap - 1 ? 1 : 0;
      for (int positive = 0; positive < 2; ++positive) {
        const srt::Words w = srt::subtract_multiple(words, positive, 0, wide_mask);
        const uint32_t up = static_cast<uint32_t>(((w.carry >> low_bits) & 1) |
                                                  (((w.sum >> (low_bits - 2)) & 3) << 1) |
                                                  (((w.carry >> (low_bits - 2)) & 3) << 3));
        if (seen[cls][positive] && result.up[cls][positive] != up) consistent = false;
        seen[cls][positive] = true;
        result.up[cls][positive] = up;
        const uint32_t next_since = positive ? 0 : (since + 1 > cap ? cap : since + 1);
        pending.push_back(
            {srt::Words{(w.sum << 2) & low_mask, (w.carry << 2) & low_mask}, next_since});
      }
    }
    if (consistent) return result;
  }
  std::abort();
}

const LowBits& low_bits_plan() {
  static const LowBits plan = derive_low_bits();
  return plan;
}

// The digit thresholds and the flawed row of each of the five columns (census::scan_plan).
struct ColumnPlans {
  int64_t at_least[srt::columns][4];
  int64_t bad_row[srt::columns];
};

ColumnPlans derive_column_plans() {
  ColumnPlans plans{};
  for (int column = 0; column < srt::columns; ++column) {
    ScanPlan plan;
    if (!scan_plan(column, plan)) std::abort();
    for (int t = 0; t < 4; ++t) plans.at_least[column][t] = plan.at_least[t];
    plans.bad_row[column] = plan.bad_row;  // -1: never
  }
  return plans;
}

const ColumnPlans& column_plans() {
  static const ColumnPlans plans = derive_column_plans();
  return plans;
}

// The scan proper, lane by lane the function census::scan computes for single-precision pairs,
// on wider words and with a divisor per lane. Four lanes to a vector (GCC's vector extension,
// whose comparisons give all-one masks); a template so that it can be built for more than one
// instruction set. Rows and thresholds are signed so that a missing flawed row (-1) never
// matches.
using Vector = int64_t __attribute__((vector_size(32)));
constexpr int vector_lanes = 4;
constexpr int vectors = random_lanes / vector_lanes;

struct Lanes {
  Vector sum[vectors];
  Vector carry[vectors];
  Vector since[vectors];
  Vector hit[vectors];
  Vector d1[vectors];
  Vector d2[vectors];
  Vector t2[vectors];
  Vector t1[vectors];
  Vector t0[vectors];
  Vector tm1[vectors];
  Vector bad[vectors];
};

// Inlined into each build's function, so that it is compiled for that build's instructions.
template <int Build>
[[gnu::always_inline]] inline void scan_lanes(Lanes& v, const LowBits& low) {
  const int64_t edge = low.edge;
  const int64_t cap = edge + 1;
  const int64_t mask = static_cast<int64_t>(word_mask);
  for (int k = 0; k < srt::steps; ++k) {
    for (int i = 0; i < vectors; ++i) {
      const Vector s = v.sum[i];
      const Vector c = v.carry[i];
      const Vector n = v.since[i];
      // Logical shifts: the words are below 2^56, so the arithmetic shift is the same.
      const Vector row = (((s >> estimate_shift) + (c >> estimate_shift)) & 127) ^ 64;
      const Vector ge2 = row >= v.t2[i];
      const Vector ge1 = row >= v.t1[i];
      const Vector ge0 = row >= v.t0[i];
      const Vector gem1 = row >= v.tm1[i];
      v.hit[i] |= row == v.bad[i];
      const Vector two = ge2 | ~gem1;
      const Vector one = (ge1 ^ ge2) | (gem1 ^ ge0);
      const Vector multiple = (two & v.d2[i]) | (one & v.d1[i]);
      const Vector z = multiple ^ (ge1 & mask);  // inverted for a positive digit
      const Vector more = n > edge;
      const Vector at_edge = n == edge;
      const Vector fewer = ~(more | at_edge);
      const Vector up_positive = (more & static_cast<int64_t>(low.up[2][1])) |
                                 (at_edge & static_cast<int64_t>(low.up[1][1])) |
                                 (fewer & static_cast<int64_t>(low.up[0][1]));
      const Vector up_other = (more & static_cast<int64_t>(low.up[2][0])) |
                              (at_edge & static_cast<int64_t>(low.up[1][0])) |
                              (fewer & static_cast<int64_t>(low.up[0][0]));
      const Vector up = (ge1 & up_positive) | (~ge1 & up_other);
      const Vector next_sum = s ^ c ^ z;
      const Vector majority = (s & c) | (z & (s ^ c));
      const Vector next_carry = (majority << 1) | (up & 1);
      v.sum[i] = ((next_sum << 2) | ((up >> 1) & 3)) & mask;
      v.carry[i] = ((next_carry << 2) | ((up >> 3) & 3)) & mask;
      const Vector counted = n + 1;
      v.since[i] = ~ge1 & (counted > cap ? cap : counted);
    }
  }
}

__attribute__((target("avx2"))) void scan_lanes_avx2(Lanes& v, const LowBits& low) {
  scan_lanes<1>(v, low);
}

void scan_lanes_plain(Lanes& v, const LowBits& low) {
  scan_lanes<0>(v, low);
}

using LaneScan = void (*)(Lanes&, const LowBits&);

LaneScan lane_scan() {
  static const LaneScan chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &scan_lanes_avx2 : &scan_lanes_plain;
  }();
  return chosen;
}

// SplitMix64: a small, fast generator whose streams for different seeds are independent enough
// for sampling, and which any seed starts well.
struct Generator {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound), exactly (Lemire's multiply and reject).
  uint64_t below(uint64_t bound) {
    u128 m = u128{next()} * bound;
    uint64_t low = static_cast<uint64_t>(m);
    if (low < bound) {
      const uint64_t threshold = (0 - bound) % bound;
      while (low < threshold) {
        m = u128{next()} * bound;
        low = static_cast<uint64_t>(m);
      }
    }
    return static_cast<uint64_t>(m >> 64);
  }
};

uint64_t chunk_seed(uint64_t seed, uint64_t chunk) {
  Generator g{seed};
  const uint64_t first = g.next();
  Generator h{first ^ (chunk * 0xD1B54A32D192ED03)};
  return h.next();
}

int significand_bits(RandomKind kind) {
  return kind == RandomKind::singles ? 24 : 53;
}

// A 64-bit significand from a non-zero magnitude.
uint64_t normalised(uint64_t magnitude) {
  return magnitude << std::countl_zero(magnitude);
}

void tally_pair(RandomTally& tally, uint64_t a, uint64_t b) {
  const Verdict v = classify_significands(a, b);
  if (!v.reaches) std::abort();  // the scan flagged a pair the full model does not
  ++tally.reaching;
  tally.wrong_extended += v.wrong_extended;
  tally.wrong_double += v.wrong_double;
  tally.wrong_single += v.wrong_single;
}

std::string rate_text(double pairs_per_event) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2e", pairs_per_event);
  return text;
}

}  // namespace

bool random_kind(const std::string& name, RandomKind& kind) {
  for (RandomKind k : {RandomKind::doubles, RandomKind::singles, RandomKind::int32}) {
    if (name == random_kind_name(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

const char* random_kind_name(RandomKind kind) {
  switch (kind) {
    case RandomKind::doubles:
      return "doubles";
    case RandomKind::singles:
      return "singles";
    case RandomKind::int32:
      return "int32";
  }
  return "";
}

void RandomTally::add(const RandomTally& other) {
  pairs += other.pairs;
  reaching += other.reaching;
  wrong_extended += other.wrong_extended;
  wrong_double += other.wrong_double;
  wrong_single += other.wrong_single;
}

double Probability::value() const {
  return std::ldexp(static_cast<double>(count), -log2_total);
}

Probability eligible_probability(RandomKind kind) {
  if (kind == RandomKind::int32) return {eligible_integer_count(32), 32};
  const int bits = significand_bits(kind);
  return {eligible_significand_count(bits), bits - 1};
}

uint64_t eligible_significand_count(int bits) {
  return uint64_t{5} << (bits - 11);
}

uint64_t eligible_significand(int bits, uint64_t index) {
  const int free_bits = bits - 11;
  const uint64_t column = static_cast<uint64_t>(flawed_columns[index >> free_bits]);
  const uint64_t tail = index & ((uint64_t{1} << free_bits) - 1);
  const uint64_t value =
      (uint64_t{1} << (bits - 1)) | column << (bits - 5) | uint64_t{0x3F} << free_bits | tail;
  return value << (64 - bits);
}

uint64_t eligible_integer_count(int bits) {
  // Magnitudes of 11 to bits - 1 significant bits, each length L with 5 x 2^(L - 11) of them,
  // each with both signs; -2^(bits - 1), a lone power of two, cannot reach.
  return 2 * 5 * ((uint64_t{1} << (bits - 11)) - 1);
}

int64_t eligible_integer(int bits, uint64_t index) {
  // Column by column as eligible_significand; in each, the positive ones then the negative ones,
  // by length.
  const uint64_t per_column = eligible_integer_count(bits) / 5;
  const uint64_t column = index / per_column;
  uint64_t i = index % per_column;
  const bool minus = i >= per_column / 2;
  i %= per_column / 2;
  // 2^(L - 11) of each length L from 11 up: those of length L start at 2^(L - 11) - 1.
  const int length = 10 + static_cast<int>(std::bit_width(i + 1));
  i -= (uint64_t{1} << (length - 11)) - 1;
  const int64_t magnitude = static_cast<int64_t>(
      eligible_significand(length, column << (length - 11) | i) >> (64 - length));
  return minus ? -magnitude : magnitude;
}

Verdict classify_significands(uint64_t a, uint64_t b) {
  srt::Trace trace;
  const soft_float::WideQuotient right = srt::divide(a, b, srt::Table::correct, &trace);
  Verdict v{trace.first_bad_step >= 0, false, false, false};
  if (!v.reaches) return v;
  const soft_float::WideQuotient flawed = srt::divide(a, b, srt::Table::flawed);
  v.wrong_extended = srt::rounded(flawed, 64) != srt::rounded(right, 64);
  v.wrong_double = srt::rounded(flawed, 53) != srt::rounded(right, 53);
  v.wrong_single = srt::rounded(flawed, 24) != srt::rounded(right, 24);
  return v;
}

void scan_pairs(const uint64_t* a, const uint64_t* b, bool* reaches) {
  const LowBits& low = low_bits_plan();
  const ColumnPlans& plans = column_plans();
  Lanes v;
  for (int l = 0; l < random_lanes; ++l) {
    const int i = l / vector_lanes;
    const int j = l % vector_lanes;
    const int column = static_cast<int>((b[l] >> 59) & 15);
    v.sum[i][j] = static_cast<int64_t>(a[l] >> low_bits);
    v.carry[i][j] = 0;
    v.since[i][j] = low.edge + 1;
    v.hit[i][j] = 0;
    v.d1[i][j] = static_cast<int64_t>(b[l] >> low_bits);
    v.d2[i][j] = static_cast<int64_t>((b[l] >> low_bits) << 1);
    v.t2[i][j] = plans.at_least[column][0];
    v.t1[i][j] = plans.at_least[column][1];
    v.t0[i][j] = plans.at_least[column][2];
    v.tm1[i][j] = plans.at_least[column][3];
    v.bad[i][j] = plans.bad_row[column];
  }
  lane_scan()(v, low);
  for (int l = 0; l < random_lanes; ++l) {
    reaches[l] = v.hit[l / vector_lanes][l % vector_lanes] != 0;
  }
}

RandomTally sample_chunk(RandomKind kind, uint64_t seed, uint64_t chunk, uint64_t count) {
  RandomTally tally;
  tally.pairs = count;
  Generator g{chunk_seed(seed, chunk)};
  const int bits = significand_bits(kind);
  const uint64_t divisors =
      kind == RandomKind::int32 ? eligible_integer_count(32) : eligible_significand_count(bits);
  uint64_t a[random_lanes];
  uint64_t b[random_lanes];
  bool real[random_lanes];
  bool reaches[random_lanes];
  for (uint64_t done = 0; done < count; done += random_lanes) {
    for (int l = 0; l < random_lanes; ++l) {
      real[l] = done + static_cast<uint64_t>(l) < count;
      const uint64_t index = g.below(divisors);
      if (kind == RandomKind::int32) {
        const int32_t dividend = static_cast<int32_t>(g.next() >> 32);
        const int64_t divisor = eligible_integer(32, index);
        // A zero dividend gives zero on both dividers: drawn, never wrong.
        real[l] = real[l] && dividend != 0;
        const uint64_t magnitude =
            dividend < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(dividend))
                         : static_cast<uint64_t>(dividend);
        a[l] = dividend != 0 ? normalised(magnitude) : uint64_t{1} << 63;
        b[l] = normalised(static_cast<uint64_t>(divisor < 0 ? -divisor : divisor));
      } else {
        const uint64_t fraction = g.next() >> (65 - bits);
        a[l] = (uint64_t{1} << 63) | fraction << (64 - bits);
        b[l] = eligible_significand(bits, index);
      }
    }
    scan_pairs(a, b, reaches);
    for (int l = 0; l < random_lanes; ++l) {
      if (real[l] && reaches[l]) tally_pair(tally, a[l], b[l]);
    }
  }
  return tally;
}

namespace {

// The regularised lower incomplete gamma function P(a, x): its series below a + 1, the continued
// fraction of Q = 1 - P above (Lentz's method), each summed until the terms no longer count.
double lower_gamma_regularised(double a, double x) {
  if (x <= 0) return 0;
  const double log_front = a * std::log(x) - x - std::lgamma(a);
  if (x < a + 1) {
    double term = 1 / a;
    double sum = term;
    for (int n = 1; n < 100000; ++n) {
      term *= x / (a + n);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * 1e-17) break;
    }
    return sum * std::exp(log_front);
  }
  const double tiny = 1e-300;
  double b = x + 1 - a;
  double c = 1 / tiny;
  double d = 1 / b;
  double h = d;
  for (int n = 1; n < 100000; ++n) {
    const double an = -n * (n - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-17) break;
  }
  return 1 - std::exp(log_front) * h;
}

}  // namespace

double gamma_quantile(double shape, double p) {
  // P(shape, x) rises from 0 to 1: bisection to the last bit of a double.
  double low = 0;
  double high = shape + 10 * std::sqrt(shape) + 50;
  while (lower_gamma_regularised(shape, high) < p) high *= 2;
  for (int i = 0; i < 2000 && high - low > high * 1e-16; ++i) {
    const double middle = (low + high) / 2;
    if (lower_gamma_regularised(shape, middle) < p) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return (low + high) / 2;
}

Interval poisson_interval(uint64_t count) {
  const double k = static_cast<double>(count);
  return {count == 0 ? 0 : gamma_quantile(k, 0.025), gamma_quantile(k + 1, 0.975)};
}

std::string random_report(RandomKind kind, uint64_t seed, const RandomTally& tally) {
  const Probability p = eligible_probability(kind);
  char text[256];
  std::snprintf(text, sizeof text,
                "random %s, seed %llu: %llu pairs, each with a divisor that can reach a missing "
                "cell (%.6g%% of all, %llu in 2^%d)\n",
                random_kind_name(kind), static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(tally.pairs), 100 * p.value(),
                static_cast<unsigned long long>(p.count), p.log2_total);
  std::string out = text;
  const struct {
    const char* name;
    uint64_t count;
  } results[] = {{"reaches", tally.reaching},
                 {"extended", tally.wrong_extended},
                 {"double", tally.wrong_double},
                 {"single", tally.wrong_single}};
  // Events among all random divisions: count / (pairs / p); one in pairs / (count x p).
  const double all_pairs = static_cast<double>(tally.pairs) / p.value();
  for (const auto& r : results) {
    const Interval interval = poisson_interval(r.count);
    std::string line = r.name;
    line += std::string(10 - line.size(), ' ');
    if (r.count == 0) {
      line += "none seen  (95%: rarer than 1 in " + rate_text(all_pairs / interval.high) + ")";
    } else {
      line += "1 in " + rate_text(all_pairs / static_cast<double>(r.count)) +
              "  (95%: " + rate_text(all_pairs / interval.high) + " to " +
              rate_text(all_pairs / interval.low) + ")";
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace census
