// The units the emulated PC can have fitted: the host's own x87 (a sound divider), the modelled
// flawed Pentium unit, or none. Exceptions of the host x87 arrive as SIGFPE; those of a modelled
// unit straight from the emulation.
#include "platform/pc/float_unit.h"

#include <ucontext.h>

#include <csignal>

#include "fpu/emulated_unit.h"
#include "fpu/x87_unit.h"
#include "platform/pc/flawed_unit.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace pc {
namespace {

struct sigaction previous_action;
bool signal_installed = false;

void on_sigfpe(int, siginfo_t*, void* context) {
  uint16_t status = fpu::invalid_operation;
#if defined(__x86_64__)
  const auto* uc = static_cast<const ucontext_t*>(context);
  if (uc->uc_mcontext.fpregs) status = uc->uc_mcontext.fpregs->swd;
#else
  (void)context;
#endif
  program_float_error(status);
}

}  // namespace

const fpu::Unit* float_unit_for(FpuKind kind) {
  switch (kind) {
    case FpuKind::sound:
      if constexpr (x87::available) return &x87::unit;
      return nullptr;
    case FpuKind::flawed:
      return &flawed_float_unit;
    case FpuKind::none:
      return nullptr;
  }
  return nullptr;
}

// The host's x87 reports through SIGFPE; a modelled unit runs in the emulation, which reports
// at once. A unit may be either, so both ways are taken.
void take_float_signal() {
  machine.float_signal_taken = true;
  struct sigaction action {};
  action.sa_sigaction = &on_sigfpe;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGFPE, &action, &previous_action);
  signal_installed = true;
  soft_float::set_error_handler(&program_float_error);
}

void release_float_signal() {
  if (signal_installed) {
    sigaction(SIGFPE, &previous_action, nullptr);
    signal_installed = false;
  }
  machine.float_signal_taken = false;
}

}  // namespace pc

namespace platform {

using pc::machine;

const fpu::Unit* hardware_float_unit() {
  if (machine.unit_override) return machine.unit_override;
  return pc::float_unit_for(machine.fpu);
}

void take_float_error_signal() {
  pc::take_float_signal();
}

}  // namespace platform
