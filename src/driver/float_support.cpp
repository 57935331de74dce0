#include "driver/float_support.h"

#include "console/fatal.h"
#include "console/termination.h"
#include "fpu/emulated_unit.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace float_support {
namespace {

constexpr char no87_entry[] = "NO87=";
constexpr uint8_t no87_length = 5;
constexpr uint16_t equipment_float_unit = 0x0002;

constexpr ErrorKind overflow_error{6, text("Overflow")};
constexpr ErrorKind zero_divide_error{11, text("Division by zero")};
constexpr ErrorKind illegal_error{5, text("Illegal function call")};

// The emulation the program runs on. A build that defines VELDRANOX_RUN_WORD_ONLY (the DOS one,
// where every byte counts) takes the one for the run's control word alone.
#ifdef VELDRANOX_RUN_WORD_ONLY
constexpr const fpu::Unit* emulation = &soft_float::run_word_unit;
#else
constexpr const fpu::Unit* emulation = &soft_float::emulated_unit;
#endif

const fpu::Unit* chosen = emulation;
FloatMode chosen_mode = FloatMode::SoftwareEmulation;

// The program reaches the unit through these: each notes where it was called from, so that the
// report of an unmasked exception names the program's failing call, not the signal handler or
// interrupt stub the unit reports through.
const void* volatile failing_call = nullptr;

// One of the unit's calls, through the chosen unit, with the caller noted.
template <auto call, class Result, class... Arguments>
[[gnu::noinline]] Result noted(Arguments... arguments) {
  failing_call = __builtin_return_address(0);
  return (chosen->*call)(arguments...);
}

// Set up once the unit is chosen: what cannot raise an exception goes to the unit directly.
fpu::Unit noted_unit = {
    nullptr,
    nullptr,
    noted<&fpu::Unit::load_single, void, const volatile float*>,
    noted<&fpu::Unit::store_single_pop, void, volatile float*>,
    noted<&fpu::Unit::load_double, void, const volatile double*>,
    noted<&fpu::Unit::store_double_pop, void, volatile double*>,
    noted<&fpu::Unit::divide_by_single, void, const volatile float*>,
    noted<&fpu::Unit::compare_and_pop, uint16_t>,
    noted<&fpu::Unit::wait, void>,
    nullptr,
};

// Emptied, cleared and set to the run's control word again before a fatal report.
void reset_for_report() {
  chosen->reset();
  chosen->set_control_word(fpu::run_control_word);
}

void reinitialise_at_end() {
  if (chosen_mode == FloatMode::HardwareUnit) chosen->reset();
}

// Writes the value of a NO87 entry that starts at offset, blanks before it skipped, then CR LF.
void echo_no87_value(uint16_t offset) {
  while (platform::environment_byte(offset) == ' ') ++offset;
  if (platform::environment_byte(offset) == 0) return;
  char chunk[32];
  uint16_t count = 0;
  for (char c; (c = platform::environment_byte(offset)) != 0; ++offset) {
    chunk[count++] = c;
    if (count == sizeof chunk) {
      platform::write_stdout(chunk, count);
      count = 0;
    }
  }
  platform::write_stdout(chunk, count);
  platform::write_stdout("\r\n", 2);
}

// Looks for an entry that begins with exactly "NO87=", entry by entry from the first.
bool no87_requested() {
  uint16_t offset = 0;
  while (platform::environment_byte(offset) != 0) {
    uint8_t matched = 0;
    while (matched < no87_length &&
           platform::environment_byte(offset + matched) == no87_entry[matched]) {
      ++matched;
    }
    if (matched == no87_length) {
      echo_no87_value(static_cast<uint16_t>(offset + no87_length));
      return true;
    }
    while (platform::environment_byte(offset) != 0) ++offset;
    ++offset;
    if (offset == 0) break;  // a block that never ends: stop where the offsets wrap
  }
  return false;
}

}  // namespace

ErrorKind classify(uint16_t status_word) {
  if (status_word & fpu::invalid_operation) {
    return (status_word & fpu::stack_fault) ? illegal_error : overflow_error;
  }
  if (status_word & fpu::zero_divide) return zero_divide_error;
  return overflow_error;
}

bool init_floating_point(FloatMode& mode) {
  const bool emulate = no87_requested() || (platform::equipment_word() & equipment_float_unit) == 0;
  if (emulate) {
    chosen = emulation;
    soft_float::set_error_handler(&program_float_error);
    mode = FloatMode::SoftwareEmulation;
  } else {
    const fpu::Unit* hardware = platform::hardware_float_unit();
    if (hardware == nullptr) return false;
    chosen = hardware;
    mode = FloatMode::HardwareUnit;
  }
  chosen_mode = mode;
  failing_call = nullptr;
  noted_unit.reset = chosen->reset;
  noted_unit.set_control_word = chosen->set_control_word;
  noted_unit.registers_in_use = chosen->registers_in_use;
  chosen->reset();
  if (mode == FloatMode::HardwareUnit) platform::take_float_error_signal();
  chosen->set_control_word(fpu::run_control_word);
  fatal::set_before_report(&reset_for_report);
  termination::set_at_end(&reinitialise_at_end);
  return true;
}

const fpu::Unit& unit() {
  return noted_unit;
}

const fpu::Unit& chosen_unit() {
  return *chosen;
}

}  // namespace float_support

// The unmasked exception handler: status word in, fatal error report out, at the program's call
// that raised it.
void program_float_error(uint16_t status_word) {
  const void* call = float_support::failing_call;
  fatal::report(float_support::classify(status_word).message,
                call ? call : __builtin_return_address(0));
}
