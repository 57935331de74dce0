// The window's run: the program on the emulated PC, its waits driven by the host. Whenever the
// program waits, the window brings the machine's time up to the real clock, hands it the keys
// pressed since, repeats a held key as the PC keyboard does, and shows the screen when it changed
// or its blinking text turned; with nothing to do it sleeps until the next of those is due.
#include "window/app.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/display_picture.h"
#include "frontend/pc_keyboard.h"
#include "frontend/real_time.h"
#include "frontend/screen_image.h"
#include "hosted/command_line.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "window/display.h"
#include "window/frames.h"
#include "window/options.h"
#include "window/sdl_keys.h"

namespace window {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* ended_title = "VELDRANOX (ended: press a key or close the window)";

// The longest sleep between two looks at the host with nothing due. Every event wakes the wait,
// and so does a signal (SIGTERM, SIGINT: the wait's poll ends with EINTR and SDL turns them into
// a quit), so waking for nothing is waste: each look is a round of SDL's event pumping.
constexpr uint64_t longest_sleep = 10000000;

struct Session {
  Clock::time_point start;
  frontend::RealTimeRun run;
  bool closed = false;     // the user closed the window
  bool dismissed = false;  // a key was pressed after the end
  Uint32 ended_at = 0;     // SDL's time of the end, in milliseconds
  std::string dump_dir;
  int dumps = 0;
  bool dump_failed = false;
};

Session session;
frontend::DisplayPicture picture;
frontend::DisplayPicture shown;  // what the window shows
bool anything_shown = false;

uint64_t now() {
  const auto elapsed = Clock::now() - session.start;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

// Shows the screen if it looks different from what the window shows: a blink turn over text
// without blinking cells, say, draws nothing.
void show_screen() {
  frontend::display_picture(pc::machine, picture, session.run.blink_on);
  session.run.changed = false;
  if (anything_shown && picture.width == shown.width && picture.pixels == shown.pixels) return;
  shown = picture;
  anything_shown = true;
  show(picture);
}

void dump() {
  if (session.dump_dir.empty() || session.dump_failed) return;
  std::string error;
  if (!dump_frames(session.dump_dir, ++session.dumps, pc::machine, error)) {
    std::cerr << "veldranox-window: " << hosted::printable(error) << "\n";
    session.dump_failed = true;
  }
}

void key_down(const SDL_KeyboardEvent& event, uint64_t t) {
  if (event.repeat) return;  // the host's own repeat: the PC's comes from the typematic
  const int key_usage = event.keysym.scancode;
  if (session.run.ended) {
    // Only a key pressed after the end: one typed ahead during the run's last steps is no
    // answer to the last screen.
    const bool after_end = static_cast<Sint32>(event.timestamp - session.ended_at) >= 0;
    if (after_end && !frontend::is_modifier_or_lock(key_usage)) session.dismissed = true;
    return;
  }
  frontend::key_down(session.run, key_usage, modifiers_of(event.keysym.mod), t);
}

// Takes the host's events; true when one of them did something.
bool take_events(uint64_t t) {
  bool acted = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        session.closed = true;
        acted = true;
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            session.closed = true;
            acted = true;
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_EXPOSED:
            show_again();
            acted = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // The key-up will go elsewhere: stop the repeat now.
            frontend::typematic_stop(session.run.typematic);
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
        key_down(event.key, t);
        acted = true;
        break;
      case SDL_KEYUP:
        frontend::typematic_release(session.run.typematic, event.key.keysym.scancode);
        break;
      default:
        break;
    }
  }
  return acted;
}

// One look at the host: its events, then the machine brought up to now and the screen shown if
// it changed (frontend::look). When none of that did anything and may_sleep, sleeps until the
// next tick, repeat or blink is due, or an event comes.
void look_and_sleep(bool may_sleep) {
  const uint64_t t = now();
  const bool events_acted = take_events(t);
  const frontend::Look look = frontend::look(
      session.run, t, events_acted, modifiers_of(SDL_GetModState()), &show_screen, longest_sleep);
  if (look.acted || !may_sleep) return;
  SDL_WaitEventTimeout(nullptr, static_cast<int>(std::max<uint64_t>(1, (look.sleep + 999) / 1000)));
}

void on_activity() {
  frontend::note_activity(session.run);
}

void on_idle() {
  if (frontend::wait_begins(session.run)) {
    show_screen();
    dump();
  }
  look_and_sleep(true);
  if (session.closed || session.dump_failed) pc::abort_run(closed_exit_code);
}

}  // namespace

int run_window(int argc, char** argv) {
  Options options;
  std::string error;
  hosted::answer_command_line(
      parse_options(std::vector<std::string>(argv + 1, argv + argc), options, error),
      "veldranox-window", std::string(usage_text) + frontend::machine_options_help, error,
      usage_exit_code);
  if (!open_display(options, error)) {
    std::cerr << "veldranox-window: no display to open the window on (" << error << ")\n";
    return usage_exit_code;
  }

  frontend::set_up_machine(options.machine);
  session = Session{};
  anything_shown = false;
  session.start = Clock::now();
  session.dump_dir = options.dump_dir;
  pc::machine.host.idle = &on_idle;
  pc::machine.host.activity = &on_activity;
  int exit_code = pc::run_program();
  pc::machine.host = pc::Host{};

  if (session.dump_failed) {
    exit_code = usage_exit_code;
  } else if (session.closed) {
    exit_code = closed_exit_code;
  } else {
    // As DOS leaves the last screen standing: hold it until a key or the window's close.
    set_exit_code_if_lost(exit_code);
    frontend::end_run(session.run);
    session.ended_at = SDL_GetTicks();
    set_title(ended_title);
    show_screen();
    dump();
    while (!session.closed && !session.dismissed && !session.dump_failed) look_and_sleep(true);
    if (session.dump_failed) exit_code = usage_exit_code;
  }
  close_display();
  return exit_code;
}

}  // namespace window
