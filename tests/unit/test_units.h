// Floating-point units for tests: the emulation with one operation changed, to drive the probe
// down paths a sound machine never takes.
#pragma once

#include <cstring>

#include "fpu/emulated_unit.h"
#include "fpu/unit.h"

namespace test {

// Every operation as the emulation does it.
inline fpu::Unit emulation() {
  return soft_float::emulated_unit;
}

// Stores the quotient one unit in the last place above or below the correct one.
template <int64_t Delta>
void store_off_by_ulp(volatile double* target) {
  soft_float::emulated_unit.store_double_pop(target);
  uint64_t bits;
  double value = *target;
  std::memcpy(&bits, &value, sizeof bits);
  bits = static_cast<uint64_t>(static_cast<int64_t>(bits) + Delta);
  std::memcpy(&value, &bits, sizeof bits);
  *target = value;
}

// A divider that gets this one quotient wrong, the way the flawed Pentium does.
inline fpu::Unit flawed_by_one_ulp() {
  fpu::Unit unit = emulation();
  unit.store_double_pop = &store_off_by_ulp<1>;
  return unit;
}

}  // namespace test
