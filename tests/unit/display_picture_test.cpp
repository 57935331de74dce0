#include "frontend/display_picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/pc/text_fonts.h"
#include "test_support.h"

namespace {

class DisplayPicture : public ::testing::Test {
 protected:
  void SetUp() override { m = std::make_unique<pc::Machine>(); }

  void put(int row, int column, uint8_t character, uint8_t attribute) {
    m->cells[row][column] = {character, attribute};
  }

  int at(int x, int y) const {
    return picture.pixels.at(static_cast<size_t>(y) * picture.width + x);
  }

  std::unique_ptr<pc::Machine> m;
  frontend::DisplayPicture picture;
};

TEST_F(DisplayPicture, SizesPerDisplayAndMode) {
  const struct {
    pc::Display display;
    platform::VideoMode mode;
    int width, height;
  } cases[] = {
      {pc::Display::vga, platform::VideoMode::text_80x25, 720, 400},
      {pc::Display::vga, platform::VideoMode::graphics_640x200, 640, 400},
      {pc::Display::ega, platform::VideoMode::text_80x25, 640, 350},
      {pc::Display::ega, platform::VideoMode::graphics_640x200, 640, 200},
      {pc::Display::cga, platform::VideoMode::text_80x25, 640, 200},
      {pc::Display::mono, platform::VideoMode::text_80x25, 720, 350},
  };
  for (const auto& c : cases) {
    m->display = c.display;
    m->video_mode = c.mode;
    frontend::display_picture(*m, picture);
    EXPECT_EQ(picture.width, c.width)
        << static_cast<int>(c.display) << " mode " << static_cast<int>(c.mode);
    EXPECT_EQ(picture.height, c.height)
        << static_cast<int>(c.display) << " mode " << static_cast<int>(c.mode);
    EXPECT_EQ(picture.pixels.size(), static_cast<size_t>(c.width) * c.height);
  }
}

// The VGA's capital A as drawn for its 9x16 cells, typed here as the eye sees it; the last column
// is the ninth, which stays background for a letter.
// clang-format off
constexpr const char* vga_a[16] = {
    ".........",
    ".........",
    "..###....",
    ".##.##...",
    "##...##..",
    "##...##..",
    "##...##..",
    "#######..",
    "##...##..",
    "##...##..",
    "##...##..",
    "##...##..",
    ".........",
    ".........",
    ".........",
    ".........",
};
// clang-format on

TEST_F(DisplayPicture, VgaTextCellHoldsTheGlyphInItsColours) {
  put(3, 5, 'A', 0x1E);  // yellow on blue
  frontend::display_picture(*m, picture);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 9; ++x) {
      const int want = vga_a[y][x] == '#' ? 14 : 1;
      ASSERT_EQ(at(5 * 9 + x, 3 * 16 + y), want) << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(at(5 * 9 - 1, 3 * 16 + 6), 0);  // the cell to the left is untouched black
  EXPECT_EQ(at(6 * 9, 3 * 16 + 6), 0);
}

TEST_F(DisplayPicture, NinthColumnRepeatsTheEighthOnlyForLineCharacters) {
  const struct {
    uint8_t character;
    bool repeats;
  } cases[] = {
      {0xC4, true},  {0xC0, true},  {0xDB, true},  {0xDF, true}, {0xBF, false},
      {0xB0, false}, {0xB1, false}, {0xE0, false}, {'A', false},
  };
  for (pc::Display display : {pc::Display::vga, pc::Display::mono}) {
    m->display = display;
    const int height = frontend::text_cell(display).height;
    for (const auto& c : cases) {
      put(0, 0, c.character, 0x0F);
      frontend::display_picture(*m, picture);
      for (int y = 0; y < height; ++y) {
        const int want = c.repeats ? at(7, y) : 0;
        ASSERT_EQ(at(8, y), want) << "character " << int{c.character} << " row " << y;
      }
    }
  }
  // The horizontal line of C4h runs on unbroken through the ninth column into the next cell.
  m->display = pc::Display::vga;
  put(0, 0, 0xC4, 0x0F);
  put(0, 1, 0xC4, 0x0F);
  frontend::display_picture(*m, picture);
  int lit_rows = 0;
  for (int y = 0; y < 16; ++y) {
    bool whole = true;
    for (int x = 0; x < 18; ++x) whole = whole && at(x, y) == 15;
    lit_rows += whole;
  }
  EXPECT_EQ(lit_rows, 1);
}

TEST_F(DisplayPicture, EgaAndCgaCellsHaveNoNinthColumn) {
  const struct {
    pc::Display display;
    int height;
  } cases[] = {{pc::Display::ega, 14}, {pc::Display::cga, 8}};
  for (const auto& c : cases) {
    m->display = c.display;
    put(0, 0, 0xDB, 0x0C);  // a full block: every pixel of the cell, none of the next
    frontend::display_picture(*m, picture);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < 8; ++x) ASSERT_EQ(at(x, y), 12) << x << "," << y;
      ASSERT_EQ(at(8, y), 0);
    }
    ASSERT_EQ(at(0, c.height), 0) << "the next row begins";
  }
}

