/* The adapter of docs/library.md (fpu_divide.h, as the page has it) against this machine's own
 * x87 for every divide form, under control words of every precision and rounding and with
 * exceptions masked and unmasked: each form is run on the host with the same register values and
 * memory operand, and the registers, TOP and the status bits (IE DE ZE OE UE PE, C1) compared. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "fpu_divide.h"

enum form {
  FDIV_ST0_STI,
  FDIVR_ST0_STI,
  FDIV_STI_ST0,
  FDIVR_STI_ST0,
  FDIVP,
  FDIVRP,
  FDIV_M32,
  FDIVR_M32,
  FDIV_M64,
  FDIVR_M64,
  FIDIV_M16,
  FIDIVR_M16,
  FIDIV_M32,
  FIDIVR_M32,
  FORMS
};
static const char* const form_names[FORMS] = {
    "FDIV ST(0),ST(1)",  "FDIVR ST(0),ST(1)",  "FDIV ST(1),ST(0)", "FDIVR ST(1),ST(0)",
    "FDIVP ST(1),ST(0)", "FDIVRP ST(1),ST(0)", "FDIV m32",         "FDIVR m32",
    "FDIV m64",          "FDIVR m64",          "FIDIV m16int",     "FIDIVR m16int",
    "FIDIV m32int",      "FIDIVR m32int"};

struct operands {
  unsigned char st0[10], st1[10];
  uint32_t single;
  uint64_t dbl;
  int16_t int16;
  int32_t int32;
};

/* What the host's unit held after the instruction: the status word before its exceptions were
 * cleared, and FNSAVE's image (control, status, tags, then ST(0) to ST(7)). */
struct host_result {
  uint16_t status;
  unsigned char image[108];
};

/* The register forms as bytes: GNU as swaps FDIV and FDIVR in the ST(i) destination forms. */
#define RUN(op)                                                                         \
  __asm__ volatile(                                                                     \
      "fninit\n\t"                                                                      \
      "fldt %[b]\n\t"                                                                   \
      "fldt %[a]\n\t"                                                                   \
      "fldcw %[cw]\n\t" op                                                              \
      "\n\tfnstsw %[sw]\n\t"                                                            \
      "fnclex\n\t"                                                                      \
      "fnsave %[image]"                                                                 \
      : [sw] "=m"(r->status), [image] "=m"(r->image)                                    \
      : [a] "m"(o->st0), [b] "m"(o->st1), [cw] "m"(control_word), [m32] "m"(o->single), \
        [m64] "m"(o->dbl), [i16] "m"(o->int16), [i32] "m"(o->int32)                     \
      : "memory")

static void host_run(enum form form, const struct operands* o, uint16_t control_word,
                     struct host_result* r) {
  switch (form) {
    case FDIV_ST0_STI:
      RUN(".byte 0xD8, 0xF1");
      break;
    case FDIVR_ST0_STI:
      RUN(".byte 0xD8, 0xF9");
      break;
    case FDIV_STI_ST0:
      RUN(".byte 0xDC, 0xF9");
      break;
    case FDIVR_STI_ST0:
      RUN(".byte 0xDC, 0xF1");
      break;
    case FDIVP:
      RUN(".byte 0xDE, 0xF9");
      break;
    case FDIVRP:
      RUN(".byte 0xDE, 0xF1");
      break;
    case FDIV_M32:
      RUN("fdivs %[m32]");
      break;
    case FDIVR_M32:
      RUN("fdivrs %[m32]");
      break;
    case FDIV_M64:
      RUN("fdivl %[m64]");
      break;
    case FDIVR_M64:
      RUN("fdivrl %[m64]");
      break;
    case FIDIV_M16:
      RUN("fidivs %[i16]");
      break;
    case FIDIVR_M16:
      RUN("fidivrs %[i16]");
      break;
    case FIDIV_M32:
      RUN("fidivl %[i32]");
      break;
    case FIDIVR_M32:
      RUN("fidivrl %[i32]");
      break;
    default:
      break;
  }
}

