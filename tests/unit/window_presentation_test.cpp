// How the window shows the display's picture: stretched to the monitor's 4:3 face by default or
// with square pixels, whole factors, centred, black around.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "window/presentation.h"

namespace {

using window::Aspect;
using window::Scaling;

TEST(WindowPresentation, PictureTakesTheLargestWholeFactorCentred) {
  struct Case {
    Aspect aspect;
    int picture_width, picture_height;
    int width, height;
    window::Rect rect;
    int face = 0;  // the monitor face's lines, when not the picture's
  };
  const Case cases[] = {
      // Square pixels: whole factors of the picture itself.
      {Aspect::square, 720, 400, 720, 400, {0, 0, 720, 400}},
      {Aspect::square, 720, 400, 1440, 800, {0, 0, 1440, 800}},
      {Aspect::square, 720, 400, 1500, 900, {30, 50, 1440, 800}},
      {Aspect::square, 720, 400, 3000, 800, {780, 0, 1440, 800}},
      {Aspect::square, 640, 400, 1440, 800, {80, 0, 1280, 800}},
      {Aspect::square, 640, 400, 1919, 1199, {319, 199, 1280, 800}},
      {Aspect::square, 640, 400, 1920, 1200, {0, 0, 1920, 1200}},
      {Aspect::square, 720, 400, 600, 300, {30, 0, 540, 300}},  // shrunk, aspect kept
      // The monitor: 4:3, a whole number of lines for each of the picture's.
      {Aspect::monitor, 720, 400, 1067, 800, {0, 0, 1067, 800}},
      {Aspect::monitor, 640, 400, 1067, 800, {0, 0, 1067, 800}},
      {Aspect::monitor, 720, 400, 1066, 800, {266, 200, 533, 400}},
      {Aspect::monitor, 720, 400, 1920, 1200, {160, 0, 1600, 1200}},
      {Aspect::monitor, 640, 350, 1000, 700, {33, 0, 933, 700}},
      {Aspect::monitor, 720, 400, 400, 300, {0, 0, 400, 300}},  // shrunk, still 4:3
      {Aspect::monitor, 720, 400, 0, 0, {0, 0, 0, 0}},
      // The EGA's 200-line chart on its 350-line monitor fills the face its text fills, 3.5 lines
      // for each of its own; with square pixels it keeps its own whole factors.
      {Aspect::monitor, 640, 200, 1000, 700, {33, 0, 933, 700}, 350},
      {Aspect::monitor, 640, 200, 1920, 1050, {260, 0, 1400, 1050}, 350},
      {Aspect::monitor, 640, 200, 466, 349, {0, 0, 465, 348}, 350},  // shrunk, still 4:3
      {Aspect::monitor, 640, 400, 1067, 800, {0, 0, 1067, 800}, 400},
      {Aspect::square, 640, 200, 1000, 700, {180, 250, 640, 200}, 350},
  };
  for (const Case& c : cases) {
    const window::Rect r = window::picture_rect(c.width, c.height, c.picture_width,
                                                c.picture_height, c.aspect, c.face);
    const auto name = [&] {
      return std::to_string(c.picture_width) + "x" + std::to_string(c.picture_height) + " in " +
             std::to_string(c.width) + "x" + std::to_string(c.height) +
             (c.aspect == Aspect::square ? " square" : " 4:3") + " face " + std::to_string(c.face);
    };
    EXPECT_EQ(r.x, c.rect.x) << name();
    EXPECT_EQ(r.y, c.rect.y) << name();
    EXPECT_EQ(r.width, c.rect.width) << name();
    EXPECT_EQ(r.height, c.rect.height) << name();
  }
}

TEST(WindowPresentation, WindowSizePerDisplay) {
  struct Case {
    pc::Display display;
    Aspect aspect;
    int scale, width, height;
  };
  for (const Case& c : {Case{pc::Display::vga, Aspect::monitor, 2, 1067, 800},
                        Case{pc::Display::vga, Aspect::square, 2, 1440, 800},
                        Case{pc::Display::vga, Aspect::square, 1, 720, 400},
                        Case{pc::Display::ega, Aspect::square, 1, 640, 350},
                        Case{pc::Display::mono, Aspect::square, 2, 1440, 700},
                        Case{pc::Display::cga, Aspect::monitor, 2, 533, 400}}) {
    const window::Rect r = window::window_size(c.display, c.aspect, c.scale);
    EXPECT_EQ(r.width, c.width) << static_cast<int>(c.display) << " scale " << c.scale;
    EXPECT_EQ(r.height, c.height) << static_cast<int>(c.display) << " scale " << c.scale;
  }
}

class WindowPicture : public ::testing::Test {
 protected:
  static constexpr uint32_t border = 0xB0B0B0B0;
  static constexpr uint32_t padding = 0xDEADBEEF;
  frontend::DisplayPicture picture;
  uint32_t colours[16];
  std::vector<uint32_t> out;

