// What the run takes over at start-up and gives back at its end, beyond the platform's vectors.
#pragma once

namespace termination {

// Nothing taken over yet: the state at start-up.
void begin_run();

// Switches DOS Ctrl+Break checking off for the run; the end of the run puts it back.
void switch_off_break_checking();

// Runs at the end of the run, before the vectors are put back: the floating-point support
// reinitialises its unit there.
void set_at_end(void (*hook)());

}  // namespace termination
