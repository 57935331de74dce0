#include "web/picture.h"

#include "platform/pc/screen_image.h"

namespace web {

// For now the emulated PC's 640x200 screen with every row twice, as the window shows it.
void take_picture(const pc::Machine& m, bool blink_on, Picture& out) {
  static uint8_t screen[pc::screen_height][pc::screen_width];
  pc::render_screen(m, screen, blink_on);
  out.width = pc::screen_width;
  out.height = 2 * pc::screen_height;
  uint8_t* pixel = out.rgba;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x, pixel += 4) {
      const pc::Rgb colour = pc::palette[screen[y / 2][x] & 0x0F];
      pixel[0] = colour.red;
      pixel[1] = colour.green;
      pixel[2] = colour.blue;
      pixel[3] = 0xFF;
    }
  }
}

}  // namespace web
