#include "terminal/sixel.h"

#include "frontend/screen_image.h"

namespace term {
namespace {

int percent(uint8_t value) {
  return (value * 100 + 127) / 255;
}

// One colour's row of sixels, run-length coded; trailing empty sixels are left out.
void append_runs(std::string& out, const std::string& sixels) {
  size_t end = sixels.size();
  while (end > 0 && sixels[end - 1] == '?') --end;
  for (size_t i = 0; i < end;) {
    size_t j = i;
    while (j < end && sixels[j] == sixels[i]) ++j;
    const size_t run = j - i;
    if (run >= 4) {
      out += '!';
      out += std::to_string(run);
      out += sixels[i];
    } else {
      out.append(run, sixels[i]);
    }
    i = j;
  }
}

}  // namespace

std::string sixel_image(const Pixels& pixels, int scale_x, int scale_y) {
  const int width = pc::screen_width * scale_x;
  const int height = pc::screen_height * scale_y;
  // P2 = 1: sixel bits that are 0 leave the screen alone, which matters only below the last
  // row of the image, in the unused part of the last band.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (int c = 0; c < 16; ++c) {
    const hosted::Rgb& rgb = frontend::palette[c];
    // Appended piece by piece: GCC 12 at -O3 misreads "#" + std::to_string(...) as overlapping.
    out += '#';
    out += std::to_string(c);
    out += ";2;";
    out += std::to_string(percent(rgb.red));
    out += ';';
    out += std::to_string(percent(rgb.green));
    out += ';';
    out += std::to_string(percent(rgb.blue));
  }
  std::string sixels[16];
  for (int top = 0; top < height; top += 6) {
    bool used[16] = {};
    for (auto& s : sixels) s.assign(width, '\0');
    for (int x = 0; x < width; ++x) {
      for (int i = 0; i < 6 && top + i < height; ++i) {
        const uint8_t c = pixels[(top + i) / scale_y][x / scale_x] & 0x0F;
        sixels[c][x] = static_cast<char>(sixels[c][x] | (1 << i));
        used[c] = true;
      }
    }
    bool first = true;
    for (int c = 0; c < 16; ++c) {
      if (!used[c]) continue;
      if (!first) out += '$';
      first = false;
      out += '#';
      out += std::to_string(c);
      for (char& s : sixels[c]) s = static_cast<char>(s + '?');
      append_runs(out, sixels[c]);
    }
    if (top + 6 < height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace term
