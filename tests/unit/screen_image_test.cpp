#include "frontend/screen_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/pc/font8x8.h"
#include "platform/pc/text_fonts.h"

namespace {

// The rows of a glyph of any of the fonts, zero below its last row. (A fixed size, too: GCC 12
// takes a vector's compare in a std::set for an unbounded memcmp, -Wstringop-overread.)
using Glyph = std::array<uint8_t, 16>;

Glyph glyph_rows(const uint8_t* rows, int height) {
  Glyph glyph{};
  std::copy(rows, rows + height, glyph.begin());
  return glyph;
}

Glyph glyph_of(int c) {
  return glyph_rows(pc::font_glyph(static_cast<uint8_t>(c)), 8);
}

bool lit(int c, int row, int column) {
  return pc::font_glyph(static_cast<uint8_t>(c))[row] & (0x80 >> column);
}

int lit_count(int c) {
  int n = 0;
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column) n += lit(c, row, column);
  return n;
}

// Decodes one UTF-8 sequence that must fill the whole string; -1 if it does not.
long decode_utf8(const std::string& s) {
  if (s.empty()) return -1;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  size_t length = b(0) < 0x80 ? 1 : (b(0) >> 5) == 6 ? 2 : (b(0) >> 4) == 14 ? 3 : 0;
  if (length == 0 || s.size() != length) return -1;
  long code = length == 1 ? b(0) : length == 2 ? (b(0) & 0x1F) : (b(0) & 0x0F);
  for (size_t i = 1; i < length; ++i) {
    if ((b(i) >> 6) != 2) return -1;
    code = (code << 6) | (b(i) & 0x3F);
  }
  return code;
}

// Counts code points in a UTF-8 string (every byte that is not a continuation byte).
size_t code_points(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c >> 6) != 2;
  return n;
}

std::vector<std::string> split_lines(const std::string& s) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = s.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(s.substr(start, end - start));
  }
  if (start != s.size()) lines.push_back(s.substr(start));  // an unterminated tail
  return lines;
}

TEST(Font, PrintableAsciiIsDrawnAndSpaceIsBlank) {
  EXPECT_EQ(lit_count(' '), 0);
  for (int c = 33; c <= 126; ++c) EXPECT_GT(lit_count(c), 0) << "character " << c;
}

TEST(Font, PrintableAsciiGlyphsAreDistinct) {
  std::set<Glyph> seen;
  for (int c = 32; c <= 126; ++c) {
    EXPECT_TRUE(seen.insert(glyph_of(c)).second) << "character " << c << " repeats a glyph";
  }
}

TEST(Font, TextLeavesRightColumnAndBottomRowFree) {
  const std::string reaches_bottom = "gjpqy,;_";
  for (int c = 33; c <= 126; ++c) {
    if (c == '_') continue;  // an underscore joins its neighbours
    for (int row = 0; row < 8; ++row) EXPECT_FALSE(lit(c, row, 7)) << "character " << c;
    if (reaches_bottom.find(static_cast<char>(c)) != std::string::npos) continue;
    for (int column = 0; column < 8; ++column) EXPECT_FALSE(lit(c, 7, column)) << "character " << c;
  }
  for (char c : std::string("gjpqy")) EXPECT_GT(pc::font_glyph(c)[7], 0) << c << " descends";
}

TEST(Font, MiddleDotIsSmallAndCentred) {
  EXPECT_EQ(lit_count(250), 4);
  for (int row : {3, 4})
    for (int column : {3, 4}) EXPECT_TRUE(lit(250, row, column));
}

