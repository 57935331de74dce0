// The Pentium divider model. Its registers are 67 bits wide: the shifted partial remainder p lies
// in [-8, 8) with 63 fraction bits, the range the 7-bit estimate (sign, three integer and three
// fraction bits) can tell apart. A positive digit subtracts its multiple as the inverted multiple
// plus a carry into the empty lowest bit of the carry word, as carry-save dividers do.
//
// Freestanding: the tables are built while compiling, and nothing here needs the heap or the
// run-time library, so the C library can carry this file as it is.
#include "srt/divider.h"

namespace srt {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr u128 register_mask = (u128{1} << register_bits) - 1;
constexpr int estimate_shift = 60;  // the word's bits 60..66: three fraction bits and up

// Exact fractions with small parts, for the table's inequalities.
struct Ratio {
  int64_t num;
  int64_t den;  // > 0
};

constexpr bool less(Ratio a, Ratio b) {
  return a.num * b.den < b.num * a.den;
}
constexpr bool less_equal(Ratio a, Ratio b) {
  return a.num * b.den <= b.num * a.den;
}
constexpr Ratio times(Ratio a, Ratio b) {
  return {a.num * b.num, a.den * b.den};
}
constexpr Ratio minus(Ratio a, Ratio b) {
  return {a.num * b.den - b.num * a.den, a.den * b.den};
}
constexpr Ratio plus(Ratio a, Ratio b) {
  return {a.num * b.den + b.num * a.den, a.den * b.den};
}
constexpr int magnitude(int k) {
  return k < 0 ? -k : k;
}

// A cell of the table: divisor d in [(16 + column) / 16, (17 + column) / 16), estimate row/8. The
// estimate adds the sum and carry words each cut to three fraction bits, so it falls short of
// the shifted remainder p by less than 2/8: p in [row/8, (row + 2)/8).
constexpr Ratio d_low(int column) {
  return {16 + column, 16};
}
constexpr Ratio d_high(int column) {
  return {17 + column, 16};
}
constexpr Ratio p_low(int row) {
  return {row, 8};
}
constexpr Ratio p_high(int row) {
  return {row + 2, 8};
}
constexpr Ratio bound = {8, 3};  // |p| <= 8/3 d: |w| <= 2/3 d after each step, times 4

// The top of the reachable region, p <= 8/3 d with d below the column's end: the row's lowest p
// must lie under 8/3 d_high. The flawed table's generator asked two strict questions instead:
// does the row end under the line, or does the line end inside the row? A row whose top edge
// meets the line's end exactly answers neither; that happens in the five columns where
// 8/3 d_high is a whole number of eighths.
constexpr bool below_top(int column, int row, Table which) {
  Ratio top = times(bound, d_high(column));
  if (which == Table::correct) return less(p_low(row), top);
  Ratio row_end = {row + 1, 8};
  return less(row_end, top) || (less(p_low(row), top) && less(top, row_end));
}

constexpr bool above_bottom(int column, int row) {
  Ratio bottom = times(Ratio{-8, 3}, d_high(column));
  return less(bottom, p_high(row));
}

constexpr bool cell_reachable(int column, int row, Table which) {
  return below_top(column, row, which) && above_bottom(column, row);
}

// Digit k is valid for a cell when every point of it keeps the next remainder in bounds:
// (k - 2/3) d <= p <= (k + 2/3) d. Both sides are linear, so it is enough to check the corners of
// the cell cut down to |p| <= 8/3 d.
constexpr bool digit_valid(int column, int row, int k) {
  const Ratio ds[2] = {d_low(column), d_high(column)};
  const Ratio ps[2] = {p_low(row), p_high(row)};
  struct Corner {
    Ratio p;
    Ratio d;
  };
  Corner corners[12] = {};
  int count = 0;
  for (Ratio d : ds) {
    for (Ratio p : ps) corners[count++] = {p, d};
    corners[count++] = {times(bound, d), d};
    corners[count++] = {times(Ratio{-8, 3}, d), d};
  }
  for (Ratio p : ps) {
    corners[count++] = {p, times(Ratio{3, 8}, p)};
    corners[count++] = {p, times(Ratio{-3, 8}, p)};
  }
  const Ratio low_factor = minus(Ratio{k, 1}, Ratio{2, 3});
  const Ratio high_factor = plus(Ratio{k, 1}, Ratio{2, 3});
  for (int i = 0; i < count; ++i) {
    const Ratio p = corners[i].p;
    const Ratio d = corners[i].d;
    if (less(p, ps[0]) || less(ps[1], p) || less(d, ds[0]) || less(ds[1], d)) continue;
    if (less(times(bound, d), p) || less(p, times(Ratio{-8, 3}, d))) continue;
    if (!less_equal(times(low_factor, d), p) || !less_equal(p, times(high_factor, d))) {
      return false;
    }
  }
  return true;
}

struct DigitTable {
  int8_t digit[columns][rows];  // [column][row & 127]
  bool complete;                // every reachable cell has a fitting digit
};

// Where two digits would do, the table takes the one of larger magnitude: a region's boundary
// sits as low (above zero) or as high (below zero) as the inequalities allow.
constexpr DigitTable build_table(Table which) {
  DigitTable table{};
  table.complete = true;
  for (int column = 0; column < columns; ++column) {
    for (int row = -64; row < 64; ++row) {
      int8_t chosen = 0;
      if (cell_reachable(column, row, which)) {
        int best = 3;
        for (int k = -2; k <= 2; ++k) {
          if (digit_valid(column, row, k) && (best == 3 || magnitude(k) > magnitude(best))) {
            best = k;
          }
        }
        if (best == 3) table.complete = false;
        chosen = static_cast<int8_t>(best == 3 ? 0 : best);
      }
      table.digit[column][row & 127] = chosen;
    }
  }
  return table;
}

constexpr DigitTable correct_table = build_table(Table::correct);
constexpr DigitTable flawed_table = build_table(Table::flawed);
static_assert(correct_table.complete && flawed_table.complete, "a cell with no fitting digit");

constexpr const DigitTable& table_for(Table which) {
  return which == Table::correct ? correct_table : flawed_table;
}

int estimate_row(Words p) {
  int e = static_cast<int>(((p.sum >> estimate_shift) + (p.carry >> estimate_shift)) & 127);
  return e >= 64 ? e - 128 : e;
}

}  // namespace

