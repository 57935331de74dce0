#include "terminal/blocks.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <unordered_map>
#include <vector>

#include "frontend/screen_image.h"
#include "platform/pc/font8x8.h"

namespace term {
namespace {

// An 8x8 cell as 64 bits, bit 8y+x for the pixel in row y, column x.
using Mask = uint64_t;

constexpr Mask bit(int x, int y) {
  return Mask{1} << (y * 8 + x);
}

constexpr Mask rows_from(int first) {
  Mask m = 0;
  for (int y = first; y < 8; ++y)
    for (int x = 0; x < 8; ++x) m |= bit(x, y);
  return m;
}

constexpr Mask columns_to(int last) {
  Mask m = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x <= last; ++x) m |= bit(x, y);
  return m;
}

constexpr Mask quadrant(int qx, int qy) {
  Mask m = 0;
  for (int y = qy * 4; y < qy * 4 + 4; ++y)
    for (int x = qx * 4; x < qx * 4 + 4; ++x) m |= bit(x, y);
  return m;
}

struct Shape {
  Mask mask;  // the pixels drawn in the foreground
  const char* glyph;
};

// In order of preference where two fit equally well. The other block elements (upper eighths,
// right eighths, three quadrants) are these with foreground and background exchanged.
const Shape shapes[] = {
    {rows_from(7), "\u2581"},
    {rows_from(6), "\u2582"},
    {rows_from(5), "\u2583"},
    {rows_from(4), "\u2584"},
    {rows_from(3), "\u2585"},
    {rows_from(2), "\u2586"},
    {rows_from(1), "\u2587"},
    {columns_to(0), "\u258F"},
    {columns_to(1), "\u258E"},
    {columns_to(2), "\u258D"},
    {columns_to(3), "\u258C"},
    {columns_to(4), "\u258B"},
    {columns_to(5), "\u258A"},
    {columns_to(6), "\u2589"},
    {quadrant(0, 0), "\u2598"},
    {quadrant(1, 0), "\u259D"},
    {quadrant(0, 1), "\u2596"},
    {quadrant(1, 1), "\u2597"},
    {quadrant(0, 0) | quadrant(1, 1), "\u259A"},
    {quadrant(1, 0) | quadrant(0, 1), "\u259E"},
};

// A pixel on a line one pixel thick counts this many times in the match.
constexpr int thin_weight = 4;

Mask glyph_mask(uint8_t character) {
  const uint8_t* rows = pc::font_glyph(character);
  Mask m = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (rows[y] & (0x80 >> x)) m |= bit(x, y);
  return m;
}

// A drawing that one of the shapes matches exactly is a drawing, even where the font has a
// character just like it (the bottom edge of a box is an underscore, a half cell is character
// 220): the shape shows it the same in every terminal font.
bool is_shape(Mask m) {
  for (const Shape& shape : shapes) {
    if (shape.mask == m || shape.mask == ~m) return true;
  }
  return false;
}

// The font's characters by their pixels; where two look alike, ASCII first.
const std::unordered_map<Mask, uint8_t>& characters_by_mask() {
  static const std::unordered_map<Mask, uint8_t> table = [] {
    std::unordered_map<Mask, uint8_t> t;
    std::vector<int> order;
    for (int c = 0x20; c <= 0x7E; ++c) order.push_back(c);
    for (int c = 0x80; c <= 0xFF; ++c) order.push_back(c);
    for (int c = 0x01; c <= 0x1F; ++c) order.push_back(c);
    order.push_back(0x7F);
    for (int c : order) {
      const Mask m = glyph_mask(static_cast<uint8_t>(c));
      if (m != 0 && m != ~Mask{0} && !is_shape(m)) t.emplace(m, static_cast<uint8_t>(c));
    }
    return t;
  }();
  return table;
}

int colour_at(const Pixels& pixels, int x, int y) {
  if (x < 0 || y < 0 || x >= pc::screen_width || y >= pc::screen_height) return -1;
  return pixels[y][x];
}

// Pixels with a different colour on both sides, across or down: the pixels of thin lines.
Mask thin_pixels(const Pixels& pixels, int x0, int y0) {
  Mask m = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int c = pixels[y0 + y][x0 + x];
      const bool across =
          colour_at(pixels, x0 + x - 1, y0 + y) != c && colour_at(pixels, x0 + x + 1, y0 + y) != c;
      const bool down =
          colour_at(pixels, x0 + x, y0 + y - 1) != c && colour_at(pixels, x0 + x, y0 + y + 1) != c;
      if (across || down) m |= bit(x, y);
    }
  return m;
}

