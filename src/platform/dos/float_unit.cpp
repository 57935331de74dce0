// The x87 as the DOS machine's floating-point unit, and its error signal: the BIOS turns the
// unit's IRQ 13 into an NMI (INT 02h), which the handler in isr.S passes on with the status word.
#include "fpu/x87_unit.h"
#include "platform/dos/layer.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace platform {

const fpu::Unit* hardware_float_unit() {
  return &x87::unit;
}

void take_float_error_signal() {
  dos::take_float_error(&program_float_error);
}

}  // namespace platform
