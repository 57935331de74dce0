// The host's own long double division over a ring of operand pairs: the reference the other
// divides' figures are ratios to, timed the same way in every benchmark that quotes one.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace bench {

inline void host_long_double_divides(benchmark::State& state, const long double* dividends,
                                     const long double* divisors, size_t count) {
  size_t i = 0;
  for (auto _ : state) {
    long double x = dividends[i];
    long double y = divisors[i];
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    long double q = x / y;
    benchmark::DoNotOptimize(q);
    i = (i + 1) % count;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace bench
