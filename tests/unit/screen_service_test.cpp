// The screen service on the emulated PC: text placement, colours, figures and fills.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "console/keyboard.h"
#include "console/screen.h"
#include "test_support.h"

using Boxes = test::PoweredOnPc;
using ClearScreen = test::PoweredOnPc;
using FloodFill = test::PoweredOnPc;
using PrintLine = test::PoweredOnPc;
using SetColour = test::PoweredOnPc;
using TextInGraphics = test::PoweredOnPc;

namespace {

using namespace ScreenService;

// Runs a body of screen calls as the program would, from a fresh start-up state.
int run_body(const std::function<void()>& body) {
  return pc::run_code([&] {
    ScreenService::begin_run();
    KeyboardService::begin_run();
    body();
    pc::abort_run(-2);
  });
}

std::string row(int r) {
  return test::row_text(pc::machine, r);
}

TEST_F(PrintLine, LineOfExactly80LeavesNoEmptyRow) {
  run_body([] {
    set_screen_mode(0);
    print_line(
        text("12345678901234567890123456789012345678901234567890123456789012345678901234567890"));
    print_line(text("next"));
  });
  EXPECT_EQ(row(2).substr(0, 4), "next");
  EXPECT_EQ(pc::machine.cursor_row, 2);
}

TEST_F(PrintLine, LongerTextWrapsAfterColumn80) {
  static char long_text[81];
  for (int i = 0; i < 81; ++i) long_text[i] = static_cast<char>('A' + i % 26);
  run_body([] {
    set_screen_mode(0);
    print_line(Text{long_text, 81});
  });
  EXPECT_EQ(row(1), std::string(long_text, 80));
  EXPECT_EQ(row(2), test::padded(std::string(1, long_text[80])));
  EXPECT_EQ(pc::machine.cursor_row, 2);
}

TEST_F(PrintLine, TextTooLongForTheRestOfTheRowStartsOnTheNext) {
  run_body([] {
    set_screen_mode(0);
    locate(5, 75);
    print_line(text("seven!!"));  // 7 characters, 6 cells left
    locate(7, 75);
    print_line(text("six!!!"));  // fits exactly
  });
  EXPECT_EQ(row(5), test::padded(""));
  EXPECT_EQ(row(6).substr(0, 7), "seven!!");
  EXPECT_EQ(row(7).substr(74), "six!!!");
  EXPECT_EQ(pc::machine.cursor_row, 7);  // row 8
}

TEST_F(PrintLine, NewRowFromRow24Or25ScrollsRows1To24) {
  for (const int start_row : {24, 25}) {
    pc::power_on();
    static int start;
    start = start_row;
    run_body([] {
      set_screen_mode(0);
      print_line(text("top"));
      print_line(text("second"));
      print_line(text("third"));
      locate(25, 1);
      print_line(text("bottom"));  // from row 25: rows 1-24 scroll, the cursor goes to row 24
      locate(start, 10);
      print_line(text("x"));
    });
    SCOPED_TRACE(start_row);
    EXPECT_EQ(row(1).substr(0, 5), "third");
    EXPECT_EQ(row(25).substr(0, 6), "bottom");
    EXPECT_EQ(pc::machine.cursor_row, 23);
    if (start_row == 24) {
      EXPECT_EQ(row(23).substr(9, 1), "x");  // scrolled up with rows 1-24
    } else {
      EXPECT_EQ(row(25).substr(9, 1), "x");  // row 25 stays where it is
    }
  }
}

TEST_F(SetColour, AttributeIsBlinkBackgroundAndForeground) {
  struct Case {
    int foreground, background;
    uint8_t attribute;
  };
  for (const Case c : {Case{15, 0, 0x0F}, Case{28, 0, 0x8C}, Case{7, 1, 0x17}, Case{31, 15, 0xFF},
                       Case{16, 9, 0x90}, Case{0, 8, 0x00}}) {
    pc::power_on();
    static Case current;
    current = c;
    run_body([] {
      set_screen_mode(0);
      set_colour(current.foreground, current.background);
      print_line(text("A"));
    });
    EXPECT_EQ(pc::machine.cells[0][0].attribute, c.attribute)
        << c.foreground << "," << c.background;
  }
}

TEST_F(SetColour, BackgroundKeptWhenOmitted) {
  run_body([] {
    set_screen_mode(0);
    set_colour(2, 4);
    set_colour(14);
    print_line(text("A"));
  });
  EXPECT_EQ(pc::machine.cells[0][0].attribute, 0x4E);
}

TEST_F(ClearScreen, TextBlanksInTheCurrentColours) {
  run_body([] {
    set_screen_mode(0);
    print_line(text("gone"));
    set_colour(1, 2);
    clear_screen();
  });
  for (const auto& r : pc::machine.cells) {
    for (const auto& cell : r) {
      ASSERT_EQ(cell.character, ' ');
      ASSERT_EQ(cell.attribute, 0x21);
    }
  }
  EXPECT_EQ(pc::machine.cursor_row, 0);
}

// Requests the service cannot carry out end the run with the report.
struct IllegalCase {
  const char* name;
  void (*call)();
};

void PrintTo(const IllegalCase& c, std::ostream* os) {
  *os << c.name;
}

class IllegalRequests : public test::PoweredOnPcWith<IllegalCase> {};

TEST_P(IllegalRequests, EndInIllegalFunctionCall) {
  pc::machine.stdout_is_console = false;  // no key wait after the report
  const int exit_code = pc::run_code([] {
    ScreenService::begin_run();
    KeyboardService::begin_run();
    GetParam().call();
    pc::abort_run(-2);
  });
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(pc::machine.console_data.substr(0, 46),
            "\r\nIllegal function call in module VELDRNX3 at ");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, IllegalRequests,
    ::testing::Values(IllegalCase{"mode_3", [] { set_screen_mode(3); }},
                      IllegalCase{"text_foreground_32", [] { set_colour(32); }},
                      IllegalCase{"text_foreground_negative", [] { set_colour(-1, 0); }},
                      IllegalCase{"text_background_16", [] { set_colour(7, 16); }},
                      IllegalCase{"graphics_foreground_16",
                                  [] {
                                    set_screen_mode(8);
                                    set_colour(16);
                                  }},
                      IllegalCase{"row_0", [] { locate(0, 1); }},
                      IllegalCase{"row_26", [] { locate(26, 1); }},
                      IllegalCase{"column_81", [] { locate(1, 81); }},
                      IllegalCase{"line_in_text_mode",
                                  [] {
                                    draw_line({0, 0}, {10, 10}, 1);
                                  }},
                      IllegalCase{"box_in_text_mode",
                                  [] {
                                    draw_box({0, 0}, {10, 10}, 1);
                                  }},
                      IllegalCase{"fill_in_text_mode",
                                  [] {
                                    flood_fill({0, 0}, 1, 2);
                                  }},
                      IllegalCase{"figure_colour_16",
                                  [] {
                                    set_screen_mode(8);
                                    fill_box({0, 0}, {1, 1}, 16);
                                  }},
                      IllegalCase{"fill_border_negative",
                                  [] {
                                    set_screen_mode(8);
                                    flood_fill({0, 0}, 1, -1);
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// The line rule written out independently: at step i along the longer axis the other coordinate
// moves floor(i * shorter / longer + 3/4), from the end with the smaller x.
std::set<std::pair<int, int>> rule_points(Point a, Point b) {
  if (b.x < a.x) std::swap(a, b);
  const long dx = b.x - a.x, dy = b.y - a.y, ady = dy < 0 ? -dy : dy;
  const long longer = std::max(dx, ady), shorter = std::min(dx, ady);
  std::set<std::pair<int, int>> points;
  for (long i = 0; i <= longer; ++i) {
    const long moved = longer == 0 ? 0 : (4 * i * shorter + 3 * longer) / (4 * longer);
    long x, y;
    if (dx >= ady) {
      x = a.x + i;
      y = a.y + (dy < 0 ? -moved : moved);
    } else {
      y = a.y + (dy < 0 ? -i : i);
      x = a.x + moved;
    }
    if (x >= 0 && x < 640 && y >= 0 && y < 200)
      points.insert({static_cast<int>(x), static_cast<int>(y)});
  }
  return points;
}

std::set<std::pair<int, int>> painted(uint8_t colour) {
  std::set<std::pair<int, int>> points;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (pc::machine.pixels[y][x] == colour) points.insert({x, y});
    }
  }
  return points;
}

TEST(DrawLine, FollowsTheSteppingRuleAndClips) {
  const std::pair<Point, Point> lines[] = {
      {{261, 161}, {299, 189}},
      {{299, 161}, {261, 189}},
      {{341, 161}, {379, 189}},
      {{379, 161}, {341, 189}},
      {{0, 0}, {639, 199}},
      {{10, 100}, {10, 20}},
      {{5, 5}, {100, 5}},
      {{7, 7}, {7, 7}},
      {{100, 10}, {110, 190}},
      {{-50, -20}, {700, 260}},
      {{600, 190}, {32767, -32768}},
      {{3, 3}, {4, 199}},
  };
  for (const auto& [from, to] : lines) {
    pc::power_on();
    static Point f, t;
    f = from;
    t = to;
    run_body([] {
      set_screen_mode(8);
      draw_line(f, t, 14);
    });
    EXPECT_EQ(painted(14), rule_points(from, to))
        << from.x << "," << from.y << " to " << to.x << "," << to.y;
  }
}

TEST_F(Boxes, OutlineAndFillIncludeBothCornersAndClip) {
  run_body([] {
    set_screen_mode(8);
    draw_box({630, 190}, {650, 210}, 3);
    fill_box({-5, -5}, {2, 1}, 4);
    draw_box({20, 20}, {10, 10}, 5);
  });
  EXPECT_EQ(painted(4).size(), 3u * 2u);
  const auto outline = painted(5);
  EXPECT_EQ(outline.size(), 40u);
  EXPECT_TRUE(outline.count({10, 10}) && outline.count({20, 20}) && outline.count({10, 20}));
  EXPECT_FALSE(outline.count({15, 15}));
  const auto clipped = painted(3);
  EXPECT_EQ(clipped.size(), 10u + 10u - 1u);  // only its top and left edges are on the screen
}

TEST_F(FloodFill, FillsTheRegionThroughAnyColourButTheBorder) {
  run_body([] {
    set_screen_mode(8);
    draw_box({100, 50}, {200, 150}, 12);
    fill_box({120, 70}, {130, 80}, 3);  // an island of another colour inside
    draw_line({101, 51}, {199, 149}, 6);
    flood_fill({150, 60}, 8, 12);
  });
  EXPECT_EQ(painted(8).size(), 99u * 99u);
  EXPECT_EQ(painted(12).size(), 400u);
  EXPECT_EQ(pc::machine.pixels[49][150], 0);
  EXPECT_EQ(pc::machine.pixels[151][150], 0);
}

TEST_F(FloodFill, SeedOnBorderOrOffScreenChangesNothing) {
  run_body([] {
    set_screen_mode(8);
    draw_box({10, 10}, {20, 20}, 12);
    flood_fill({10, 15}, 8, 12);
    flood_fill({-1, 5}, 8, 12);
    flood_fill({640, 5}, 8, 12);
    flood_fill({5, 200}, 8, 12);
  });
  EXPECT_TRUE(painted(8).empty());
}

TEST_F(FloodFill, ReachesIntoEveryBranchOfAWindingRegion) {
  run_body([] {
    set_screen_mode(8);
    // A spiral-like maze of walls with gaps at alternating ends.
    for (int16_t x = 10; x < 630; x += 10) {
      const int16_t top = (x / 10) % 2 ? 0 : 10;
      draw_line({x, top}, {x, static_cast<int16_t>(top + 189)}, 12);
    }
    flood_fill({5, 100}, 8, 12);
  });
  int zeros = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) zeros += pc::machine.pixels[y][x] == 0;
  }
  EXPECT_EQ(zeros, 0);
}

TEST_F(FloodFill, RunningOutOfWorkingMemoryIsReported) {
  pc::machine.stdout_is_console = false;
  // A comb: 320 teeth hanging from one row, so that a fill along the row leaves a pending
  // segment for every gap between teeth.
  run_body([] {
    set_screen_mode(8);
    for (int16_t x = 1; x < 640; x += 2) draw_line({x, 1}, {x, 199}, 12);
    flood_fill({0, 0}, 8, 12);
  });
  EXPECT_EQ(pc::machine.console_data.substr(0, 30), "\r\nOut of memory in module VELD");
  EXPECT_GT(fill_stack_high_water(), raster::fill_stack_capacity - 1);
}

TEST_F(TextInGraphics, EachCharacterCoversItsWholeCell) {
  run_body([] {
    set_screen_mode(8);
    fill_box({0, 0}, {639, 199}, 8);
    set_colour(10);
    locate(3, 5);
    print_line(text("Wg"));
  });
  std::set<int> colours;
  for (int y = 16; y < 24; ++y) {
    for (int x = 32; x < 48; ++x) colours.insert(pc::machine.pixels[y][x]);
  }
  EXPECT_EQ(colours, (std::set<int>{0, 10}));
  EXPECT_EQ(pc::machine.pixels[15][32], 8);
  EXPECT_EQ(pc::machine.pixels[16][48], 8);
  EXPECT_EQ(pc::machine.cursor_row, 3);
}

TEST(Pause, TicksAreEighteenPerSecondPlusFifthsRounded) {
  const std::pair<int32_t, uint32_t> cases[] = {
      {1, 18},   {2, 36},           {3, 55}, {4, 73}, {5, 91},     {7, 127},       {8, 146},
      {10, 182}, {131071, 2385492}, {0, 0},  {-1, 0}, {131072, 0}, {INT32_MIN, 0}, {INT32_MAX, 0},
  };
  for (const auto& [seconds, ticks] : cases) {
    EXPECT_EQ(KeyboardService::pause_ticks(seconds), ticks) << seconds;
  }
}

}  // namespace
