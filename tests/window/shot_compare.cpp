// Checks window screenshots against the emulated PC's screen, for the window tests.
//   shot_compare screen [--square-pixels] [--nearest] SHOT.ppm ON.png OFF.png
//     SHOT (a binary PPM of the whole window) must show one of the two frames (the display's
//     pictures as palette PNGs of colour numbers, blinking text shown and hidden) as the window
//     is meant to: on a 4:3 face as tall as the largest whole number of the picture's lines that
//     fits (with --square-pixels: the picture scaled by the largest whole factor that fits),
//     centred, black around. Across a face that is not a whole factor wide, each window pixel
//     is the linear mix at its centre of the picture enlarged by the next whole factor (sharp
//     scaling), within 2 of each channel; with --nearest, the picture's pixel under its centre.
//     Prints "on", "off" or "steady" (the frames are the same) for the one it shows.
//   shot_compare strokes SHOT.ppm FRAME.png ROW
//     the widths of the upright strokes on line ROW of the frame as the window shows them, the
//     ink of each summed over its window pixels (a mixed pixel by its share): prints the largest
//     difference from the stroke's width times the stretch, in window pixels.
//   shot_compare same A.png B.png
//     the two palette PNGs hold the same colour numbers.
// Exit code 0 on a match, 1 on a mismatch (with the first difference on stderr), 2 on bad input.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/screen_image.h"

namespace {

struct Frame {
  std::vector<uint8_t> pixels;
  std::vector<hosted::Rgb> palette;
  int width = 0;
  int height = 0;
};

struct Shot {
  std::vector<uint8_t> rgb;
  int width = 0;
  int height = 0;
};

[[noreturn]] void bad(const std::string& message) {
  std::cerr << "shot_compare: " << message << "\n";
  std::exit(2);
}

Frame read_frame(const std::string& path) {
  Frame f;
  if (!hosted::read_indexed_png(path, f.pixels, f.width, f.height, &f.palette)) {
    bad("cannot read " + path);
  }
  return f;
}

// The next header field of a PPM, past white space and comments.
int ppm_number(std::istream& in) {
  while (true) {
    const int c = in.peek();
    if (c == '#') {
      std::string comment;
      std::getline(in, comment);
    } else if (std::isspace(c)) {
      in.get();
    } else {
      break;
    }
  }
  int value = -1;
  in >> value;
  return value;
}

Shot read_shot(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  if (!in || magic != "P6") bad(path + " is not a binary PPM");
  Shot s;
  s.width = ppm_number(in);
  s.height = ppm_number(in);
  const int maximum = ppm_number(in);
  if (s.width <= 0 || s.height <= 0 || (maximum != 255 && maximum != 65535)) {
    bad(path + ": unexpected PPM header");
  }
  in.get();  // the one white-space byte before the samples
  const size_t samples = static_cast<size_t>(s.width) * s.height * 3;
  const size_t sample_bytes = maximum == 255 ? 1 : 2;
  std::vector<uint8_t> data(samples * sample_bytes);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!in) bad(path + " is cut short");
  // 16-bit samples: the high byte first; a 16-bit value of an 8-bit colour repeats its byte.
  s.rgb.resize(samples);
  for (size_t i = 0; i < samples; ++i) s.rgb[i] = data[i * sample_bytes];
  return s;
}

bool square_pixels = false;
bool nearest = false;

// Where the frame stands in the shot: the largest whole number of window lines for each line of
// the frame that fits, the face's width, its place.
struct Placement {
  int scale = 0, width = 0, height = 0, left = 0, top = 0;
};

Placement place(const Shot& shot, const Frame& frame) {
  Placement p;
  for (p.scale = shot.height / frame.height; p.scale > 0; --p.scale) {
    p.width = square_pixels ? frame.width * p.scale
                            : static_cast<int>(std::lround(frame.height * p.scale * 4.0 / 3.0));
    if (p.width <= shot.width) break;
  }
  p.height = frame.height * p.scale;
  p.left = (shot.width - p.width) / 2;
  p.top = (shot.height - p.height) / 2;
  return p;
}

// The colour the window should show at column fx of the face on frame line y.
void expected(const Frame& frame, const Placement& p, int fx, int y, double out[3]) {
  const auto colour = [&](int x) { return frame.palette.at(frame.pixels[y * frame.width + x]); };
  if (nearest || p.width % frame.width == 0) {
    const hosted::Rgb c = colour(static_cast<int>((fx + 0.5) * frame.width / p.width));
    out[0] = c.red, out[1] = c.green, out[2] = c.blue;
    return;
  }
  const int factor = (p.width + frame.width - 1) / frame.width;
  const double large = static_cast<double>(factor) * frame.width;
  const double u = std::max(0.0, (fx + 0.5) * large / p.width - 0.5);
  const int left = static_cast<int>(u);
  const int right = std::min(left + 1, static_cast<int>(large) - 1);
  const double share = u - left;
  const hosted::Rgb a = colour(left / factor), b = colour(right / factor);
  out[0] = a.red * (1 - share) + b.red * share;
  out[1] = a.green * (1 - share) + b.green * share;
  out[2] = a.blue * (1 - share) + b.blue * share;
}

