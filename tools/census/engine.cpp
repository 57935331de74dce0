// The census engine: classifies pairs on both tables and plans the scan of a divisor column.
#include "census/engine.h"

#include <cstdlib>
#include <map>
#include <utility>

namespace census {

namespace {

using u128 = unsigned __int128;
using srt::subtract_multiple;
using srt::Words;

constexpr int low_bits = 40;  // below a single-precision significand in the 67-bit words

soft_float::WideQuotient exact_quotient(uint64_t a, uint64_t b) {
  u128 first = (u128{a} << 62) / b;
  u128 rest = (u128{a} << 62) % b;
  u128 q = (first << 4) + (rest << 4) / b;
  return {static_cast<uint64_t>(q), static_cast<uint8_t>(q >> 64), (rest << 4) % b != 0};
}

// The flawed and the exact quotient of a / b (64-bit significands) compared, where a / b is
// dividend / divisor times 2^shift.
Pair compare_quotients(uint64_t a, uint64_t b, int shift, uint32_t dividend, uint32_t divisor,
                       int first_bad_step) {
  const soft_float::WideQuotient right = exact_quotient(a, b);
  const soft_float::WideQuotient flawed = srt::divide(a, b, srt::Table::flawed);
  Pair pair{};
  pair.dividend = dividend;
  pair.divisor = divisor;
  pair.first_bad_step = static_cast<int8_t>(first_bad_step);
  const u128 flawed64 = srt::rounded(flawed, 64);
  pair.wrong_extended = flawed64 != srt::rounded(right, 64);
  pair.wrong_double = srt::rounded(flawed, 53) != srt::rounded(right, 53);
  pair.wrong_single = srt::rounded(flawed, 24) != srt::rounded(right, 24);
  // Relative error of the 64-bit flawed quotient q (in units of 2^-66) against dividend/divisor:
  // |q * divisor - dividend * 2^(66 + shift)| / (dividend * 2^(66 + shift)).
  const u128 scaled = u128{dividend} << (66 + shift);
  const u128 product = flawed64 * divisor;
  const u128 error = product > scaled ? product - scaled : scaled - product;
  int bits = 0;
  if (error == 0) {
    bits = histogram_size - 1;
  } else {
    while (bits + 1 < histogram_size - 1 && (error << (bits + 1)) < scaled) ++bits;
  }
  pair.accurate_bits = static_cast<int8_t>(bits);
  return pair;
}

Pair classify_with(uint32_t dividend, uint32_t divisor, int first_bad_step) {
  return compare_quotients(uint64_t{dividend} << low_bits, uint64_t{divisor} << low_bits, 0,
                           dividend, divisor, first_bad_step);
}

// A significand times 15/16, normalised again; exact, since its low 40 bits are zero. The
// exponent goes down by one more when the product falls below 1.
uint64_t times_fifteen_sixteenths(uint32_t significand, int& exponent_drop) {
  const u128 product = u128{significand} << low_bits;
  const u128 fifteen = product * 15;
  exponent_drop = (fifteen >> 4) >> 63 ? 0 : 1;
  return static_cast<uint64_t>(fifteen >> (4 - exponent_drop));
}

}  // namespace

uint32_t divisor(uint32_t index) {
  const uint32_t column = static_cast<uint32_t>(flawed_columns[index / divisors_per_column]);
  const uint32_t tail = index % divisors_per_column;
  return lowest_significand | (column << 19) | (0x3Fu << 13) | tail;
}

Pair classify(uint32_t dividend, uint32_t divisor) {
  srt::Trace trace;
  srt::divide(uint64_t{dividend} << low_bits, uint64_t{divisor} << low_bits, srt::Table::correct,
              &trace);
  return classify_with(dividend, divisor, trace.first_bad_step);
}

bool workaround_scales(uint32_t divisor) {
  const uint32_t first_byte = (divisor >> 15) & 0xFF;
  for (const int column : flawed_columns) {
    if (first_byte == ((static_cast<uint32_t>(column) << 4) | 0xF)) return true;
  }
  return false;
}

int workaround_column(uint32_t divisor) {
  int drop = 0;
  const uint64_t scaled = workaround_scales(divisor) ? times_fifteen_sixteenths(divisor, drop)
                                                     : uint64_t{divisor} << low_bits;
  return static_cast<int>((scaled >> 59) & 15);
}

Pair classify_with_workaround(uint32_t dividend, uint32_t divisor) {
  if (!workaround_scales(divisor)) return classify(dividend, divisor);
  int dividend_drop = 0;
  int divisor_drop = 0;
  const uint64_t a = times_fifteen_sixteenths(dividend, dividend_drop);
  const uint64_t b = times_fifteen_sixteenths(divisor, divisor_drop);
  srt::Trace trace;
  srt::divide(a, b, srt::Table::correct, &trace);
  // a / b is dividend / divisor times 2^(dividend_drop - divisor_drop).
  return compare_quotients(a, b, dividend_drop - divisor_drop, dividend, divisor,
                           trace.first_bad_step);
}

void Tally::add(const Tally& other) {
  pairs += other.pairs;
  touching += other.touching;
  wrong_extended += other.wrong_extended;
  wrong_double += other.wrong_double;
  wrong_single += other.wrong_single;
  below_single += other.below_single;
  for (int i = 0; i < histogram_size; ++i) by_accurate_bits[i] += other.by_accurate_bits[i];
  for (int i = 0; i < srt::steps; ++i) by_first_bad_step[i] += other.by_first_bad_step[i];
  if (other.least_accurate_bits < least_accurate_bits) {
    least_accurate_bits = other.least_accurate_bits;
  }
}

void Tally::add(const Pair& pair) {
  if (pair.first_bad_step >= 0) {
    ++touching;
    ++by_first_bad_step[pair.first_bad_step];
  }
  if (pair.wrong_double) ++wrong_double;
  if (pair.wrong_single) ++wrong_single;
  if (!pair.wrong_extended) return;
  ++wrong_extended;
  ++by_accurate_bits[pair.accurate_bits];
  if (pair.accurate_bits < 24) ++below_single;
  if (pair.accurate_bits < least_accurate_bits) least_accurate_bits = pair.accurate_bits;
}

bool scan_plan(int column, ScanPlan& plan) {
  // Digit thresholds: over the reachable rows the correct column must rise monotonically.
  int first_row = -1;
  int previous = -3;
  bool gap = false;
  for (int i = 0; i < 4; ++i) plan.at_least[i] = -1;
  plan.bad_row = -1;
  for (int biased = 0; biased < 128; ++biased) {
    const int row = biased - 64;
    if (!srt::reachable(column, row)) {
      if (first_row >= 0) gap = true;
      continue;
    }
    if (gap) return false;
    if (first_row < 0) first_row = biased;
    const int d = srt::digit(srt::Table::correct, column, row);
    if (d < previous) return false;
    previous = d;
    for (int i = 0; i < 4; ++i) {
      if (d >= 2 - i && plan.at_least[i] < 0) plan.at_least[i] = biased;
    }
    if (srt::digit(srt::Table::flawed, column, row) != d) {
      if (plan.bad_row >= 0) return false;
      plan.bad_row = biased;
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (plan.at_least[i] < 0) plan.at_least[i] = 128;  // never
  }
  // The low 40 bits of the words, with a divisor that has zeros there: every state they can
  // reach from zero, walked with the divider's own step, paired with the number of steps since
  // the last positive digit (capped at 13). What they pass up to bit 40 and beyond must depend
  // on that count's class alone.
  const u128 low_mask = (u128{1} << low_bits) - 1;
  const u128 wide_mask = (u128{1} << (low_bits + 1)) - 1;
  bool seen[3][2] = {};
  std::map<std::pair<std::pair<uint64_t, uint64_t>, uint32_t>, bool> visited;
  std::vector<std::pair<Words, uint32_t>> pending = {{Words{0, 0}, 13}};
  while (!pending.empty()) {
    auto [words, since] = pending.back();
    pending.pop_back();
    auto key = std::make_pair(
        std::make_pair(static_cast<uint64_t>(words.sum), static_cast<uint64_t>(words.carry)),
        since);
    if (visited.count(key)) continue;
    visited[key] = true;
    const int cls = since >= 13 ? 2 : since == 12 ? 1 : 0;
    for (int positive = 0; positive < 2; ++positive) {
      Words w = subtract_multiple(words, positive ? 1 : 0, 0, wide_mask);
      const uint32_t up = static_cast<uint32_t>(((w.carry >> low_bits) & 1) |
                                                (((w.sum >> (low_bits - 2)) & 3) << 1) |
                                                (((w.carry >> (low_bits - 2)) & 3) << 3));
      if (seen[cls][positive] && plan.low_bits[cls][positive] != up) return false;
      seen[cls][positive] = true;
      plan.low_bits[cls][positive] = up;
      Words next{(w.sum << 2) & low_mask, (w.carry << 2) & low_mask};
      const uint32_t next_since = positive ? 0 : (since + 1 > 13 ? 13 : since + 1);
      pending.push_back({next, next_since});
    }
  }
  for (int c = 0; c < 3; ++c) {
    for (int f = 0; f < 2; ++f) {
      if (!seen[c][f]) plan.low_bits[c][f] = 0;
    }
  }
  return true;
}

Tally divide_slice_directly(uint32_t divisor, uint32_t first, uint32_t count,
                            std::vector<Pair>* pairs) {
  Tally tally;
  tally.pairs = count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t dividend = first + i;
    srt::Trace trace;
    const uint64_t a = uint64_t{dividend} << low_bits;
    const uint64_t b = uint64_t{divisor} << low_bits;
    srt::divide(a, b, srt::Table::correct, &trace);
    Pair pair = classify_with(dividend, divisor, trace.first_bad_step);
    if (pair.first_bad_step < 0 && !pair.wrong_extended && !pair.wrong_double &&
        !pair.wrong_single) {
      continue;
    }
    tally.add(pair);
    if (pairs != nullptr) pairs->push_back(pair);
  }
  return tally;
}

}  // namespace census
