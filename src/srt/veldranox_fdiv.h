/* veldranox_fdiv: the Pentium's floating-point divider, correct and flawed, to the bit.
 *
 * A model of the divider behind the Pentium's FDIV (radix-4 SRT, carry-save remainder, a
 * quotient-digit table) with the chip's two tables: the correct one, and the flawed one whose
 * five missing cells gave the FDIV flaw. For x87 emulators that want to offer the flaw, and for
 * anyone who wants to see it work step by step.
 *
 * Plain C: no heap and no writable state (each call depends on its arguments alone, so every
 * function may be called from any thread); it calls no function of the C library or of the C++
 * run-time, though it is built and linked as a hosted library. Link with
 * `pkg-config --cflags --libs veldranox-fdiv`.
 *
 * Pointers: an output pointer (quotient, value, bytes to write) may be null, and the call then
 * only returns what it would have returned; an input pointer must not be null, and a call given a
 * null one does nothing: it returns VELDRANOX_FDIV_IE, a zero value or -1 as each says. */
#ifndef VELDRANOX_FDIV_H
#define VELDRANOX_FDIV_H

#include <stdint.h>

#if defined(VELDRANOX_FDIV_BUILD) && defined(__GNUC__)
#define VELDRANOX_FDIV_API __attribute__((visibility("default")))
#else
#define VELDRANOX_FDIV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The release the header comes with, as text and as numbers (MAJOR * 100 + MINOR in NUMBER). */
#define VELDRANOX_FDIV_VERSION "1.3"
#define VELDRANOX_FDIV_VERSION_MAJOR 1
#define VELDRANOX_FDIV_VERSION_MINOR 3
#define VELDRANOX_FDIV_VERSION_NUMBER \
  (VELDRANOX_FDIV_VERSION_MAJOR * 100 + VELDRANOX_FDIV_VERSION_MINOR)

/* Which table the divider reads: any value other than VELDRANOX_FDIV_FLAWED is the correct one. */
typedef enum veldranox_fdiv_table {
  VELDRANOX_FDIV_CORRECT = 0,
  VELDRANOX_FDIV_FLAWED = 1
} veldranox_fdiv_table;

/* The x87's status word bits that a division raises. */
#define VELDRANOX_FDIV_IE 0x0001 /* invalid operation */
#define VELDRANOX_FDIV_DE 0x0002 /* denormal operand */
#define VELDRANOX_FDIV_ZE 0x0004 /* zero divide */
#define VELDRANOX_FDIV_OE 0x0008 /* overflow */
#define VELDRANOX_FDIV_UE 0x0010 /* underflow */
#define VELDRANOX_FDIV_PE 0x0020 /* precision (inexact) */
#define VELDRANOX_FDIV_C1 0x0200 /* the result was rounded up */

/* An x87 register value: the significand with its explicit integer bit in bit 63; the sign in
 * bit 15 of sign_exponent and the exponent, biased by 16383, in bits 0-14. */
typedef struct veldranox_fdiv_extended {
  uint64_t significand;
  uint16_t sign_exponent;
} veldranox_fdiv_extended;

/* The 10 bytes FSTP m80 writes, lowest address first, and back. A null bytes: from_bytes gives
 * zero, to_bytes writes nothing. */
VELDRANOX_FDIV_API veldranox_fdiv_extended veldranox_fdiv_from_bytes(const unsigned char bytes[10]);
VELDRANOX_FDIV_API void veldranox_fdiv_to_bytes(veldranox_fdiv_extended value,
                                                unsigned char bytes[10]);

/* FDIV: dividend / divisor as the x87 divides two register values under control_word: its
 * precision control (24, 53 or 64 bits), rounding control and exception masks, with NaNs,
 * infinities, zeros, denormals and unsupported formats as the 387 and later treat them. Returns
 * the status bits the division raised (IE DE ZE OE UE PE, and C1 when rounded up); the caller
 * ORs them into its status word and, for those control_word leaves unmasked, raises the fault.
 *
 * *quotient gets the result, except where the x87 would leave the destination alone: an
 * unmasked IE, DE or ZE writes nothing. After an unmasked OE or UE it holds the rounded quotient
 * with its exponent wrapped by 24576, as the x87 hands it to the handler.
 *
 * FDIV ST(0),ST(i), FDIV ST(i),ST(0) and FDIVP are this call; FDIVR and FDIVRP the same with the
 * operands swapped; FIDIV and FIDIVR with the integer widened first (veldranox_fdiv_widen_int16,
 * _int32); FDIV and FDIVR m32 or m64 through veldranox_fdiv_divide_widened below.
 *
 * A divisor for which veldranox_fdiv_may_reach_flaw is false divides the same on both tables,
 * at the cost of a plain integer division. */
VELDRANOX_FDIV_API uint16_t veldranox_fdiv_divide(veldranox_fdiv_table divider,
                                                  veldranox_fdiv_extended dividend,
                                                  veldranox_fdiv_extended divisor,
                                                  uint16_t control_word,
                                                  veldranox_fdiv_extended* quotient);

/* The same on the 10-byte forms. A null dividend or divisor: returns VELDRANOX_FDIV_IE and
 * writes nothing. */
VELDRANOX_FDIV_API uint16_t veldranox_fdiv_divide_bytes(veldranox_fdiv_table divider,
                                                        const unsigned char dividend[10],
                                                        const unsigned char divisor[10],
                                                        uint16_t control_word,
                                                        unsigned char quotient[10]);

