#include "console/raster.h"

#include "platform/platform.h"

namespace raster {
namespace {

int16_t min16(int16_t a, int16_t b) {
  return a < b ? a : b;
}
int16_t max16(int16_t a, int16_t b) {
  return a > b ? a : b;
}

// One horizontal run, clipped; coordinates may lie anywhere in the signed 16-bit range.
void span(int32_t y, int32_t x_first, int32_t x_last, uint8_t colour) {
  if (y < 0 || y >= height) return;
  if (x_first < 0) x_first = 0;
  if (x_last >= width) x_last = width - 1;
  if (x_first > x_last) return;
  platform::fill_span(static_cast<int16_t>(y), static_cast<int16_t>(x_first),
                      static_cast<int16_t>(x_last), colour);
}

// One vertical run, clipped.
void column(int32_t x, int32_t y_first, int32_t y_last, uint8_t colour) {
  if (x < 0 || x >= width) return;
  if (y_first < 0) y_first = 0;
  if (y_last >= height) y_last = height - 1;
  if (y_first > y_last) return;
  platform::fill_column(static_cast<int16_t>(x), static_cast<int16_t>(y_first),
                        static_cast<int16_t>(y_last), colour);
}

struct Segment {
  int16_t y;
  int16_t x_first;
  int16_t x_last;
  int16_t dy;  // the direction in which the segment's neighbours are still to be looked at
};

constexpr int stack_capacity = fill_stack_capacity;
Segment stack[stack_capacity];
int stack_depth = 0;
int high_water = 0;
bool overflowed = false;

// The stop bits of the row being searched: border or paint colour.
uint8_t stops[platform::fill_stop_bytes];

bool stop_at(int16_t x) {
  return stops[x >> 3] & (0x80 >> (x & 7));
}

// Four bytes of stop bits at once: 32 pixels all of one kind are passed in one step.
uint32_t stop_word(int16_t x) {
  uint32_t word;
  __builtin_memcpy(&word, &stops[x >> 3], sizeof word);
  return word;
}

// The first pixel from x rightwards, up to limit, whose stop bit is want; limit + 1 if none.
// A byte is searched with one bit scan, and 32 pixels all of the other kind are passed at once.
int16_t scan_right(int16_t x, int16_t limit, bool want) {
  const uint32_t other_word = want ? 0x00000000u : 0xFFFFFFFFu;
  while (x <= limit) {
    unsigned bits = want ? stops[x >> 3] : static_cast<uint8_t>(~stops[x >> 3]);
    bits &= 0xFFu >> (x & 7);  // this pixel and those to its right
    if (bits != 0) {
      const int16_t found = static_cast<int16_t>((x & ~7) + __builtin_clz(bits) - 24);
      return found <= limit ? found : static_cast<int16_t>(limit + 1);
    }
    x = static_cast<int16_t>((x | 7) + 1);
    while (x + 31 <= limit && stop_word(x) == other_word) x = static_cast<int16_t>(x + 32);
  }
  return static_cast<int16_t>(limit + 1);
}

// The first stop pixel from x leftwards; -1 if none.
int16_t scan_left_to_stop(int16_t x) {
  while (x >= 0) {
    const unsigned bits = stops[x >> 3] & (0xFFu << (7 - (x & 7)) & 0xFFu);  // x and leftwards
    if (bits != 0) return static_cast<int16_t>((x & ~7) + 7 - __builtin_ctz(bits));
    x = static_cast<int16_t>((x & ~7) - 1);
    while (x >= 31 && stop_word(static_cast<int16_t>(x - 31)) == 0)
      x = static_cast<int16_t>(x - 32);
  }
  return -1;
}

void push(int16_t y, int16_t x_first, int16_t x_last, int16_t dy) {
  const int next_y = y + dy;
  if (next_y < 0 || next_y >= height) return;
  if (stack_depth == stack_capacity) {
    overflowed = true;
    return;
  }
  stack[stack_depth++] = Segment{y, x_first, x_last, dy};
  if (stack_depth > high_water) high_water = stack_depth;
}

}  // namespace

void line(Point from, Point to, uint8_t colour) {
  // Drawn from the end with the smaller x. At step i along the longer axis the other
  // coordinate has moved floor(i * shorter / longer + 3/4): the quotient and remainder of
  // (4 i shorter + 3 longer) / (4 longer) are carried from step to step.
  if (to.x < from.x) {
    const Point t = from;
    from = to;
    to = t;
  }
  const int32_t dx = static_cast<int32_t>(to.x) - from.x;
  const int32_t dy_signed = static_cast<int32_t>(to.y) - from.y;
  const int32_t dy = dy_signed < 0 ? -dy_signed : dy_signed;
  const int32_t y_step = dy_signed < 0 ? -1 : 1;
  const bool x_major = dx >= dy;
  const int32_t longer = x_major ? dx : dy;
  const int32_t shorter = x_major ? dy : dx;
  const int32_t divisor = 4 * longer;
  int32_t moved = 0;
  int32_t remainder = 3 * longer;
  if (divisor != 0 && remainder >= divisor) {
    moved = 1;
    remainder -= divisor;
  }

  if (x_major) {
    // Pixels of one row form a run: draw each run as a span.
    int32_t run_start = from.x;
    int32_t run_y = from.y;
    for (int32_t i = 1; i <= longer; ++i) {
      remainder += 4 * shorter;
      if (remainder >= divisor) {
        remainder -= divisor;
        ++moved;
      }
      const int32_t y = from.y + y_step * moved;
      if (y != run_y) {
        span(run_y, run_start, from.x + i - 1, colour);
        run_start = from.x + i;
        run_y = y;
      }
    }
    span(run_y, run_start, to.x, colour);
    return;
  }
  // Pixels of one column form a run: draw each run as a column.
  int32_t run_start = from.y;
  int32_t run_x = from.x;
  for (int32_t i = 1; i <= longer; ++i) {
    remainder += 4 * shorter;
    if (remainder >= divisor) {
      remainder -= divisor;
      ++moved;
    }
    const int32_t x = from.x + moved;
    if (x != run_x) {
      const int32_t run_end = from.y + y_step * (i - 1);
      column(run_x, y_step > 0 ? run_start : run_end, y_step > 0 ? run_end : run_start, colour);
      run_start = from.y + y_step * i;
      run_x = x;
    }
  }
  const int32_t last = to.y;
  column(run_x, y_step > 0 ? run_start : last, y_step > 0 ? last : run_start, colour);
}

void box(Point corner, Point opposite, uint8_t colour) {
  const int16_t left = min16(corner.x, opposite.x), right = max16(corner.x, opposite.x);
  const int16_t top = min16(corner.y, opposite.y), bottom = max16(corner.y, opposite.y);
  span(top, left, right, colour);
  span(bottom, left, right, colour);
  column(left, top + 1, bottom - 1, colour);
  column(right, top + 1, bottom - 1, colour);
}

void filled_box(Point corner, Point opposite, uint8_t colour) {
  const int16_t left = min16(corner.x, opposite.x), right = max16(corner.x, opposite.x);
  const int32_t top = max16(min16(corner.y, opposite.y), 0);
  const int32_t bottom = min16(max16(corner.y, opposite.y), height - 1);
  for (int32_t y = top; y <= bottom; ++y) span(y, left, right, colour);
}

bool flood_fill(Point seed, uint8_t paint, uint8_t border) {
  if (seed.x < 0 || seed.x >= width || seed.y < 0 || seed.y >= height) return true;
  platform::read_fill_stops(seed.y, border, paint, stops);
  if (stop_at(seed.x)) return true;

  // Scanline fill: each stacked segment was painted on row y; the row y + dy beside it is
  // searched for runs still to be painted, and runs that reach past the segment's ends turn
  // back towards row y as well. A run's pixels are not read again while its row is searched,
  // since the search only moves on to the right of it.
  stack_depth = 0;
  overflowed = false;
  push(seed.y, seed.x, seed.x, 1);
  push(static_cast<int16_t>(seed.y + 1), seed.x, seed.x, -1);

  while (stack_depth > 0) {
    const Segment s = stack[--stack_depth];
    const int16_t y = static_cast<int16_t>(s.y + s.dy);
    platform::read_fill_stops(y, border, paint, stops);

    int16_t x = s.x_first;
    bool in_run = !stop_at(x);
    int16_t left = in_run ? static_cast<int16_t>(scan_left_to_stop(x) + 1) : x;
    while (x <= s.x_last) {
      if (in_run) {
        const int16_t right = static_cast<int16_t>(scan_right(x, width - 1, true) - 1);
        platform::fill_span(y, left, right, paint);
        push(y, left, right, s.dy);
        if (left < s.x_first) {
          push(y, left, static_cast<int16_t>(s.x_first - 1), static_cast<int16_t>(-s.dy));
        }
        if (right > s.x_last) {
          push(y, static_cast<int16_t>(s.x_last + 1), right, static_cast<int16_t>(-s.dy));
        }
        x = static_cast<int16_t>(right + 1);
      }
      x = scan_right(x, s.x_last, false);
      if (x > s.x_last) break;
      left = x;
      in_run = true;
    }
    if (overflowed) return false;
  }
  return true;
}

int fill_high_water() {
  return high_water;
}
void reset_fill_high_water() {
  high_water = 0;
}

}  // namespace raster
