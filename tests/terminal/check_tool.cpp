// Helpers for the terminal tests:
//   terminal_check grid [COLUMNS ROWS] < capture
//                                     a tmux capture (capture-pane -p -e -N) as the cell grid of
//                                     the top left 80x25 (or COLUMNS x ROWS): its rows of
//                                     characters, then its rows of colours, two hex digits
//                                     (foreground, background) a cell
//   terminal_check sixel LOG PNG...   decodes every sixel image in the terminal output LOG and
//                                     checks each PNG (a screenshot of the emulated screen) is
//                                     among them, the last PNG as the last image
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/screen_image.h"
#include "sixel_decoder.h"

namespace {

int columns = 80;
int rows = 25;

// ANSI colours 0-15 by the PC colour each stands for: red and blue change places.
constexpr int pc_of_ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

int pc_of_rgb(int r, int g, int b) {
  for (int c = 0; c < 16; ++c) {
    const hosted::Rgb& p = frontend::palette[c];
    if (p.red == r && p.green == g && p.blue == b) return c;
  }
  return -2;  // not a PC colour
}

struct Cell {
  std::string glyph = " ";
  int fg = -1;
  int bg = -1;
};

char colour_digit(int c) {
  if (c == -1) return '-';  // the terminal's default
  if (c < 0) return '?';
  return "0123456789ABCDEF"[c];
}

void apply_sgr(const std::vector<int>& p, int& fg, int& bg) {
  for (size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      fg = bg = -1;
    } else if (v >= 30 && v <= 37) {
      fg = pc_of_ansi[v - 30];
    } else if (v >= 90 && v <= 97) {
      fg = pc_of_ansi[v - 90 + 8];
    } else if (v >= 40 && v <= 47) {
      bg = pc_of_ansi[v - 40];
    } else if (v >= 100 && v <= 107) {
      bg = pc_of_ansi[v - 100 + 8];
    } else if (v == 39) {
      fg = -1;
    } else if (v == 49) {
      bg = -1;
    } else if ((v == 38 || v == 48) && i + 1 < p.size()) {
      int colour = -2;
      if (p[i + 1] == 2 && i + 4 < p.size()) {
        colour = pc_of_rgb(p[i + 2], p[i + 3], p[i + 4]);
        i += 4;
      } else if (p[i + 1] == 5 && i + 2 < p.size()) {
        colour = p[i + 2] < 16 ? pc_of_ansi[p[i + 2]] : -2;
        i += 2;
      }
      (v == 38 ? fg : bg) = colour;
    }
  }
}

int grid() {
  std::stringstream in;
  in << std::cin.rdbuf();
  const std::string s = in.str();
  std::vector<std::vector<Cell>> screen;
  std::vector<Cell> line;
  int fg = -1;
  int bg = -1;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    if (c == '\n') {
      screen.push_back(line);
      line.clear();
      ++i;
    } else if (c == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      std::vector<int> p{0};
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == ':')) {
        if (s[j] == ';' || s[j] == ':')
          p.push_back(0);
        else
          p.back() = p.back() * 10 + (s[j] - '0');
        ++j;
      }
      if (j < s.size() && s[j] == 'm') apply_sgr(p, fg, bg);
      i = j + 1;
    } else {
      const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
      line.push_back(Cell{s.substr(i, n), fg, bg});
      i += n;
    }
  }
  if (!line.empty()) screen.push_back(line);
  screen.resize(rows);
  for (auto& l : screen) l.resize(columns);
  for (const auto& l : screen) {
    for (const Cell& cell : l) std::cout << cell.glyph;
    std::cout << "\n";
  }
  for (const auto& l : screen) {
    for (const Cell& cell : l) std::cout << colour_digit(cell.fg) << colour_digit(cell.bg);
    std::cout << "\n";
  }
  return 0;
}

// The image as PC colours, each scale_x by scale_y block of its pixels checked to be one colour.
bool shrink(const sixel_test::Image& image, std::vector<uint8_t>& out, std::string& why) {
  const int sx = image.width / pc::screen_width;
  const int sy = image.height / pc::screen_height;
  if (sx < 1 || sy < 1 || image.width != sx * pc::screen_width ||
      image.height != sy * pc::screen_height) {
    why = "size " + std::to_string(image.width) + "x" + std::to_string(image.height);
    return false;
  }
  for (int c = 0; c < 16; ++c) {
    const sixel_test::Register& r = image.registers[c];
    const hosted::Rgb& p = frontend::palette[c];
    const auto near = [](int percent, int value) {
      const int back = (percent * 255 + 50) / 100;
      return back - value <= 2 && value - back <= 2;
    };
    if (!near(r.red, p.red) || !near(r.green, p.green) || !near(r.blue, p.blue)) {
      why = "colour register " + std::to_string(c) + " is not PC colour " + std::to_string(c);
      return false;
    }
  }
  out.assign(pc::screen_width * pc::screen_height, 0);
  for (int y = 0; y < pc::screen_height; ++y)
    for (int x = 0; x < pc::screen_width; ++x) {
      const int c = image.at(x * sx, y * sy);
      for (int dy = 0; dy < sy; ++dy)
        for (int dx = 0; dx < sx; ++dx) {
          if (image.at(x * sx + dx, y * sy + dy) != c) {
            why = "pixel block at " + std::to_string(x) + "," + std::to_string(y) + " not uniform";
            return false;
          }
        }
      if (c < 0 || c > 15) {
        why = "pixel " + std::to_string(x) + "," + std::to_string(y) + " not drawn";
        return false;
      }
      out[y * pc::screen_width + x] = static_cast<uint8_t>(c);
    }
  return true;
}

int sixel(const std::string& log, const std::vector<std::string>& pngs) {
  std::ifstream in(log, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const auto images = sixel_test::decode_stream(bytes.str());
  if (images.empty()) {
    std::cerr << "no sixel image in " << log << "\n";
    return 1;
  }
  std::vector<std::vector<uint8_t>> shown;
  for (size_t i = 0; i < images.size(); ++i) {
    std::string why = images[i].error;
    std::vector<uint8_t> pixels;
    if (why.empty()) shrink(images[i], pixels, why);
    if (!why.empty()) {
      std::cerr << "sixel image " << i + 1 << " of " << images.size() << ": " << why << "\n";
      return 1;
    }
    shown.push_back(pixels);
  }
  for (size_t n = 0; n < pngs.size(); ++n) {
    std::vector<uint8_t> expected;
    int width = 0;
    int height = 0;
    if (!hosted::read_indexed_png(pngs[n], expected, width, height)) {
      std::cerr << "cannot read " << pngs[n] << "\n";
      return 1;
    }
    const bool last = n + 1 == pngs.size();
    bool found = last ? shown.back() == expected : false;
    for (const auto& image : shown) found = found || (!last && image == expected);
    if (!found) {
      std::cerr << pngs[n] << (last ? " is not the last sixel image" : " is not among the images")
                << " (" << shown.size() << " decoded)\n";
      return 1;
    }
  }
  std::cout << shown.size() << " sixel images decoded, " << pngs.size() << " matched\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "grid" && argc == 4) {
    columns = std::atoi(argv[2]);
    rows = std::atoi(argv[3]);
  }
  if (command == "grid" && (argc == 2 || (argc == 4 && columns > 0 && rows > 0))) return grid();
  if (command == "sixel" && argc > 3)
    return sixel(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  std::cerr
      << "usage: terminal_check grid [COLUMNS ROWS] < capture | terminal_check sixel LOG PNG...\n";
  return 2;
}
