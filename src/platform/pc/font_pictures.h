// Fonts kept as pictures, '#' for a lit pixel, one string per row, packed into bytes at compile
// time so a glyph can be read and corrected by eye. A malformed picture (a short or long row, a
// stray character, a character drawn twice) fails to compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

template <int Height>
struct GlyphPicture {
  uint8_t code;
  const char* rows[Height];
};

template <int Height>
using PackedFont = std::array<std::array<uint8_t, Height>, 256>;

// Reached only while packing a malformed picture, which makes the packing fail to compile.
inline void malformed_picture() {}

// Each row a byte, bit 7 the leftmost pixel; characters without a picture are blank.
template <int Height, size_t Count>
consteval PackedFont<Height> pack_pictures(const GlyphPicture<Height> (&table)[Count]) {
  PackedFont<Height> font{};
  bool drawn[256] = {};
  for (const GlyphPicture<Height>& picture : table) {
    if (drawn[picture.code]) malformed_picture();  // the same character drawn twice
    drawn[picture.code] = true;
    for (int row = 0; row < Height; ++row) {
      const char* line = picture.rows[row];
      uint8_t bits = 0;
      for (int column = 0; column < 8; ++column) {
        if (line[column] == '#') {
          bits |= static_cast<uint8_t>(0x80 >> column);
        } else if (line[column] != '.') {
          malformed_picture();  // a short row or a stray character
        }
      }
      if (line[8] != '\0') malformed_picture();  // a long row
      font[picture.code][row] = bits;
    }
  }
  return font;
}

}  // namespace pc
