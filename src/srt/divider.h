// The Pentium's divider, modelled to the bit: radix-4 SRT on 64-bit significands with quotient
// digits -2..+2, the partial remainder kept in carry-save form (a sum word and a carry word), and
// each digit read from a table indexed by the divisor's first four fraction bits and a 7-bit
// estimate of the shifted partial remainder. With the correct table it is an exact divider; with
// the flawed table five cells at the top of the +2 region read 0, and it gives the wrong
// quotients that flawed chips gave.
//
// The one header of the divider models: the emulated PC's flawed unit, the census, the web page's
// calculator and the C library (veldranox_fdiv.h) all use them through it. The model itself
// needs no heap and no run-time library; the texts at the end (one division as
// `veldranox-census --pair` and `--trace` print it) are for hosted programs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fpu/soft_float.h"

namespace srt {

constexpr int columns = 16;        // divisor 1.dddd, column dddd
constexpr int rows = 128;          // estimate in eighths, -64..63, stored at row & 127
constexpr int steps = 34;          // digits of weight 4^0 .. 4^-33
constexpr int register_bits = 67;  // sign, three integer and 63 fraction bits

enum class Table : uint8_t { correct, flawed };

// Significand dividers for soft_float::divide (a, b in [2^63, 2^64)).
soft_float::WideQuotient correct_divide(uint64_t a, uint64_t b);
soft_float::WideQuotient flawed_divide(uint64_t a, uint64_t b);

// Whether dividing a by b on the correct table ever reads a cell where the flawed table differs:
// exactly the divisions whose flawed path leaves the correct one.
bool touches_flawed_cell(uint64_t a, uint64_t b);

// The same quotients fast (hosted builds: integer division by a 64-bit divisor). integer_divide:
// floor(a * 2^66 / b) by integer division, what the correct table gives. quick_flawed_divide: the
// flawed table's quotient, by the SRT steps only for a divisor that may reach a missing cell.
// quick_touches_flawed_cell: touches_flawed_cell, at a bit test's cost for every other divisor.
soft_float::WideQuotient integer_divide(uint64_t a, uint64_t b);
soft_float::WideQuotient quick_flawed_divide(uint64_t a, uint64_t b);
bool quick_touches_flawed_cell(uint64_t a, uint64_t b);

// Whether a divisor b (top bit set) can lead a division to a missing cell: its column is one with
// a missing cell and its fraction bits 5 to 10 are all ones. No division by a divisor without
// the six ones keeps its partial remainder near enough to the top of the +2 region (Coe and Tang,
// "It takes six ones to reach a flaw"), so false means the two tables divide alike.
constexpr uint16_t flawed_columns = 1u << 1 | 1u << 4 | 1u << 7 | 1u << 10 | 1u << 13;
constexpr uint64_t six_ones = uint64_t{0x3F} << 53;  // fraction bits 5 to 10
constexpr bool may_reach_flaw(uint64_t b) {
  return ((flawed_columns >> ((b >> 59) & 15)) & 1) != 0 && (b & six_ones) == six_ones;
}

int digit(Table which, int column, int row);  // row -64..63

// Whether some point of the cell (divisor in the column, shifted remainder p within the row's
// reach, |p| <= 8/3 d) can occur at all. Cells that cannot be reached hold 0 in both tables.
bool reachable(int column, int row);

// Whether the two tables differ in the cell: one of the flawed chip's missing cells.
bool missing_cell(int column, int row);

struct Cell {
  int column;
  int row;
};

// The cells where the two tables differ, found by comparing them.
struct Cells {
  Cell cell[columns * rows];
  int count;
};
Cells differing_cells();

// The partial remainder in carry-save form, 67-bit words: p = sum + carry modulo 2^67, a
// two's-complement value in [-8, 8) with 63 fraction bits.
struct Words {
  unsigned __int128 sum;
  unsigned __int128 carry;
};

// One step's w = p - digit * d on the words, before the shift by two; mask cuts the words to
// the registers' width.
Words subtract_multiple(Words p, int digit, unsigned __int128 d, unsigned __int128 mask);

// p added up: the remainder in units of 2^-63.
__int128 assimilated(Words p);

// What one division did, step by step: at step k the shifted remainder p_k (before the step),
// its estimate's row, the digit read; after the last step the remainder w_33 (unshifted).
struct Trace {
  int column;
  int8_t row[steps];
  int8_t digit[steps];
  Words p[steps];
  Words last;
  int first_bad_step = -1;  // first step at a cell where the tables differ
};

soft_float::WideQuotient divide(uint64_t a, uint64_t b, Table which, Trace* trace = nullptr);

// a / b rounded to nearest even at `bits` bits of precision, as a multiple of 2^-66 (so values
// rounded at different precisions compare directly).
unsigned __int128 rounded(soft_float::WideQuotient q, int bits);

// ---- One division as a person asks for it: `veldranox-census --pair` and `--trace`, the page ----

// An operand in one of three forms: a decimal number, rounded to the nearest double as a
// program's constant is (4195835, 1.5e3, -0.1); hex floating, exact (0x1.8p3, 0x10, -0x3p-2;
// at most 64 significant bits); or the raw 80-bit register, 0x and 20 hex digits
// (0x4000C000000000000000, any pattern, NaNs and unnormals included). Blanks around it are
// dropped. False with the reason in why when the text is none of these, or a decimal lies beyond
// the double's range either way (1e400, 1e-400: refused rather than made infinite or zero).
bool parse_operand(const std::string& text, soft_float::Extended& value, std::string& why);

// The forms taken, for messages: "a decimal number (4195835, 1.5e3), hex floating (0x1.8p3) or
// an 80-bit pattern (0x4000C000000000000000)".
extern const char* const operand_forms;

// Precision control 24, 53 or 64 bits; rounding "nearest", "down", "up" or "zero": each sets its
// field of the control word. False for anything else.
bool set_precision(const std::string& bits, uint16_t& control_word);
bool set_rounding(const std::string& mode, uint16_t& control_word);

// A control word in hex (1332, 1332h, 0x1332); false unless it fits in 16 bits.
bool parse_control_word(const std::string& text, uint16_t& control_word);

// "control word 037Fh: 64-bit precision, round to nearest, every exception masked"
std::string control_word_line(uint16_t control_word);

// x / y on both dividers, as FDIV ST(0), ST(i) with ST(0) = x does under the control word: the
// operands, the control word, then for each divider the extended quotient and the quotient stored
// as a double and as a single (FST m64, FST m32 under the same word), each in decimal with enough
// digits to be unique (21, 17, 9), its bit pattern and the status bits it raised. An unmasked
// exception is said as the unit takes it; a zero divisor is ZE (or IE for 0 / 0) as on the unit.
std::string pair_lines(soft_float::Extended x, soft_float::Extended y, uint16_t control_word);

bool is_zero(soft_float::Extended value);
bool is_finite(soft_float::Extended value);  // not an infinity or NaN

// Whether trace_text can follow x / y: both finite and with a set significand bit to normalise
// from (an unnormal with a zero significand has none, and is no more a division than zero is).
bool traceable(soft_float::Extended x, soft_float::Extended y);

// The steps of x / y on one table: a line naming the division, its divisor's column and the
// divider, then one line per step (the row, the digit, p exactly in hex and as its sum and carry
// words, the first read of a missing cell marked), then the remainder and the quotient digits.
// x and y must be traceable; denormal and unnormal ones are normalised first.
struct TraceText {
  std::string heading;
  std::vector<std::string> steps;
  std::string ending;
  Trace trace;  // the same steps as numbers, for drawing them
};
TraceText trace_text(soft_float::Extended x, soft_float::Extended y, Table which);

}  // namespace srt
