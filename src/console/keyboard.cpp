#include "console/keyboard.h"

#include "console/fatal.h"
#include "console/termination.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace KeyboardService {
namespace {

// Shared with the interrupt handlers: the waiting loop writes the countdown, then the flags; the
// handlers only lower the countdown and clear the flags.
constexpr uint8_t waiting = 0x01;
constexpr uint8_t counting = 0x02;
volatile uint8_t wait_flags = 0;
volatile uint32_t countdown = 0;

bool hooked = false;
char key_chars[2];

enum class Input : uint8_t { unknown, console, redirected };
Input input = Input::unknown;

constexpr int32_t longest_timed_pause = 131071;

}  // namespace

void begin_run() {
  wait_flags = 0;
  countdown = 0;
  hooked = false;
  input = Input::unknown;
  termination::begin_run();
  fatal::set_before_report(nullptr);  // the floating-point support sets it again once it starts
}

uint32_t pause_ticks(int32_t seconds) {
  if (seconds < 1 || seconds > longest_timed_pause) return 0;
  const uint32_t s = static_cast<uint32_t>(seconds);
  const uint32_t fifths = s / 5;
  const uint32_t rest = s % 5;
  return 18 * s + fifths + (rest >= 3 ? 1 : 0);
}

Text poll_key() {
  if (input == Input::unknown) {
    input = platform::stdin_is_console() ? Input::console : Input::redirected;
  }
  if (input == Input::redirected) {
    const int byte = platform::read_stdin_byte();
    if (byte < 0) end_program();
    key_chars[0] = static_cast<char>(byte);
    return Text{key_chars, 1};
  }
  const int key = platform::read_key();
  if (key < 0) return empty_text;
  key_chars[0] = static_cast<char>(key & 0xFF);
  if (key_chars[0] != 0) return Text{key_chars, 1};
  key_chars[1] = static_cast<char>((key >> 8) & 0xFF);
  return Text{key_chars, 2};
}

void pause(int32_t seconds) {
  if (!hooked) {
    platform::hook_key_and_tick();
    hooked = true;
  }
  const uint32_t ticks = pause_ticks(seconds);
  countdown = ticks;
  wait_flags = ticks != 0 ? (waiting | counting) : waiting;
  while (wait_flags & waiting) platform::idle();
}

void end_program() {
  termination::end_run(0);
}

void end_program_with(uint8_t exit_code) {
  termination::end_run(exit_code);
}

}  // namespace KeyboardService

void program_key_down() {
  using namespace KeyboardService;
  if (wait_flags & waiting) wait_flags = 0;
}

void program_timer_tick() {
  using namespace KeyboardService;
  if (!(wait_flags & counting)) return;
  if (countdown > 0) countdown = countdown - 1;
  if (countdown == 0) wait_flags = 0;
}
