// The other half of the platform boundary: what the program provides to the platform beneath
// it, its entry and the events it takes. C names, so that a platform's assembly calls them as
// they are spelt here.
#pragma once

#include <cstdint>

extern "C" {

// The program's entry, called by the platform's start-up once the machine is ready.
[[noreturn]] void program_entry();

// After platform::hook_key_and_tick, for the rest of the run: every key press (modifiers
// included, releases and prefix bytes not) and every timer tick. Called from interrupt handlers.
void program_key_down();
void program_timer_tick();

// An unmasked floating-point exception, with the unit's status word, once the program has taken
// the unit's error signal (platform::take_float_error_signal).
[[noreturn]] void program_float_error(uint16_t status_word);

// A processor trap: a divide error, or an overflow trap (INTO); address identifies the
// instruction.
[[noreturn]] void program_divide_error(const void* address);
[[noreturn]] void program_overflow_error(const void* address);

}  // extern "C"