namespace {

// What each digit -2..2 adds to the words: its multiple of d, inverted for a positive digit
// with a carry into the empty lowest bit of the carry word. Worked out once per division, so
// that a step takes its addend without a branch on the digit.
struct Addends {
  u128 z[5];
  u128 carry_in[5];
};

Addends addends_of(u128 d, u128 mask) {
  return {{d << 1, d, 0, ~d & mask, ~(d << 1) & mask}, {0, 0, 0, 1, 1}};
}

Words add(Words p, u128 z, u128 carry_in, u128 mask) {
  Words w;
  w.sum = (p.sum ^ p.carry ^ z) & mask;
  w.carry = ((((p.sum & p.carry) | (z & (p.sum ^ p.carry))) << 1) | carry_in) & mask;
  return w;
}

}  // namespace

Words subtract_multiple(Words p, int digit, u128 d, u128 mask) {
  const Addends addends = addends_of(d, mask);
  return add(p, addends.z[digit + 2], addends.carry_in[digit + 2], mask);
}

i128 assimilated(Words p) {
  const u128 value = (p.sum + p.carry) & register_mask;
  const bool negative = (value >> (register_bits - 1)) & 1;
  return negative ? static_cast<i128>(value) - (i128{1} << register_bits)
                  : static_cast<i128>(value);
}

int digit(Table which, int column, int row) {
  return table_for(which).digit[column][row & 127];
}

bool reachable(int column, int row) {
  return cell_reachable(column, row, Table::correct);
}

bool missing_cell(int column, int row) {
  return correct_table.digit[column][row & 127] != flawed_table.digit[column][row & 127];
}

Cells differing_cells() {
  Cells cells;  // only the first count cells are set: nothing to clear
  cells.count = 0;
  for (int column = 0; column < columns; ++column) {
    for (int row = -64; row < 64; ++row) {
      if (missing_cell(column, row)) cells.cell[cells.count++] = {column, row};
    }
  }
  return cells;
}