  void make_picture(int width, int height) {
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) picture.pixels[y * width + x] = (x * 7 + y * 3 + x / 5) % 16;
    }
    for (int i = 0; i < 16; ++i) colours[i] = 0xFF000000u | (0x010203u * i);
  }
  uint32_t colour_at(int x, int y) const { return colours[picture.pixels[y * picture.width + x]]; }

  // Presents into a width x height window with pitch - width pixels of padding a row.
  void present(Aspect aspect, int width, int height, int pitch,
               Scaling scaling = Scaling::nearest) {
    out.assign(static_cast<size_t>(pitch) * height, padding);
    window::present(picture, aspect, scaling, colours, border, out.data(), width, height, pitch);
  }
  uint32_t at(int x, int y, int pitch) const { return out[static_cast<size_t>(y) * pitch + x]; }
};

TEST_F(WindowPicture, SquarePixelsAreScaleByScaleBlocks) {
  for (const Scaling scaling : {Scaling::nearest, Scaling::sharp}) {
    struct Case {
      int picture_width, picture_height, width, height, scale;
    };
    for (const Case& c : {Case{720, 400, 720, 400, 1}, Case{720, 400, 1500, 830, 2},
                          Case{640, 400, 1925, 1207, 3}}) {
      make_picture(c.picture_width, c.picture_height);
      const int pitch = c.width + 3;
      present(Aspect::square, c.width, c.height, pitch, scaling);
      const int shown_width = c.picture_width * c.scale;
      const int shown_height = c.picture_height * c.scale;
      const int left = (c.width - shown_width) / 2;
      const int top = (c.height - shown_height) / 2;
      int wrong = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < pitch; ++x) {
          uint32_t want = padding;
          if (x < c.width) {
            const int px = x - left;
            const int py = y - top;
            const bool inside = px >= 0 && px < shown_width && py >= 0 && py < shown_height;
            want = inside ? colour_at(px / c.scale, py / c.scale) : border;
          }
          wrong += at(x, y, pitch) != want;
        }
      }
      EXPECT_EQ(wrong, 0) << "scale " << c.scale;
    }
  }
}

TEST_F(WindowPicture, MonitorStretchesTextAcrossAFourByThreeFace) {
  // 720x400 text in 1067x800: each line twice, each column under the window pixel's centre.
  make_picture(720, 400);
  const int width = 1067;
  const int height = 800;
  present(Aspect::monitor, width, height, width);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int px = static_cast<int>(std::floor((x + 0.5) * 720.0 / width));
      wrong += at(x, y, width) != colour_at(px, y / 2);
    }
  }
  EXPECT_EQ(wrong, 0);
}

// One row of text as the eye sees strokes: upright strokes of 1, 2 and 3 pixels at every offset
// against a 9-pixel cell pitch, stretched from 720 to 1067 columns. A stroke's shown width is its
// ink summed over the window pixels, a partly lit pixel counting by its share of the colour.
struct Stroke {
  int from, width;
};
std::vector<Stroke> stroke_row() {
  std::vector<Stroke> strokes;
  for (int cell = 0; cell < 78; ++cell) strokes.push_back({cell * 9 + cell % 5, 1 + cell % 3});
  return strokes;
}

TEST_F(WindowPicture, SharpFaceShowsEveryStrokeAtItsWidthOnlyTheEdgesMixed) {
  const int width = 1067, height = 800;
  const double ratio = width / 720.0;
  for (const Scaling scaling : {Scaling::sharp, Scaling::nearest}) {
    make_picture(720, 400);
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0);
    for (const Stroke& s : stroke_row())
      for (int x = s.from; x < s.from + s.width; ++x) picture.pixels[100 * 720 + x] = 15;
    colours[0] = 0xFF000000u;
    colours[15] = 0xFFFFFFFFu;
    present(Aspect::monitor, width, height, width, scaling);
    double worst = 0;
    int mixed = 0;
    for (const Stroke& s : stroke_row()) {
      const int first = static_cast<int>(s.from * ratio) - 1;
      const int last = static_cast<int>((s.from + s.width) * ratio) + 1;
      double ink = 0;
      for (int x = first; x <= last; ++x) {
        const uint32_t p = at(x, 200, width) & 0xFF;
        ink += p / 255.0;
        mixed += p != 0 && p != 0xFF;
        ASSERT_EQ(at(x, 200, width), at(x, 201, width)) << "rows are whole";
      }
      worst = std::max(worst, std::fabs(ink - s.width * ratio));
    }
    if (scaling == Scaling::sharp) {
      EXPECT_LT(worst, 0.25) << "a stroke's shown width is off by " << worst << " pixels";
      EXPECT_LE(mixed, 2 * static_cast<int>(stroke_row().size())) << "only edges mix";
    } else {
      // Nearest: strokes of one width shown one or two pixels apart, no colour mixed.
      EXPECT_GT(worst, 0.4);
      EXPECT_EQ(mixed, 0);
    }
  }
}

