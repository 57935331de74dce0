// The keyboard, pause and termination service.
#pragma once

#include <cstdint>

#include "console/text.h"

namespace KeyboardService {

// The service's state as the program finds it at start-up.
void begin_run();

// The next key, taken out of the queue: one character, or a zero and the scan code for a key
// without a character; the empty text when none is queued. Never waits. When standard input is
// not the console it yields the next character read from there, and the end of that input ends
// the program.
Text poll_key();

// Waits for the next key press, or until the time has run out for 1 to 131071 seconds.
void pause(int32_t seconds);

// Puts back everything the run took over and returns to DOS with exit code 0.
[[noreturn]] void end_program();
[[noreturn]] void end_program_with(uint8_t exit_code);

// The tick count a pause of that many seconds waits for.
uint32_t pause_ticks(int32_t seconds);

}  // namespace KeyboardService
