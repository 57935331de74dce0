#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "frontend/screen_image.h"
#include "sixel_decoder.h"
#include "terminal/blocks.h"
#include "terminal/graphics_plan.h"
#include "terminal/sixel.h"
#include "test_support.h"

using TerminalSixel = test::PoweredOnPc;

namespace {

uint8_t pixels[pc::screen_height][pc::screen_width];

// Decodes image and checks it shows pixels, each as a scale_x by scale_y block, in registers
// that hold the PC colours of the same numbers.
void expect_shows(const std::string& image, int scale_x, int scale_y) {
  ASSERT_EQ(image.rfind("\x1bP0;1;0q", 0), 0u) << "not a sixel string that draws over the screen";
  ASSERT_EQ(image.substr(image.size() - 2), "\x1b\\");
  const auto images = sixel_test::decode_stream(image);
  ASSERT_EQ(images.size(), 1u);
  const sixel_test::Image& decoded = images[0];
  ASSERT_EQ(decoded.error, "");
  ASSERT_EQ(decoded.width, pc::screen_width * scale_x);
  ASSERT_EQ(decoded.height, pc::screen_height * scale_y);
  for (int c = 0; c < 16; ++c) {
    const auto& r = decoded.registers[c];
    const hosted::Rgb& p = frontend::palette[c];
    EXPECT_NEAR(r.red * 255 / 100.0, p.red, 2.6) << "register " << c;
    EXPECT_NEAR(r.green * 255 / 100.0, p.green, 2.6) << "register " << c;
    EXPECT_NEAR(r.blue * 255 / 100.0, p.blue, 2.6) << "register " << c;
  }
  for (int y = 0; y < decoded.height; ++y)
    for (int x = 0; x < decoded.width; ++x)
      ASSERT_EQ(decoded.at(x, y), pixels[y / scale_y][x / scale_x]) << "pixel " << x << "," << y;
}

TEST_F(TerminalSixel, TheChartDecodesBackPixelForPixel) {
  const test::Run run = test::run("a,b,-");
  for (const char* stage : {"prompt", "mark"}) {
    std::memcpy(pixels, run[stage].pixels, sizeof pixels);
    expect_shows(term::sixel_image(pixels), 1, 1);
    expect_shows(term::sixel_image(pixels, 1, 2), 1, 2);
  }
}

TEST_F(TerminalSixel, AnyPictureAtAnyScaleDecodesBack) {
  std::mt19937 random(7);
  for (const auto& scale : {std::pair<int, int>{1, 1}, {1, 2}, {2, 1}, {2, 3}}) {
    for (auto& row : pixels)
      for (auto& p : row) p = random() % 3 == 0 ? random() % 16 : 0;  // runs and noise
    expect_shows(term::sixel_image(pixels, scale.first, scale.second), scale.first, scale.second);
  }
}

TEST_F(TerminalSixel, RunsOfOneColourAreRepeatedNotSpelledOut) {
  std::memset(pixels, 8, sizeof pixels);
  const std::string image = term::sixel_image(pixels);
  expect_shows(image, 1, 1);
  // 34 bands of one repeat each, the header and the sixteen colour registers.
  EXPECT_LT(image.size(), 34u * 12 + 400);
}

TEST(TerminalGraphicsPlan, SixelIsInTheAttributesAfterTheClass) {
  const struct {
    std::vector<int> attributes;
    bool sixel;
  } cases[] = {{{63, 1, 2, 4, 6, 9, 15, 22}, true},
               {{62, 4}, true},
               {{1, 2}, false},
               {{4, 6}, false},  // class 4, no attribute 4
               {{65, 1, 9}, false},
               {{}, false}};
  for (const auto& c : cases) {
    term::TerminalReport report;
    report.attributes = c.attributes;
    EXPECT_EQ(term::has_sixel(report), c.sixel) << ::testing::PrintToString(c.attributes);
  }
}

TEST(TerminalGraphicsPlan, SixelWhereItFitsTallPixelsWhereThereIsRoom) {
  using term::GraphicsChoice;
  struct Case {
    GraphicsChoice choice;
    bool sixel_terminal;
    int cell_width, cell_height;      // answered cell size
    int window_width, window_height;  // the system's window size
    int columns, rows;
    bool sixel;
    int scale_y;
  };
  const Case cases[] = {
      {GraphicsChoice::automatic, true, 0, 0, 0, 0, 80, 25, true, 1},       // size unknown
      {GraphicsChoice::automatic, false, 0, 0, 0, 0, 80, 25, false, 1},     // no sixel
      {GraphicsChoice::automatic, true, 6, 13, 0, 0, 80, 25, false, 1},     // 480 wide
      {GraphicsChoice::automatic, true, 6, 13, 0, 0, 107, 25, true, 1},     // 642x325
      {GraphicsChoice::automatic, true, 6, 13, 0, 0, 107, 32, true, 2},     // 416 high
      {GraphicsChoice::automatic, true, 6, 13, 0, 0, 107, 31, true, 1},     // 403: no spare row
      {GraphicsChoice::automatic, true, 0, 0, 660, 429, 110, 33, true, 2},  // window size only
      {GraphicsChoice::automatic, true, 0, 0, 640, 205, 80, 25, false,
       1},                                                           // too low for a row more
      {GraphicsChoice::sixel, false, 6, 13, 0, 0, 80, 25, true, 1},  // forced, too small
      {GraphicsChoice::sixel, false, 10, 20, 0, 0, 80, 25, true, 2},
      {GraphicsChoice::blocks, true, 10, 20, 0, 0, 80, 25, false, 1},
  };
  for (const Case& c : cases) {
    term::TerminalReport report;
    if (c.sixel_terminal) report.attributes = {63, 4};
    report.cell_width = c.cell_width;
    report.cell_height = c.cell_height;
    report.window_width = c.window_width;
    report.window_height = c.window_height;
    const term::GraphicsPlan plan = term::plan_graphics(c.choice, report, c.columns, c.rows);
    EXPECT_EQ(plan.sixel, c.sixel) << c.columns << "x" << c.rows << " cells " << c.cell_width << "x"
                                   << c.cell_height << " choice " << int(c.choice);
    if (plan.sixel) {
      EXPECT_EQ(plan.scale_x, 1);
      EXPECT_EQ(plan.scale_y, c.scale_y) << c.columns << "x" << c.rows;
    }
  }
}

TEST(TerminalGraphicsPlan, CellsUseLinesWhereChosenAndInXterm) {
  using term::Glyphs;
  using term::GraphicsChoice;
  EXPECT_EQ(term::cell_glyphs(GraphicsChoice::automatic, false), Glyphs::blocks);
  EXPECT_EQ(term::cell_glyphs(GraphicsChoice::automatic, true), Glyphs::lines);
  EXPECT_EQ(term::cell_glyphs(GraphicsChoice::blocks, true), Glyphs::blocks);
  EXPECT_EQ(term::cell_glyphs(GraphicsChoice::lines, false), Glyphs::lines);
  // The Linux console's fonts have no halves or eighths: lines there too, unless blocks are asked.
  EXPECT_EQ(term::cell_glyphs(GraphicsChoice::automatic, false, true), Glyphs::lines);
  EXPECT_EQ(term::cell_glyphs(GraphicsChoice::blocks, false, true), Glyphs::blocks);
  for (const char* name : {"linux", "linux-16color", "linux-basic"}) {
    EXPECT_TRUE(term::linux_console(name)) << name;
  }
  for (const char* name : {"xterm-256color", "screen.linux", "linuxconsole", "vt100", ""}) {
    EXPECT_FALSE(term::linux_console(name)) << name;
  }
  EXPECT_FALSE(term::linux_console(nullptr));
  EXPECT_FALSE(term::plan_graphics(GraphicsChoice::lines, {}, 200, 60).sixel);
}

}  // namespace
