// The PC keyboard's one table, walked from every front end: each host key of the window (every
// keyboard usage), of the terminal (every sequence of the keys it names by place, with every
// modifier, and every ASCII character) and of the key lists (every name and character) lands on
// the key a US PC keyboard has in that place, and the BIOS makes of it what its documentation
// says. The page's codes are walked in web_keys_test.cpp.
#include "frontend/pc_keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/keys.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/platform.h"
#include "terminal/key_decoder.h"

namespace {

namespace usage = frontend::usage;
using frontend::KeyEffect;
using frontend::Modifiers;
using frontend::pc_key;

std::string hex(const frontend::PcKey& key) {
  if (key.effect == KeyEffect::none) return "none";
  if (key.effect == KeyEffect::key_down) return "down";
  char text[8];
  std::snprintf(text, sizeof text, "%02X:%02X", key.stroke.character, key.stroke.scan);
  return text;
}

std::string terminal_keys(const std::string& bytes) {
  term::KeyDecoder decoder;
  std::vector<term::InputEvent> events;
  term::decode(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), events);
  term::flush(decoder, events);
  std::string out;
  for (const term::InputEvent& e : events) {
    if (!out.empty()) out += ' ';
    out += e.kind == term::InputEvent::Kind::key ? hex(e.key) : "?";
  }
  return out.empty() ? "down" : out;
}

// What the BIOS of an enhanced keyboard queues (INT 16h AH=10h's codes, with its E0h and F0h
// marks) and what the program's read, AH=00h, hands out: typed from the BIOS's tables.
struct BiosCase {
  const char* what;
  int key_usage;
  Modifiers modifiers;
  const char* queued;  // "CC:SS", or "down": a key-down and nothing queued
  const char* read;    // "CC:SS", or "dropped": AH=00h takes it out of the queue unread
};

constexpr Modifiers plain{};
constexpr Modifiers shift{.shift = true};
constexpr Modifiers ctrl{.ctrl = true};
constexpr Modifiers alt{.alt = true};
constexpr Modifiers num{.num_lock = true};

const BiosCase bios_cases[] = {
    {"a", usage::a, plain, "61:1E", "61:1E"},
    {"Alt+a", usage::a, alt, "00:1E", "00:1E"},
    {"Enter", usage::enter, plain, "0D:1C", "0D:1C"},
    {"Alt+Enter", usage::enter, alt, "F0:1C", "dropped"},
    {"Alt+Backspace", usage::backspace, alt, "F0:0E", "dropped"},
    {"Ctrl+Tab", usage::tab, ctrl, "00:94", "dropped"},
    {"Ctrl+1", usage::digit_1, ctrl, "down", "down"},
    {"F10", usage::f1 + 9, plain, "00:44", "00:44"},
    {"F11", usage::f1 + 10, plain, "00:85", "dropped"},
    {"Alt+F12", usage::f12, alt, "00:8C", "dropped"},
    {"Up", usage::up, plain, "E0:48", "00:48"},
    {"keypad 8", usage::keypad_1 + 7, plain, "00:48", "00:48"},
    {"keypad 8 with Num Lock", usage::keypad_1 + 7, num, "38:48", "38:48"},
    {"Ctrl+Up", usage::up, ctrl, "E0:8D", "dropped"},
    {"Ctrl+keypad 8", usage::keypad_1 + 7, ctrl, "00:8D", "dropped"},
    {"Alt+Down", usage::down, alt, "00:A0", "dropped"},
    {"Alt+Home", usage::home, alt, "00:97", "dropped"},
    {"Ctrl+Home", usage::home, ctrl, "E0:77", "00:77"},
    {"Ctrl+PgUp", usage::page_up, ctrl, "E0:84", "00:84"},
    {"Ctrl+Del", usage::del, ctrl, "E0:93", "dropped"},
    {"keypad Enter", usage::keypad_enter, plain, "0D:E0", "0D:1C"},
    {"Ctrl+keypad Enter", usage::keypad_enter, ctrl, "0A:E0", "0A:1C"},
    {"keypad /", usage::keypad_divide, plain, "2F:E0", "2F:35"},
    {"Alt+keypad /", usage::keypad_divide, alt, "00:A4", "dropped"},
    {"keypad 5", usage::keypad_1 + 4, plain, "F0:4C", "dropped"},
    {"Shift+keypad 5", usage::keypad_1 + 4, shift, "35:4C", "35:4C"},
    {"Alt+keypad 5", usage::keypad_1 + 4, alt, "down", "down"},
    {"Alt+;", usage::semicolon, alt, "F0:27", "dropped"},
    {"Alt+=", usage::equals, alt, "00:83", "00:83"},
    {"Shift", usage::left_shift, plain, "down", "down"},
};

TEST(PcKeyboard, KeysAreQueuedAndReadAsTheBiosDoes) {
  for (const BiosCase& c : bios_cases) {
    const frontend::PcKey key = pc_key(c.key_usage, c.modifiers);
    EXPECT_EQ(hex(key), c.queued) << c.what;
    if (key.effect != KeyEffect::keystroke) continue;
    pc::KeyStroke read = key.stroke;
    const bool handed_out = pc::compatible_keystroke(read);
    EXPECT_EQ(handed_out ? hex({KeyEffect::keystroke, read}) : "dropped", c.read) << c.what;
  }
}

