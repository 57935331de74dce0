// The processor's own floating-point unit, driven one instruction at a time. Only x86 targets
// have it; elsewhere x87::available is false and unit is not defined, so every use of it sits
// under `if constexpr (x87::available)`.
#pragma once

#include "fpu/unit.h"

namespace x87 {

#if defined(__i386__) || defined(__x86_64__)
constexpr bool available = true;
#else
constexpr bool available = false;
#endif

extern const fpu::Unit unit;

}  // namespace x87
