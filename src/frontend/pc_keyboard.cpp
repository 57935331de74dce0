#include "frontend/pc_keyboard.h"

#include "platform/pc/keyboard.h"

namespace frontend {
namespace key_table {
namespace {

constexpr uint16_t x = none;

// The keystrokes are those of an enhanced (101/102-key) keyboard's BIOS: what INT 16h AH=10h
// returns, except for two marks that function takes off and AH=00h (the program's read) acts
// on: character E0h for a grey key where the keypad has a twin (grey Up E0:48, keypad 8 00:48),
// and character F0h for an Alt combination the 84-key keyboard did not have (Alt+Enter).
// Codes above 84h are the enhanced keyboard's too (F11, Ctrl+Up, Alt+Home ...). x: the BIOS
// queues nothing (Ctrl+1, Alt with a keypad digit).
constexpr uint16_t grey(uint8_t scan) {
  return word(scan, 0xE0);
}
constexpr uint16_t alt_mark(uint8_t scan) {
  return word(scan, 0xF0);
}

// clang-format off
constexpr Row table[] = {
    // Letters: a to z, with their scan codes in keyboard order.
    {4, nullptr, 0x1E, Kind::letter, word(0x1E, 'a'), word(0x1E, 'A'), word(0x1E, 0x01), word(0x1E, 0)},
    {5, nullptr, 0x30, Kind::letter, word(0x30, 'b'), word(0x30, 'B'), word(0x30, 0x02), word(0x30, 0)},
    {6, nullptr, 0x2E, Kind::letter, word(0x2E, 'c'), word(0x2E, 'C'), word(0x2E, 0x03), word(0x2E, 0)},
    {7, nullptr, 0x20, Kind::letter, word(0x20, 'd'), word(0x20, 'D'), word(0x20, 0x04), word(0x20, 0)},
    {8, nullptr, 0x12, Kind::letter, word(0x12, 'e'), word(0x12, 'E'), word(0x12, 0x05), word(0x12, 0)},
    {9, nullptr, 0x21, Kind::letter, word(0x21, 'f'), word(0x21, 'F'), word(0x21, 0x06), word(0x21, 0)},
    {10, nullptr, 0x22, Kind::letter, word(0x22, 'g'), word(0x22, 'G'), word(0x22, 0x07), word(0x22, 0)},
    {11, nullptr, 0x23, Kind::letter, word(0x23, 'h'), word(0x23, 'H'), word(0x23, 0x08), word(0x23, 0)},
    {12, nullptr, 0x17, Kind::letter, word(0x17, 'i'), word(0x17, 'I'), word(0x17, 0x09), word(0x17, 0)},
    {13, nullptr, 0x24, Kind::letter, word(0x24, 'j'), word(0x24, 'J'), word(0x24, 0x0A), word(0x24, 0)},
    {14, nullptr, 0x25, Kind::letter, word(0x25, 'k'), word(0x25, 'K'), word(0x25, 0x0B), word(0x25, 0)},
    {15, nullptr, 0x26, Kind::letter, word(0x26, 'l'), word(0x26, 'L'), word(0x26, 0x0C), word(0x26, 0)},
    {16, nullptr, 0x32, Kind::letter, word(0x32, 'm'), word(0x32, 'M'), word(0x32, 0x0D), word(0x32, 0)},
    {17, nullptr, 0x31, Kind::letter, word(0x31, 'n'), word(0x31, 'N'), word(0x31, 0x0E), word(0x31, 0)},
    {18, nullptr, 0x18, Kind::letter, word(0x18, 'o'), word(0x18, 'O'), word(0x18, 0x0F), word(0x18, 0)},
    {19, nullptr, 0x19, Kind::letter, word(0x19, 'p'), word(0x19, 'P'), word(0x19, 0x10), word(0x19, 0)},
    {20, nullptr, 0x10, Kind::letter, word(0x10, 'q'), word(0x10, 'Q'), word(0x10, 0x11), word(0x10, 0)},
    {21, nullptr, 0x13, Kind::letter, word(0x13, 'r'), word(0x13, 'R'), word(0x13, 0x12), word(0x13, 0)},
    {22, nullptr, 0x1F, Kind::letter, word(0x1F, 's'), word(0x1F, 'S'), word(0x1F, 0x13), word(0x1F, 0)},
    {23, nullptr, 0x14, Kind::letter, word(0x14, 't'), word(0x14, 'T'), word(0x14, 0x14), word(0x14, 0)},
    {24, nullptr, 0x16, Kind::letter, word(0x16, 'u'), word(0x16, 'U'), word(0x16, 0x15), word(0x16, 0)},
    {25, nullptr, 0x2F, Kind::letter, word(0x2F, 'v'), word(0x2F, 'V'), word(0x2F, 0x16), word(0x2F, 0)},
    {26, nullptr, 0x11, Kind::letter, word(0x11, 'w'), word(0x11, 'W'), word(0x11, 0x17), word(0x11, 0)},
    {27, nullptr, 0x2D, Kind::letter, word(0x2D, 'x'), word(0x2D, 'X'), word(0x2D, 0x18), word(0x2D, 0)},
    {28, nullptr, 0x15, Kind::letter, word(0x15, 'y'), word(0x15, 'Y'), word(0x15, 0x19), word(0x15, 0)},
    {29, nullptr, 0x2C, Kind::letter, word(0x2C, 'z'), word(0x2C, 'Z'), word(0x2C, 0x1A), word(0x2C, 0)},
    // The digit row: Ctrl gives only Ctrl+2 (NUL) and Ctrl+6 (RS); Alt gives codes 78h-81h.
    {30, nullptr, 0x02, Kind::plain, word(0x02, '1'), word(0x02, '!'), x, word(0x78, 0)},
    {31, nullptr, 0x03, Kind::plain, word(0x03, '2'), word(0x03, '@'), word(0x03, 0), word(0x79, 0)},
    {32, nullptr, 0x04, Kind::plain, word(0x04, '3'), word(0x04, '#'), x, word(0x7A, 0)},
    {33, nullptr, 0x05, Kind::plain, word(0x05, '4'), word(0x05, '$'), x, word(0x7B, 0)},
    {34, nullptr, 0x06, Kind::plain, word(0x06, '5'), word(0x06, '%'), x, word(0x7C, 0)},
    {35, nullptr, 0x07, Kind::plain, word(0x07, '6'), word(0x07, '^'), word(0x07, 0x1E), word(0x7D, 0)},
    {36, nullptr, 0x08, Kind::plain, word(0x08, '7'), word(0x08, '&'), x, word(0x7E, 0)},
    {37, nullptr, 0x09, Kind::plain, word(0x09, '8'), word(0x09, '*'), x, word(0x7F, 0)},
    {38, nullptr, 0x0A, Kind::plain, word(0x0A, '9'), word(0x0A, '('), x, word(0x80, 0)},
    {39, nullptr, 0x0B, Kind::plain, word(0x0B, '0'), word(0x0B, ')'), x, word(0x81, 0)},
    // The named keys, in the order the key lists' help names them.
    {usage::enter, "Enter", 0x1C, Kind::plain, word(0x1C, 0x0D), word(0x1C, 0x0D), word(0x1C, 0x0A), alt_mark(0x1C)},
    {usage::space, "Space", 0x39, Kind::plain, word(0x39, ' '), word(0x39, ' '), word(0x39, ' '), word(0x39, ' ')},
    {usage::escape, "Esc", 0x01, Kind::plain, word(0x01, 0x1B), word(0x01, 0x1B), word(0x01, 0x1B), alt_mark(0x01)},
    {usage::tab, "Tab", 0x0F, Kind::plain, word(0x0F, 0x09), word(0x0F, 0), word(0x94, 0), word(0xA5, 0)},
    {usage::backspace, "Backspace", 0x0E, Kind::plain, word(0x0E, 0x08), word(0x0E, 0x08), word(0x0E, 0x7F), alt_mark(0x0E)},
    // Function keys: no character; Shift, Ctrl and Alt each have their own codes.
    {58, "F1", 0x3B, Kind::plain, word(0x3B, 0), word(0x54, 0), word(0x5E, 0), word(0x68, 0)},
    {59, "F2", 0x3C, Kind::plain, word(0x3C, 0), word(0x55, 0), word(0x5F, 0), word(0x69, 0)},
    {60, "F3", 0x3D, Kind::plain, word(0x3D, 0), word(0x56, 0), word(0x60, 0), word(0x6A, 0)},
    {61, "F4", 0x3E, Kind::plain, word(0x3E, 0), word(0x57, 0), word(0x61, 0), word(0x6B, 0)},
    {62, "F5", 0x3F, Kind::plain, word(0x3F, 0), word(0x58, 0), word(0x62, 0), word(0x6C, 0)},
    {63, "F6", 0x40, Kind::plain, word(0x40, 0), word(0x59, 0), word(0x63, 0), word(0x6D, 0)},
    {64, "F7", 0x41, Kind::plain, word(0x41, 0), word(0x5A, 0), word(0x64, 0), word(0x6E, 0)},
    {65, "F8", 0x42, Kind::plain, word(0x42, 0), word(0x5B, 0), word(0x65, 0), word(0x6F, 0)},
    {66, "F9", 0x43, Kind::plain, word(0x43, 0), word(0x5C, 0), word(0x66, 0), word(0x70, 0)},
    {67, "F10", 0x44, Kind::plain, word(0x44, 0), word(0x5D, 0), word(0x67, 0), word(0x71, 0)},
    {68, "F11", 0x57, Kind::plain, word(0x85, 0), word(0x87, 0), word(0x89, 0), word(0x8B, 0)},
    {69, "F12", 0x58, Kind::plain, word(0x86, 0), word(0x88, 0), word(0x8A, 0), word(0x8C, 0)},
    // The grey cursor and editing keys: Shift changes nothing; Alt has codes of its own.
    {usage::home, "Home", 0xE047, Kind::plain, grey(0x47), grey(0x47), grey(0x77), word(0x97, 0)},
    {usage::up, "Up", 0xE048, Kind::plain, grey(0x48), grey(0x48), grey(0x8D), word(0x98, 0)},
    {usage::page_up, "PgUp", 0xE049, Kind::plain, grey(0x49), grey(0x49), grey(0x84), word(0x99, 0)},
    {usage::left, "Left", 0xE04B, Kind::plain, grey(0x4B), grey(0x4B), grey(0x73), word(0x9B, 0)},
    {usage::right, "Right", 0xE04D, Kind::plain, grey(0x4D), grey(0x4D), grey(0x74), word(0x9D, 0)},
    {usage::end, "End", 0xE04F, Kind::plain, grey(0x4F), grey(0x4F), grey(0x75), word(0x9F, 0)},
    {usage::down, "Down", 0xE050, Kind::plain, grey(0x50), grey(0x50), grey(0x91), word(0xA0, 0)},
    {usage::page_down, "PgDn", 0xE051, Kind::plain, grey(0x51), grey(0x51), grey(0x76), word(0xA1, 0)},
    {usage::insert, "Ins", 0xE052, Kind::plain, grey(0x52), grey(0x52), grey(0x92), word(0xA2, 0)},
    {usage::del, "Del", 0xE053, Kind::plain, grey(0x53), grey(0x53), grey(0x93), word(0xA3, 0)},
    // The rest of the main block; the key lists name two of them, whose characters they use.
    {usage::comma, "Comma", 0x33, Kind::plain, word(0x33, ','), word(0x33, '<'), x, alt_mark(0x33)},
    {usage::minus, "Minus", 0x0C, Kind::plain, word(0x0C, '-'), word(0x0C, '_'), word(0x0C, 0x1F), word(0x82, 0)},
    {usage::equals, nullptr, 0x0D, Kind::plain, word(0x0D, '='), word(0x0D, '+'), x, word(0x83, 0)},
    {usage::left_bracket, nullptr, 0x1A, Kind::plain, word(0x1A, '['), word(0x1A, '{'), word(0x1A, 0x1B), alt_mark(0x1A)},
    {usage::right_bracket, nullptr, 0x1B, Kind::plain, word(0x1B, ']'), word(0x1B, '}'), word(0x1B, 0x1D), alt_mark(0x1B)},
    {usage::backslash, nullptr, 0x2B, Kind::plain, word(0x2B, '\\'), word(0x2B, '|'), word(0x2B, 0x1C), alt_mark(0x2B)},
    {usage::non_us_hash, nullptr, 0x2B, Kind::plain, word(0x2B, '\\'), word(0x2B, '|'), word(0x2B, 0x1C), alt_mark(0x2B)},
    {usage::semicolon, nullptr, 0x27, Kind::plain, word(0x27, ';'), word(0x27, ':'), x, alt_mark(0x27)},
    {usage::apostrophe, nullptr, 0x28, Kind::plain, word(0x28, '\''), word(0x28, '"'), x, alt_mark(0x28)},
    {usage::grave, nullptr, 0x29, Kind::plain, word(0x29, '`'), word(0x29, '~'), x, alt_mark(0x29)},
    {usage::period, nullptr, 0x34, Kind::plain, word(0x34, '.'), word(0x34, '>'), x, alt_mark(0x34)},
    {usage::slash, nullptr, 0x35, Kind::plain, word(0x35, '/'), word(0x35, '?'), x, alt_mark(0x35)},
    {usage::non_us_backslash, nullptr, 0x56, Kind::plain, word(0x56, '\\'), word(0x56, '|'), x, x},
    // The keypad: cursor functions, or digits with Num Lock (or Shift). Its Enter and / are
    // marked with scan code E0h. Alt with a digit enters a character code: nothing is queued.
    {usage::keypad_divide, nullptr, 0xE035, Kind::plain, word(0xE0, '/'), word(0xE0, '/'), word(0x95, 0), word(0xA4, 0)},
    {usage::keypad_multiply, nullptr, 0x37, Kind::plain, word(0x37, '*'), word(0x37, '*'), word(0x96, 0), alt_mark(0x37)},
    {usage::keypad_minus, nullptr, 0x4A, Kind::plain, word(0x4A, '-'), word(0x4A, '-'), word(0x8E, 0), alt_mark(0x4A)},
    {usage::keypad_plus, nullptr, 0x4E, Kind::plain, word(0x4E, '+'), word(0x4E, '+'), word(0x90, 0), alt_mark(0x4E)},
    {usage::keypad_enter, nullptr, 0xE01C, Kind::plain, word(0xE0, 0x0D), word(0xE0, 0x0D), word(0xE0, 0x0A), word(0xA6, 0)},
    {89, nullptr, 0x4F, Kind::keypad, word(0x4F, 0), word(0x4F, '1'), word(0x75, 0), x},
    {90, nullptr, 0x50, Kind::keypad, word(0x50, 0), word(0x50, '2'), word(0x91, 0), x},
    {91, nullptr, 0x51, Kind::keypad, word(0x51, 0), word(0x51, '3'), word(0x76, 0), x},
    {92, nullptr, 0x4B, Kind::keypad, word(0x4B, 0), word(0x4B, '4'), word(0x73, 0), x},
    {93, nullptr, 0x4C, Kind::keypad, alt_mark(0x4C), word(0x4C, '5'), word(0x8F, 0), x},
    {94, nullptr, 0x4D, Kind::keypad, word(0x4D, 0), word(0x4D, '6'), word(0x74, 0), x},
    {95, nullptr, 0x47, Kind::keypad, word(0x47, 0), word(0x47, '7'), word(0x77, 0), x},
    {96, nullptr, 0x48, Kind::keypad, word(0x48, 0), word(0x48, '8'), word(0x8D, 0), x},
    {97, nullptr, 0x49, Kind::keypad, word(0x49, 0), word(0x49, '9'), word(0x84, 0), x},
    {usage::keypad_0, nullptr, 0x52, Kind::keypad, word(0x52, 0), word(0x52, '0'), word(0x92, 0), x},
    {usage::keypad_period, nullptr, 0x53, Kind::keypad, word(0x53, 0), word(0x53, '.'), word(0x93, 0), x},
    // Keys that only ever make a key-down.
    {usage::left_shift, "Shift", 0x2A, Kind::modifier, x, x, x, x},
    {usage::left_ctrl, "Ctrl", 0x1D, Kind::modifier, x, x, x, x},
    {usage::left_alt, "Alt", 0x38, Kind::modifier, x, x, x, x},
    {usage::right_shift, nullptr, 0x36, Kind::modifier, x, x, x, x},
    {usage::right_ctrl, nullptr, 0xE01D, Kind::modifier, x, x, x, x},
    {usage::right_alt, nullptr, 0xE038, Kind::modifier, x, x, x, x},
    {usage::left_gui, nullptr, 0xE05B, Kind::modifier, x, x, x, x},
    {usage::right_gui, nullptr, 0xE05C, Kind::modifier, x, x, x, x},
    {usage::application, nullptr, 0xE05D, Kind::bare, x, x, x, x},
    {usage::caps_lock, nullptr, 0x3A, Kind::modifier, x, x, x, x},
    {usage::num_lock, nullptr, 0x45, Kind::modifier, x, x, x, x},
    {usage::scroll_lock, nullptr, 0x46, Kind::modifier, x, x, x, x},
    {usage::print_screen, nullptr, 0xE037, Kind::bare, x, x, x, x},
    {usage::pause, nullptr, 0xE11D, Kind::no_repeat, x, x, x, x},
};
// clang-format on

PcKey stroke_of(uint16_t word) {
  if (word == none) return {KeyEffect::key_down, {}};
  return {KeyEffect::keystroke,
          {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)}};
}

}  // namespace

std::span<const Row> rows() {
  return table;
}

const Row* find(int key_usage) {
  for (const Row& row : table) {
    if (row.usage == key_usage) return &row;
  }
  return nullptr;
}

const Row* find_named(const std::string& name) {
  for (const Row& row : table) {
    if (row.name && name == row.name) return &row;
  }
  return nullptr;
}

}  // namespace key_table

