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

// The stop bits of the row being searched: border or paint colour. Eight stop bytes past the
// row's end let a search for the next stop pixel run without a bound.
uint8_t stops[platform::fill_stop_bytes + 8];

bool stop_at(int x) {
  return stops[x >> 3] & (0x80 >> (x & 7));
}

// Four bytes of stop bits at once: 32 pixels all of one kind are passed in one step.
uint32_t stop_word(const uint8_t* at) {
  uint32_t word;
  __builtin_memcpy(&word, at, sizeof word);
  return word;
}

// The first pixel from x rightwards, up to limit, that is not a stop pixel; limit + 1 if none.
// A byte is searched with one bit scan, and 32 stop pixels are passed at once.
int scan_to_open(int x, int limit) {
  const uint8_t* at = stops + (x >> 3);
  const uint8_t* const last = stops + (limit >> 3);
  unsigned bits = static_cast<uint8_t>(~*at) & (0xFFu >> (x & 7));  // this pixel and rightwards
  while (bits == 0) {
    if (at == last) return limit + 1;
    ++at;
    while (at + 4 <= last && stop_word(at) == 0xFFFFFFFFu) at += 4;
    bits = static_cast<uint8_t>(~*at);
  }
  const int found = static_cast<int>(at - stops) * 8 + __builtin_clz(bits) - 24;
  return found <= limit ? found : limit + 1;
}

// The first stop pixel from x rightwards; width if none. The stop bytes past the row end the
// search of whole words; in a word the first pixel is the top bit of its first byte in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stop words are read little-endian");
int run_end(int x) {
  const uint8_t* at = stops + (x >> 3);
  const unsigned bits = *at & (0xFFu >> (x & 7));
  int found;
  if (bits != 0) {
    found = static_cast<int>(at - stops) * 8 + __builtin_clz(bits) - 24;
  } else {
    ++at;
    while ((stop_word(at) | stop_word(at + 4)) == 0) at += 8;
    uint32_t word = stop_word(at);
    if (word == 0) word = stop_word(at += 4);
    found = static_cast<int>(at - stops) * 8 + __builtin_clz(__builtin_bswap32(word));
  }
  return found < width ? found : width;
}

// The first stop pixel from x leftwards; -1 if none.
int scan_left_to_stop(int x) {
  const uint8_t* at = stops + (x >> 3);
  unsigned bits = *at & (0xFFu << (7 - (x & 7)) & 0xFFu);  // x and leftwards
  while (bits == 0) {
    if (at == stops) return -1;
    --at;
    while (at >= stops + 4 && stop_word(at - 3) == 0) at -= 4;
    bits = *at;
  }
  return static_cast<int>(at - stops) * 8 + 7 - __builtin_ctz(bits);
}

void push(int y, int x_first, int x_last, int dy) {
  const int next_y = y + dy;
  if (next_y < 0 || next_y >= height) return;
  if (stack_depth == stack_capacity) {
    overflowed = true;
    return;
  }
  stack[stack_depth++] = Segment{static_cast<int16_t>(y), static_cast<int16_t>(x_first),
                                 static_cast<int16_t>(x_last), static_cast<int16_t>(dy)};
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

  // Pixels of one row (one column, where y is the longer axis) form a run, drawn as one span
  // (one column) when the other coordinate moves on.
  const int32_t major_start = x_major ? from.x : from.y;
  const int32_t major_step = x_major ? 1 : y_step;
  const int32_t minor_start = x_major ? from.y : from.x;
  const int32_t minor_step = x_major ? y_step : 1;
  int32_t run_start = major_start;
  int32_t run_minor = minor_start;
  for (int32_t i = 1; i <= longer + 1; ++i) {
    int32_t minor = run_minor;
    if (i <= longer) {
      remainder += 4 * shorter;
      if (remainder >= divisor) {
        remainder -= divisor;
        ++moved;
      }
      minor = minor_start + minor_step * moved;
    }
    if (minor != run_minor || i > longer) {
      const int32_t run_end = major_start + major_step * (i - 1);
      if (x_major) {
        span(run_minor, run_start, run_end, colour);
      } else {
        column(run_minor, major_step > 0 ? run_start : run_end,
               major_step > 0 ? run_end : run_start, colour);
      }
      run_start = run_end + major_step;
      run_minor = minor;
    }
  }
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
  const int16_t left = max16(min16(corner.x, opposite.x), 0);
  const int16_t right = min16(max16(corner.x, opposite.x), width - 1);
  const int16_t top = max16(min16(corner.y, opposite.y), 0);
  const int16_t bottom = min16(max16(corner.y, opposite.y), height - 1);
  if (left > right || top > bottom) return;
  platform::fill_rows(top, bottom, left, right, colour);
}

bool flood_fill(Point seed, uint8_t paint, uint8_t border) {
  if (seed.x < 0 || seed.x >= width || seed.y < 0 || seed.y >= height) return true;
  platform::read_fill_stops(seed.y, border, paint, stops);
  if (stop_at(seed.x)) return true;

  // Scanline fill: each stacked segment was painted on row y; the row y + dy beside it is
  // searched for runs still to be painted, and runs that reach past the segment's ends turn
  // back towards row y as well. A run's pixels are not read again while its row is searched,
  // since the search only moves on to the right of it.
  //
  // A run that is exactly its segment again, one row on, would be stacked and taken straight
  // back: the search follows it instead, row after row, and paints those rows as one block when
  // the column of them ends. Only the row past the block is read meanwhile, never a row of it.
  __builtin_memset(stops + platform::fill_stop_bytes, 0xFF, 8);
  stack_depth = 0;
  overflowed = false;
  push(seed.y, seed.x, seed.x, 1);
  push(static_cast<int16_t>(seed.y + 1), seed.x, seed.x, -1);

  while (stack_depth > 0) {
    Segment s = stack[--stack_depth];
    const int x_first = s.x_first;
    const int x_last = s.x_last;
    const int block_first = s.y + s.dy;  // rows from here to s.y are found and not yet painted
    for (;;) {
      const int y = s.y + s.dy;
      platform::read_fill_stops(static_cast<int16_t>(y), border, paint, stops);
      int x = x_first;
      int left;
      if (stop_at(x)) {
        x = scan_to_open(x, x_last);
        left = x;
      } else {
        left = scan_left_to_stop(x) + 1;
      }
      if (x > x_last) break;
      int right = run_end(x) - 1;
      const int next_y = y + s.dy;
      if (left == x_first && right == x_last && next_y >= 0 && next_y < height &&
          stack_depth < stack_capacity) {
        if (stack_depth + 1 > high_water) high_water = stack_depth + 1;
        s.y = static_cast<int16_t>(y);
        continue;
      }
      for (;;) {
        platform::fill_span(static_cast<int16_t>(y), static_cast<int16_t>(left),
                            static_cast<int16_t>(right), paint);
        push(y, left, right, s.dy);
        if (left < x_first) push(y, left, x_first - 1, -s.dy);
        if (right > x_last) push(y, x_last + 1, right, -s.dy);
        // right + 1 is a stop pixel or off the row
        if (right + 2 > x_last) break;
        x = scan_to_open(right + 2, x_last);
        if (x > x_last) break;
        left = x;
        right = run_end(x) - 1;
      }
      break;
    }
    if (s.y != block_first - s.dy) {
      platform::fill_rows(static_cast<int16_t>(s.dy > 0 ? block_first : s.y),
                          static_cast<int16_t>(s.dy > 0 ? s.y : block_first), s.x_first,
                          s.x_last, paint);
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
