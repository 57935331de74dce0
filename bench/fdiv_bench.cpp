// The C library as a program links it (the shared object): its divide on both tables, its
// predicate and its exact reach test, against the host's long double division of the same
// operands in the same run. Two sets of operands: random doubles (uniform significands), and
// the same dividends by divisors that may reach a missing cell, where the flawed table runs the
// SRT steps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "host_division.h"
#include "srt/veldranox_fdiv.h"

namespace {

constexpr int pair_count = 4096;  // more than a branch predictor learns, fewer than L1 holds
constexpr uint16_t control_word = 0x037F;  // the host's own: 64 bits, to nearest, all masked

struct Operands {
  std::vector<long double> x, y;
  std::vector<veldranox_fdiv_extended> a, b;
};

veldranox_fdiv_extended extended_of(long double value) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, &value, 10);
  return veldranox_fdiv_from_bytes(bytes);
}

// Doubles in [1, 2) and around, uniform in their 52 fraction bits. eligible: each divisor's
// fraction bits 1 to 10 made one of the five flawed columns followed by six ones.
Operands make_operands(bool eligible) {
  static constexpr uint64_t columns[5] = {1, 4, 7, 10, 13};
  std::mt19937_64 rng(eligible ? 0x5EED2002 : 0x5EED2001);
  Operands o;
  for (int i = 0; i < pair_count; ++i) {
    const uint64_t exponent = uint64_t{1023 - 2 + rng() % 5} << 52;
    uint64_t dividend = exponent | (rng() >> 12);
    uint64_t divisor = (uint64_t{1023} << 52) | (rng() >> 12);
    if (eligible) {
      divisor =
          (divisor & ~(uint64_t{0x3FF} << 42)) | columns[rng() % 5] << 48 | uint64_t{0x3F} << 42;
    }
    double x, y;
    std::memcpy(&x, &dividend, 8);
    std::memcpy(&y, &divisor, 8);
    o.x.push_back(x);
    o.y.push_back(y);
    o.a.push_back(extended_of(x));
    o.b.push_back(extended_of(y));
  }
  return o;
}

const Operands random_doubles = make_operands(false);
const Operands eligible_divisors = make_operands(true);

void host_long_double(benchmark::State& state, const Operands* o) {
  bench::host_long_double_divides(state, o->x.data(), o->y.data(), o->x.size());
}

void library_divide(benchmark::State& state, const Operands* o, veldranox_fdiv_table table) {
  int i = 0;
  for (auto _ : state) {
    veldranox_fdiv_extended q;
    benchmark::DoNotOptimize(veldranox_fdiv_divide(table, o->a[i], o->b[i], control_word, &q));
    benchmark::DoNotOptimize(q);
    i = (i + 1) % pair_count;
  }
  state.SetItemsProcessed(state.iterations());
}

void may_reach_flaw(benchmark::State& state, const Operands* o) {
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(veldranox_fdiv_may_reach_flaw(o->b[i].significand));
    i = (i + 1) % pair_count;
  }
  state.SetItemsProcessed(state.iterations());
}

void reaches_flaw(benchmark::State& state, const Operands* o) {
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(veldranox_fdiv_reaches_flaw(o->a[i].significand, o->b[i].significand));
    i = (i + 1) % pair_count;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(host_long_double, random, &random_doubles)->Name("fdiv/host_long_double/random");
BENCHMARK_CAPTURE(library_divide, correct_random, &random_doubles, VELDRANOX_FDIV_CORRECT)
    ->Name("fdiv/correct/random");
BENCHMARK_CAPTURE(library_divide, flawed_random, &random_doubles, VELDRANOX_FDIV_FLAWED)
    ->Name("fdiv/flawed/random");
BENCHMARK_CAPTURE(may_reach_flaw, random, &random_doubles)->Name("fdiv/may_reach_flaw/random");
BENCHMARK_CAPTURE(reaches_flaw, random, &random_doubles)->Name("fdiv/reaches_flaw/random");
BENCHMARK_CAPTURE(host_long_double, eligible, &eligible_divisors)
    ->Name("fdiv/host_long_double/eligible");
BENCHMARK_CAPTURE(library_divide, correct_eligible, &eligible_divisors, VELDRANOX_FDIV_CORRECT)
    ->Name("fdiv/correct/eligible");
BENCHMARK_CAPTURE(library_divide, flawed_eligible, &eligible_divisors, VELDRANOX_FDIV_FLAWED)
    ->Name("fdiv/flawed/eligible");
BENCHMARK_CAPTURE(reaches_flaw, eligible, &eligible_divisors)->Name("fdiv/reaches_flaw/eligible");

}  // namespace