TEST_F(WindowPicture, EgaChartFillsTheFaceOfItsText) {
  // The 200-line chart on the 350-line monitor, in the 933x700 window of its text: every window
  // line shows the picture, each picture line 3.5 window lines high (its ink summed down a
  // column), sharp or nearest.
  EXPECT_EQ(window::face_lines(pc::Display::ega), 350);
  EXPECT_EQ(window::face_lines(pc::Display::vga), 400);
  const int width = 933, height = 700;
  for (const Scaling scaling : {Scaling::sharp, Scaling::nearest}) {
    make_picture(640, 200);
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0);
    for (int x = 0; x < 640; ++x) {
      picture.pixels[x] = 15;              // the top line
      picture.pixels[199 * 640 + x] = 15;  // the bottom line
      for (int y = 50; y < 60; ++y) picture.pixels[y * 640 + x] = y % 2 ? 15 : 0;
    }
    colours[0] = 0xFF000000u;
    colours[15] = 0xFFFFFFFFu;
    out.assign(static_cast<size_t>(width) * height, padding);
    window::present(picture, Aspect::monitor, scaling, colours, border, out.data(), width, height,
                    width, window::face_lines(pc::Display::ega));
    for (const int x : {0, 466, 932}) {
      EXPECT_EQ(at(x, 0, width), 0xFFFFFFFFu) << "the top line at the face's top, x " << x;
      EXPECT_EQ(at(x, 699, width), 0xFFFFFFFFu) << "the bottom line at its bottom, x " << x;
      double ink = 0;
      for (int y = 0; y < height; ++y) {
        ASSERT_NE(at(x, y, width), border) << "no border in the face, line " << y;
        if (y >= 170 && y < 215) ink += (at(x, y, width) & 0xFF) / 255.0;
      }
      // Lines 51, 53, 55, 57 and 59 lit: 5 x 3.5 window lines (rows 178.5 to 210); nearest shows
      // each 3 or 4 lines high.
      EXPECT_NEAR(ink, 17.5, scaling == Scaling::sharp ? 0.25 : 2.5) << "x " << x;
    }
  }
}

TEST_F(WindowPicture, SharpTapsAreExactAtWholeFactors) {
  for (const int factor : {1, 2, 3, 5}) {
    const std::vector<frontend::Tap> taps = frontend::axis_taps(400, 400 * factor, Scaling::sharp);
    for (int y = 0; y < 400 * factor; ++y) {
      ASSERT_EQ(taps[y].first, y / factor);
      ASSERT_EQ(taps[y].weight, 0);
    }
  }
  // Enlarged 720 to 1067: the whole factor is 2, so a window pixel mixes two neighbours only where
  // a 2-pixel block ends, and every picture pixel is shown.
  const std::vector<frontend::Tap> taps = frontend::axis_taps(720, 1067, Scaling::sharp);
  std::vector<int> seen(720);
  for (const frontend::Tap& t : taps) {
    ASSERT_TRUE(t.second == t.first || t.second == t.first + 1);
    ++seen[t.first];
  }
  for (int x = 0; x < 720; ++x) EXPECT_GT(seen[x], 0) << x;
}

TEST_F(WindowPicture, ShrunkPictureKeepsItsCornersAndBorder) {
  make_picture(720, 400);
  const int width = 600;
  const int height = 300;
  present(Aspect::square, width, height, width);
  // The picture is 540x300 at x 30.
  EXPECT_EQ(at(29, 0, width), border);
  EXPECT_EQ(at(30, 0, width), colour_at(0, 0));
  EXPECT_EQ(at(569, 299, width), colour_at(719, 399));
  EXPECT_EQ(at(570, 299, width), border);
}

}  // namespace
