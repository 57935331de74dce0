// The chip chart pixel by pixel: every figure where it belongs, every label cell holding only its
// colour and black, the prompt erased into the grey, and the X of each verdict.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "screens/chip_chart.h"
#include "test_support.h"
#include "test_units.h"

using ChipChart = test::PoweredOnPc;

namespace {

using Image = std::vector<std::vector<int>>;  // [y][x], -1: a text cell, checked on its own

void fill(Image& image, int x1, int y1, int x2, int y2, int colour) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) image[y][x] = colour;
  }
}

void outline(Image& image, int x1, int y1, int x2, int y2, int colour) {
  fill(image, x1, y1, x2, y1, colour);
  fill(image, x1, y2, x2, y2, colour);
  fill(image, x1, y1, x1, y2, colour);
  fill(image, x2, y1, x2, y2, colour);
}

struct Cells {
  int row, column, length, colour;
};

// The cells of the title row and of every label, with the colour their glyphs are drawn in.
std::vector<Cells> text_cells() {
  std::vector<Cells> cells = {{1, 1, chart::title_row.length, 15}};
  for (const chart::Label& label : chart::labels) {
    cells.push_back({label.row, label.column, label.text.length, label.colour});
  }
  return cells;
}

// The chart as its figures describe it, built here from the picture rather than from the
// drawing list: black screen, red frame and bar, grey halves, boxes, black chips.
Image expected_chart() {
  Image image(200, std::vector<int>(640, 0));
  fill(image, 1, 11, 314, 198, 8);
  fill(image, 326, 11, 638, 198, 8);
  outline(image, 0, 10, 639, 199, 12);
  fill(image, 315, 10, 325, 199, 12);
  outline(image, 260, 160, 300, 190, 15);
  outline(image, 340, 160, 380, 190, 15);
  fill(image, 261, 161, 299, 189, 0);
  fill(image, 341, 161, 379, 189, 0);
  const int chips[][4] = {{70, 40, 210, 100},   {340, 35, 440, 75},   {460, 85, 550, 125},
                          {350, 110, 425, 140}, {430, 150, 550, 165}, {450, 175, 570, 190},
                          {462, 20, 598, 75}};
  for (const auto& c : chips) fill(image, c[0], c[1], c[2], c[3], 0);
  for (const Cells& t : text_cells()) {
    fill(image, 8 * (t.column - 1), 8 * (t.row - 1), 8 * (t.column - 1 + t.length) - 1,
         8 * t.row - 1, -1);
  }
  return image;
}

// Every pixel outside the text cells as expected; every text cell pixel its glyph colour or 0.
void expect_chart(const pc::Machine& m, const Image& expected, const std::vector<Cells>& cells) {
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (expected[y][x] >= 0 && m.pixels[y][x] != expected[y][x] && wrong++ < 10) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(m.pixels[y][x]) << ", expected "
                      << expected[y][x];
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  for (const Cells& t : cells) {
    int lit = 0;
    for (int y = 8 * (t.row - 1); y < 8 * t.row; ++y) {
      for (int x = 8 * (t.column - 1); x < 8 * (t.column - 1 + t.length); ++x) {
        const int p = m.pixels[y][x];
        ASSERT_TRUE(p == 0 || p == t.colour) << "cell pixel " << x << "," << y << " is " << p;
        lit += p == t.colour;
      }
    }
    EXPECT_GT(lit, 0) << "row " << t.row << " column " << t.column;
  }
}

std::set<std::pair<int, int>> rule_line(int x1, int y1, int x2, int y2) {
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int dx = x2 - x1, dy = y2 - y1, ady = std::abs(dy);
  const int longer = std::max(dx, ady), shorter = std::min(dx, ady);
  std::set<std::pair<int, int>> points;
  for (int i = 0; i <= longer; ++i) {
    const int moved = (4 * i * shorter + 3 * longer) / (4 * longer);
    if (dx >= ady)
      points.insert({x1 + i, y1 + (dy < 0 ? -moved : moved)});
    else
      points.insert({x1 + moved, y1 + (dy < 0 ? -i : i)});
  }
  return points;
}

fpu::Unit flawed;

