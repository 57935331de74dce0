// The page's run: the program on the emulated PC in real time. Whenever the program waits, the
// run brings the machine's time up to the real clock, hands it the keys pressed on the canvas
// since, repeats a held key as the PC keyboard does and shows the screen when it changed or its
// blinking text turned; with nothing to do it hands control back to the browser until the next
// of those is due or the page has an event (the wait is an Asyncify import, see page_library.js).
#include <emscripten.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "frontend/pc_keyboard.h"
#include "frontend/real_time.h"
#include "frontend/screen_image.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "web/dom_keys.h"
#include "web/picture.h"

extern "C" {
// From page_library.js.
void page_wait(double milliseconds);  // returns after that long, or at the page's next event
int page_take_event(char* code, int code_size, int* modifiers);
int page_options(char* text, int size);
void page_show(const uint8_t* rgba, int width, int height);
void page_screen_text(const char* text, int text_mode);
void page_state(int run, int waits, int looks, int ended, int exit_code, int text_mode);
void page_options_refused(const char* message);
}

namespace web {
namespace {

// The page's events, as page.js numbers them.
constexpr int event_key_down = 1;
constexpr int event_key_up = 2;
constexpr int event_focus_lost = 3;
constexpr int event_run_again = 4;
constexpr int event_touch_key = 5;

constexpr int restart_code = -2;  // the run was cut short to start again
// Every look costs the browser a few milliseconds of unwinding and rewinding the run, so with
// nothing due the page sleeps long: the page's own events wake it at once.
constexpr uint64_t longest_sleep = 10000000;

struct Session {
  double start_ms = 0;
  frontend::RealTimeRun run;
  frontend::Modifiers modifiers;  // as the last key event left them
  bool run_again = false;
  int waits = 0;
  int looks = 0;
  int exit_code = -1;
};

Session session;
int runs = 0;  // runs started since the page opened
Picture picture;
Picture shown;
bool anything_shown = false;
std::string shown_text;
bool text_told = false;

uint64_t now() {
  return static_cast<uint64_t>((emscripten_get_now() - session.start_ms) * 1000.0);
}

bool text_mode() {
  return !pc::shows_graphics(pc::machine);
}

void show_screen() {
  take_picture(pc::machine, session.run.blink_on, picture);
  session.run.changed = false;
  const size_t bytes = static_cast<size_t>(picture.width) * picture.height * 4;
  if (anything_shown && picture.width == shown.width && picture.height == shown.height &&
      std::equal(picture.rgba, picture.rgba + bytes, shown.rgba)) {
    return;
  }
  shown.width = picture.width;
  shown.height = picture.height;
  std::copy(picture.rgba, picture.rgba + bytes, shown.rgba);
  anything_shown = true;
  page_show(shown.rgba, shown.width, shown.height);
}

// The text screen's lines for a screen reader, trailing blanks dropped; none in graphics mode.
void tell_screen_text() {
  std::string text;
  if (text_mode()) {
    const std::string dump = frontend::text_dump(pc::machine);
    size_t start = 0;
    while (start < dump.size()) {
      const size_t end = dump.find('\n', start);
      std::string line = dump.substr(start, end - start);
      line.erase(line.find_last_not_of(' ') + 1);
      text += line;
      text += '\n';
      start = end + 1;
    }
    text.erase(text.find_last_not_of('\n') + 1);
  }
  if (text_told && text == shown_text) return;
  shown_text = text;
  text_told = true;
  page_screen_text(text.c_str(), text_mode());
}

void report() {
  page_state(runs, session.waits, session.looks, session.run.ended, session.exit_code, text_mode());
}

// The last screen stays until the run is started again (frontend::key_down).
void key_down(int usage, uint64_t t) {
  if (usage >= 0) frontend::key_down(session.run, usage, session.modifiers, t);
}

// Takes the page's events; true when one of them did something.
bool take_events(uint64_t t) {
  bool acted = false;
  char code[32];
  int modifiers = 0;
  for (int event; (event = page_take_event(code, sizeof code, &modifiers)) != 0;) {
    acted = true;
    switch (event) {
      case event_key_down:
        session.modifiers = modifiers_of(modifiers);
        key_down(usage_of_code(code), t);
        break;
      case event_key_up:
        session.modifiers = modifiers_of(modifiers);
        frontend::typematic_release(session.run.typematic, usage_of_code(code));
        break;
      case event_focus_lost:
        // The key-up will go elsewhere: stop the repeat now.
        frontend::typematic_stop(session.run.typematic);
        break;
      case event_touch_key:
        // A tap is a press and release of the space bar.
        session.modifiers = {};
        key_down(frontend::usage::space, t);
        frontend::typematic_release(session.run.typematic, frontend::usage::space);
        break;
      case event_run_again:
        session.run_again = true;
        break;
      default:
        break;
    }
  }
  return acted;
}

// One look at the page: its events, then the machine brought up to now and the screen shown if
// it changed (frontend::look). When none of that did anything, hands control back to the
// browser until the next tick, repeat or blink is due, or the page has an event: each look costs
// the browser an unwinding and rewinding of the run.
void look_and_wait() {
  const uint64_t t = now();
  const bool events_acted = take_events(t);
  const frontend::Look look =
      frontend::look(session.run, t, events_acted, session.modifiers, &show_screen, longest_sleep);
  ++session.looks;
  report();
  if (look.acted || session.run_again) return;
  page_wait(static_cast<double>(std::max<uint64_t>(look.sleep, 1000)) / 1000.0);
}

void on_activity() {
  frontend::note_activity(session.run);
}

void on_idle() {
  if (frontend::wait_begins(session.run)) {
    show_screen();
    tell_screen_text();
    ++session.waits;
  }
  look_and_wait();
  if (session.run_again) pc::abort_run(restart_code);
}

// The machine the page's controls chose, as the front ends' command line gives it.
bool machine_options(frontend::MachineOptions& options) {
  std::vector<char> text(4096);
  const int length = page_options(text.data(), static_cast<int>(text.size()));
  std::vector<std::string> args;
  std::string arg;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += text[i];
    }
  }
  if (!arg.empty()) args.push_back(arg);
  std::string error;
  const hosted::CommandLine parsed = frontend::parse_command_line(
      args, {}, options,
      [](const std::string&, const std::string&, std::string&) {
        return hosted::OptionResult::not_mine;
      },
      error);
  if (parsed == hosted::CommandLine::run) return true;
  page_options_refused(error.empty() ? "unknown option" : error.c_str());
  return false;
}

// Runs the program once; at its end holds the last screen, blinking as before, until the page
// asks for another run.
void run_once() {
  frontend::MachineOptions options;
  if (!machine_options(options)) options = frontend::MachineOptions{};
  frontend::set_up_machine(options);
  ++runs;
  session = Session{};
  session.start_ms = emscripten_get_now();
  anything_shown = false;
  text_told = false;
  pc::machine.host.idle = &on_idle;
  pc::machine.host.activity = &on_activity;
  const int exit_code = pc::run_program();
  pc::machine.host = pc::Host{};
  if (session.run_again) return;

  frontend::end_run(session.run);
  session.exit_code = exit_code;
  show_screen();
  tell_screen_text();
  while (!session.run_again) look_and_wait();
}

}  // namespace
}  // namespace web

// The screen shown last, scaled sharp to the canvas's width x height pixels (RGBA).
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* page_scaled(int width, int height) {
  return web::scaled_sharp(web::shown, width, height);
}

// Whether the code names a key of the PC keyboard: the page leaves every other key to the browser.
extern "C" EMSCRIPTEN_KEEPALIVE int page_key_known(const char* code) {
  return web::usage_of_code(code) >= 0;
}

int main() {
  for (;;) web::run_once();
}
