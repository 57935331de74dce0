#include "terminal/host.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frontend/clock.h"
#include "frontend/pc_keyboard.h"
#include "frontend/timing.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "terminal/display.h"
#include "terminal/key_decoder.h"
#include "terminal/tty.h"

namespace term::host {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

// While the program draws without waiting, the screen goes out at most this often.
constexpr double frame_interval_ms = 40;

struct State {
  Options options;
  KeyDecoder decoder;
  Clock::time_point start;
  uint64_t ticks_given = 0;
  Clock::time_point last_byte;
  Clock::time_point last_frame;
  bool dirty = true;
  bool left = false;  // Ctrl+\ came
  size_t stdout_sent = 0;
  std::string stdout_failure;
  int key_log_error = 0;             // the first failed write's errno
  TerminalReport* report = nullptr;  // during the start-up queries
};

State state;

double since(Clock::time_point t) {
  return Milliseconds(Clock::now() - t).count();
}

void press_and_log(const frontend::PcKey& key) {
  frontend::press(key);
  if (state.options.key_log && state.key_log_error == 0) {
    errno = 0;
    if (std::fprintf(state.options.key_log, "%02X %02X\n", key.stroke.character, key.stroke.scan) <
            0 ||
        std::fflush(state.options.key_log) != 0) {
      state.key_log_error = errno != 0 ? errno : EIO;
    }
  }
}

// Returns whether a key was pressed.
bool handle(const std::vector<InputEvent>& events) {
  bool pressed = false;
  for (const InputEvent& event : events) {
    switch (event.kind) {
      case InputEvent::Kind::key:
        press_and_log(event.key);
        pressed = true;
        break;
      case InputEvent::Kind::device_attributes:
        if (state.report) {
          state.report->answered_attributes = true;
          state.report->attributes = event.values;
        }
        break;
      case InputEvent::Kind::cell_size:
        if (state.report) {
          state.report->cell_height = event.values[0];
          state.report->cell_width = event.values[1];
        }
        break;
      case InputEvent::Kind::text_area_size:
        if (state.report) {
          state.report->area_height = event.values[0];
          state.report->area_width = event.values[1];
        }
        break;
      case InputEvent::Kind::leave:
        state.left = true;
        break;
    }
  }
  return pressed;
}

// Reads what the terminal has sent, waiting up to timeout_ms for something to arrive.
bool read_input(int timeout_ms) {
  pollfd p{tty::descriptor(), POLLIN, 0};
  std::vector<InputEvent> events;
  if (::poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN)) {
    uint8_t bytes[4096];
    const ssize_t n = ::read(tty::descriptor(), bytes, sizeof bytes);
    if (n > 0) {
      decode(state.decoder, bytes, static_cast<size_t>(n), events);
      state.last_byte = Clock::now();
    }
  }
  if (holding(state.decoder) && since(state.last_byte) >= sequence_wait_ms) {
    flush(state.decoder, events);
  }
  return handle(events);
}

uint64_t elapsed_us() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - state.start).count());
}

bool advance_clock() {
  const uint64_t due = frontend::ticks_by(elapsed_us());
  bool ticked = false;
  while (state.ticks_given < due) {
    ++state.ticks_given;
    pc::tick();
    ticked = true;
  }
  return ticked;
}

// How long a wait may sleep before it must look again, in milliseconds; -1 for as long as
// nothing comes. As in the window: until the next tick once the program counts them (its pauses),
// never for them before (at the banner; the ticks due are given at the next look), and no longer
// than the rest of a sequence's wait. Every byte and every signal ends the sleep.
int ms_to_next_event() {
  const bool ticks = frontend::ticks_wanted(pc::machine, false);
  const bool sequence = holding(state.decoder);
  if (!ticks && !sequence) return -1;
  double wait =
      sequence ? sequence_wait_ms - since(state.last_byte) : std::numeric_limits<double>::max();
  if (ticks) {
    const double next_tick_us = static_cast<double>(frontend::tick_time(state.ticks_given + 1));
    wait = std::min(wait, (next_tick_us - static_cast<double>(elapsed_us())) / 1000);
  }
  if (wait < 1) return 1;
  return static_cast<int>(wait) + 1;
}

void forward_stdout() {
  if (!state.options.forward_stdout) return;
  const std::string& out = pc::machine.stdout_data;
  while (state.stdout_sent < out.size()) {
    const ssize_t n =
        ::write(STDOUT_FILENO, out.data() + state.stdout_sent, out.size() - state.stdout_sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      state.stdout_failure =
          std::string("cannot write standard output: ") + std::strerror(n == 0 ? ENOSPC : errno);
      state.stdout_sent = out.size();  // nothing more can go there
      break;
    }
    state.stdout_sent += static_cast<size_t>(n);
  }
}

void check_signals() {
  const bool resumed = tty::take_resumed();
  const bool resized = tty::take_resized();
  if (!resumed && !resized) return;
  display::redraw_all();
  state.dirty = true;
}

void render() {
  display::show(pc::machine);
  state.last_frame = Clock::now();
  state.dirty = false;
}

bool service(int timeout_ms) {
  check_signals();
  const bool pressed = read_input(timeout_ms);
  const bool ticked = advance_clock();
  return pressed || ticked;
}

// Ends the run from inside the program's waiting loop, the machine given back as its own end
// would give it back.
void leave_if_asked() {
  if (state.left) pc::abort_run(left_exit_code);
}

// One look at the terminal a wait: the ticks due and the signals seen first, then the sleep, which
// a byte waiting already ends at once.
void on_idle() {
  leave_if_asked();
  check_signals();
  const bool happened = advance_clock();
  if (state.dirty) render();
  if (!happened) {
    service(ms_to_next_event());
    if (state.dirty) render();
  }
  leave_if_asked();
}

void on_activity() {
  leave_if_asked();
  state.dirty = true;
  forward_stdout();
  if (since(state.last_frame) >= frame_interval_ms) render();
}

}  // namespace

TerminalReport query_terminal(const Options& options, int wait_ms) {
  state.options = options;
  TerminalReport report;
  state.report = &report;
  // Device attributes last: terminals answer in order, so once they are in, every answer is.
  tty::write_out("\x1b[16t\x1b[14t\x1b[c");
  const Clock::time_point asked = Clock::now();
  while (!report.answered_attributes) {
    const int rest = wait_ms - static_cast<int>(since(asked));
    if (rest <= 0) break;
    read_input(rest);
  }
  state.report = nullptr;
  return report;
}

bool left() {
  return state.left;
}

void attach(const Options& options) {
  state.options = options;
  state.start = Clock::now();
  state.ticks_given = 0;
  state.last_frame = Clock::now();
  state.dirty = true;
  pc::machine.host.idle = &on_idle;
  pc::machine.host.activity = &on_activity;
}

const std::string& output_failure() {
  return state.stdout_failure;
}

int key_log_error() {
  return state.key_log_error;
}

void wait_for_input() {
  service(0);
  if (state.dirty) render();
}

void finish() {
  forward_stdout();
  pc::machine.host = pc::Host{};
}

}  // namespace term::host
