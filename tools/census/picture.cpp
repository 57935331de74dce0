// The census's two pictures, drawn on a plain RGB canvas with the census's own label font.
#include "census/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "census/label_font.h"
#include "hosted/png.h"

namespace census {

namespace {

struct Colour {
  uint8_t r, g, b;
};

constexpr Colour white{255, 255, 255};
constexpr Colour black{0, 0, 0};
constexpr Colour grey{128, 128, 128};
constexpr Colour light_grey{220, 220, 220};
// The histogram's bars by accuracy.
constexpr Colour below_single{200, 40, 40};
constexpr Colour below_double{240, 150, 60};
constexpr Colour beyond_double{70, 110, 200};

struct Canvas {
  int width;
  int height;
  std::vector<uint8_t> rgb;

  Canvas(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 255) {}

  void put(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }

  void fill(int x, int y, int w, int h, Colour c) {
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) put(i, j, c);
    }
  }

  void frame(int x, int y, int w, int h, Colour c, int thickness = 1) {
    fill(x, y, w, thickness, c);
    fill(x, y + h - thickness, w, thickness, c);
    fill(x, y, thickness, h, c);
    fill(x + w - thickness, y, thickness, h, c);
  }

  void line(double x0, double y0, double x1, double y1, Colour c) {
    int n = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int i = 0; i <= n; ++i) {
      double t = static_cast<double>(i) / n;
      put(static_cast<int>(std::lround(x0 + (x1 - x0) * t)),
          static_cast<int>(std::lround(y0 + (y1 - y0) * t)), c);
    }
  }

  // Text in 8x8 cells, scaled up by `scale`.
  void text(int x, int y, const std::string& s, Colour c, int scale = 1) {
    for (size_t n = 0; n < s.size(); ++n) {
      const uint8_t* glyph = label_glyph(s[n]);
      for (int row = 0; row < 8; ++row) {
        for (int bit = 0; bit < 8; ++bit) {
          if (glyph[row] & (0x80 >> bit)) {
            fill(x + (static_cast<int>(n) * 8 + bit) * scale, y + row * scale, scale, scale, c);
          }
        }
      }
    }
  }

  int text_width(const std::string& s, int scale = 1) const {
    return static_cast<int>(s.size()) * 8 * scale;
  }

  // The picture as a PNG file's bytes.
  std::string png() const { return hosted::rgb_png(width, height, rgb.data()); }
};

Colour digit_colour(int digit) {
  switch (digit) {
    case 2:
      return {200, 40, 40};
    case 1:
      return {245, 160, 90};
    case -1:
      return {120, 170, 235};
    case -2:
      return {40, 70, 190};
    default:
      return {238, 238, 238};
  }
}

}  // namespace

std::string table_png() {
  using srt::Table;
  constexpr int cell_w = 40;
  constexpr int cell_h = 8;
  constexpr int top_row = 47;  // estimate rows shown, in eighths
  constexpr int bottom_row = -48;
  constexpr int left = 72;
  constexpr int top = 56;
  const int rows_shown = top_row - bottom_row + 1;
  Canvas canvas(left + srt::columns * cell_w + 24, top + rows_shown * cell_h + 96);
  canvas.text(left, 12, "Quotient digit by divisor 1.dddd and remainder estimate", black);
  canvas.text(left, 26, "flawed cells marked: correct +2, flawed chip 0", black);
  for (int column = 0; column < srt::columns; ++column) {
    const int x = left + column * cell_w;
    for (int row = top_row; row >= bottom_row; --row) {
      const int y = top + (top_row - row) * cell_h;
      if (!srt::reachable(column, row)) {
        canvas.fill(x, y, cell_w, cell_h, white);
        continue;
      }
      canvas.fill(x, y, cell_w, cell_h, digit_colour(srt::digit(Table::correct, column, row)));
    }
  }
  // The bounds |p| = 8/3 d, drawn through the columns.
  auto y_of = [&](double p) { return top + (top_row + 1 - p * 8) * cell_h; };
  canvas.line(left, y_of(8.0 / 3), left + 16 * cell_w, y_of(8.0 / 3 * 2), black);
  canvas.line(left, y_of(-8.0 / 3), left + 16 * cell_w, y_of(-8.0 / 3 * 2), black);
  const srt::Cells missing = srt::differing_cells();
  for (int i = 0; i < missing.count; ++i) {
    const srt::Cell& cell = missing.cell[i];
    const int x = left + cell.column * cell_w;
    const int y = top + (top_row - cell.row) * cell_h;
    canvas.fill(x, y, cell_w, cell_h, {255, 230, 0});
    canvas.frame(x - 2, y - 2, cell_w + 4, cell_h + 4, black, 2);
  }
  // Row labels: the estimate's whole values, each at the lower edge of its row (row r holds the
  // estimates from r/8 up to (r+1)/8), the same scale the bound lines are drawn on.
  for (int row = top_row; row >= bottom_row; --row) {
    if (row % 8 != 0) continue;
    const int y = static_cast<int>(std::lround(y_of(row / 8.0)));
    char label[16];
    std::snprintf(label, sizeof label, row == 0 ? "0" : "%+d", row / 8);
    canvas.text(left - 10 - canvas.text_width(label), y - 4, label, black);
    canvas.fill(left - 6, y, 6, 1, black);
  }
  canvas.text(8, top - 12, "estimate of p (rows of 1/8)", black);
  const int base = top + rows_shown * cell_h;
  for (int column = 0; column < srt::columns; ++column) {
    char bits[8];
    std::snprintf(bits, sizeof bits, "%d%d%d%d", (column >> 3) & 1, (column >> 2) & 1,
                  (column >> 1) & 1, column & 1);
    canvas.text(left + column * cell_w + 4, base + 6, bits, black);
  }
  canvas.text(left, base + 22, "divisor 1.dddd (first four fraction bits)", black);
  const int key_y = base + 44;
  int kx = left;
  for (int digit = 2; digit >= -2; --digit) {
    canvas.fill(kx, key_y, 16, 8, digit_colour(digit));
    canvas.frame(kx, key_y, 16, 8, grey);
    char label[8];
    std::snprintf(label, sizeof label, "%+d", digit);
    canvas.text(kx + 20, key_y, digit == 0 ? "0" : label, black);
    kx += 64;
  }
  canvas.fill(kx, key_y, 16, 8, {255, 230, 0});
  canvas.frame(kx - 2, key_y - 2, 20, 12, black, 2);
  canvas.text(kx + 20, key_y, "flawed", black);
  canvas.text(left, key_y + 18, "white: unreachable (0);  lines: p = +-8/3 d", black);
  return canvas.png();
}

