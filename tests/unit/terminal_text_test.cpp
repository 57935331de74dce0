#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "frontend/screen_image.h"
#include "terminal/colours.h"
#include "terminal/frame.h"
#include "terminal_test_support.h"
#include "test_support.h"

using TerminalText = test::PoweredOnPc;

namespace {

using term::ColourDepth;
using terminal_test::Screen;

TEST(TerminalColours, AnsiColourNumbersNameThePcColours) {
  for (uint8_t c = 0; c < 16; ++c) {
    const int ansi = term::ansi_colour(c);
    EXPECT_EQ(terminal_test::pc_of_ansi(ansi), c) << "PC colour " << int(c);
    const std::string fg = term::foreground_parameters(c, ColourDepth::ansi16);
    const std::string bg = term::background_parameters(c, ColourDepth::ansi16);
    EXPECT_EQ(fg, std::to_string(c < 8 ? 30 + ansi : 90 + ansi - 8));
    EXPECT_EQ(bg, std::to_string(c < 8 ? 40 + ansi : 100 + ansi - 8));
  }
}

TEST(TerminalColours, TwentyFourBitColoursAreThePalette) {
  for (uint8_t c = 0; c < 16; ++c) {
    const hosted::Rgb& p = frontend::palette[c];
    const std::string rgb =
        std::to_string(p.red) + ";" + std::to_string(p.green) + ";" + std::to_string(p.blue);
    EXPECT_EQ(term::foreground_parameters(c, ColourDepth::truecolor), "38;2;" + rgb);
    EXPECT_EQ(term::background_parameters(c, ColourDepth::truecolor), "48;2;" + rgb);
  }
}

TEST(TerminalColours, OnlyTruecolorOr24bitInColortermMeans24BitColour) {
  const struct {
    const char* value;
    ColourDepth depth;
  } cases[] = {{"truecolor", ColourDepth::truecolor}, {"24bit", ColourDepth::truecolor},
               {nullptr, ColourDepth::ansi16},        {"", ColourDepth::ansi16},
               {"256color", ColourDepth::ansi16},     {"yes", ColourDepth::ansi16}};
  for (const auto& c : cases) {
    EXPECT_EQ(term::colour_depth_from(c.value), c.depth) << (c.value ? c.value : "(unset)");
  }
}

TEST_F(TerminalText, CellsTakeCharacterAndAttributeApart) {
  pc::power_on();
  const struct {
    uint8_t character;
    uint8_t attribute;
    const char* glyph;
    uint8_t fg, bg;
    bool blink;
  } cases[] = {
      {'A', 0x07, "A", 7, 0, false},        {0, 0x07, " ", 7, 0, false},
      {0xB0, 0x1F, "\u2591", 15, 1, false}, {1, 0x8C, "\u263A", 12, 0, true},
      {0xFA, 0xF0, "\u00B7", 0, 7, true},   {0xDB, 0x4E, "\u2588", 14, 4, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    pc::machine.cells[3][i] = pc::TextCell{cases[i].character, cases[i].attribute};
  const term::Frame frame = term::text_frame(pc::machine);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const term::Cell& cell = frame[3][i];
    EXPECT_EQ(cell.glyph, cases[i].glyph) << i;
    EXPECT_EQ(cell.foreground, cases[i].fg) << i;
    EXPECT_EQ(cell.background, cases[i].bg) << i;
    EXPECT_EQ(cell.blink, cases[i].blink) << i;
  }
}

// Every character and attribute somewhere on the screen.
void fill_all_characters(pc::Machine& m, uint32_t seed) {
  std::mt19937 random(seed);
  for (int r = 0; r < pc::text_rows; ++r)
    for (int c = 0; c < pc::text_columns; ++c)
      m.cells[r][c] = pc::TextCell{static_cast<uint8_t>(r * pc::text_columns + c),
                                   static_cast<uint8_t>(random())};
}

TEST_F(TerminalText, APaintFromNothingShowsTheWholeFrameInEitherDepth) {
  fill_all_characters(pc::machine, 1);
  const term::Frame frame = term::text_frame(pc::machine);
  for (ColourDepth depth : {ColourDepth::ansi16, ColourDepth::truecolor}) {
    for (bool wide : {false, true}) {
      term::Pen pen;
      Screen screen(pc::text_rows, wide);
      screen.feed(term::paint(frame, nullptr, depth, pen));
      EXPECT_EQ(screen.error, "");
      std::string why;
      EXPECT_TRUE(terminal_test::shows(screen, frame, why))
          << why << (wide ? " (wide symbols)" : "") << " depth " << int(depth);
    }
  }
}

TEST_F(TerminalText, LaterPaintsWriteOnlyWhatChanged) {
  fill_all_characters(pc::machine, 2);
  term::Frame before = term::text_frame(pc::machine);
  term::Pen pen;
  Screen screen(pc::text_rows, true);
  screen.feed(term::paint(before, nullptr, ColourDepth::ansi16, pen));

  EXPECT_EQ(term::paint(before, &before, ColourDepth::ansi16, pen), "");

  std::mt19937 random(3);
  for (int round = 0; round < 50; ++round) {
    const int changes = 1 + random() % 40;
    for (int i = 0; i < changes; ++i) {
      pc::TextCell& cell = pc::machine.cells[random() % pc::text_rows][random() % pc::text_columns];
      cell = pc::TextCell{static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
    }
    const term::Frame next = term::text_frame(pc::machine);
    const std::string out = term::paint(next, &before, ColourDepth::ansi16, pen);
    // Written: every changed cell, and every cell after a written symbol that may have come out
    // double width; nothing else.
    Screen written;
    for (auto& row : written.cells)
      for (auto& cell : row) cell.glyph = "unwritten";
    written.feed(out);
    const auto was_written = [&](int r, int c) { return written.cells[r][c].glyph != "unwritten"; };
    for (int r = 0; r < pc::text_rows; ++r)
      for (int c = 0; c < pc::text_columns; ++c) {
        const bool changed = !(next[r][c] == before[r][c]);
        const bool after_symbol =
            c > 0 && was_written(r, c - 1) && terminal_test::may_be_wide(next[r][c - 1].glyph);
        EXPECT_EQ(was_written(r, c), changed || after_symbol)
            << "row " << r << " column " << c << " in round " << round;
      }
    screen.feed(out);
    std::string why;
    ASSERT_TRUE(terminal_test::shows(screen, next, why)) << why << " in round " << round;
    before = next;
  }
}

TEST_F(TerminalText, TheLastScreenAsLinesStopsAtWhatShows) {
  const test::Run run = test::run("a,b,-");
  const pc::Machine& end = run["end"];
  const term::Frame frame = term::text_frame(end);
  const int last = term::last_visible_row(frame);
  EXPECT_EQ(test::row_text(end, last + 1).find_first_not_of(' ') != std::string::npos, true);
  for (int r = last + 1; r < pc::text_rows; ++r)
    EXPECT_EQ(test::row_text(end, r + 1), std::string(80, ' ')) << r;

  const std::string lines = term::frame_as_lines(frame, last, ColourDepth::truecolor);
  Screen screen(pc::text_rows + 1);
  screen.feed(lines);
  EXPECT_EQ(screen.error, "");
  EXPECT_EQ(screen.row, last + 1);
  EXPECT_EQ(screen.column, 0);
  // Whole rows in the PC's colours, trailing blanks too: on a light background the screen left
  // behind is the PC's black block, not bars behind the characters.
  for (int r = 0; r <= last; ++r) {
    for (int c = 0; c < pc::text_columns; ++c) {
      const auto& got = screen.cells[r][c];
      EXPECT_EQ(got.glyph, frame[r][c].glyph) << r << "," << c;
      EXPECT_EQ(got.fg, frame[r][c].foreground) << r << "," << c;
      EXPECT_EQ(got.bg, frame[r][c].background) << r << "," << c;
    }
  }
  EXPECT_EQ(screen.cells[last + 1][0].bg, -1) << "nothing written below the last row";
  // Each line ends in the terminal's own colours, so whatever follows is not coloured.
  size_t at = 0;
  int line_ends = 0;
  while ((at = lines.find("\r\n", at)) != std::string::npos) {
    const bool plain_row = lines.rfind("\x1b[", at) == std::string::npos ||
                           lines.compare(lines.rfind("\x1b[", at), 4, "\x1b[0m") == 0 ||
                           lines.rfind("\r\n", at - 1) > lines.rfind("\x1b[", at);
    EXPECT_TRUE(plain_row) << "line " << line_ends + 1;
    ++line_ends;
    at += 2;
  }
  EXPECT_EQ(line_ends, last + 1);
}

TEST_F(TerminalText, AMonochromeTerminalGetsNoColoursAndReverseVideoForLightBackgrounds) {
  const test::Run run = test::run("a,b,-");
  const term::Frame frame = term::text_frame(run["end"]);
  const std::string lines =
      term::frame_as_lines(frame, term::last_visible_row(frame), ColourDepth::none);
  // Only resets, reverse video and blink: no colour of any kind.
  int sequences = 0;
  for (size_t at = lines.find("\x1b["); at != std::string::npos; at = lines.find("\x1b[", at + 1)) {
    std::istringstream parameters(lines.substr(at + 2, lines.find('m', at) - at - 2));
    for (std::string p; std::getline(parameters, p, ';');) {
      EXPECT_TRUE(p == "0" || p == "7" || p == "27" || p == "5" || p == "25") << p;
    }
    ++sequences;
  }
  EXPECT_GT(sequences, 0);
  term::Frame grey;
  grey[0][0].foreground = 0;
  grey[0][0].background = 7;  // black on grey: the light one behind
  grey[0][1].foreground = 15;
  grey[0][1].background = 1;  // bright white on blue
  Screen screen(2);
  screen.feed(term::frame_as_lines(grey, 0, ColourDepth::none));
  EXPECT_EQ(screen.error, "");
  EXPECT_TRUE(term::shown_reversed(0, 7));
  EXPECT_FALSE(term::shown_reversed(15, 1));
  EXPECT_FALSE(term::shown_reversed(7, 0));
  const std::string out = term::frame_as_lines(grey, 0, ColourDepth::none);
  EXPECT_EQ(out.substr(0, 12), "\x1b[0;7m \x1b[27m") << out;
}

TEST_F(TerminalText, ABlankOnlyScreenHasNoVisibleRows) {
  term::Frame frame;
  EXPECT_EQ(term::last_visible_row(frame), -1);
  frame[6][3].blink = true;  // a blinking blank shows nothing either
  EXPECT_EQ(term::last_visible_row(frame), -1);
  frame[6][3].background = 1;
  EXPECT_EQ(term::last_visible_row(frame), 6);
  EXPECT_EQ(term::frame_as_lines(term::Frame{}, -1, ColourDepth::ansi16), "");
}

}  // namespace