TEST_F(DisplayPicture, EgaTextUsesTheFourteenRowFont) {
  m->display = pc::Display::ega;
  put(24, 79, 'g', 0x4F);  // white on red, in the last cell
  frontend::display_picture(*m, picture);
  const uint8_t* glyph = pc::font8x14_glyph('g');
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int want = (glyph[y] & (0x80 >> x)) ? 15 : 4;
      ASSERT_EQ(at(79 * 8 + x, 24 * 14 + y), want) << x << "," << y;
    }
  }
}

// The monochrome adapter's monitor, typed as it shows eight cells in its 9x14 cells: '.' dark,
// 'o' normal, '#' bright. Upper half blocks in normal (07h) and bright (0Fh) video; blanks with
// foreground 1 and 9, underlined on the last line (normal, bright), right through the ninth
// column; a right half block in reverse video (70h: dark on normal); a block that does not show
// (00h); a light red lower half block on blue (1Ch), which is bright on dark; an upper half block
// in 71h, underlined (the background does not count).
// clang-format off
constexpr const char* mono_cells[14] = {
//   DF 07    DF 0F    20 01    20 09    DE 70    DB 00    DC 1C    DF 71
    "ooooooooo#########..................oooo.......................ooooooooo",
    "ooooooooo#########..................oooo.......................ooooooooo",
    "ooooooooo#########..................oooo.......................ooooooooo",
    "ooooooooo#########..................oooo.......................ooooooooo",
    "ooooooooo#########..................oooo.......................ooooooooo",
    "ooooooooo#########..................oooo.......................ooooooooo",
    "ooooooooo#########..................oooo.......................ooooooooo",
    "....................................oooo..............#########.........",
    "....................................oooo..............#########.........",
    "....................................oooo..............#########.........",
    "....................................oooo..............#########.........",
    "....................................oooo..............#########.........",
    "....................................oooo..............#########.........",
    "..................ooooooooo#########oooo..............#########ooooooooo",
};
// clang-format on

TEST_F(DisplayPicture, MonochromeShowsIntensitiesUnderlineAndReverseVideoNoColour) {
  m->display = pc::Display::mono;
  const struct {
    uint8_t character, attribute;
  } cells[] = {{0xDF, 0x07}, {0xDF, 0x0F}, {' ', 0x01},  {' ', 0x09},
               {0xDE, 0x70}, {0xDB, 0x00}, {0xDC, 0x1C}, {0xDF, 0x71}};
  for (int i = 0; i < 8; ++i) put(2, 10 + i, cells[i].character, cells[i].attribute);
  frontend::display_picture(*m, picture);
  for (int y = 0; y < 14; ++y) {
    const std::string row = mono_cells[y];
    ASSERT_EQ(row.size(), 72u);
    for (int x = 0; x < 72; ++x) {
      const int want = row[x] == '#' ? 15 : row[x] == 'o' ? 7 : 0;
      ASSERT_EQ(at(10 * 9 + x, 2 * 14 + y), want)
          << "cell " << x / 9 << " pixel " << x % 9 << "," << y;
    }
  }
}

