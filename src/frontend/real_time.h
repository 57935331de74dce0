// The run of a front end that shows the emulated PC in real time (the window, the page). At every
// look the machine's time is brought up to the real clock (its ticks, the held key's repeats),
// the blink turned, and the screen shown when it changed; with nothing to do the front end sleeps
// until the next of those is due or its host has an event. Each front end keeps its own clock,
// events, picture and sleep.
#pragma once

#include <cstdint>

#include "frontend/pc_keyboard.h"
#include "frontend/timing.h"

namespace frontend {

struct RealTimeRun {
  uint64_t ticks = 0;  // timer ticks given to the machine so far
  Typematic typematic;
  bool in_wait = false;  // the program is waiting and the screen has been shown for this wait
  bool changed = true;   // the screen changed since it was last shown
  bool blink_on = true;
  bool ended = false;  // the program has ended: the front end holds its last screen
};

// A key of the PC's keyboard pressed at time t (the host's own repeats left out): handed to the
// PC with the modifiers, and held by the typematic if it repeats. Nothing once the run has ended.
void key_down(RealTimeRun& run, int key_usage, const Modifiers& modifiers, uint64_t t);

// The machine's activity hook: the program changed the screen, and its next wait is a new one.
void note_activity(RealTimeRun& run);

// Whether the program's wait has just begun: true once a wait, when the front end shows the
// screen as the wait found it.
bool wait_begins(RealTimeRun& run);

// The program has ended: the held key repeats no more, and the ticks stop.
void end_run(RealTimeRun& run);

struct Look {
  bool acted = false;  // something came or was shown: look again before sleeping
  uint64_t sleep = 0;  // otherwise how long the front end may sleep, in microseconds
};

// One look at time t, after the front end took its host's events (events_acted: one of them did
// something): the ticks and the held key's repeats due by t given to the machine (with the
// modifiers), the blink turned, and the screen shown by show when it changed (show clears
// run.changed). With nothing of that, how long until the next tick the program counts, the held
// key's next repeat or the next turn of blinking text, at most longest_sleep.
Look look(RealTimeRun& run, uint64_t t, bool events_acted, const Modifiers& modifiers,
          void (*show)(), uint64_t longest_sleep);

}  // namespace frontend