/* ---- Memory and integer operands ---- */

/* A single or a double (its IEEE bit pattern) widened to extended exactly, as the x87 loads it:
 * a denormal comes out normalised, a signalling NaN stays signalling. Returns what the load
 * raises: VELDRANOX_FDIV_DE for a denormal, VELDRANOX_FDIV_IE for a signalling NaN, else 0. */
VELDRANOX_FDIV_API uint16_t veldranox_fdiv_widen_single(uint32_t bits,
                                                        veldranox_fdiv_extended* value);
VELDRANOX_FDIV_API uint16_t veldranox_fdiv_widen_double(uint64_t bits,
                                                        veldranox_fdiv_extended* value);

/* A 16-bit or 32-bit integer widened exactly; the x87 raises nothing loading one. */
VELDRANOX_FDIV_API veldranox_fdiv_extended veldranox_fdiv_widen_int16(int16_t integer);
VELDRANOX_FDIV_API veldranox_fdiv_extended veldranox_fdiv_widen_int32(int32_t integer);

/* veldranox_fdiv_divide with one operand widened from memory: widened is what its widening
 * returned. A denormal memory operand raises DE where the x87's FDIV m32/m64 raises it (after the
 * NaN and invalid cases, so a NaN in the register operand decides first), and an unmasked DE
 * writes nothing. FDIV m32: widen, then divide_widened(divider, st0, operand, widened, ...);
 * FDIVR m32 the same with the operands swapped. */
VELDRANOX_FDIV_API uint16_t veldranox_fdiv_divide_widened(veldranox_fdiv_table divider,
                                                          veldranox_fdiv_extended dividend,
                                                          veldranox_fdiv_extended divisor,
                                                          uint16_t widened, uint16_t control_word,
                                                          veldranox_fdiv_extended* quotient);

/* ---- The significands ---- */

/* Whether a division by this divisor can read one of the flawed table's missing cells: its
 * first four fraction bits are one of the five columns with a missing cell (0001, 0100, 0111,
 * 1010, 1101) and fraction bits 5 to 10 are all ones, 0.49% of random divisors. A few bit
 * operations; never false for a divisor that reaches a missing cell, so where it is false both
 * tables give the same quotient. significand is the divisor's as the register holds it (a
 * denormal's is normalised here as the divide normalises it; zero gives 0). */
VELDRANOX_FDIV_API int veldranox_fdiv_may_reach_flaw(uint64_t significand);

/* The significand divider alone, for an emulator that rounds in its own code: a and b in
 * [2^63, 2^64) (the top bit set). With the correct table it is floor(a * 2^66 / b) =
 * high * 2^64 + low with high below 8, inexact when the remainder is not zero; the flawed table
 * gives what the flawed chip gave. Operands without their top bit give zero. */
typedef struct veldranox_fdiv_wide {
  uint64_t low;
  uint8_t high;
  uint8_t inexact;
} veldranox_fdiv_wide;

VELDRANOX_FDIV_API veldranox_fdiv_wide veldranox_fdiv_significands(veldranox_fdiv_table divider,
                                                                   uint64_t a, uint64_t b);

/* Whether a / b reads one of the flawed table's missing cells: exactly the divisions that can
 * differ between the two dividers (a and b as above). As cheap as veldranox_fdiv_may_reach_flaw
 * where that is false; a whole SRT division where it is true. */
VELDRANOX_FDIV_API int veldranox_fdiv_reaches_flaw(uint64_t a, uint64_t b);

/* ---- The steps ---- */

#define VELDRANOX_FDIV_STEPS 34

/* A 67-bit register of the divider: bits 0-63 in low, bits 64-66 in high. The partial remainder
 * is a two's-complement value in [-8, 8) with 63 fraction bits. */
typedef struct veldranox_fdiv_word {
  uint64_t low;
  uint8_t high;
} veldranox_fdiv_word;

typedef struct veldranox_fdiv_step {
  veldranox_fdiv_word remainder; /* the shifted partial remainder p before the step, added up */
  veldranox_fdiv_word sum;       /* p in carry-save form: remainder = sum + carry, mod 2^67 */
  veldranox_fdiv_word carry;
  int8_t row;      /* the estimate's row of the table, in eighths: -64..63 */
  int8_t digit;    /* the quotient digit read, -2..+2 */
  uint8_t missing; /* the cell read is one of the flawed table's missing cells */
} veldranox_fdiv_step;

typedef struct veldranox_fdiv_trace {
  int column;             /* the table's column: the divisor's first four fraction bits */
  int first_missing_step; /* the first step that reads a missing cell, or -1 */
  veldranox_fdiv_step step[VELDRANOX_FDIV_STEPS];
  veldranox_fdiv_word last_sum; /* the remainder after the last step, unshifted */
  veldranox_fdiv_word last_carry;
  veldranox_fdiv_wide quotient; /* as veldranox_fdiv_significands gives it */
} veldranox_fdiv_trace;

/* Divides the significands a / b (as above) step by step. Returns 0, or -1 without touching
 * *trace when a or b lacks its top bit or trace is null. */
VELDRANOX_FDIV_API int veldranox_fdiv_trace_divide(veldranox_fdiv_table divider, uint64_t a,
                                                   uint64_t b, veldranox_fdiv_trace* trace);

#ifdef __cplusplus
}
#endif

#endif /* VELDRANOX_FDIV_H */
