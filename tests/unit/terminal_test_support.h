// For the terminal tests: a small terminal that replays what the painters write (cursor moves,
// SGR colours in both depths, UTF-8 characters), and the cell grid text format of the stored
// chart pictures under tests/terminal.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/screen_image.h"
#include "terminal/frame.h"

namespace terminal_test {

// The PC colour an ANSI colour number shows: ANSI has red in bit 0 and blue in bit 2, the PC
// the other way round; bit 3 is bright in both.
inline int pc_of_ansi(int ansi) {
  return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2) | (ansi & 8);
}

inline int pc_of_rgb(int r, int g, int b) {
  for (int c = 0; c < 16; ++c) {
    const hosted::Rgb& p = frontend::palette[c];
    if (p.red == r && p.green == g && p.blue == b) return c;
  }
  return -2;
}

inline uint32_t code_point(const std::string& s) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  if (b(0) < 0x80) return b(0);
  if ((b(0) >> 5) == 6) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

// Arrows, shapes and symbols: some fonts and locales show them two columns wide.
inline bool may_be_wide(const std::string& glyph) {
  const uint32_t c = code_point(glyph);
  return c >= 0x2190 && !(c >= 0x2500 && c <= 0x259F);
}

struct ScreenCell {
  std::string glyph = " ";
  int fg = -1;  // -1: the terminal's default
  int bg = -1;
  bool blink = false;
};

// A terminal of 80 columns. With wide_symbols it shows the symbols whose width terminals
// disagree on (arrows, shapes, the card suits ...) two columns wide, as some fonts do.
struct Screen {
  explicit Screen(int rows = pc::text_rows, bool wide_symbols = false)
      : cells(rows, std::vector<ScreenCell>(pc::text_columns)), wide(wide_symbols) {}

  std::vector<std::vector<ScreenCell>> cells;
  bool wide;
  int row = 0;
  int column = 0;
  int fg = -1;
  int bg = -1;
  bool blink = false;
  bool reverse = false;  // reverse video, of a monochrome painter
  std::string error;

  void sgr(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      const int v = p[i];
      if (v == 0) {
        fg = bg = -1;
        blink = false;
      } else if (v == 7 || v == 27) {
        reverse = v == 7;
      } else if (v == 5) {
        blink = true;
      } else if (v == 25) {
        blink = false;
      } else if (v >= 30 && v <= 37) {
        fg = pc_of_ansi(v - 30);
      } else if (v >= 90 && v <= 97) {
        fg = pc_of_ansi(v - 90 + 8);
      } else if (v >= 40 && v <= 47) {
        bg = pc_of_ansi(v - 40);
      } else if (v >= 100 && v <= 107) {
        bg = pc_of_ansi(v - 100 + 8);
      } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        (v == 38 ? fg : bg) = pc_of_rgb(p[i + 2], p[i + 3], p[i + 4]);
        i += 4;
      } else {
        error = "unexpected SGR " + std::to_string(v);
      }
    }
  }

  void put(const std::string& glyph) {
    if (row < 0 || row >= static_cast<int>(cells.size()) || column >= pc::text_columns) {
      error = "character written outside the screen";
      return;
    }
    cells[row][column] = ScreenCell{glyph, fg, bg, blink};
    const bool two = wide && may_be_wide(glyph);
    column += two ? 2 : 1;
    if (two && column - 1 < pc::text_columns)
      cells[row][column - 1] = ScreenCell{"", fg, bg, blink};
    if (column > pc::text_columns) column = pc::text_columns;
  }

  void feed(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      const unsigned char c = s[i];
      if (c == 0x1B) {
        if (i + 1 >= s.size() || s[i + 1] != '[') {
          error = "escape that is not a control sequence";
          return;
        }
        size_t j = i + 2;
        std::vector<int> p{0};
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
          if (s[j] == ';')
            p.push_back(0);
          else
            p.back() = p.back() * 10 + (s[j] - '0');
          ++j;
        }
        if (j >= s.size()) {
          error = "control sequence cut off";
          return;
        }
        switch (s[j]) {
          case 'm':
            sgr(p);
            break;
          case 'H':
            row = p[0] - 1;
            column = p.size() > 1 ? p[1] - 1 : 0;
            break;
          case 'G':
            column = p[0] - 1;
            break;
          default:
            error = std::string("unexpected control sequence ") + s[j];
        }
        i = j + 1;
      } else if (c == '\r') {
        column = 0;
        ++i;
      } else if (c == '\n') {
        ++row;
        ++i;
      } else {
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : 3;
        put(s.substr(i, n));
        i += n;
      }
    }
  }
};

// A frame as the terminal should show it.
inline bool shows(const Screen& screen, const term::Frame& frame, std::string& why) {
  for (int r = 0; r < pc::text_rows; ++r)
    for (int c = 0; c < pc::text_columns; ++c) {
      const ScreenCell& got = screen.cells[r][c];
      const term::Cell& want = frame[r][c];
      if (got.glyph != want.glyph || got.fg != want.foreground || got.bg != want.background ||
          got.blink != want.blink) {
        why = "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + ": '" +
              got.glyph + "' " + std::to_string(got.fg) + "/" + std::to_string(got.bg) +
              (got.blink ? " blinking" : "") + ", want '" + want.glyph + "' " +
              std::to_string(want.foreground) + "/" + std::to_string(want.background) +
              (want.blink ? " blinking" : "");
        return false;
      }
    }
  return true;
}

// The stored chart pictures: 25 rows of characters, then 25 rows of two hex digits a cell,
// foreground and background.
inline std::string grid_text(const term::Frame& frame) {
  std::string out;
  for (const auto& row : frame) {
    for (const term::Cell& cell : row) out += cell.glyph;
    out += '\n';
  }
  for (const auto& row : frame) {
    for (const term::Cell& cell : row) {
      out += "0123456789ABCDEF"[cell.foreground & 0x0F];
      out += "0123456789ABCDEF"[cell.background & 0x0F];
    }
    out += '\n';
  }
  return out;
}

inline std::string fixture(const std::string& name) {
  // The folder from the build, not from __FILE__: a build that maps source paths away (Debian's
  // -ffile-prefix-map) leaves a path relative to a folder the tests do not run in.
  const std::string path = std::string(VELDRANOX_TESTS_DIR) + "/terminal/" + name;
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace terminal_test
