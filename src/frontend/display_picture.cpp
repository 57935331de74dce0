#include "frontend/display_picture.h"

#include <cstring>

#include "platform/pc/font8x8.h"
#include "platform/pc/text_fonts.h"

namespace frontend {
namespace {

const uint8_t* glyph_for(int cell_height, uint8_t character) {
  if (cell_height == 16) return pc::font8x16_glyph(character);
  if (cell_height == 14) return pc::font8x14_glyph(character);
  return pc::font_glyph(character);
}

// The monochrome adapter has no colours, only its monitor's intensities: off, normal and bright
// (shown in the palette's black, light grey and white). Foreground and background 0 hide the
// character; background 7 with foreground 0 is reverse video; foreground 1 underlines it (with
// the intensity bit, bright); every other pair is normal video, bright with the intensity bit.
struct CellLook {
  uint8_t foreground;
  uint8_t background;
  bool underline;
};
constexpr uint8_t mono_normal = 7, mono_bright = 15;
constexpr int mono_underline_row = 13;  // the cell's last line, where the adapter draws it

CellLook mono_look(uint8_t attribute) {
  const uint8_t intensity = (attribute & 0x08) ? mono_bright : mono_normal;
  switch (attribute & 0x77) {
    case 0x00:
      return {0, 0, false};
    case 0x70:
      return {0, mono_normal, false};
    default:
      return {intensity, 0, (attribute & 0x07) == 0x01};
  }
}

CellLook colour_look(uint8_t attribute) {
  return {static_cast<uint8_t>(attribute & 0x0F), static_cast<uint8_t>((attribute >> 4) & 0x07),
          false};
}

}  // namespace

CellSize text_cell(pc::Display display) {
  switch (display) {
    case pc::Display::vga:
      return {9, 16};
    case pc::Display::ega:
      return {8, 14};
    case pc::Display::cga:
      return {8, 8};
    case pc::Display::mono:
      return {9, 14};
  }
  return {8, 8};
}

void display_picture(const pc::Machine& m, DisplayPicture& out, bool blink_phase_on) {
  if (pc::shows_graphics(m)) {
    const int scan = m.display == pc::Display::vga ? 2 : 1;  // the VGA shows 200 lines as 400
    out.width = pc::screen_width;
    out.height = pc::screen_height * scan;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
      std::memcpy(&out.pixels[static_cast<size_t>(y) * out.width], m.pixels[y / scan],
                  pc::screen_width);
    }
    return;
  }
  const CellSize cell = text_cell(m.display);
  out.width = pc::text_columns * cell.width;
  out.height = pc::text_rows * cell.height;
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  draw_text_cells(m, cell, out.pixels.data(), out.width, blink_phase_on);
}

void draw_text_cells(const pc::Machine& m, CellSize cell, uint8_t* out, int stride,
                     bool blink_phase_on) {
  // BIOS modes 0 and 1: 40 columns, each glyph pixel two pixels wide.
  const int scale = pc::shows_forty_columns(m) ? 2 : 1;
  uint8_t cell_line[9];
  for (int row = 0; row < pc::text_rows; ++row) {
    for (int column = 0; column < pc::text_columns / scale; ++column) {
      const pc::TextCell& text = m.cells[row][column];
      const CellLook look =
          m.display == pc::Display::mono ? mono_look(text.attribute) : colour_look(text.attribute);
      const uint8_t foreground = look.foreground;
      const uint8_t background = look.background;
      const bool hidden = (text.attribute & 0x80) && !blink_phase_on;
      const bool line_character = text.character >= 0xC0 && text.character <= 0xDF;
      const uint8_t* glyph = glyph_for(cell.height, text.character);
      for (int y = 0; y < cell.height; ++y) {
        // The underline runs through the ninth column too, joining the next cell's.
        const bool underline = !hidden && look.underline && y == mono_underline_row;
        const uint8_t bits = hidden ? 0 : underline ? 0xFF : glyph[y];
        for (int x = 0; x < 8; ++x) cell_line[x] = (bits & (0x80 >> x)) ? foreground : background;
        if (cell.width == 9) {
          cell_line[8] = line_character || underline ? cell_line[7] : background;
        }
        uint8_t* line =
            &out[static_cast<size_t>(row * cell.height + y) * stride + column * cell.width * scale];
        for (int x = 0; x < cell.width * scale; ++x) line[x] = cell_line[x / scale];
      }
    }
  }
}

}  // namespace frontend