TEST_F(ChipChart, EveryFigureAndLabelWhereItBelongs) {
  const test::Run r = test::run("a,b,-");
  const pc::Machine& prompt = r["prompt"];
  expect_chart(prompt, expected_chart(), text_cells());
  // The title row and the two rows under it are never reached by a fill.
  for (int y = 0; y < 10; ++y) {
    for (int x = 8 * chart::title_row.length; x < 640; ++x) ASSERT_EQ(prompt.pixels[y][x], 0);
  }
  // Label 10's last pixel column lies on the grey, just outside its block.
  for (int y = 48; y <= 55; ++y) {
    const int p = prompt.pixels[y][599];
    EXPECT_TRUE(p == 0 || p == 15);
  }
  // Eleven grey rows between the defective Pentium block and the defect notice.
  for (int y = 101; y <= 111; ++y) EXPECT_EQ(prompt.pixels[y][140], 8) << y;
  EXPECT_EQ(prompt.cursor_row, 23);  // row 24
  EXPECT_LT(ScreenService::fill_stack_high_water(), 16);
}

TEST_F(ChipChart, GreyHalvesAreTwoSeparateRegionsOfTheirOwnSize) {
  pc::run_code([] {
    ScreenService::begin_run();
    KeyboardService::begin_run();
    ScreenService::set_screen_mode(8);
    for (int step = 0; step < 4; ++step) {
      chart::draw_figure(chart::drawing_list[step]);
    }
    pc::abort_run(0);
  });
  int left = 0, right = 0, red_bar = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (pc::machine.pixels[y][x] == 8) (x < 315 ? left : right)++;
    }
  }
  for (int y = 10; y <= 199; ++y) {
    for (int x = 315; x <= 325; ++x) red_bar += pc::machine.pixels[y][x] == 12;
  }
  EXPECT_EQ(left, 314 * 188);
  EXPECT_EQ(right, 313 * 188);
  EXPECT_EQ(red_bar, 11 * 190);
}

struct MarkCase {
  const char* name;
  bool flawed;
  int x1, y1, x2, y2, x3, y3, x4, y4;  // the X, corner to corner of the box's inside
  int colour;
  int other_box_x;  // the other box's inside stays black
};

void PrintTo(const MarkCase& c, std::ostream* os) {
  *os << c.name;
}

class VerdictMark : public test::PoweredOnPcWith<MarkCase> {};

TEST_P(VerdictMark, PromptErasedAndXInItsBox) {
  const MarkCase& c = GetParam();
  if (c.flawed) {
    flawed = test::flawed_by_one_ulp();
    pc::machine.unit_override = &flawed;
  }
  const test::Run r = test::run(c.flawed ? "a,b,-,c,d" : "a,b,-");
  const pc::Machine& mark = r["mark"];

  Image expected = expected_chart();
  std::vector<Cells> cells = text_cells();
  cells.pop_back();                      // the prompt is gone:
  fill(expected, 24, 176, 223, 183, 8);  // its strip is grey
  for (const auto& p : rule_line(c.x1, c.y1, c.x2, c.y2)) expected[p.second][p.first] = c.colour;
  for (const auto& p : rule_line(c.x3, c.y3, c.x4, c.y4)) expected[p.second][p.first] = c.colour;
  expect_chart(mark, expected, cells);

  for (int y = 161; y <= 189; ++y) {
    for (int x = c.other_box_x; x < c.other_box_x + 39; ++x) ASSERT_EQ(mark.pixels[y][x], 0);
  }
  // The X runs corner to corner: all four corners of the inside are marked.
  EXPECT_EQ(mark.pixels[c.y1][c.x1], c.colour);
  EXPECT_EQ(mark.pixels[c.y2][c.x2], c.colour);
  EXPECT_EQ(mark.pixels[c.y3][c.x3], c.colour);
  EXPECT_EQ(mark.pixels[c.y4][c.x4], c.colour);
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, VerdictMark,
    ::testing::Values(MarkCase{"flawed", true, 261, 161, 299, 189, 299, 161, 261, 189, 12, 341},
                      MarkCase{"normal", false, 341, 161, 379, 189, 379, 161, 341, 189, 9, 261}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