// The program's read on the emulated PC skips what it drops and gives the rest in order.
TEST(PcKeyboard, TheProgramsReadSkipsTheEnhancedKeyboardsKeystrokes) {
  pc::power_on();
  for (const auto& [key_usage, modifiers] :
       std::vector<std::pair<int, Modifiers>>{{usage::up, ctrl},
                                              {usage::f1 + 10, plain},
                                              {usage::up, plain},
                                              {usage::enter, alt},
                                              {usage::keypad_enter, plain},
                                              {usage::a, plain}}) {
    frontend::press(pc_key(key_usage, modifiers));
  }
  EXPECT_EQ(pc::queued_keys(), 6);
  std::vector<int> read;
  for (int key; (key = platform::read_key()) >= 0;) read.push_back(key);
  EXPECT_EQ(read, (std::vector<int>{0x4800, 0x1C0D, 0x1E61}));
  EXPECT_EQ(pc::queued_keys(), 0);
}

// The window: SDL's scan codes are the keyboard usages; every one of them, with every shift
// state, is either a key of the table or none of the PC's.
TEST(PcKeyboard, EveryUsageIsOneKeyOfTheTableOrNone) {
  std::set<int> in_table;
  for (const auto& row : frontend::key_table::rows()) {
    EXPECT_TRUE(in_table.insert(row.usage).second) << "usage " << int(row.usage) << " twice";
  }
  for (int key_usage = 0; key_usage < 256; ++key_usage) {
    for (int bits = 0; bits < 32; ++bits) {
      const Modifiers m{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0,
                        (bits & 16) != 0};
      const frontend::PcKey key = pc_key(key_usage, m);
      EXPECT_EQ(key.effect == KeyEffect::none, in_table.count(key_usage) == 0)
          << "usage " << key_usage;
    }
  }
}

// The keys a terminal names by place, as xterm encodes them: the final byte of CSI 1;m X or
// the number of CSI n;m ~.
struct TerminalKey {
  const char* what;
  int key_usage;
  const char* csi;  // "A" for CSI 1;m A, "5~" for CSI 5;m ~
};

const TerminalKey terminal_keys_by_place[] = {
    {"Up", usage::up, "A"},        {"Down", usage::down, "B"},     {"Right", usage::right, "C"},
    {"Left", usage::left, "D"},    {"Home", usage::home, "H"},     {"End", usage::end, "F"},
    {"Home", usage::home, "1~"},   {"Ins", usage::insert, "2~"},   {"Del", usage::del, "3~"},
    {"End", usage::end, "4~"},     {"PgUp", usage::page_up, "5~"}, {"PgDn", usage::page_down, "6~"},
    {"F1", usage::f1, "P"},        {"F2", usage::f1 + 1, "Q"},     {"F3", usage::f1 + 2, "R"},
    {"F4", usage::f1 + 3, "S"},    {"F5", usage::f1 + 4, "15~"},   {"F6", usage::f1 + 5, "17~"},
    {"F7", usage::f1 + 6, "18~"},  {"F8", usage::f1 + 7, "19~"},   {"F9", usage::f1 + 8, "20~"},
    {"F10", usage::f1 + 9, "21~"}, {"F11", usage::f1 + 10, "23~"}, {"F12", usage::f12, "24~"},
};

// xterm's modifier parameter m: 1 + Shift 1 + Alt 2 + Ctrl 4; Meta (8) counts as Alt.
Modifiers of_xterm(int m) {
  const int bits = m - 1;
  return {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 10) != 0};
}

TEST(PcKeyboard, EveryTerminalKeyWithEveryModifierIsTheWindowsKey) {
  for (const TerminalKey& k : terminal_keys_by_place) {
    const std::string csi = k.csi;
    const bool tilde = csi.back() == '~';
    for (int m = 1; m <= 16; ++m) {
      std::string bytes = "\x1b[";
      if (tilde)
        bytes += csi.substr(0, csi.size() - 1) + (m > 1 ? ";" + std::to_string(m) : "") + "~";
      else
        bytes += (m > 1 ? "1;" + std::to_string(m) : "") + csi;
      EXPECT_EQ(terminal_keys(bytes), hex(pc_key(k.key_usage, of_xterm(m))))
          << k.what << " with modifier " << m;
    }
  }
}

// A US keyboard's main block as typed on it: the characters of each key, unshifted and shifted.
struct TypedKey {
  int key_usage;
  char plain;
  char shifted;
};

