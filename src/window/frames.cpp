#include "window/frames.h"

#include <cstdio>

#include "frontend/display_picture.h"
#include "frontend/screen_image.h"

namespace window {
namespace {

bool write_frame(const std::string& path, const pc::Machine& machine, bool blink_shown) {
  static frontend::DisplayPicture picture;
  frontend::display_picture(machine, picture, blink_shown);
  const std::string part = path + ".part";
  if (!hosted::write_indexed_png(part, picture.width, picture.height, picture.pixels.data(),
                                 frontend::palette)) {
    return false;
  }
  return std::rename(part.c_str(), path.c_str()) == 0;
}

}  // namespace

bool dump_frames(const std::string& dir, int number, const pc::Machine& machine) {
  char name[16];
  std::snprintf(name, sizeof name, "/%02d-", number);
  const std::string base = dir + name;
  // The "on" file last: its arrival says both are there.
  return write_frame(base + "off.png", machine, false) &&
         write_frame(base + "on.png", machine, true);
}

}  // namespace window
