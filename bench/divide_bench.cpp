// The divides per operation: the software emulation's (the significand divider alone, the whole
// rounded divide, and the unit's FLD / FDIV m32 / FSTP m64 as the probe issues them), the SRT
// model's, and the host's x87 doing the same work in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "fpu/emulated_unit.h"
#include "fpu/unit.h"
#include "fpu/x87_unit.h"
#include "host_division.h"
#include "platform/pc/flawed_unit.h"
#include "srt/divider.h"

namespace {

constexpr int pair_count = 64;  // operands cycle through these, so no one path is learnt

struct Operands {
  std::array<float, pair_count> dividend;
  std::array<float, pair_count> divisor;
  std::array<soft_float::Extended, pair_count> wide_dividend;
  std::array<soft_float::Extended, pair_count> wide_divisor;
};

uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The probe's pair first, then normal singles of every significand, exponents near 1.
Operands make_operands() {
  Operands o{};
  uint32_t seed = 0x9E3779B9u;
  const auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  for (int i = 0; i < pair_count; ++i) {
    uint32_t a = 0x3F800000u | (next() & 0x007FFFFFu);
    uint32_t b = 0x3F800000u | (next() & 0x007FFFFFu);
    if (i == 0) {
      a = 0x4A800BF6u;  // 4195835
      b = 0x4A3FFFFCu;  // 3145727
    }
    std::memcpy(&o.dividend[i], &a, sizeof a);
    std::memcpy(&o.divisor[i], &b, sizeof b);
    o.wide_dividend[i] = soft_float::from_single(bits_of(o.dividend[i]));
    o.wide_divisor[i] = soft_float::from_single(bits_of(o.divisor[i]));
  }
  return o;
}

const Operands operands = make_operands();

uint64_t significand_a(int i) {
  return operands.wide_dividend[i].significand;
}
uint64_t significand_b(int i) {
  return operands.wide_divisor[i].significand;
}

// Significand dividers: a, b in [2^63, 2^64), 66 quotient bits.
template <soft_float::SignificandDivider Divider>
void significand_divide(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Divider(significand_a(i), significand_b(i)));
    i = (i + 1) % pair_count;
  }
  state.SetItemsProcessed(state.iterations());
}

// The whole divide, rounded to a 64-bit significand under the run's control word.
template <soft_float::SignificandDivider Divider>
void rounded_divide(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    uint16_t status = 0;
    benchmark::DoNotOptimize(soft_float::divide(operands.wide_dividend[i], operands.wide_divisor[i],
                                                fpu::run_control_word, status, Divider));
    benchmark::DoNotOptimize(status);
    i = (i + 1) % pair_count;
  }
  state.SetItemsProcessed(state.iterations());
}

// The unit's instructions as the probe issues them: FLD m32, FDIV m32, FSTP m64.
void unit_divide(benchmark::State& state, const fpu::Unit* unit) {
  unit->reset();
  unit->set_control_word(fpu::run_control_word);
  volatile float dividend;
  volatile float divisor;
  volatile double quotient;
  int i = 0;
  for (auto _ : state) {
    dividend = operands.dividend[i];
    divisor = operands.divisor[i];
    unit->load_single(&dividend);
    unit->divide_by_single(&divisor);
    unit->store_double_pop(&quotient);
    unit->wait();
    i = (i + 1) % pair_count;
  }
  benchmark::DoNotOptimize(quotient);
  if (unit->registers_in_use() != 0) state.SkipWithError("the register stack was left in use");
  unit->reset();
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(significand_divide, soft_float::exact_divide)
    ->Name("divide/emulation_significand");
BENCHMARK_TEMPLATE(rounded_divide, soft_float::exact_divide)->Name("divide/emulation_rounded");
BENCHMARK_CAPTURE(unit_divide, emulation, &soft_float::emulated_unit)
    ->Name("divide/emulation_unit");

#if defined(__i386__) || defined(__x86_64__)
// The host's x87 on the same operands: FDIV on extended values, then the unit as the probe
// drives it. The host's default precision control is the run's, a 64-bit significand.
void host_x87_rounded(benchmark::State& state) {
  std::array<long double, pair_count> a;
  std::array<long double, pair_count> b;
  for (int i = 0; i < pair_count; ++i) {
    a[i] = operands.dividend[i];
    b[i] = operands.divisor[i];
  }
  bench::host_long_double_divides(state, a.data(), b.data(), a.size());
}
BENCHMARK(host_x87_rounded)->Name("divide/host_x87_rounded");
BENCHMARK_CAPTURE(unit_divide, host_x87, &x87::unit)->Name("divide/host_x87_unit");
#endif

BENCHMARK_TEMPLATE(significand_divide, srt::correct_divide)->Name("divide/srt_correct_significand");
BENCHMARK_TEMPLATE(significand_divide, srt::flawed_divide)->Name("divide/srt_flawed_significand");
BENCHMARK_TEMPLATE(rounded_divide, srt::correct_divide)->Name("divide/srt_correct_rounded");
BENCHMARK_TEMPLATE(rounded_divide, srt::flawed_divide)->Name("divide/srt_flawed_rounded");
BENCHMARK_CAPTURE(unit_divide, srt_flawed, &pc::flawed_float_unit)->Name("divide/srt_flawed_unit");

}  // namespace
