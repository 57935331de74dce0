// SCRDUMP.COM FILE: the text screen as the last program left it, for the host to read.
// FILE gets an 8-byte header (the letters "SD", BIOS video mode, columns, rows less one, cursor
// row, cursor column, active page) and then 4000 bytes of cells from the start of the active
// page, character and attribute for each, from the colour text buffer at B800h: 25 rows of 80,
// or in a 40-column mode 25 rows of 40 and as much again of what follows them.
#include "helper.h"

namespace {

uint8_t dump[8 + 80 * 25 * 2];

}  // namespace

void helper_main() {
  char* words[1];
  if (helper::command_words(words, 1) != 1) {
    helper::print("usage: SCRDUMP FILE\r\n");
    helper::exit(2);
  }
  constexpr uint16_t bios = 0x40;
  const uint8_t page = dos::peek(bios, 0x62);
  dump[0] = 'S';
  dump[1] = 'D';
  dump[2] = dos::peek(bios, 0x49);
  dump[3] = dos::peek(bios, 0x4A);
  dump[4] = dos::peek(bios, 0x84);
  dump[5] = dos::peek(bios, static_cast<uint16_t>(0x51 + 2 * page));
  dump[6] = dos::peek(bios, static_cast<uint16_t>(0x50 + 2 * page));
  dump[7] = page;
  const uint16_t start = dos::peek_word(bios, 0x4E);
  for (uint16_t i = 0; i < 80 * 25 * 2; ++i) {
    dump[8 + i] = dos::peek(0xB800, static_cast<uint16_t>(start + i));
  }
  helper::exit(helper::write_whole_file(words[0], dump, sizeof dump) ? 0 : 1);
}
