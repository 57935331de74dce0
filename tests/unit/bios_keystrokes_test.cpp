// The PC keyboard's table against the BIOS's keystroke lists: for every key of the US enhanced
// keyboard, the word INT 16h AH=10h returns (scan code high, character low) plain, with Shift,
// with Ctrl and with Alt, typed here from IBM's published BIOS keystroke tables, not from the
// table in src/frontend. "-" is a combination the BIOS queues nothing for.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/pc_keyboard.h"

namespace {

namespace usage = frontend::usage;

struct BiosRow {
  int usage;
  const char* key;  // for the failure messages
  const char* plain;
  const char* shift;
  const char* ctrl;
  const char* alt;
};

// Num Lock off; the keypad with Num Lock on below.
const BiosRow bios_rows[] = {
    {usage::escape, "Esc", "011B", "011B", "011B", "0100"},
    {usage::digit_1, "1", "0231", "0221", "-", "7800"},
    {usage::digit_1 + 1, "2", "0332", "0340", "0300", "7900"},
    {usage::digit_1 + 2, "3", "0433", "0423", "-", "7A00"},
    {usage::digit_1 + 3, "4", "0534", "0524", "-", "7B00"},
    {usage::digit_1 + 4, "5", "0635", "0625", "-", "7C00"},
    {usage::digit_1 + 5, "6", "0736", "075E", "071E", "7D00"},
    {usage::digit_1 + 6, "7", "0837", "0826", "-", "7E00"},
    {usage::digit_1 + 7, "8", "0938", "092A", "-", "7F00"},
    {usage::digit_1 + 8, "9", "0A39", "0A28", "-", "8000"},
    {usage::digit_0, "0", "0B30", "0B29", "-", "8100"},
    {usage::minus, "-", "0C2D", "0C5F", "0C1F", "8200"},
    {usage::equals, "=", "0D3D", "0D2B", "-", "8300"},
    {usage::backspace, "Backspace", "0E08", "0E08", "0E7F", "0E00"},
    {usage::tab, "Tab", "0F09", "0F00", "9400", "A500"},
    {usage::a + 16, "Q", "1071", "1051", "1011", "1000"},
    {usage::a + 22, "W", "1177", "1157", "1117", "1100"},
    {usage::a + 4, "E", "1265", "1245", "1205", "1200"},
    {usage::a + 17, "R", "1372", "1352", "1312", "1300"},
    {usage::a + 19, "T", "1474", "1454", "1414", "1400"},
    {usage::a + 24, "Y", "1579", "1559", "1519", "1500"},
    {usage::a + 20, "U", "1675", "1655", "1615", "1600"},
    {usage::a + 8, "I", "1769", "1749", "1709", "1700"},
    {usage::a + 14, "O", "186F", "184F", "180F", "1800"},
    {usage::a + 15, "P", "1970", "1950", "1910", "1900"},
    {usage::left_bracket, "[", "1A5B", "1A7B", "1A1B", "1A00"},
    {usage::right_bracket, "]", "1B5D", "1B7D", "1B1D", "1B00"},
    {usage::enter, "Enter", "1C0D", "1C0D", "1C0A", "1C00"},
    {usage::a, "A", "1E61", "1E41", "1E01", "1E00"},
    {usage::a + 18, "S", "1F73", "1F53", "1F13", "1F00"},
    {usage::a + 3, "D", "2064", "2044", "2004", "2000"},
    {usage::a + 5, "F", "2166", "2146", "2106", "2100"},
    {usage::a + 6, "G", "2267", "2247", "2207", "2200"},
    {usage::a + 7, "H", "2368", "2348", "2308", "2300"},
    {usage::a + 9, "J", "246A", "244A", "240A", "2400"},
    {usage::a + 10, "K", "256B", "254B", "250B", "2500"},
    {usage::a + 11, "L", "266C", "264C", "260C", "2600"},
    {usage::semicolon, ";", "273B", "273A", "-", "2700"},
    {usage::apostrophe, "'", "2827", "2822", "-", "2800"},
    {usage::grave, "`", "2960", "297E", "-", "2900"},
    {usage::backslash, "\\", "2B5C", "2B7C", "2B1C", "2B00"},
    // The 102-key keyboard's key beside Enter sends the US backslash's scan code.
    {usage::non_us_hash, "\\ (beside Enter)", "2B5C", "2B7C", "2B1C", "2B00"},
    {usage::a + 25, "Z", "2C7A", "2C5A", "2C1A", "2C00"},
    {usage::a + 23, "X", "2D78", "2D58", "2D18", "2D00"},
    {usage::a + 2, "C", "2E63", "2E43", "2E03", "2E00"},
    {usage::a + 21, "V", "2F76", "2F56", "2F16", "2F00"},
    {usage::a + 1, "B", "3062", "3042", "3002", "3000"},
    {usage::a + 13, "N", "316E", "314E", "310E", "3100"},
    {usage::a + 12, "M", "326D", "324D", "320D", "3200"},
    {usage::comma, ",", "332C", "333C", "-", "3300"},
    {usage::period, ".", "342E", "343E", "-", "3400"},
    {usage::slash, "/", "352F", "353F", "-", "3500"},
    {usage::space, "Space", "3920", "3920", "3920", "3920"},
    {usage::f1, "F1", "3B00", "5400", "5E00", "6800"},
    {usage::f1 + 1, "F2", "3C00", "5500", "5F00", "6900"},
    {usage::f1 + 2, "F3", "3D00", "5600", "6000", "6A00"},
    {usage::f1 + 3, "F4", "3E00", "5700", "6100", "6B00"},
    {usage::f1 + 4, "F5", "3F00", "5800", "6200", "6C00"},
    {usage::f1 + 5, "F6", "4000", "5900", "6300", "6D00"},
    {usage::f1 + 6, "F7", "4100", "5A00", "6400", "6E00"},
    {usage::f1 + 7, "F8", "4200", "5B00", "6500", "6F00"},
    {usage::f1 + 8, "F9", "4300", "5C00", "6600", "7000"},
    {usage::f1 + 9, "F10", "4400", "5D00", "6700", "7100"},
    {usage::f1 + 10, "F11", "8500", "8700", "8900", "8B00"},
    {usage::f12, "F12", "8600", "8800", "8A00", "8C00"},
    // The grey cursor and editing keys: E0h for a character, the same with Shift.
    {usage::insert, "grey Ins", "52E0", "52E0", "92E0", "A200"},
    {usage::del, "grey Del", "53E0", "53E0", "93E0", "A300"},
    {usage::home, "grey Home", "47E0", "47E0", "77E0", "9700"},
    {usage::end, "grey End", "4FE0", "4FE0", "75E0", "9F00"},
    {usage::page_up, "grey PgUp", "49E0", "49E0", "84E0", "9900"},
    {usage::page_down, "grey PgDn", "51E0", "51E0", "76E0", "A100"},
    {usage::up, "grey Up", "48E0", "48E0", "8DE0", "9800"},
    {usage::down, "grey Down", "50E0", "50E0", "91E0", "A000"},
    {usage::left, "grey Left", "4BE0", "4BE0", "73E0", "9B00"},
    {usage::right, "grey Right", "4DE0", "4DE0", "74E0", "9D00"},
    // The keypad, Num Lock off: cursor functions plain, digits with Shift; Alt with a digit key
    // enters a character code and queues nothing of its own.
    {usage::keypad_divide, "keypad /", "E02F", "E02F", "9500", "A400"},
    {usage::keypad_multiply, "keypad *", "372A", "372A", "9600", "3700"},
    {usage::keypad_minus, "keypad -", "4A2D", "4A2D", "8E00", "4A00"},
    {usage::keypad_plus, "keypad +", "4E2B", "4E2B", "9000", "4E00"},
    {usage::keypad_enter, "keypad Enter", "E00D", "E00D", "E00A", "A600"},
    {usage::keypad_1 + 6, "keypad 7 Home", "4700", "4737", "7700", "-"},
    {usage::keypad_1 + 7, "keypad 8 Up", "4800", "4838", "8D00", "-"},
    {usage::keypad_1 + 8, "keypad 9 PgUp", "4900", "4939", "8400", "-"},
    {usage::keypad_1 + 3, "keypad 4 Left", "4B00", "4B34", "7300", "-"},
    {usage::keypad_1 + 4, "keypad 5", "4C00", "4C35", "8F00", "-"},
    {usage::keypad_1 + 5, "keypad 6 Right", "4D00", "4D36", "7400", "-"},
    {usage::keypad_1, "keypad 1 End", "4F00", "4F31", "7500", "-"},
    {usage::keypad_1 + 1, "keypad 2 Down", "5000", "5032", "9100", "-"},
    {usage::keypad_1 + 2, "keypad 3 PgDn", "5100", "5133", "7600", "-"},
    {usage::keypad_0, "keypad 0 Ins", "5200", "5230", "9200", "-"},
    {usage::keypad_period, "keypad . Del", "5300", "532E", "9300", "-"},
};

// The keypad's digit keys with Num Lock on: digits plain, cursor functions with Shift.
const BiosRow num_lock_rows[] = {
    {usage::keypad_1 + 6, "keypad 7 Home", "4737", "4700", "7700", "-"},
    {usage::keypad_1 + 7, "keypad 8 Up", "4838", "4800", "8D00", "-"},
    {usage::keypad_1 + 8, "keypad 9 PgUp", "4939", "4900", "8400", "-"},
    {usage::keypad_1 + 3, "keypad 4 Left", "4B34", "4B00", "7300", "-"},
    {usage::keypad_1 + 4, "keypad 5", "4C35", "4C00", "8F00", "-"},
    {usage::keypad_1 + 5, "keypad 6 Right", "4D36", "4D00", "7400", "-"},
    {usage::keypad_1, "keypad 1 End", "4F31", "4F00", "7500", "-"},
    {usage::keypad_1 + 1, "keypad 2 Down", "5032", "5000", "9100", "-"},
    {usage::keypad_1 + 2, "keypad 3 PgDn", "5133", "5100", "7600", "-"},
    {usage::keypad_0, "keypad 0 Ins", "5230", "5200", "9200", "-"},
    {usage::keypad_period, "keypad . Del", "532E", "5300", "9300", "-"},
};

// What the table gives, as AH=10h reads it back: the word in hex, or "-" for no keystroke. The
// BIOS queues the keystrokes only an enhanced keyboard makes with the character F0h, which AH=10h
// reads as 00h (and AH=00h skips).
std::string queued(int key_usage, const frontend::Modifiers& modifiers) {
  const frontend::PcKey key = frontend::pc_key(key_usage, modifiers);
  if (key.effect != frontend::KeyEffect::keystroke) return "-";
  const int character =
      key.stroke.character == 0xF0 && key.stroke.scan != 0 ? 0 : key.stroke.character;
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X", key.stroke.scan, character);
  return text;
}

void check_rows(const BiosRow* rows, size_t count, bool num_lock) {
  for (size_t i = 0; i < count; ++i) {
    const BiosRow& row = rows[i];
    EXPECT_EQ(queued(row.usage, {.num_lock = num_lock}), row.plain) << row.key;
    EXPECT_EQ(queued(row.usage, {.shift = true, .num_lock = num_lock}), row.shift)
        << "Shift+" << row.key;
    EXPECT_EQ(queued(row.usage, {.ctrl = true, .num_lock = num_lock}), row.ctrl)
        << "Ctrl+" << row.key;
    EXPECT_EQ(queued(row.usage, {.alt = true, .num_lock = num_lock}), row.alt) << "Alt+" << row.key;
  }
}

TEST(BiosKeystrokes, EveryKeyPlainShiftCtrlAndAltIsTheBiosWord) {
  check_rows(bios_rows, std::size(bios_rows), false);
}

TEST(BiosKeystrokes, TheKeypadWithNumLockGivesDigitsAndShiftTheCursorKeys) {
  check_rows(num_lock_rows, std::size(num_lock_rows), true);
}

TEST(BiosKeystrokes, EveryKeyOfTheTableThatQueuesAKeystrokeIsListedHere) {
  // The lists cover the table: no key of it gives a keystroke the lists above do not hold.
  for (const frontend::key_table::Row& row : frontend::key_table::rows()) {
    // The 102nd key (scan code 56h, beside the left Shift) has no row in the US lists.
    if (row.kind == frontend::key_table::Kind::modifier ||
        row.kind == frontend::key_table::Kind::bare ||
        row.kind == frontend::key_table::Kind::no_repeat || row.usage == usage::non_us_backslash)
      continue;
    bool listed = false;
    for (const BiosRow& bios : bios_rows) listed = listed || bios.usage == row.usage;
    EXPECT_TRUE(listed) << "usage " << int{row.usage} << " (" << (row.name ? row.name : "no name")
                        << ") is not in the BIOS lists";
  }
}

}  // namespace
