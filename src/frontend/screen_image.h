// What the emulated PC's display shows, as colour numbers in its palette and as plain text, for
// the front ends, the headless runner's screenshots and the tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "hosted/png.h"
#include "platform/pc/machine.h"

namespace frontend {

// The 16 colours of the PC display, by colour number.
inline constexpr std::array<hosted::Rgb, 16> palette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

// The screen as colour numbers. In graphics mode the pixels as they are; in text mode
// every cell's glyph in its attribute's foreground (bits 0-3) on its background (bits 4-6). A
// cell with the blink bit (7) shows only its background while blink_phase_on is false.
void render_screen(const pc::Machine& m, uint8_t out[pc::screen_height][pc::screen_width],
                   bool blink_phase_on = true);

// One code page 437 character as UTF-8 (0 shows as a space).
std::string cp437_to_utf8(uint8_t c);

// The text cells: 25 lines of 80 characters in UTF-8, each ended by '\n', trailing blanks kept.
std::string text_dump(const pc::Machine& m);

// The cells' attributes: 25 lines of 80 two-digit upper-case hex numbers, each ended by '\n'.
std::string attribute_dump(const pc::Machine& m);

}  // namespace frontend