static int adapter_run(enum form form, const struct operands* o, struct fpu* f) {
  switch (form) {
    case FDIV_ST0_STI:
      return fdiv_st0_sti(f, 1);
    case FDIVR_ST0_STI:
      return fdivr_st0_sti(f, 1);
    case FDIV_STI_ST0:
      return fdiv_sti_st0(f, 1);
    case FDIVR_STI_ST0:
      return fdivr_sti_st0(f, 1);
    case FDIVP:
      return fdivp(f, 1);
    case FDIVRP:
      return fdivrp(f, 1);
    case FDIV_M32:
      return fdiv_m32(f, o->single, 0);
    case FDIVR_M32:
      return fdiv_m32(f, o->single, 1);
    case FDIV_M64:
      return fdiv_m64(f, o->dbl, 0);
    case FDIVR_M64:
      return fdiv_m64(f, o->dbl, 1);
    case FIDIV_M16:
      return fidiv_m16(f, o->int16, 0);
    case FIDIVR_M16:
      return fidiv_m16(f, o->int16, 1);
    case FIDIV_M32:
      return fidiv_m32(f, o->int32, 0);
    case FIDIVR_M32:
      return fidiv_m32(f, o->int32, 1);
    default:
      return 0;
  }
}

static uint64_t state = 0x9E3779B97F4A7C15u;
static uint64_t next(void) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

/* A register value of any kind: mostly normal numbers near one another, also zeros, denormals,
 * infinities, NaNs of both kinds, unnormals, and exponents at the range's ends. */
static void random_extended(unsigned char bytes[10]) {
  uint64_t significand = next() | 0x8000000000000000u;
  uint16_t exponent = (uint16_t)(16383 - 40 + next() % 80);
  switch (next() % 16) {
    case 0:
      significand = 0;
      exponent = 0;
      break;
    case 1:
      significand >>= 1 + next() % 63;
      exponent = 0;
      break;
    case 2:
      significand = 0x8000000000000000u;
      exponent = 0x7FFF;
      break;
    case 3:
      exponent = 0x7FFF;
      break; /* a NaN, quiet or signalling */
    case 4:
      significand >>= 1;
      break; /* an unnormal */
    case 5:
      exponent = (uint16_t)(1 + next() % 64);
      break;
    case 6:
      exponent = (uint16_t)(0x7FFE - next() % 64);
      break;
    case 7:
      significand &= ~0u << (next() % 64);
      break;
    default:
      break;
  }
  exponent |= (uint16_t)(next() % 2 ? 0x8000 : 0);
  memcpy(bytes, &significand, 8);
  memcpy(bytes + 8, &exponent, 2);
}

static uint32_t random_single(void) {
  static const uint32_t special[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00800000,
                                     0x7F800000, 0xFF800000, 0x7FC00000, 0x7F800001, 0xFFBFFFFF,
                                     0x3F800000, 0x4A3FFFFC, 0x7F7FFFFF};
  switch (next() % 4) {
    case 0:
      return special[next() % (sizeof special / sizeof special[0])];
    case 1:
      return (uint32_t)next();
    default:
      return (uint32_t)(0x3F800000u - (20u << 23) + next() % (40u << 23)) |
             (uint32_t)(next() & 0x80000000u);
  }
}

static uint64_t random_double(void) {
  static const uint64_t special[] = {0,
                                     0x8000000000000000u,
                                     1,
                                     0x800FFFFFFFFFFFFFu,
                                     0x0010000000000000u,
                                     0x7FF0000000000000u,
                                     0x7FF8000000000000u,
                                     0x7FF0000000000001u,
                                     0xFFF7FFFFFFFFFFFFu,
                                     0x3FF0000000000000u,
                                     0x7FEFFFFFFFFFFFFFu};
  switch (next() % 4) {
    case 0:
      return special[next() % (sizeof special / sizeof special[0])];
    case 1:
      return next();
    default:
      return (0x3FF0000000000000u - (20ull << 52) + next() % (40ull << 52)) |
             (next() & 0x8000000000000000u);
  }
}