// Where the first pixel differs from the frame as it should show in the shot; empty if none.
std::string difference(const Shot& shot, const Frame& frame) {
  const Placement p = place(shot, frame);
  if (p.scale < 1) return "the window is smaller than the picture";
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      double want[3] = {0, 0, 0};
      const int fx = x - p.left;
      const int fy = y - p.top;
      if (fx >= 0 && fx < p.width && fy >= 0 && fy < p.height) {
        expected(frame, p, fx, fy / p.scale, want);
      }
      const uint8_t* got = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
      bool same = true;
      for (int i = 0; i < 3; ++i) same = same && std::fabs(got[i] - want[i]) <= 2.0;
      if (!same) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "window pixel (%d,%d) is %02X%02X%02X, not %02X%02X%02X (scale %d, picture "
                      "at %d,%d)",
                      x, y, got[0], got[1], got[2], static_cast<int>(std::lround(want[0])),
                      static_cast<int>(std::lround(want[1])),
                      static_cast<int>(std::lround(want[2])), p.scale, p.left, p.top);
        return text;
      }
    }
  }
  return "";
}

// The strokes of frame line row: runs of pixels not of the line's first colour (the background).
int compare_strokes(const std::string& shot_path, const std::string& frame_path, int row) {
  const Shot shot = read_shot(shot_path);
  const Frame frame = read_frame(frame_path);
  const Placement p = place(shot, frame);
  if (p.scale < 1 || row < 0 || row >= frame.height) bad("the row is not shown");
  const uint8_t background = frame.pixels[row * frame.width];
  const int y = p.top + row * p.scale + p.scale / 2;
  const double stretch = static_cast<double>(p.width) / frame.width;
  const hosted::Rgb back = frame.palette.at(background);
  double worst = 0;
  int strokes = 0;
  for (int x = 0; x < frame.width;) {
    if (frame.pixels[row * frame.width + x] == background) {
      ++x;
      continue;
    }
    const int from = x;
    const hosted::Rgb ink = frame.palette.at(frame.pixels[row * frame.width + x]);
    while (x < frame.width && frame.pixels[row * frame.width + x] != background) ++x;
    // One colour of ink on one background: each window pixel's share of the ink.
    // The window pixels the stroke covers, in part or whole.
    const int first = static_cast<int>(std::floor(from * stretch));
    const int last = static_cast<int>(std::ceil(x * stretch)) - 1;
    const int channel = ink.red != back.red ? 0 : ink.green != back.green ? 1 : 2;
    const double ink_value = channel == 0 ? ink.red : channel == 1 ? ink.green : ink.blue;
    const double back_value = channel == 0 ? back.red : channel == 1 ? back.green : back.blue;
    double shown = 0;
    for (int wx = std::max(first, 0); wx <= last && wx < p.width; ++wx) {
      const uint8_t got =
          shot.rgb[(static_cast<size_t>(y) * shot.width + p.left + wx) * 3 + channel];
      shown += std::clamp((got - back_value) / (ink_value - back_value), 0.0, 1.0);
    }
    worst = std::max(worst, std::fabs(shown - (x - from) * stretch));
    ++strokes;
  }
  std::printf("%d strokes, widths off by at most %.2f window pixels\n", strokes, worst);
  return 0;
}

int compare_screen(const std::string& shot_path, const std::string& on_path,
                   const std::string& off_path) {
  const Shot shot = read_shot(shot_path);
  const Frame on = read_frame(on_path);
  const Frame off = read_frame(off_path);
  if (on.width != off.width || on.height != off.height) bad("the frames differ in size");
  const std::string on_difference = difference(shot, on);
  const bool steady = on.pixels == off.pixels;
  if (on_difference.empty()) {
    std::cout << (steady ? "steady" : "on") << "\n";
    return 0;
  }
  if (!steady) {
    const std::string off_difference = difference(shot, off);
    if (off_difference.empty()) {
      std::cout << "off\n";
      return 0;
    }
    std::cerr << shot_path << " against " << off_path << ": " << off_difference << "\n";
  }
  std::cerr << shot_path << " against " << on_path << ": " << on_difference << "\n";
  return 1;
}

int compare_same(const std::string& a_path, const std::string& b_path) {
  const Frame a = read_frame(a_path);
  const Frame b = read_frame(b_path);
  if (a.width != b.width || a.height != b.height) {
    std::cerr << a_path << " and " << b_path << " differ in size\n";
    return 1;
  }
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i] != b.pixels[i]) {
      std::cerr << a_path << " and " << b_path << " differ at (" << i % a.width << ","
                << i / a.width << ")\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  std::vector<std::string> args(argv + 2, argv + std::max(argc, 2));
  while (!args.empty() && (args[0] == "--square-pixels" || args[0] == "--nearest")) {
    (args[0] == "--square-pixels" ? square_pixels : nearest) = true;
    args.erase(args.begin());
  }
  if (mode == "screen" && args.size() == 3) return compare_screen(args[0], args[1], args[2]);
  if (mode == "strokes" && args.size() == 3) {
    return compare_strokes(args[0], args[1], std::atoi(args[2].c_str()));
  }
  if (mode == "same" && args.size() == 2) return compare_same(args[0], args[1]);
  bad("usage: shot_compare screen [--square-pixels] [--nearest] SHOT.ppm ON.png OFF.png | "
      "strokes [--square-pixels] [--nearest] SHOT.ppm FRAME.png ROW | same A.png B.png");
}