// Which lines leave each box-drawing character through each edge: 0 none, 1 single, 2 double.
struct Arms {
  int code, up, down, left, right;
};
constexpr Arms box_arms[] = {
    {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0}, {183, 0, 2, 1, 0},
    {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0},
    {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1},
    {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
    {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2}, {203, 0, 2, 2, 2},
    {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2}, {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1},
    {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1}, {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2},
    {214, 0, 2, 0, 1}, {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
};

// The pixels a line of the given weight lights on the top or bottom edge: a single line is two
// pixels wide, on 3 and 4; a double line is two lines, on 2 and 5.
std::vector<int> crossing(int weight) {
  if (weight == 1) return {3, 4};
  if (weight == 2) return {2, 5};
  return {};
}

// The rows a line of the given weight crosses the left or right edge on in the 8x8 cells: single
// on 3, double on 2 and 4 (horizontal lines are one pixel high).
std::vector<int> side_crossing(int weight) {
  if (weight == 1) return {3};
  if (weight == 2) return {2, 4};
  return {};
}

TEST(Font, BoxLinesMeetTheirNeighbours) {
  for (const Arms& a : box_arms) {
    std::vector<int> top, bottom, left, right;
    for (int i = 0; i < 8; ++i) {
      if (lit(a.code, 0, i)) top.push_back(i);
      if (lit(a.code, 7, i)) bottom.push_back(i);
      if (lit(a.code, i, 0)) left.push_back(i);
      if (lit(a.code, i, 7)) right.push_back(i);
    }
    EXPECT_EQ(top, crossing(a.up)) << "character " << a.code;
    EXPECT_EQ(bottom, crossing(a.down)) << "character " << a.code;
    EXPECT_EQ(left, side_crossing(a.left)) << "character " << a.code;
    EXPECT_EQ(right, side_crossing(a.right)) << "character " << a.code;
  }
}

TEST(Font, BlocksAndShades) {
  EXPECT_EQ(lit_count(219), 64);
  struct Half {
    int code, row_from, row_to, column_from, column_to;
  };
  for (const Half& h : {Half{220, 4, 7, 0, 7}, Half{221, 0, 7, 0, 3}, Half{222, 0, 7, 4, 7},
                        Half{223, 0, 3, 0, 7}}) {
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        const bool inside = row >= h.row_from && row <= h.row_to && column >= h.column_from &&
                            column <= h.column_to;
        EXPECT_EQ(lit(h.code, row, column), inside) << "character " << h.code;
      }
    }
  }
  EXPECT_LT(lit_count(176), lit_count(177));
  EXPECT_LT(lit_count(177), lit_count(178));
  EXPECT_LT(lit_count(178), 64);
}

// The taller text fonts: their glyph function, height, and the rows their single (middle) and
// double (one above and one below it) box lines cross the side edges on.
struct TallFont {
  const char* name;
  const uint8_t* (*glyph)(uint8_t);
  int height;
  int middle;
};
constexpr TallFont tall_fonts[] = {{"8x14", pc::font8x14_glyph, 14, 6},
                                   {"8x16", pc::font8x16_glyph, 16, 7}};

bool tall_lit(const TallFont& f, int c, int row, int column) {
  return f.glyph(static_cast<uint8_t>(c))[row] & (0x80 >> column);
}

TEST(TallFonts, PrintableAsciiIsDrawnDistinctAndClearOfTheRightColumn) {
  for (const TallFont& f : tall_fonts) {
    std::set<Glyph> seen;
    for (int c = 32; c <= 126; ++c) {
      const uint8_t* g = f.glyph(static_cast<uint8_t>(c));
      const Glyph glyph = glyph_rows(g, f.height);
      EXPECT_TRUE(seen.insert(glyph).second) << f.name << " character " << c << " repeats";
      int lit = 0;
      for (int row = 0; row < f.height; ++row) {
        for (int column = 0; column < 8; ++column) lit += tall_lit(f, c, row, column);
        if (c != '_') {
          EXPECT_FALSE(tall_lit(f, c, row, 7)) << f.name << " character " << c;
        }
      }
      EXPECT_EQ(lit > 0, c != ' ') << f.name << " character " << c;
    }
    // Descenders go below the other letters' foot, which is level for every capital.
    for (char c : std::string("gjpqy")) {
      EXPECT_GT(f.glyph(c)[f.height - 3], 0) << f.name << " " << c << " descends";
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
      if (c == 'Q') continue;  // its tail
      EXPECT_EQ(f.glyph(static_cast<uint8_t>(c))[f.height - 3], 0) << f.name << " " << char(c);
    }
  }
}

