#include "window/frames.h"

#include <cstdio>

#include "frontend/display_picture.h"
#include "frontend/screen_image.h"
#include "hosted/file_io.h"
#include "hosted/png.h"

namespace window {
namespace {

bool write_frame(const std::string& path, const pc::Machine& machine, bool blink_shown,
                 std::string& error) {
  static frontend::DisplayPicture picture;
  frontend::display_picture(machine, picture, blink_shown);
  return hosted::write_replacing(
      path,
      [](const std::string& temporary) {
        return hosted::write_indexed_png(temporary, picture.width, picture.height,
                                         picture.pixels.data(), frontend::palette);
      },
      error);
}

}  // namespace

bool dump_frames(const std::string& dir, int number, const pc::Machine& machine,
                 std::string& error) {
  char name[16];
  std::snprintf(name, sizeof name, "/%02d-", number);
  const std::string base = dir + name;
  // The "on" file last: its arrival says both are there.
  return write_frame(base + "off.png", machine, false, error) &&
         write_frame(base + "on.png", machine, true, error);
}

}  // namespace window
