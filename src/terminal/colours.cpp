#include "terminal/colours.h"

#include <cstring>

#include "frontend/screen_image.h"

namespace term {
namespace {

// The PC counts blue, green, cyan, red ...; ANSI counts red, green, yellow, blue ...: bit 0 and
// bit 2 of the colour number change places. The bright half follows the same order.
constexpr int pc_to_ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

std::string rgb_parameters(const char* lead, uint8_t pc_colour) {
  const hosted::Rgb& c = frontend::palette[pc_colour & 0x0F];
  return std::string(lead) + ";2;" + std::to_string(c.red) + ";" + std::to_string(c.green) + ";" +
         std::to_string(c.blue);
}

}  // namespace

ColourDepth colour_depth_from(const char* colorterm) {
  if (colorterm &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColourDepth::truecolor;
  return ColourDepth::ansi16;
}

int ansi_colour(uint8_t pc_colour) {
  return pc_to_ansi[pc_colour & 0x0F];
}

bool shown_reversed(uint8_t foreground, uint8_t background) {
  const auto brightness = [](uint8_t c) {
    const hosted::Rgb& rgb = frontend::palette[c & 0x0F];
    return 299 * rgb.red + 587 * rgb.green + 114 * rgb.blue;
  };
  return brightness(background) > brightness(foreground);
}

std::string foreground_parameters(uint8_t pc_colour, ColourDepth depth) {
  if (depth == ColourDepth::none) return {};
  if (depth == ColourDepth::truecolor) return rgb_parameters("38", pc_colour);
  const int ansi = ansi_colour(pc_colour);
  return std::to_string(ansi < 8 ? 30 + ansi : 90 + ansi - 8);
}

std::string background_parameters(uint8_t pc_colour, ColourDepth depth) {
  if (depth == ColourDepth::none) return {};
  if (depth == ColourDepth::truecolor) return rgb_parameters("48", pc_colour);
  const int ansi = ansi_colour(pc_colour);
  return std::to_string(ansi < 8 ? 40 + ansi : 100 + ansi - 8);
}

}  // namespace term
