#include "frontend/real_time.h"

#include "platform/pc/machine.h"

namespace frontend {

void key_down(RealTimeRun& run, int key_usage, const Modifiers& modifiers, uint64_t t) {
  if (run.ended) return;
  const PcKey key = pc_key(key_usage, modifiers);
  if (key.effect == KeyEffect::none) return;
  press(key);
  if (key_repeats(key_usage)) typematic_press(run.typematic, key_usage, t);
}

void note_activity(RealTimeRun& run) {
  run.changed = true;
  run.in_wait = false;
}

bool wait_begins(RealTimeRun& run) {
  if (run.in_wait) return false;
  run.in_wait = true;
  return true;
}

void end_run(RealTimeRun& run) {
  run.ended = true;
  typematic_stop(run.typematic);
}

Look look(RealTimeRun& run, uint64_t t, bool events_acted, const Modifiers& modifiers,
          void (*show)(), uint64_t longest_sleep) {
  bool acted = events_acted;
  if (!run.ended && catch_up(t, run.ticks, run.typematic, modifiers)) acted = true;
  if (blink_turned(t, pc::machine.display, run.blink_on) && !pc::shows_graphics(pc::machine))
    run.changed = true;
  if (run.changed) {
    show();
    acted = true;
  }
  if (acted) return {true, 0};
  // Waking costs the host a round of its event handling: wake only for what changes something.
  return {false, sleep_until_due(t, run.typematic, ticks_wanted(pc::machine, run.ended), run.ticks,
                                 text_blinks(pc::machine), pc::machine.display, longest_sleep)};
}

}  // namespace frontend