soft_float::WideQuotient divide(uint64_t a, uint64_t b, Table which, Trace* trace) {
  const DigitTable& table = table_for(which);
  const int column = static_cast<int>((b >> 59) & 15);
  const Addends addends = addends_of(b, register_mask);
  Words p{a, 0};  // p0 = a: the first digit has weight 1
  i128 quotient = 0;
  if (trace != nullptr) {
    trace->column = column;
    trace->first_bad_step = -1;
  }
  for (int k = 0; k < steps; ++k) {
    const int row = estimate_row(p);
    const int d = table.digit[column][row & 127];
    if (trace != nullptr) {
      trace->row[k] = static_cast<int8_t>(row);
      trace->digit[k] = static_cast<int8_t>(d);
      trace->p[k] = p;
      if (trace->first_bad_step < 0 && missing_cell(column, row)) trace->first_bad_step = k;
    }
    quotient = quotient * 4 + d;
    Words w = add(p, addends.z[d + 2], addends.carry_in[d + 2], register_mask);
    p = k + 1 < steps ? Words{(w.sum << 2) & register_mask, (w.carry << 2) & register_mask} : w;
  }
  if (trace != nullptr) trace->last = p;
  // The last remainder, assimilated: a negative one means the digits overshot by one unit.
  const i128 remainder = assimilated(p);
  if (remainder < 0) quotient -= 1;
  u128 q = static_cast<u128>(quotient);
  return {static_cast<uint64_t>(q), static_cast<uint8_t>(q >> 64), remainder != 0};
}

u128 rounded(soft_float::WideQuotient q, int bits) {
  u128 v = (u128{q.high} << 64) | q.low;
  if (v == 0) return 0;
  int top = 127;
  while (((v >> top) & 1) == 0) --top;
  int drop = top - bits + 1;
  if (drop <= 0) return v;
  u128 kept = v >> drop;
  u128 rest = v & ((u128{1} << drop) - 1);
  u128 half = u128{1} << (drop - 1);
  bool sticky = q.inexact;
  if (rest > half || (rest == half && (sticky || (kept & 1)))) ++kept;
  return kept << drop;
}

soft_float::WideQuotient correct_divide(uint64_t a, uint64_t b) {
  return divide(a, b, Table::correct);
}

soft_float::WideQuotient flawed_divide(uint64_t a, uint64_t b) {
  return divide(a, b, Table::flawed);
}

bool touches_flawed_cell(uint64_t a, uint64_t b) {
  Trace trace;
  divide(a, b, Table::correct, &trace);
  return trace.first_bad_step >= 0;
}

namespace {

constexpr uint16_t columns_with_missing_cells() {
  uint16_t mask = 0;
  for (int column = 0; column < columns; ++column) {
    for (int row = 0; row < rows; ++row) {
      if (correct_table.digit[column][row] != flawed_table.digit[column][row]) {
        mask = static_cast<uint16_t>(mask | 1u << column);
      }
    }
  }
  return mask;
}
static_assert(columns_with_missing_cells() == flawed_columns, "flawed_columns is not the tables'");

// floor((high * 2^64 + low) / b) and its remainder, for high < b (so that the quotient fits in
// 64 bits): one instruction where there is one.
struct Division {
  uint64_t quotient;
  uint64_t remainder;
};

Division divide_wide(uint64_t high, uint64_t low, uint64_t b) {
#if defined(__x86_64__)
  Division d;
  asm("divq %[b]" : "=a"(d.quotient), "=d"(d.remainder) : "a"(low), "d"(high), [b] "rm"(b));
  return d;
#else
  const u128 n = u128{high} << 64 | low;
  return {static_cast<uint64_t>(n / b), static_cast<uint64_t>(n % b)};
#endif
}

}  // namespace

// a * 2^66 / b in two divisions: 4a / b (a number from 2 to 7), then the remainder's 64 bits.
soft_float::WideQuotient integer_divide(uint64_t a, uint64_t b) {
  const Division top = divide_wide(a >> 62, a << 2, b);
  const Division rest = divide_wide(top.remainder, 0, b);
  return {rest.quotient, static_cast<uint8_t>(top.quotient), rest.remainder != 0};
}

soft_float::WideQuotient quick_flawed_divide(uint64_t a, uint64_t b) {
  return may_reach_flaw(b) ? divide(a, b, Table::flawed) : integer_divide(a, b);
}

bool quick_touches_flawed_cell(uint64_t a, uint64_t b) {
  return may_reach_flaw(b) && touches_flawed_cell(a, b);
}

}  // namespace srt