TEST(TallFonts, MiddleDotAndBlocks) {
  for (const TallFont& f : tall_fonts) {
    int dot = 0, full = 0, lower = 0, upper = 0;
    for (int row = 0; row < f.height; ++row) {
      for (int column = 0; column < 8; ++column) {
        dot += tall_lit(f, 250, row, column);
        full += tall_lit(f, 219, row, column);
        lower += tall_lit(f, 220, row, column) && row >= f.height / 2;
        upper += tall_lit(f, 223, row, column) && row < f.height / 2;
      }
    }
    EXPECT_GT(dot, 0) << f.name;
    EXPECT_LE(dot, 6) << f.name;
    EXPECT_TRUE(tall_lit(f, 250, f.middle, 3) || tall_lit(f, 250, f.middle, 4)) << f.name;
    EXPECT_EQ(full, 8 * f.height) << f.name;
    EXPECT_EQ(lower, 4 * f.height) << f.name << ": the lower half block fills the lower half";
    EXPECT_EQ(upper, 4 * f.height) << f.name << ": the upper half block fills the upper half";
  }
}

TEST(TallFonts, BoxLinesMeetTheirNeighbours) {
  for (const TallFont& f : tall_fonts) {
    const auto side = [&](int weight) {
      if (weight == 1) return std::vector<int>{f.middle};
      if (weight == 2) return std::vector<int>{f.middle - 1, f.middle + 1};
      return std::vector<int>{};
    };
    for (const Arms& a : box_arms) {
      std::vector<int> top, bottom, left, right;
      for (int i = 0; i < 8; ++i) {
        if (tall_lit(f, a.code, 0, i)) top.push_back(i);
        if (tall_lit(f, a.code, f.height - 1, i)) bottom.push_back(i);
      }
      for (int i = 0; i < f.height; ++i) {
        if (tall_lit(f, a.code, i, 0)) left.push_back(i);
        if (tall_lit(f, a.code, i, 7)) right.push_back(i);
      }
      EXPECT_EQ(top, crossing(a.up)) << f.name << " character " << a.code;
      EXPECT_EQ(bottom, crossing(a.down)) << f.name << " character " << a.code;
      EXPECT_EQ(left, side(a.left)) << f.name << " character " << a.code;
      EXPECT_EQ(right, side(a.right)) << f.name << " character " << a.code;
    }
  }
}

TEST(Cp437, SpotChecks) {
  const struct {
    uint8_t code;
    const char* utf8;
  } cases[] = {
      {0, " "},        {' ', " "},      {'A', "A"},      {'~', "~"},      {1, "\u263A"},
      {7, "\u2022"},   {127, "\u2302"}, {128, "\u00C7"}, {155, "\u00A2"}, {158, "\u20A7"},
      {176, "\u2591"}, {179, "\u2502"}, {196, "\u2500"}, {201, "\u2554"}, {205, "\u2550"},
      {219, "\u2588"}, {223, "\u2580"}, {224, "\u03B1"}, {225, "\u00DF"}, {249, "\u2219"},
      {250, "\u00B7"}, {254, "\u25A0"}, {255, "\u00A0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(frontend::cp437_to_utf8(c.code), c.utf8) << "code " << +c.code;
}

TEST(Cp437, EveryCodeIsOneDistinctCharacter) {
  std::set<long> seen;
  for (int c = 0; c < 256; ++c) {
    const long code = decode_utf8(frontend::cp437_to_utf8(static_cast<uint8_t>(c)));
    ASSERT_GE(code, 0x20) << "code " << c << " is not one printable character";
    if (c >= 32 && c <= 126) {
      EXPECT_EQ(code, c);
    }
    if (c != 0) {
      EXPECT_TRUE(seen.insert(code).second) << "code " << c << " repeats";
    }
  }
}

class ScreenImage : public ::testing::Test {
 protected:
  void SetUp() override {
    m = std::make_unique<pc::Machine>();
    out = std::make_unique<uint8_t[][pc::screen_width]>(pc::screen_height);
  }

  void put(int row, int column, const std::string& text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
      m->cells[row][column + i] = {static_cast<uint8_t>(text[i]), attribute};
    }
  }

  // Checks one rendered cell against its glyph in the given colours.
  void expect_cell(int row, int column, uint8_t character, int foreground, int background) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int want = lit(character, y, x) ? foreground : background;
        ASSERT_EQ(out[row * 8 + y][column * 8 + x], want)
            << "cell " << row << "," << column << " pixel " << x << "," << y;
      }
    }
  }

  std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "screen_image_test_" + name;
  }

  std::unique_ptr<pc::Machine> m;
  std::unique_ptr<uint8_t[][pc::screen_width]> out;
};

