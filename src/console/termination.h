// What the run takes over at start-up and gives back at its end, beyond the platform's vectors.
#pragma once

#include <cstdint>

namespace termination {

// Nothing taken over yet: the state at start-up.
void begin_run();

// Switches DOS Ctrl+Break checking off for the run; the end of the run puts it back.
void switch_off_break_checking();

// Runs at the end of the run, before the vectors are put back: the floating-point support
// reinitialises its unit there.
void set_at_end(void (*hook)());

// The end of the run: the hook, then everything the run took over put back (the vectors, Ctrl+Break
// checking, the start-up video mode if the screen was used), and the return to DOS with exit_code.
[[noreturn]] void end_run(uint8_t exit_code);

}  // namespace termination