TEST_F(DisplayPicture, VgaGraphicsShowEachRowTwiceOthersOnce) {
  m->video_mode = platform::VideoMode::graphics_640x200;
  for (int y = 0; y < pc::screen_height; ++y)
    for (int x = 0; x < pc::screen_width; ++x) m->pixels[y][x] = (x * 5 + y * 3) % 16;
  m->cells[0][0] = {'A', 0x0F};  // text cells are not shown in graphics mode
  for (pc::Display display : {pc::Display::vga, pc::Display::ega}) {
    m->display = display;
    frontend::display_picture(*m, picture);
    const int scan = display == pc::Display::vga ? 2 : 1;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        ASSERT_EQ(at(x, y), (x * 5 + (y / scan) * 3) % 16) << x << "," << y;
  }
}

TEST_F(DisplayPicture, BlinkingCellsShowOnlyTheirBackgroundInTheOffPhase) {
  put(10, 20, 0xDB, 0x9C);  // a blinking light red block on blue
  put(10, 21, 0xDB, 0x1C);  // steady
  frontend::display_picture(*m, picture, false);
  for (int y = 160; y < 176; ++y) {
    for (int x = 0; x < 9; ++x) {
      ASSERT_EQ(at(20 * 9 + x, y), 1);
      ASSERT_EQ(at(21 * 9 + x, y), 12);
    }
  }
  frontend::display_picture(*m, picture, true);
  EXPECT_EQ(at(20 * 9 + 4, 168), 12);
}

// The banner's first words in the EGA's 8x14 cells, pixel for pixel: the glyph rows of the
// characters they use, typed here as the eye sees them, six 8-pixel cells to a line.
// clang-format off
constexpr const char* ega_glyphs[3][14] = {
    { //  ' '     'O'     'k'     'a'     'y'     'f'
        "................................................",
        "................................................",
        ".........#####..###.......................####..",
        "........##...##..##.......................##.##.",
        "........##...##..##..##..####...##...##...##....",
        "........##...##..##.##......##..##...##.#####...",
        "........##...##..####.......##..##...##...##....",
        "........##...##..##.##...#####..##...##...##....",
        "........##...##..##.##..##..##..##...##...##....",
        "........##...##..##..##.##..##..##...##...##....",
        ".........#####..###..##..###.##..######..####...",
        ".....................................##.........",
        ".................................#####..........",
        "................................................",
    },
    { //  'o'     'l'     's'     '.'     'S'     'r'
        "................................................",
        "................................................",
        ".........####....................#####..........",
        "...........##...................##...##.........",
        ".#####.....##....#####..........##......##.###..",
        "##...##....##...##...##..........##......###.##.",
        "##...##....##...##................###....##.....",
        "##...##....##....#####..............##...##.....",
        "##...##....##........##..............##..##.....",
        "##...##....##...##...##....##...##...##..##.....",
        ".#####...#####...#####.....##....#####..####....",
        "................................................",
        "................................................",
        "................................................",
    },
    { //  't'     'h'     'e'     ','     'b'     'u'
        "................................................",
        "................................................",
        "..##....###.....................###.............",
        "..##.....##......................##.............",
        "#####....##.##...#####...........#####..##...##.",
        "..##.....###.##.##...##..........##..##.##...##.",
        "..##.....##..##.##...##..........##..##.##...##.",
        "..##.....##..##.#######..........##..##.##...##.",
        "..##.....##..##.##...............##..##.##...##.",
        "..##.##..##..##.##.........##....##..##.##.####.",
        "..####..###.###..#####.....##....#####...###.##.",
        "...........................##...................",
        "..........................##....................",
        "................................................",
    },
};
// clang-format on
constexpr const char ega_glyph_order[] = " Okayfols.Srthe,bu";

TEST(EgaText, BannerIsTheTypedGlyphsInFourteenRowCells) {
  pc::power_on(pc::Display::ega);
  const test::Run run = test::run("a,b,-");
  frontend::DisplayPicture picture;
  frontend::display_picture(run["banner"], picture);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 350);
  const std::string words = "    Okay folks.  Sorry for the hassle, but";  // white on black
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < static_cast<int>(words.size()) * 8; ++x) {
      const int glyph = static_cast<int>(std::string(ega_glyph_order).find(words[x / 8]));
      const bool lit = ega_glyphs[glyph / 6][y][glyph % 6 * 8 + x % 8] == '#';
      ASSERT_EQ(picture.pixels[static_cast<size_t>(y) * 640 + x], lit ? 15 : 0)
          << "'" << words[x / 8] << "' pixel " << x % 8 << "," << y;
    }
  }
  pc::power_on();
}

}  // namespace
