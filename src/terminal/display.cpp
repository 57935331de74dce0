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
  Glyphs glyphs = Glyphs::blocks;
  Shown shown = Shown::nothing;
  bool clear_first = false;
  int columns = pc::text_columns;  // the terminal's size when last looked at
  int rows = pc::text_rows;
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

bool too_small() {
  return state.columns < pc::text_columns || state.rows < pc::text_rows;
}

}  // namespace

std::string size_notice(int columns, int rows) {
  const std::string lines[] = {
      "The terminal is " + std::to_string(columns) + "x" + std::to_string(rows) + ".",
      "VELDRANOX needs at least " + std::to_string(pc::text_columns) + "x" +
          std::to_string(pc::text_rows) + ".",
      "Make it larger to go on.",
  };
  constexpr int count = sizeof lines / sizeof lines[0];
  const int top = rows > count ? (rows - count) / 2 : 0;
  std::string out = "\x1b[0m\x1b[2J\x1b[?25l";
  for (int i = 0; i < count && top + i < rows; ++i) {
    const std::string line = lines[i].substr(0, static_cast<size_t>(columns));
    const int left = (columns - static_cast<int>(line.size())) / 2;
    out += cursor_to(top + i, left) + line;
  }
  return out;
}

std::string black_clear(int columns, int rows, ColourDepth depth, bool background_erase) {
  // A monochrome terminal shows the PC's black as its own background.
  if (depth == ColourDepth::none) return "\x1b[0m\x1b[2J";
  std::string out = "\x1b[0;" + background_parameters(0, depth) + "m\x1b[2J";
  if (!background_erase) {
    const std::string blanks(static_cast<size_t>(columns), ' ');
    for (int row = 0; row < rows; ++row) out += cursor_to(row, 0) + blanks;
  }
  return out + "\x1b[0m";
}

void start(const Settings& settings) {
  state.settings = settings;
  state.glyphs = cell_glyphs(settings.graphics, settings.in_xterm, settings.on_console);
  redraw_all();
}

void redraw_all() {
  int& columns = state.columns;
  int& rows = state.rows;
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

void show(const pc::Machine& m) {
  std::string out;
  if (too_small()) {
    // The notice until the terminal is large enough again; the run goes on behind it.
    if (state.clear_first) tty::write_out(size_notice(state.columns, state.rows));
    state.clear_first = false;
    state.shown = Shown::nothing;
    state.cursor_row = -1;
    return;
  }
  const auto clear = [&] {
    return black_clear(state.columns, state.rows, state.settings.depth,
                       state.settings.background_erase);
  };
  if (state.clear_first) {
    out += clear() + "\x1b[?25l";
    state.clear_first = false;
    state.pen = Pen{};
  }
  const bool graphics = pc::shows_graphics(m);
  if (graphics && state.plan.sixel) {
    if (state.shown != Shown::sixel || std::memcmp(state.image, m.pixels, sizeof m.pixels) != 0) {
      if (state.shown == Shown::cells) out += clear();
      if (state.cursor_row >= 0) out += "\x1b[?25l";
      out += "\x1b[H" + sixel_image(m.pixels, state.plan.scale_x, state.plan.scale_y);
      std::memcpy(state.image, m.pixels, sizeof m.pixels);
      state.shown = Shown::sixel;
      state.pen = Pen{};
      state.cursor_row = -1;
    }
  } else {
    if (state.shown == Shown::sixel) {
      out += clear();  // removes the image
      state.pen = Pen{};
    }
    const Frame next = graphics ? block_frame(m.pixels, state.glyphs) : text_frame(m);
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
  const Frame frame = graphics ? block_frame(m.pixels, state.glyphs) : text_frame(m);
  int last = last_visible_row(frame);
  if (!graphics && m.cursor_row - 1 > last) last = m.cursor_row - 1;
  return frame_as_lines(frame, last, state.settings.depth);
}

}  // namespace term::display
