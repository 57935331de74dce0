#include "web/picture.h"

#include <cstring>
#include <vector>

#include "frontend/display_picture.h"
#include "frontend/screen_image.h"
#include "frontend/sharp_scaling.h"

namespace web {

// The picture the VGA shows (text 720x400 in 9x16 cells, graphics 640x400), as the window and
// the runner's pictures have it, in the palette's colours.
void take_picture(const pc::Machine& m, bool blink_on, Picture& out) {
  static frontend::DisplayPicture picture;
  frontend::display_picture(m, picture, blink_on);
  out.width = picture.width;
  out.height = picture.height;
  uint8_t* pixel = out.rgba;
  for (const uint8_t colour_number : picture.pixels) {
    const hosted::Rgb colour = frontend::palette[colour_number & 0x0F];
    pixel[0] = colour.red;
    pixel[1] = colour.green;
    pixel[2] = colour.blue;
    pixel[3] = 0xFF;
    pixel += 4;
  }
}

const uint8_t* scaled_sharp(const Picture& picture, int width, int height) {
  static std::vector<uint32_t> out;
  out.resize(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0));
  const auto across = frontend::axis_taps(picture.width, width, frontend::Scaling::sharp);
  const auto down = frontend::axis_taps(picture.height, height, frontend::Scaling::sharp);
  // Four bytes a pixel, mixed byte by byte: the same in any order of the channels.
  const auto pixel = [&](int x, int y) {
    uint32_t value;
    std::memcpy(&value, &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4], 4);
    return value;
  };
  for (int y = 0; y < height; ++y) {
    const frontend::Tap& row = down[y];
    for (int x = 0; x < width; ++x) {
      const frontend::Tap& column = across[x];
      const uint32_t upper = frontend::mix(pixel(column.first, row.first),
                                           pixel(column.second, row.first), column.weight);
      const uint32_t lower = frontend::mix(pixel(column.first, row.second),
                                           pixel(column.second, row.second), column.weight);
      out[static_cast<size_t>(y) * width + x] = frontend::mix(upper, lower, row.weight);
    }
  }
  return reinterpret_cast<const uint8_t*>(out.data());
}

}  // namespace web