TEST_F(ScreenImage, GraphicsModeShowsThePixels) {
  m->video_mode = platform::VideoMode::graphics_640x200;
  for (int y = 0; y < pc::screen_height; ++y)
    for (int x = 0; x < pc::screen_width; ++x) m->pixels[y][x] = (x * 7 + y * 3) % 16;
  put(0, 0, "text cells are not shown", 0x0F);
  frontend::render_screen(*m, out.get());
  EXPECT_EQ(std::memcmp(out.get(), m->pixels, sizeof m->pixels), 0);
}

TEST_F(ScreenImage, TextModeDrawsCellsInTheirColours) {
  m->video_mode = platform::VideoMode::text_80x25;
  std::memset(out.get(), 0x55, pc::screen_height * pc::screen_width);
  put(0, 0, "A", 0x1E);       // yellow on blue
  put(12, 40, "g", 0x4F);     // white on red
  put(24, 79, "\xDB", 0x70);  // a black full block on light grey
  put(3, 3, "\xC4", 0xF4);    // background 7 once the blink bit is set aside
  frontend::render_screen(*m, out.get());
  expect_cell(0, 0, 'A', 14, 1);
  expect_cell(12, 40, 'g', 15, 4);
  expect_cell(24, 79, 0xDB, 0, 7);
  expect_cell(3, 3, 0xC4, 4, 7);
  expect_cell(5, 5, 0, 0, 0);  // an untouched cell is black
}

TEST_F(ScreenImage, FortyColumnModesDrawEachCellTwiceAsWide) {
  for (const platform::VideoMode mode :
       {platform::VideoMode::text_40x25_grey, platform::VideoMode::text_40x25}) {
    m->video_mode = mode;
    put(2, 0, "M", 0x1E);
    put(7, 39, "w", 0x4F);
    frontend::render_screen(*m, out.get());
    for (const auto& [row, column, character, foreground, background] :
         {std::tuple{2, 0, 'M', 14, 1}, std::tuple{7, 39, 'w', 15, 4}}) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
          const int want = lit(character, y, x / 2) ? foreground : background;
          ASSERT_EQ(out[row * 8 + y][column * 16 + x], want)
              << "mode " << static_cast<int>(mode) << " cell " << row << "," << column << " pixel "
              << x;
        }
      }
    }
  }
}

TEST_F(ScreenImage, BlinkingCellsHideTheirGlyphInTheOffPhase) {
  m->video_mode = platform::VideoMode::text_80x25;
  put(10, 20, "W", 0x9C);  // blinking light red on blue
  put(10, 21, "W", 0x1C);  // the same, steady
  frontend::render_screen(*m, out.get(), true);
  expect_cell(10, 20, 'W', 12, 1);
  expect_cell(10, 21, 'W', 12, 1);
  frontend::render_screen(*m, out.get(), false);
  expect_cell(10, 20, ' ', 12, 1);
  expect_cell(10, 21, 'W', 12, 1);
}