PcKey pc_key(int key_usage, const Modifiers& modifiers) {
  using key_table::Kind;
  const key_table::Row* row = key_table::find(key_usage);
  if (!row) return {};
  if (row->kind == Kind::modifier || row->kind == Kind::bare || row->kind == Kind::no_repeat)
    return {KeyEffect::key_down, {}};
  if (modifiers.alt) return key_table::stroke_of(row->alt);
  if (modifiers.ctrl) return key_table::stroke_of(row->ctrl);
  bool shifted = modifiers.shift;
  if (row->kind == Kind::letter && modifiers.caps_lock) shifted = !shifted;
  if (row->kind == Kind::keypad && modifiers.num_lock) shifted = !shifted;
  return key_table::stroke_of(shifted ? row->shifted : row->plain);
}

std::optional<PcKey> key_for_character(char c) {
  const auto code = static_cast<uint8_t>(c);
  if (code > 0x7F) return std::nullopt;
  const auto types = [code](uint16_t word) {
    return word != key_table::none && (word & 0xFF) == code;
  };
  if (code != 0) {
    for (const key_table::Row& row : key_table::table) {
      if (row.kind == key_table::Kind::keypad) continue;
      if (types(row.plain)) return key_table::stroke_of(row.plain);
      if (types(row.shifted)) return key_table::stroke_of(row.shifted);
    }
  }
  for (const key_table::Row& row : key_table::table) {
    if (types(row.ctrl)) return key_table::stroke_of(row.ctrl);
  }
  return std::nullopt;
}

void press(const PcKey& key) {
  switch (key.effect) {
    case KeyEffect::none:
      return;
    case KeyEffect::key_down:
      pc::key_down();
      return;
    case KeyEffect::keystroke:
      pc::press_key(key.stroke);
      return;
  }
}

bool key_repeats(int key_usage) {
  const key_table::Row* row = key_table::find(key_usage);
  return row && row->kind != key_table::Kind::no_repeat;
}

bool is_modifier_or_lock(int key_usage) {
  const key_table::Row* row = key_table::find(key_usage);
  return row && row->kind == key_table::Kind::modifier;
}

}  // namespace frontend
