// The environment scan at start-up, with any environment block: the NO87 rule decides the
// floating-point mode and the echo exactly as an independent reading of the block says, the
// equipment word decides otherwise, and the start-up gives back what it took when the run ends.
//
// Input: one byte of machine set-up, then the environment block (at most DOS's 32767 bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/termination.h"
#include "driver/float_support.h"
#include "fpu/emulated_unit.h"
#include "frontend/script.h"
#include "fuzz_support.h"
#include "platform/pc/float_unit.h"
#include "platform/pc/machine.h"

namespace {

constexpr size_t largest_environment = 32767;
const std::string r6002 = "\r\nrun-time error R6002\r\n- floating point not loaded\r\n";

struct Expected {
  bool no87 = false;
  std::string echo;
};

// Entry by entry from the first, up to the empty entry that ends the block (or its end).
Expected read_block(const std::string& block) {
  const auto at = [&](size_t i) { return i < block.size() ? block[i] : '\0'; };
  size_t entry = 0;
  while (at(entry) != '\0') {
    if (block.compare(entry, 5, "NO87=") == 0) {
      size_t v = entry + 5;
      while (at(v) == ' ') ++v;
      std::string value;
      while (at(v) != '\0') value += at(v++);
      return {true, value.empty() ? "" : value + "\r\n"};
    }
    while (at(entry) != '\0') ++entry;
    ++entry;
  }
  return {};
}

FloatMode chosen;
bool initialised;

// The program's start-up as far as the floating-point support goes, then its ordinary end (or,
// when the support fails, the exit code it then ends with).
void start_and_end() {
  ScreenService::begin_run();
  KeyboardService::begin_run();
  initialised = float_support::init_floating_point(chosen);
  if (!initialised) KeyboardService::end_program_with(255);
  termination::switch_off_break_checking();
  KeyboardService::end_program();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t setup = data[0];
  const std::string block(reinterpret_cast<const char*>(data + 1),
                          std::min(size - 1, largest_environment));

  static const pc::FpuKind kinds[] = {pc::FpuKind::sound, pc::FpuKind::none, pc::FpuKind::flawed,
                                      pc::FpuKind::sound};
  const pc::FpuKind kind = kinds[setup & 3];
  pc::power_on(pc::Display::vga, kind);
  pc::machine.environment = block;
  const bool override_equipment = setup & 0x04;
  if (override_equipment) pc::machine.equipment_override = (setup & 0x08) ? 0x0023 : 0x0021;
  const bool full_run = (setup & 0x90) == 0x90;  // a quarter of the inputs: the whole run
  pc::machine.stdout_is_console = setup & 0x20;
  const bool break_at_start = setup & 0x40;
  pc::machine.break_checking = break_at_start;

  const Expected expected = read_block(block);
  const bool fitted = pc::float_unit_for(kind) != nullptr;
  const bool unit_reported = override_equipment ? (setup & 0x08) != 0 : fitted;
  const bool emulation = expected.no87 || !unit_reported;
  const bool fails = !emulation && !fitted;

  int exit_code;
  if (full_run) {
    std::string error;
    const auto events = frontend::parse_key_list("a,b,-,c,d", error);
    exit_code = frontend::run_script(*events).exit_code;
  } else {
    exit_code = pc::run_code(&start_and_end);
  }

  fuzz::check(exit_code == (fails ? 255 : 0), "exit code");
  // The R6002 message is the entry's, which only the whole run goes through.
  const std::string message = fails && full_run ? r6002 : "";
  fuzz::check(pc::machine.stdout_data == expected.echo + message, "standard output");
  if (!fails && !full_run) {
    fuzz::check(chosen == (emulation ? FloatMode::SoftwareEmulation : FloatMode::HardwareUnit),
                "floating-point mode");
  }
  if (!fails) {
    const bool emulated = &float_support::chosen_unit() == &soft_float::emulated_unit;
    fuzz::check(emulated == emulation, "the unit chosen");
  }
  fuzz::check(!pc::machine.hooked && !pc::machine.float_signal_taken, "vectors put back");
  fuzz::check(pc::machine.break_checking == break_at_start, "break checking put back");
  fuzz::check(pc::machine.console_data.empty(), "no fatal report");
  fuzz::check(fuzz::host_x87_control_word() == fuzz::host_x87_default, "host x87 put back");
  return 0;
}
