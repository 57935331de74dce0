// PNG files of the hosted programs, through libpng: palette pictures (the PC's screens, the
// icons) and RGB ones (the census's plots), written by one encoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hosted {

struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// An 8-bit palette PNG's bytes: pixels row by row, each an index into palette.
std::string indexed_png(int width, int height, const uint8_t* pixels, std::span<const Rgb> palette);

// An 8-bit RGB PNG's bytes: rgb row by row, three bytes a pixel.
std::string rgb_png(int width, int height, const uint8_t* rgb);

// indexed_png written to path; a file that cannot be written whole is removed.
bool write_indexed_png(const std::string& path, int width, int height, const uint8_t* pixels,
                       std::span<const Rgb> palette);

// Reads a palette PNG back as palette indices, row by row; when palette_out is given it receives
// the file's palette. False if the file is missing, damaged or not a palette image.
bool read_indexed_png(const std::string& path, std::vector<uint8_t>& pixels, int& width,
                      int& height, std::vector<Rgb>* palette_out = nullptr);

}  // namespace hosted