std::vector<TypedKey> us_main_block() {
  std::vector<TypedKey> keys;
  for (int i = 0; i < 26; ++i) keys.push_back({usage::a + i, char('a' + i), char('A' + i)});
  const char* digits = "1234567890";
  const char* shifted_digits = "!@#$%^&*()";
  for (int i = 0; i < 10; ++i) keys.push_back({usage::digit_1 + i, digits[i], shifted_digits[i]});
  keys.insert(keys.end(), {{usage::minus, '-', '_'},
                           {usage::equals, '=', '+'},
                           {usage::left_bracket, '[', '{'},
                           {usage::right_bracket, ']', '}'},
                           {usage::backslash, '\\', '|'},
                           {usage::semicolon, ';', ':'},
                           {usage::apostrophe, '\'', '"'},
                           {usage::grave, '`', '~'},
                           {usage::comma, ',', '<'},
                           {usage::period, '.', '>'},
                           {usage::slash, '/', '?'},
                           {usage::space, ' ', ' '}});
  return keys;
}

TEST(PcKeyboard, EveryCharacterTypedInATerminalOrAKeyListIsItsKey) {
  std::set<char> typed;
  for (const TypedKey& k : us_main_block()) {
    for (const bool shifted : {false, true}) {
      const char c = shifted ? k.shifted : k.plain;
      const std::string expected = hex(pc_key(k.key_usage, {.shift = shifted}));
      EXPECT_EQ(terminal_keys(std::string(1, c)), expected) << "'" << c << "'";
      const auto listed = frontend::key_named(std::string(1, c));
      ASSERT_TRUE(listed.has_value()) << "'" << c << "'";
      EXPECT_EQ(hex(*listed), expected) << "'" << c << "'";
      typed.insert(c);
    }
  }
  EXPECT_EQ(typed.size(), 95u);  // every printable character of ASCII
  for (int letter = 0; letter < 26; ++letter) {
    const std::string expected = hex(pc_key(usage::a + letter, ctrl));
    // A terminal's Backspace, Tab and Enter send the codes of Ctrl+H, Ctrl+I and Ctrl+M.
    const char code = static_cast<char>(letter + 1);
    if (code != '\b' && code != '\t' && code != '\r') {
      EXPECT_EQ(terminal_keys(std::string(1, code)), expected) << "Ctrl+" << char('a' + letter);
    }
    EXPECT_EQ(hex(*frontend::key_named(std::string("Ctrl+") + char('a' + letter))), expected);
  }
}

// Every name the key lists know is its key, pressed without Shift, Ctrl or Alt.
TEST(PcKeyboard, EveryKeyListNameIsItsKey) {
  const std::vector<std::pair<const char*, int>> names = {
      {"Enter", usage::enter},
      {"Space", usage::space},
      {"Esc", usage::escape},
      {"Tab", usage::tab},
      {"Backspace", usage::backspace},
      {"F1", usage::f1},
      {"F2", usage::f1 + 1},
      {"F3", usage::f1 + 2},
      {"F4", usage::f1 + 3},
      {"F5", usage::f1 + 4},
      {"F6", usage::f1 + 5},
      {"F7", usage::f1 + 6},
      {"F8", usage::f1 + 7},
      {"F9", usage::f1 + 8},
      {"F10", usage::f1 + 9},
      {"F11", usage::f1 + 10},
      {"F12", usage::f12},
      {"Home", usage::home},
      {"Up", usage::up},
      {"PgUp", usage::page_up},
      {"Left", usage::left},
      {"Right", usage::right},
      {"End", usage::end},
      {"Down", usage::down},
      {"PgDn", usage::page_down},
      {"Ins", usage::insert},
      {"Del", usage::del},
      {"Comma", usage::comma},
      {"Minus", usage::minus},
      {"Shift", usage::left_shift},
      {"Ctrl", usage::left_ctrl},
      {"Alt", usage::left_alt},
  };
  std::string help = "a character, Ctrl+<letter>";
  for (const auto& [name, key_usage] : names) {
    const auto key = frontend::key_named(name);
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_EQ(hex(*key), hex(pc_key(key_usage, plain))) << name;
    help += std::string(", ") + name;
  }
  EXPECT_EQ(frontend::key_names_help(), help);
}

// What terminals send for the keys with a character of their own.
TEST(PcKeyboard, TerminalControlCharactersAreTheirKeys) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\r", hex(pc_key(usage::enter, plain))},
      {"\t", hex(pc_key(usage::tab, plain))},
      {"\x7f", hex(pc_key(usage::backspace, plain))},
      {"\b", hex(pc_key(usage::backspace, plain))},
      {"\x1b", hex(pc_key(usage::escape, plain))},
      {"\x1b[Z", hex(pc_key(usage::tab, shift))},
      {"\x1bOM", hex(pc_key(usage::keypad_enter, plain))},
      {"\x1bx", hex(pc_key(usage::a + 23, alt))},
      {"\x1b"
       "7",
       hex(pc_key(usage::digit_1 + 6, alt))},
      {std::string("\0", 1), hex(pc_key(usage::digit_1 + 1, ctrl))},
      {"\x1d", hex(pc_key(usage::right_bracket, ctrl))},
      {"\x1e", hex(pc_key(usage::digit_1 + 5, ctrl))},
      {"\x1f", hex(pc_key(usage::minus, ctrl))},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(terminal_keys(bytes), expected) << ::testing::PrintToString(bytes);
  }
}

}  // namespace
