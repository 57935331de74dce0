// The end of the run: everything the run took over is put back before the return to DOS.
#include "console/termination.h"

#include "console/screen.h"
#include "platform/platform.h"

namespace termination {
namespace {

bool break_taken = false;
bool break_at_start = true;
void (*at_end)() = nullptr;

}  // namespace

void begin_run() {
  break_taken = false;
  at_end = nullptr;
}

void switch_off_break_checking() {
  break_at_start = platform::break_checking();
  break_taken = true;
  platform::set_break_checking(false);
}

void set_at_end(void (*hook)()) {
  at_end = hook;
}

void end_run(uint8_t exit_code) {
  if (at_end) at_end();
  platform::restore_vectors();
  if (break_taken) platform::set_break_checking(break_at_start);
  if (ScreenService::screen_used()) platform::restore_start_video_mode();
  platform::exit_program(exit_code);
}

}  // namespace termination
