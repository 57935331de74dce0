// A constant text held with its length: 8-bit code page 437 characters, printed exactly as stored.
#pragma once

#include <cstddef>
#include <cstdint>

// Packed: the program holds some ninety of them, and every byte of the DOS file counts.
struct [[gnu::packed]] Text {
  const char* chars;
  uint8_t length;
};

// Builds a Text from a string literal; the length excludes the literal's terminating zero.
template <std::size_t N>
constexpr Text text(const char (&chars)[N]) {
  static_assert(N <= 256, "a text holds at most 255 characters");
  return Text{chars, static_cast<uint8_t>(N - 1)};
}

constexpr Text empty_text{"", 0};
