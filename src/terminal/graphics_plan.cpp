#include "terminal/graphics_plan.h"

#include <string>

#include "platform/pc/machine.h"
#include "terminal/blocks.h"

namespace term {

bool has_sixel(const TerminalReport& report) {
  for (size_t i = 1; i < report.attributes.size(); ++i) {
    if (report.attributes[i] == 4) return true;
  }
  return false;
}

bool area_pixels(const TerminalReport& report, int columns, int rows, int& width, int& height) {
  if (report.cell_width > 0 && report.cell_height > 0) {
    width = report.cell_width * columns;
    height = report.cell_height * rows;
    return true;
  }
  if (report.window_width > 0 && report.window_height > 0) {
    width = report.window_width;
    height = report.window_height;
    return true;
  }
  if (report.area_width > 0 && report.area_height > 0) {
    width = report.area_width;
    height = report.area_height;
    return true;
  }
  return false;
}

GraphicsPlan plan_graphics(GraphicsChoice choice, const TerminalReport& report, int columns,
                           int rows) {
  GraphicsPlan plan;
  if (choice == GraphicsChoice::blocks || choice == GraphicsChoice::lines) return plan;
  if (choice == GraphicsChoice::automatic && !has_sixel(report)) return plan;
  int width = 0;
  int height = 0;
  if (!area_pixels(report, columns, rows, width, height)) {
    plan.sixel = true;  // nothing known of the size: trust the terminal
    return plan;
  }
  const int spare_row = report.cell_height > 0 ? report.cell_height : (height + rows - 1) / rows;
  const auto fits = [&](int scale_y) {
    return pc::screen_width <= width && pc::screen_height * scale_y + spare_row <= height;
  };
  if (fits(2)) {
    plan.sixel = true;
    plan.scale_y = 2;
  } else if (fits(1) || choice == GraphicsChoice::sixel) {
    plan.sixel = true;
  }
  return plan;
}

Glyphs cell_glyphs(GraphicsChoice choice, bool in_xterm, bool on_console) {
  if (choice == GraphicsChoice::lines) return Glyphs::lines;
  if (choice == GraphicsChoice::automatic && (in_xterm || on_console)) return Glyphs::lines;
  return Glyphs::blocks;
}

bool linux_console(const char* term) {
  if (!term) return false;
  const std::string name = term;
  return name == "linux" || name.rfind("linux-", 0) == 0;
}

}  // namespace term
