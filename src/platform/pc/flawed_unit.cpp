// The emulated PC's flawed unit: the software emulation with the flawed Pentium divider behind
// its divide. Its reset puts that divider in; every other operation is the emulation's own. The
// emulation's table is constant-initialised, so it is complete before this copy of it is made.
#include "fpu/soft_float.h"
#include "platform/pc/srt_divider.h"

namespace pc {

namespace {

void flawed_reset() {
  soft_float::emulated_unit.reset();  // puts the exact divider back
  soft_float::use_divider(&srt_flawed_divide);
}

fpu::Unit with_flawed_reset(fpu::Unit unit) {
  unit.reset = flawed_reset;
  return unit;
}

}  // namespace

const fpu::Unit flawed_float_unit = with_flawed_reset(soft_float::emulated_unit);

}  // namespace pc