// Thin pixels of one colour that continue diagonally, falling (\\) or rising (/).
struct Slant {
  int falling = 0;
  int rising = 0;
  Mask pixels = 0;
};

Slant slant_of(const Pixels& pixels, int x0, int y0, Mask of_colour, Mask thin) {
  Slant slant;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      if (!(of_colour & thin & bit(x, y))) continue;
      const int c = pixels[y0 + y][x0 + x];
      const auto same = [&](int dx, int dy) {
        return colour_at(pixels, x0 + x + dx, y0 + y + dy) == c;
      };
      const bool falling = same(1, 1) || same(-1, -1);
      const bool rising = same(1, -1) || same(-1, 1);
      slant.falling += falling;
      slant.rising += rising;
      if (falling || rising) slant.pixels |= bit(x, y);
    }
  return slant;
}

// Enough pixels of a diagonal line to show it as one in this cell.
constexpr int slant_pixels = 4;

}  // namespace

Cell block_cell(const Pixels& pixels, int row, int column) {
  const int x0 = column * 8;
  const int y0 = row * 8;
  Mask by_colour[16] = {};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) by_colour[pixels[y0 + y][x0 + x] & 0x0F] |= bit(x, y);
  uint8_t present[16];
  int count = 0;
  for (uint8_t c = 0; c < 16; ++c)
    if (by_colour[c]) present[count++] = c;

  Cell cell;
  if (count == 1) {
    cell.foreground = cell.background = present[0];
    return cell;
  }
  if (count == 2 && present[0] == 0) {
    const auto& table = characters_by_mask();
    const auto found = table.find(by_colour[present[1]]);
    if (found != table.end()) {
      cell.glyph = pc::cp437_to_utf8(found->second);
      cell.foreground = present[1];
      cell.background = 0;
      return cell;
    }
  }

  const Mask thin = thin_pixels(pixels, x0, y0);

  // A diagonal line (the verdict mark) shows as a diagonal whatever its slope, over the cell's
  // commonest other colour: block shapes would break it into steps and smudges.
  int slanted = -1;
  Slant best_slant;
  Mask slant_pixels_seen = 0;
  for (int i = 0; i < count; ++i) {
    const Slant s = slant_of(pixels, x0, y0, by_colour[present[i]], thin);
    slant_pixels_seen |= s.pixels;
    if (std::max(s.falling, s.rising) >= slant_pixels &&
        s.falling + s.rising > best_slant.falling + best_slant.rising) {
      slanted = i;
      best_slant = s;
    }
  }
  if (slanted >= 0) {
    int background = -1;
    for (int i = 0; i < count; ++i) {
      if (i == slanted) continue;
      if (background < 0 ||
          std::popcount(by_colour[present[i]]) > std::popcount(by_colour[present[background]]))
        background = i;
    }
    const bool both = best_slant.falling >= slant_pixels && best_slant.rising >= slant_pixels;
    cell.glyph = both ? "\u2573" : best_slant.falling >= best_slant.rising ? "\u2572" : "\u2571";
    cell.foreground = present[slanted];
    cell.background = present[background];
    return cell;
  }
  // The few pixels of a diagonal too short to show as one weigh as little as any others.
  const Mask heavy = thin & ~slant_pixels_seen;
  const auto weight = [&](Mask m) {
    return std::popcount(m) + (thin_weight - 1) * std::popcount(m & heavy);
  };
  int best = std::numeric_limits<int>::max();
  for (int i = 0; i < count; ++i) {  // one colour for the whole cell
    int cost = 0;
    for (int j = 0; j < count; ++j)
      if (j != i) cost += weight(by_colour[present[j]]);
    if (cost < best) {
      best = cost;
      cell.foreground = cell.background = present[i];
    }
  }
  for (int f = 0; f < count; ++f) {
    for (int b = 0; b < count; ++b) {
      if (f == b) continue;
      for (const Shape& shape : shapes) {
        int cost = 0;
        for (int i = 0; i < count; ++i) {
          const Mask pixels_of = by_colour[present[i]];
          if (i == f)
            cost += weight(pixels_of & ~shape.mask);
          else if (i == b)
            cost += weight(pixels_of & shape.mask);
          else
            cost += weight(pixels_of);
        }
        if (cost < best) {
          best = cost;
          cell.glyph = shape.glyph;
          cell.foreground = present[f];
          cell.background = present[b];
        }
      }
    }
  }
  return cell;
}

Frame block_frame(const Pixels& pixels) {
  Frame frame;
  for (int row = 0; row < pc::text_rows; ++row)
    for (int column = 0; column < pc::text_columns; ++column)
      frame[row][column] = block_cell(pixels, row, column);
  return frame;
}

}  // namespace term
