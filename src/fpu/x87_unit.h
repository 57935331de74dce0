// The processor's own floating-point unit, driven one instruction at a time. Only x86 targets
// have it; elsewhere x87::available is false and nothing else is declared.
#pragma once

#include "fpu/unit.h"

namespace x87 {

#if defined(__i386__) || defined(__x86_64__)
constexpr bool available = true;

extern const fpu::Unit unit;
#else
constexpr bool available = false;
#endif

}  // namespace x87