std::string histogram_png(const Tally& tally) {
  constexpr int first_bits = 12;
  constexpr int last_bits = 66;
  constexpr int bar_w = 12;
  constexpr int left = 80;
  constexpr int top = 48;
  constexpr int plot_h = 320;
  const int bars = last_bits - first_bits + 1;
  Canvas canvas(left + bars * bar_w + 32, top + plot_h + 112);
  uint64_t most = 1;
  for (int b = first_bits; b <= last_bits; ++b) most = std::max(most, tally.by_accurate_bits[b]);
  const int decades = static_cast<int>(std::ceil(std::log10(static_cast<double>(most) + 1)));
  const int top_decade = std::max(1, decades);
  // Log scale with the baseline at a count of 1/2, so a single pair still shows.
  const double floor_log = std::log10(0.5);
  auto y_of = [&](double count) {
    double v = count <= 0 ? 0 : (std::log10(count) - floor_log) / (top_decade - floor_log);
    return top + plot_h - static_cast<int>(std::lround(v * plot_h));
  };
  canvas.text(left, 10, "Wrong extended quotients of single-precision pairs", black);
  canvas.text(left, 24, "by accurate bits (log scale)", black);
  for (int d = 0; d <= top_decade; ++d) {
    const int y = y_of(std::pow(10.0, d));
    canvas.fill(left, y, bars * bar_w, 1, light_grey);
    char label[16];
    std::snprintf(label, sizeof label, "1e%d", d);
    canvas.text(left - 8 - canvas.text_width(label), y - 4, label, black);
  }
  for (int b = first_bits; b <= last_bits; ++b) {
    const uint64_t n = tally.by_accurate_bits[b];
    const int x = left + (b - first_bits) * bar_w;
    if (n > 0) {
      const int y = y_of(static_cast<double>(n));
      const Colour c = b < 24 ? below_single : b < 53 ? below_double : beyond_double;
      canvas.fill(x + 1, y, bar_w - 2, top + plot_h - y, c);
    }
    if (b % 4 == 0) {
      char label[8];
      std::snprintf(label, sizeof label, "%d", b);
      canvas.fill(x + bar_w / 2, top + plot_h, 1, 4, black);
      canvas.text(x + bar_w / 2 - canvas.text_width(label) / 2, top + plot_h + 8, label, black);
    }
  }
  canvas.fill(left, top + plot_h, bars * bar_w, 1, black);
  canvas.fill(left, top, 1, plot_h, black);
  canvas.text(left, top + plot_h + 24, "accurate bits (relative error below 2^-bits)", black);
  char total[96];
  std::snprintf(total, sizeof total, "%llu wrong, %llu below 24 bits",
                static_cast<unsigned long long>(tally.wrong_extended),
                static_cast<unsigned long long>(tally.below_single));
  canvas.text(left, top + plot_h + 44, total, black);
  // A key for every bar colour.
  struct Key {
    Colour colour;
    const char* text;
  };
  const Key keys[] = {
      {below_single, "fewer than 24 bits: less accurate than single precision"},
      {below_double, "24 to 52 bits: less accurate than double precision"},
      {beyond_double, "53 bits or more: as accurate as double precision"},
  };
  int key_y = top + plot_h + 64;
  for (const Key& key : keys) {
    canvas.fill(left, key_y, 16, 8, key.colour);
    canvas.text(left + 24, key_y, key.text, black);
    key_y += 14;
  }
  return canvas.png();
}

}  // namespace census
