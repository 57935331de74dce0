// The three fonts against the PC's own: every character inside its cell, upright strokes two
// pixels wide, capitals seven pixels wide, and the VGA's ninth column.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/display_picture.h"
#include "platform/pc/font8x8.h"
#include "platform/pc/text_fonts.h"

namespace {

struct Font {
  const char* name;
  const uint8_t* (*glyph)(uint8_t);
  int height;
};
constexpr Font fonts[] = {
    {"8x8", pc::font_glyph, 8}, {"8x14", pc::font8x14_glyph, 14}, {"8x16", pc::font8x16_glyph, 16}};

bool lit(const Font& f, int c, int row, int column) {
  return f.glyph(static_cast<uint8_t>(c))[row] & (0x80 >> column);
}

// Characters that fill or cross their cells so that neighbours join: the shades, lines and
// blocks (B0h-DFh), the underscore, the inverse bullet and ring (08h, 0Ah), and the halves of
// the integral sign (F4h, F5h), which meet across two rows.
bool joins_neighbours(int c) {
  return (c >= 0xB0 && c <= 0xDF) || c == '_' || c == 0x08 || c == 0x0A || c == 0xF4 || c == 0xF5;
}

// The widths of the lit runs of one row, left to right.
std::vector<int> runs(const Font& f, int c, int row) {
  std::vector<int> widths;
  for (int column = 0; column < 8; ++column) {
    if (!lit(f, c, row, column)) continue;
    if (column == 0 || !lit(f, c, row, column - 1)) widths.push_back(0);
    ++widths.back();
  }
  return widths;
}

TEST(FontShapes, EveryCharacterButTheBlanksIsDrawnInsideItsCell) {
  for (const Font& f : fonts) {
    for (int c = 0; c < 256; ++c) {
      int ink = 0;
      for (int row = 0; row < f.height; ++row)
        for (int column = 0; column < 8; ++column) ink += lit(f, c, row, column);
      const bool blank = c == 0 || c == ' ' || c == 0xFF;
      EXPECT_EQ(ink == 0, blank) << f.name << " character " << c;
      if (joins_neighbours(c)) continue;
      // The eighth column keeps characters apart; in the taller cells the first and last rows
      // keep the text rows apart.
      for (int row = 0; row < f.height; ++row) {
        EXPECT_FALSE(lit(f, c, row, 7)) << f.name << " character " << c << " row " << row;
      }
      if (f.height > 8) {
        EXPECT_EQ(runs(f, c, 0).size() + runs(f, c, f.height - 1).size(), 0u)
            << f.name << " character " << c;
      }
    }
  }
}

// One-pixel runs at the same column in two rows running: a thin upright stroke. The middle
// stroke of m, w, M and W is thin by design (three upright strokes in seven columns), and so is
// the dot inside the zero.
const std::string thin_middle = "mwMW";

bool thin_at(const Font& f, int c, int row, int column) {
  return lit(f, c, row, column) && (column == 0 || !lit(f, c, row, column - 1)) &&
         (column == 7 || !lit(f, c, row, column + 1));
}

TEST(FontShapes, UprightStrokesAreTwoPixelsWide) {
  std::string letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters += c;
  for (char c = 'a'; c <= 'z'; ++c) letters += c;
  for (char c = '0'; c <= '9'; ++c) letters += c;
  for (const Font& f : fonts) {
    for (const char c : letters) {
      if (thin_middle.find(c) != std::string::npos) continue;
      for (int row = 0; row + 1 < f.height; ++row) {
        for (int column = 0; column < 8; ++column) {
          if (c == '0' && column == 3) continue;  // the zero's dot, one pixel wide
          EXPECT_FALSE(thin_at(f, c, row, column) && thin_at(f, c, row + 1, column))
              << f.name << " '" << c << "' rows " << row << "-" << row + 1 << " column " << column;
        }
      }
    }
    // and the exceptions keep their outer strokes two wide
    for (const char c : thin_middle) {
      for (int row = 0; row < f.height; ++row) {
        for (const int column : {0, 6}) EXPECT_FALSE(thin_at(f, c, row, column)) << f.name << c;
      }
    }
  }
}

TEST(FontShapes, WideCapitalsFillSevenColumns) {
  for (const Font& f : fonts) {
    for (const char c : std::string("AHMNOUW")) {
      int left = 8, right = -1;
      for (int row = 0; row < f.height; ++row) {
        for (int column = 0; column < 8; ++column) {
          if (!lit(f, c, row, column)) continue;
          left = std::min(left, column);
          right = std::max(right, column);
        }
      }
      EXPECT_EQ(left, 0) << f.name << " '" << c << "'";
      EXPECT_EQ(right, 6) << f.name << " '" << c << "'";
    }
  }
}

// The taller fonts' letters stand on one baseline, with descenders below it: row 11 of 16 and
// row 10 of 14 is the lowest row of every capital, three and two rows of tails below.
TEST(FontShapes, TallFontsStandOnTheBaselineWithTailsBelow) {
  const struct {
    const Font& font;
    int baseline, lowest_tail;
  } cases[] = {{fonts[1], 10, 12}, {fonts[2], 11, 14}};
  for (const auto& c : cases) {
    const auto lowest = [&](int character) {
      int row = -1;
      for (int y = 0; y < c.font.height; ++y)
        if (!runs(c.font, character, y).empty()) row = y;
      return row;
    };
    for (int character = 'A'; character <= 'Z'; ++character) {
      if (character == 'Q') continue;  // its tail
      EXPECT_EQ(lowest(character), c.baseline) << c.font.name << " " << char(character);
    }
    for (const char character : std::string("acemnosuvwxz")) {
      EXPECT_EQ(lowest(character), c.baseline) << c.font.name << " " << character;
    }
    for (const char character : std::string("gjpqy")) {
      EXPECT_EQ(lowest(character), c.lowest_tail) << c.font.name << " " << character;
      EXPECT_FALSE(runs(c.font, character, c.baseline).empty()) << c.font.name << " " << character;
    }
  }
}

TEST(FontShapes, NinthColumnRepeatsTheEighthForC0ToDFOnly) {
  auto m = std::make_unique<pc::Machine>();
  frontend::DisplayPicture picture;
  for (const pc::Display display : {pc::Display::vga, pc::Display::mono}) {
    m->display = display;
    const frontend::CellSize cell = frontend::text_cell(display);
    ASSERT_EQ(cell.width, 9);
    for (int c = 0; c < 256; ++c) m->cells[c / 80][c % 80] = {static_cast<uint8_t>(c), 0x1F};
    frontend::display_picture(*m, picture);
    for (int c = 0; c < 256; ++c) {
      const bool repeats = c >= 0xC0 && c <= 0xDF;
      const int x = (c % 80) * 9, top = (c / 80) * cell.height;
      for (int y = top; y < top + cell.height; ++y) {
        const uint8_t eighth = picture.pixels[static_cast<size_t>(y) * picture.width + x + 7];
        const uint8_t ninth = picture.pixels[static_cast<size_t>(y) * picture.width + x + 8];
        // the background: blue on the VGA, dark on the monochrome monitor
        const int background = display == pc::Display::mono ? 0 : 1;
        ASSERT_EQ(ninth, repeats ? eighth : background) << "character " << c << " row " << y - top;
      }
    }
  }
}

}  // namespace