static void random_operands(struct operands* o) {
  random_extended(o->st0);
  random_extended(o->st1);
  o->single = random_single();
  o->dbl = random_double();
  o->int16 = (int16_t)(next() % 8 == 0 ? (int16_t)(next() % 3) - 1 : (int16_t)next());
  o->int32 = (int32_t)(next() % 8 == 0 ? (int32_t)(next() % 3) - 1 : (int32_t)next());
  if (next() % 16 == 0) o->int16 = INT16_MIN;
  if (next() % 16 == 0) o->int32 = INT32_MIN;
}

static void print_bytes(const char* what, const unsigned char bytes[10]) {
  int i;
  printf(" %s ", what);
  for (i = 9; i >= 0; --i) printf("%02X", bytes[i]);
}

int main(void) {
  static const uint16_t control_words[] = {
      0x037F, 0x027F, 0x007F, 0x077F, 0x0B7F, 0x0F7F, 0x0A7F, /* masked: precisions, roundings */
      0x1332, 0x0340, 0x0372, 0x037D, 0x0367, 0x037E, 0x027B, 0x0E5F, /* some unmasked */
  };
  const int words = (int)(sizeof control_words / sizeof control_words[0]);
  long cases = 0;
  int failures = 0;
  int n, w, form;
  for (n = 0; n < 4000; ++n) {
    struct operands o;
    random_operands(&o);
    for (w = 0; w < words; ++w) {
      for (form = 0; form < FORMS; ++form) {
        struct host_result host;
        struct fpu f;
        uint16_t host_top;
        int differs;
        memset(&f, 0, sizeof f);
        f.top = 6;
        f.reg[6] = veldranox_fdiv_from_bytes(o.st0);
        f.reg[7] = veldranox_fdiv_from_bytes(o.st1);
        f.control = control_words[w];
        f.table = VELDRANOX_FDIV_CORRECT;
        host_run((enum form)form, &o, control_words[w], &host);
        adapter_run((enum form)form, &o, &f);
        ++cases;
        {
          unsigned char reg6[10], reg7[10];
          const unsigned char* host_st = host.image + 28;
          uint16_t saved_status;
          memcpy(&saved_status, host.image + 4, 2);
          host_top = (uint16_t)((saved_status >> 11) & 7);
          veldranox_fdiv_to_bytes(f.reg[6], reg6);
          veldranox_fdiv_to_bytes(f.reg[7], reg7);
          /* The image holds ST(0) first: physical register r is ST((r - TOP) & 7). */
          differs = (host.status & 0x023F) != (f.status & 0x023F) || host_top != f.top ||
                    memcmp(reg6, host_st + 10 * ((6 - host_top) & 7), 10) != 0 ||
                    memcmp(reg7, host_st + 10 * ((7 - host_top) & 7), 10) != 0;
          if (differs && ++failures <= 20) {
            printf("FAIL  %s control %04X:", form_names[form], control_words[w]);
            print_bytes("st0", o.st0);
            print_bytes("st1", o.st1);
            printf(" m32 %08X m64 %016llX i16 %d i32 %ld\n", (unsigned)o.single,
                   (unsigned long long)o.dbl, o.int16, (long)o.int32);
            printf("      host status %04X top %u", host.status & 0x023F, host_top);
            print_bytes("r6", host_st + 10 * ((6 - host_top) & 7));
            print_bytes("r7", host_st + 10 * ((7 - host_top) & 7));
            printf("\n      ours status %04X top %u", f.status & 0x023F, f.top);
            print_bytes("r6", reg6);
            print_bytes("r7", reg7);
            printf("\n");
          }
        }
      }
    }
  }
  if (failures) {
    printf("%d of %ld divisions differ from the host's\n", failures, cases);
    return 1;
  }
  printf("all %ld divisions as the host's\n", cases);
  return 0;
}
