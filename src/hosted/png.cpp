#include "hosted/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace hosted {
namespace {

// libpng reports errors by longjmp; the callers report a failure in their own words.
[[noreturn]] void silent_png_error(png_structp png, const char*) {
  png_longjmp(png, 1);
}

void append_bytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}

// The one encoder: rows of width pixels, row_bytes apart, as colour_type says (a palette of
// colours, or RGB). Only an allocation can fail here, which ends the program like any other.
// The setjmp frame holds nothing with a destructor that changes after the jump point.
void encode(int width, int height, int colour_type, const png_color* colours, int colour_count,
            const uint8_t* rows, size_t row_bytes, std::string* bytes) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &silent_png_error, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::abort();
  }
  png_set_write_fn(png, bytes, &append_bytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colours != nullptr) png_set_PLTE(png, info, colours, colour_count);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * row_bytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

struct ReadResult {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  png_colorp colours = nullptr;
  int colour_count = 0;
};

// First pass: the header, checked to be a palette image, and the palette.
bool read_png_header(png_structp png, png_infop info, ReadResult* result) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  int bit_depth = 0;
  int colour_type = 0;
  png_get_IHDR(png, info, &result->width, &result->height, &bit_depth, &colour_type, nullptr,
               nullptr, nullptr);
  if (colour_type != PNG_COLOR_TYPE_PALETTE) return false;
  if (bit_depth < 8) png_set_packing(png);
  if (png_get_PLTE(png, info, &result->colours, &result->colour_count) != PNG_INFO_PLTE) {
    return false;
  }
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == result->width;
}

bool read_png_rows(png_structp png, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

std::string indexed_png(int width, int height, const uint8_t* pixels,
                        std::span<const Rgb> palette) {
  std::vector<png_color> colours;
  for (const Rgb& c : palette) colours.push_back({c.red, c.green, c.blue});
  std::string bytes;
  encode(width, height, PNG_COLOR_TYPE_PALETTE, colours.data(), static_cast<int>(colours.size()),
         pixels, static_cast<size_t>(width), &bytes);
  return bytes;
}

std::string rgb_png(int width, int height, const uint8_t* rgb) {
  std::string bytes;
  encode(width, height, PNG_COLOR_TYPE_RGB, nullptr, 0, rgb, static_cast<size_t>(width) * 3,
         &bytes);
  return bytes;
}

bool write_indexed_png(const std::string& path, int width, int height, const uint8_t* pixels,
                       std::span<const Rgb> palette) {
  const std::string bytes = indexed_png(width, height, pixels, palette);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) std::remove(path.c_str());
  return written && closed;
}

bool read_indexed_png(const std::string& path, std::vector<uint8_t>& pixels, int& width,
                      int& height, std::vector<Rgb>* palette_out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_byte signature[8];
  if (std::fread(signature, 1, sizeof signature, file) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    std::fclose(file);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  ReadResult header;
  std::vector<uint8_t> data;
  if (ok) {
    png_init_io(png, file);
    png_set_sig_bytes(png, sizeof signature);
    ok = read_png_header(png, info, &header);
  }
  if (ok) {
    data.resize(static_cast<size_t>(header.width) * header.height);
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y) rows[y] = &data[y * header.width];
    ok = read_png_rows(png, rows.data());
  }
  if (ok) {
    pixels = std::move(data);
    width = static_cast<int>(header.width);
    height = static_cast<int>(header.height);
    if (palette_out) {
      palette_out->clear();
      for (int i = 0; i < header.colour_count; ++i) {
        const png_color& c = header.colours[i];
        palette_out->push_back({c.red, c.green, c.blue});
      }
    }
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(file);
  return ok;
}

}  // namespace hosted