TEST_F(ScreenImage, PngRoundTrip) {
  for (int y = 0; y < pc::screen_height; ++y)
    for (int x = 0; x < pc::screen_width; ++x) out[y][x] = (x / 40 + y) % 16;
  const std::string path = temp_path("round_trip.png");
  ASSERT_TRUE(hosted::write_indexed_png(path, pc::screen_width, pc::screen_height, &out[0][0],
                                        frontend::palette));
  std::vector<uint8_t> pixels;
  std::vector<hosted::Rgb> colours;
  int width = 0, height = 0;
  ASSERT_TRUE(hosted::read_indexed_png(path, pixels, width, height, &colours));
  std::remove(path.c_str());
  EXPECT_EQ(width, pc::screen_width);
  EXPECT_EQ(height, pc::screen_height);
  ASSERT_EQ(pixels.size(), size_t{pc::screen_width} * pc::screen_height);
  EXPECT_EQ(std::memcmp(pixels.data(), out.get(), pixels.size()), 0);
  ASSERT_EQ(colours.size(), frontend::palette.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    EXPECT_EQ(colours[i].red, frontend::palette[i].red) << "colour " << i;
    EXPECT_EQ(colours[i].green, frontend::palette[i].green) << "colour " << i;
    EXPECT_EQ(colours[i].blue, frontend::palette[i].blue) << "colour " << i;
  }
}

TEST_F(ScreenImage, PngReadRejectsMissingAndForeignFiles) {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  EXPECT_FALSE(hosted::read_indexed_png(temp_path("missing.png"), pixels, width, height));
  const std::string path = temp_path("not_a.png");
  std::ofstream(path) << "this is not a picture\n";
  EXPECT_FALSE(hosted::read_indexed_png(path, pixels, width, height));
  std::remove(path.c_str());
  EXPECT_FALSE(hosted::write_indexed_png(temp_path("no_such_folder/x.png"), pc::screen_width,
                                         pc::screen_height, &out[0][0], frontend::palette));
}

// The PC's colours: each of red, green and blue is two thirds on for the low three bits, plus
// one third for the bright bit, except that dark yellow is browned by halving its green.
TEST(Palette, FollowsThePcColourRule) {
  for (int n = 0; n < 16; ++n) {
    const int bright = (n & 8) ? 0x55 : 0;
    int red = ((n & 4) ? 0xAA : 0) + bright;
    int green = ((n & 2) ? 0xAA : 0) + bright;
    const int blue = ((n & 1) ? 0xAA : 0) + bright;
    if (n == 6) green = 0x55;
    EXPECT_EQ(frontend::palette[n].red, red) << "colour " << n;
    EXPECT_EQ(frontend::palette[n].green, green) << "colour " << n;
    EXPECT_EQ(frontend::palette[n].blue, blue) << "colour " << n;
  }
}

TEST_F(ScreenImage, DumpsShowEveryCell) {
  put(0, 0, "Hi", 0x1F);
  put(2, 5, "\xC4\xC4", 0x07);
  put(24, 78, "\x01\xFA", 0x8C);
  const std::vector<std::string> text = split_lines(frontend::text_dump(*m));
  ASSERT_EQ(text.size(), size_t{pc::text_rows});
  EXPECT_EQ(frontend::text_dump(*m).back(), '\n');
  for (const std::string& line : text) EXPECT_EQ(code_points(line), size_t{pc::text_columns});
  EXPECT_EQ(text[0], "Hi" + std::string(78, ' '));
  EXPECT_EQ(text[1], std::string(80, ' '));
  EXPECT_EQ(text[2], std::string(5, ' ') + "\u2500\u2500" + std::string(73, ' '));
  EXPECT_EQ(text[24], std::string(78, ' ') + "\u263A\u00B7");

  const std::vector<std::string> attributes = split_lines(frontend::attribute_dump(*m));
  ASSERT_EQ(attributes.size(), size_t{pc::text_rows});
  EXPECT_EQ(frontend::attribute_dump(*m).back(), '\n');
  for (const std::string& line : attributes) EXPECT_EQ(line.size(), size_t{2 * pc::text_columns});
  EXPECT_EQ(attributes[0], "1F1F" + std::string(156, '0'));
  EXPECT_EQ(attributes[2], std::string(10, '0') + "0707" + std::string(146, '0'));
  EXPECT_EQ(attributes[24], std::string(156, '0') + "8C8C");
}

}  // namespace
