// A bit-level model of the Pentium's floating-point divider: radix-4 SRT on 64-bit significands
// with quotient digits -2..+2, the partial remainder kept in carry-save form (a sum word and a
// carry word), and each digit read from a table indexed by the divisor's first four fraction bits
// and a 7-bit estimate of the shifted partial remainder. With the correct table it is an exact
// divider; with the flawed table, five cells at the top of the +2 region read 0, and the model
// gives the wrong quotients that flawed chips gave.
#pragma once

#include <cstdint>
#include <vector>

#include "fpu/soft_float.h"
#include "fpu/unit.h"

namespace pc {

// Significand dividers for soft_float::divide (a, b in [2^63, 2^64)).
soft_float::WideQuotient srt_correct_divide(uint64_t a, uint64_t b);
soft_float::WideQuotient srt_flawed_divide(uint64_t a, uint64_t b);

// Whether dividing a by b on the correct table ever reads a cell where the flawed table differs:
// exactly the divisions whose flawed path leaves the correct one.
bool srt_touches_bad_cell(uint64_t a, uint64_t b);

// The emulated unit with the flawed divider fitted: its reset puts srt_flawed_divide behind the
// emulation's divide.
extern const fpu::Unit flawed_float_unit;

namespace srt {

constexpr int columns = 16;        // divisor 1.dddd, column dddd
constexpr int rows = 128;          // estimate in eighths, -64..63, stored at row & 127
constexpr int steps = 34;          // digits of weight 4^0 .. 4^-33
constexpr int register_bits = 67;  // sign, three integer and 63 fraction bits

enum class Table : uint8_t { correct, flawed };

struct DigitTable {
  int8_t digit[columns][rows];  // [column][row & 127]
};

const DigitTable& digit_table(Table which);
int digit(Table which, int column, int row);  // row -64..63

// Whether some point of the cell (divisor in the column, shifted remainder p within the row's
// reach, |p| <= 8/3 d) can occur at all. Cells that cannot be reached hold 0 in both tables.
bool reachable(int column, int row);

struct Cell {
  int column;
  int row;
};

// The cells where the two tables differ, found by comparing them.
std::vector<Cell> differing_cells();

// What one division did, step by step.
struct Trace {
  int8_t row[steps];
  int8_t digit[steps];
  int first_bad_step = -1;  // first step at a cell where the tables differ
};

soft_float::WideQuotient divide(uint64_t a, uint64_t b, Table which, Trace* trace = nullptr);

// The partial remainder in carry-save form, and one step's w = p - digit * d on it, before the
// shift by two; mask cuts the words to the registers' width.
struct Words {
  unsigned __int128 sum;
  unsigned __int128 carry;
};
Words subtract_multiple(Words p, int digit, unsigned __int128 d, unsigned __int128 mask);

// a / b rounded to nearest even at `bits` bits of precision, as a multiple of 2^-66 (so values
// rounded at different precisions compare directly).
unsigned __int128 rounded(soft_float::WideQuotient q, int bits);

}  // namespace srt

}  // namespace pc
