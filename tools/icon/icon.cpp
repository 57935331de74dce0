// veldranox-icon: draws the program's icon, the chip chart's right check box with the sound
// verdict's X inside the chart's red frame, as a scalable SVG and as PNG files at the usual
// sizes, all from one picture of 16x16 cells.
//   veldranox-icon DIR   -> DIR/scalable/apps/veldranox.svg, DIR/NxN/apps/veldranox.png
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "console/colour.h"
#include "frontend/screen_image.h"

namespace {

constexpr int cells = 16;
constexpr int png_sizes[] = {16, 32, 48, 64, 128, 256};

// R the frame, . a grey half of the chart, W the box's outline, k its black inside, B the mark.
// clang-format off
constexpr const char* picture[cells] = {
    "RRRRRRRRRRRRRRRR",
    "R..............R",
    "R.WWWWWWWWWWWW.R",
    "R.WBkkkkkkkkBW.R",
    "R.WkBkkkkkkBkW.R",
    "R.WkkBkkkkBkkW.R",
    "R.WkkkBkkBkkkW.R",
    "R.WkkkkBBkkkkW.R",
    "R.WkkkkBBkkkkW.R",
    "R.WkkkBkkBkkkW.R",
    "R.WkkBkkkkBkkW.R",
    "R.WkBkkkkkkBkW.R",
    "R.WBkkkkkkkkBW.R",
    "R.WWWWWWWWWWWW.R",
    "R..............R",
    "RRRRRRRRRRRRRRRR",
};
// clang-format on

// The chart's own colours: its frame, its halves, the box, the sound verdict's mark.
uint8_t colour_of(char cell) {
  switch (cell) {
    case 'R':
      return colour::light_red;
    case '.':
      return colour::dark_grey;
    case 'W':
      return colour::white;
    case 'B':
      return colour::light_blue;
    default:
      return colour::black;
  }
}

std::string hex_colour(uint8_t colour) {
  const hosted::Rgb& rgb = frontend::palette[colour];
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb.red, rgb.green, rgb.blue);
  return text;
}

// One rectangle per run of equal cells in a row: crisp at every whole multiple of 16.
std::string svg() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 16 16\""
      " shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < cells; ++y) {
    for (int x = 0; x < cells;) {
      int end = x;
      while (end < cells && picture[y][end] == picture[y][x]) ++end;
      out += "  <rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
             std::to_string(end - x) + "\" height=\"1\" fill=\"" +
             hex_colour(colour_of(picture[y][x])) + "\"/>\n";
      x = end;
    }
  }
  return out + "</svg>\n";
}

// The picture at size x size pixels, each pixel the cell it falls in.
std::vector<uint8_t> pixels(int size) {
  std::vector<uint8_t> out(static_cast<size_t>(size) * size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      out[static_cast<size_t>(y) * size + x] =
          colour_of(picture[y * cells / size][x * cells / size]);
    }
  }
  return out;
}

// As write_indexed_png: the whole file or none.
bool write_svg(const std::filesystem::path& path) {
  std::ofstream file(path, std::ios::binary);
  if (!file.is_open()) return false;
  file << svg();
  file.close();
  if (file) return true;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return false;
}

int fail(const std::filesystem::path& what, const std::error_code& why = {}) {
  std::cerr << "veldranox-icon: cannot write " << what.string();
  if (why) std::cerr << ": " << why.message();
  std::cerr << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: veldranox-icon DIR\n";
    return 2;
  }
  const std::filesystem::path top = argv[1];
  std::error_code error;
  const std::filesystem::path scalable = top / "scalable" / "apps";
  std::filesystem::create_directories(scalable, error);
  if (error) return fail(scalable, error);
  if (!write_svg(scalable / "veldranox.svg")) return fail(scalable / "veldranox.svg");
  for (int size : png_sizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = top / name / "apps";
    std::filesystem::create_directories(dir, error);
    if (error) return fail(dir, error);
    const std::filesystem::path png = dir / "veldranox.png";
    if (!hosted::write_indexed_png(png.string(), size, size, pixels(size).data(),
                                   frontend::palette)) {
      return fail(png);
    }
  }
  return 0;
}
