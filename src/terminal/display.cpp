#include "terminal/display.h"

#include <cstring>

#include "terminal/blocks.h"
#include "terminal/frame.h"
#include "terminal/sixel.h"
#include "terminal/tty.h"

namespace term::display {
namespace {

enum class Shown { nothing, cells, sixel };

struct State {
  Settings settings;
  GraphicsPlan plan;
  Shown shown = Shown::nothing;
  bool clear_first = false;
  Frame frame;  // the cells on the terminal, when shown == cells
  Pen pen;
  uint8_t image[pc::screen_height][pc::screen_width] = {};  // when shown == sixel
  int cursor_row = -1;                                      // the visible cursor; -1 hidden
  int cursor_column = -1;
};

State state;

std::string cursor_to(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

void start(const Settings& settings) {
  state.settings = settings;
  redraw_all();
}

void redraw_all() {
  int columns = pc::text_columns;
  int rows = pc::text_rows;
  tty::window_size(columns, rows);
  TerminalReport& report = state.settings.report;
  if (!tty::window_pixels(report.window_width, report.window_height)) {
    report.window_width = report.window_height = 0;
  }
  state.plan = plan_graphics(state.settings.graphics, report, columns, rows);
  state.shown = Shown::nothing;
  state.clear_first = true;
  state.pen = Pen{};
  state.cursor_row = -1;
}

bool sixel_in_use() {
  return state.plan.sixel;
}

void show(const pc::Machine& m) {
  std::string out;
  if (state.clear_first) {
    out += "\x1b[0m\x1b[2J\x1b[?25l";
    state.clear_first = false;
    state.pen = Pen{};
  }
  const bool graphics = pc::shows_graphics(m);
  if (graphics && state.plan.sixel) {
    if (state.shown != Shown::sixel || std::memcmp(state.image, m.pixels, sizeof m.pixels) != 0) {
      if (state.shown == Shown::cells) out += "\x1b[0m\x1b[2J";
      if (state.cursor_row >= 0) out += "\x1b[?25l";
      out += "\x1b[H" + sixel_image(m.pixels, state.plan.scale_x, state.plan.scale_y);
      std::memcpy(state.image, m.pixels, sizeof m.pixels);
      state.shown = Shown::sixel;
      state.pen = Pen{};
      state.cursor_row = -1;
    }
  } else {
    if (state.shown == Shown::sixel) {
      out += "\x1b[0m\x1b[2J";  // removes the image
      state.pen = Pen{};
    }
    const Frame next = graphics ? block_frame(m.pixels) : text_frame(m);
    const std::string cells = paint(next, state.shown == Shown::cells ? &state.frame : nullptr,
                                    state.settings.depth, state.pen);
    out += cells;
    state.frame = next;
    state.shown = Shown::cells;
    if (graphics) {
      if (state.cursor_row >= 0) out += "\x1b[?25l";
      state.cursor_row = -1;
    } else if (!cells.empty() || state.cursor_row != m.cursor_row ||
               state.cursor_column != m.cursor_column) {
      out += cursor_to(m.cursor_row, m.cursor_column);
      if (state.cursor_row < 0) out += "\x1b[?25h";
      state.cursor_row = m.cursor_row;
      state.cursor_column = m.cursor_column;
    }
  }
  if (!out.empty()) tty::write_out(out);
}

std::string final_lines(const pc::Machine& m) {
  const bool graphics = pc::shows_graphics(m);
  const Frame frame = graphics ? block_frame(m.pixels) : text_frame(m);
  int last = last_visible_row(frame);
  if (!graphics && m.cursor_row - 1 > last) last = m.cursor_row - 1;
  return frame_as_lines(frame, last, state.settings.depth);
}

}  // namespace term::display
