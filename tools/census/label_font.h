// The small font of the census's plots' labels: an 8x8 cell a character, bit 7 of a row its
// leftmost dot.
#pragma once

#include <cstdint>

namespace census {

constexpr int first_label_character = 0x20;
constexpr int label_characters = 0x7F - first_label_character;

// The eight rows of c's cell; a box for a character the font lacks.
const uint8_t* label_glyph(char c);

}  // namespace census
