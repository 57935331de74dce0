// How the display's picture (frontend::display_picture: VGA text 720x400, graphics 640x400, and so
// on) fills the window. By default as the monitor shows it: stretched to a 4:3 face, as tall as the
// largest whole number of the face's lines the window holds; the face's lines are those of the
// display's text picture, and a mode of fewer lines (the EGA's 200-line graphics on its 350-line
// monitor) fills the same face, by a factor that is not whole. With square pixels: the picture
// scaled by the largest whole factor the window holds. Either way centred, the rest black; a
// window too small for one factor gets the picture shrunk to fit, aspect kept. Along an axis
// scaled by a whole factor each window pixel shows the picture's pixel under its centre; across
// the 4:3 face, which is not a whole factor wide, the picture is scaled sharp or nearest
// (frontend/sharp_scaling.h). No SDL here, so the tests can check the pixels on their own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frontend/display_picture.h"
#include "frontend/sharp_scaling.h"

namespace window {

enum class Aspect : uint8_t { monitor, square };
using frontend::Scaling;

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The width of a 4:3 face this many lines tall, to the nearest pixel.
inline int four_by_three_width(int height) {
  return (8 * height + 3) / 6;
}

// The size of a picture of this size as shown at factor scale (scale lines for each of its own).
inline Rect shown_size(int picture_width, int picture_height, Aspect aspect, int scale) {
  const int height = picture_height * scale;
  const int width = aspect == Aspect::monitor ? four_by_three_width(height) : picture_width * scale;
  return {0, 0, width, height};
}

// The largest whole factor at which the picture fits a window of this size (0 if none).
inline int whole_scale(int window_width, int window_height, int picture_width, int picture_height,
                       Aspect aspect) {
  if (picture_width <= 0 || picture_height <= 0) return 0;
  int scale = window_height / picture_height;
  while (scale > 0 &&
         shown_size(picture_width, picture_height, aspect, scale).width > window_width) {
    --scale;
  }
  return scale;
}

// The lines of the display's monitor face: those of its text picture, its tallest.
inline int face_lines(pc::Display display) {
  return frontend::text_cell(display).height * pc::text_rows;
}

// Where the picture goes in a window of this size. On the monitor the picture fills the face of
// face_lines lines (0: its own lines) whatever its own lines.
inline Rect picture_rect(int window_width, int window_height, int picture_width, int picture_height,
                         Aspect aspect, int face_lines = 0) {
  Rect r;
  const int lines = aspect == Aspect::monitor && face_lines > 0 ? face_lines : picture_height;
  if (const int scale = whole_scale(window_width, window_height, picture_width, lines, aspect);
      scale > 0) {
    r = shown_size(picture_width, lines, aspect, scale);
  } else if (picture_width > 0 && picture_height > 0) {
    // Width over height of the shown picture, as a fraction.
    const int across = aspect == Aspect::monitor ? 4 : picture_width;
    const int down = aspect == Aspect::monitor ? 3 : picture_height;
    r.width = std::max(0, std::min(window_width, window_height * across / down));
    r.height = r.width * down / across;
  }
  r.x = (window_width - r.width) / 2;
  r.y = (window_height - r.height) / 2;
  return r;
}

// Draws the picture (colour numbers) into a window-sized buffer of 32-bit pixels of four 8-bit
// channels, pitch counted in pixels; colours holds the 16 colour numbers' pixel values, border
// the value around it; face_lines as for picture_rect.
inline void present(const frontend::DisplayPicture& picture, Aspect aspect, Scaling scaling,
                    const uint32_t colours[16], uint32_t border, uint32_t* out, int width,
                    int height, int pitch, int face_lines = 0) {
  const Rect rect = picture_rect(width, height, picture.width, picture.height, aspect, face_lines);
  const std::vector<frontend::Tap> across = frontend::axis_taps(picture.width, rect.width, scaling);
  const std::vector<frontend::Tap> down = frontend::axis_taps(picture.height, rect.height, scaling);
  const auto source_line = [&](int source_y, uint32_t* pixel) {
    const uint8_t* source = &picture.pixels[static_cast<size_t>(source_y) * picture.width];
    for (int x = 0; x < rect.width; ++x) {
      const frontend::Tap& t = across[x];
      pixel[x] = frontend::mix(colours[source[t.first] & 0x0F], colours[source[t.second] & 0x0F],
                               t.weight);
    }
  };
  std::vector<uint32_t> second_line;
  const frontend::Tap* previous = nullptr;
  for (int y = 0; y < height; ++y) {
    uint32_t* line = out + static_cast<size_t>(y) * pitch;
    if (y < rect.y || y >= rect.y + rect.height) {
      std::fill(line, line + width, border);
      previous = nullptr;
      continue;
    }
    const frontend::Tap& t = down[y - rect.y];
    if (previous && previous->first == t.first && previous->second == t.second &&
        previous->weight == t.weight) {
      std::memcpy(line, line - pitch, sizeof(uint32_t) * static_cast<size_t>(width));
      continue;
    }
    previous = &t;
    std::fill(line, line + rect.x, border);
    source_line(t.first, line + rect.x);
    if (t.weight != 0) {
      second_line.resize(static_cast<size_t>(rect.width));
      source_line(t.second, second_line.data());
      for (int x = 0; x < rect.width; ++x) {
        line[rect.x + x] = frontend::mix(line[rect.x + x], second_line[x], t.weight);
      }
    }
    std::fill(line + rect.x + rect.width, line + width, border);
  }
}

// The window's size at --scale N: N times the display's text picture (the largest it shows),
// stretched to 4:3 unless the pixels are square.
inline Rect window_size(pc::Display display, Aspect aspect, int scale) {
  return shown_size(frontend::text_cell(display).width * pc::text_columns, face_lines(display),
                    aspect, scale);
}

}  // namespace window
