#include "console/fatal.h"

#include "console/keyboard.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace fatal {
namespace {

constexpr Text crlf = text("\r\n");
constexpr Text in_module = text(" in module ");
constexpr Text module_name = text("VELDRNX3");
constexpr Text at_address = text(" at address ");
constexpr Text hit_any_key = text("Hit any key to return to system");

// Long enough to let a key bounce die away before the queue is emptied.
constexpr uint32_t settle_loops = 40000;

void (*before_report)() = nullptr;
volatile uint32_t settle_counter;  // keeps the settling loop from being optimised away

void write(Text t) {
  platform::write_console(t.chars, t.length);
}

void write_hex_word(uint16_t value) {
  char digits[4];
  for (int i = 3; i >= 0; --i) {
    digits[i] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  }
  platform::write_console(digits, 4);
}

}  // namespace

void set_before_report(void (*hook)()) {
  before_report = hook;
}

void report(Text message, const void* call_address) {
  if (before_report) before_report();

  write(crlf);
  write(message);
  write(in_module);
  write(module_name);
  write(at_address);
  write_hex_word(platform::code_segment());
  platform::write_console(":", 1);
  write_hex_word(platform::code_offset(call_address));
  write(crlf);

  if (platform::stdin_is_console() && platform::stdout_is_console()) {
    write(crlf);
    write(hit_any_key);
    for (uint32_t i = 0; i < settle_loops; ++i) settle_counter = i;
    platform::flush_keys();
    while (platform::read_key() < 0) {
    }
    write(crlf);
  }
  KeyboardService::end_program();
}

}  // namespace fatal

void program_divide_error(const void* address) {
  static constexpr Text division_by_zero = text("Division by zero");
  fatal::report(division_by_zero, address);
}

void program_overflow_error(const void* address) {
  static constexpr Text overflow = text("Overflow");
  fatal::report(overflow, address);
}
