// The PC's keyboard, one table for every front end: each key of a US 101/102-key keyboard by its
// place (its USB HID usage, which SDL's scan codes and the browser's key codes name one to one),
// its scan code, and the keystroke the BIOS keyboard interrupt queues for it plain and with Shift,
// Ctrl or Alt (INT 16h AH=10h's codes, with the BIOS's marks for keystrokes that only an enhanced
// keyboard makes), or none. The window, the page, the terminal's decoder and the key lists all
// map into it; what the program's own read makes of a queued keystroke is the emulated BIOS's
// (platform/pc/keyboard.h). No SDL and no browser here, so the tests check the table on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/pc/machine.h"

namespace frontend {

// Keyboard usages (USB HID usage page 7) of the keys below.
namespace usage {
constexpr int a = 4;         // a to z follow in order up to 29
constexpr int digit_1 = 30;  // 1 to 9 follow, then 0 at 39
constexpr int digit_0 = 39;
constexpr int enter = 40;
constexpr int escape = 41;
constexpr int backspace = 42;
constexpr int tab = 43;
constexpr int space = 44;
constexpr int minus = 45;
constexpr int equals = 46;
constexpr int left_bracket = 47;
constexpr int right_bracket = 48;
constexpr int backslash = 49;
constexpr int non_us_hash = 50;
constexpr int semicolon = 51;
constexpr int apostrophe = 52;
constexpr int grave = 53;
constexpr int comma = 54;
constexpr int period = 55;
constexpr int slash = 56;
constexpr int caps_lock = 57;
constexpr int f1 = 58;  // F1 to F12 follow up to 69
constexpr int f12 = 69;
constexpr int print_screen = 70;
constexpr int scroll_lock = 71;
constexpr int pause = 72;
constexpr int insert = 73;
constexpr int home = 74;
constexpr int page_up = 75;
constexpr int del = 76;
constexpr int end = 77;
constexpr int page_down = 78;
constexpr int right = 79;
constexpr int left = 80;
constexpr int down = 81;
constexpr int up = 82;
constexpr int num_lock = 83;
constexpr int keypad_divide = 84;
constexpr int keypad_multiply = 85;
constexpr int keypad_minus = 86;
constexpr int keypad_plus = 87;
constexpr int keypad_enter = 88;
constexpr int keypad_1 = 89;  // keypad 1 to 9 follow, then keypad 0 at 98
constexpr int keypad_0 = 98;
constexpr int keypad_period = 99;
constexpr int non_us_backslash = 100;
constexpr int application = 101;
constexpr int left_ctrl = 224;
constexpr int left_shift = 225;
constexpr int left_alt = 226;
constexpr int left_gui = 227;
constexpr int right_ctrl = 228;
constexpr int right_shift = 229;
constexpr int right_alt = 230;
constexpr int right_gui = 231;
}  // namespace usage

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

enum class KeyEffect : uint8_t {
  none,       // not a key of the PC keyboard: nothing happens
  key_down,   // the keyboard interrupt sees a key-down (a pause ends), the BIOS queues nothing
  keystroke,  // a key-down, and the keystroke goes into the queue
};

struct PcKey {
  KeyEffect effect = KeyEffect::none;
  pc::KeyStroke stroke = {};
};

namespace key_table {

// A BIOS keystroke word: scan code in the high byte, character in the low byte.
constexpr uint16_t word(uint8_t scan, uint8_t character) {
  return static_cast<uint16_t>(scan << 8 | character);
}
constexpr uint16_t none = 0xFFFF;  // the BIOS queues nothing for this combination

enum class Kind : uint8_t {
  plain,
  letter,     // Caps Lock swaps the plain and shifted strokes
  keypad,     // Num Lock swaps them: cursor function plain, digit shifted
  modifier,   // Shift, Ctrl, Alt, the Windows keys and the locks: never a keystroke
  bare,       // the keys the BIOS handles itself (Print Screen) and the menu key: never one either
  no_repeat,  // Pause: a bare key-down that the keyboard does not repeat
};

struct Row {
  uint8_t usage;
  const char* name;  // the key's name in key lists (Enter, F1, Up ...), or nullptr
  uint16_t scan;     // the make code (scan code set 1), E0h or E1h above it for the keys after it
  Kind kind;
  uint16_t plain;
  uint16_t shifted;
  uint16_t ctrl;
  uint16_t alt;
};

// Every key, in the order a character is looked for: the main block before the keypad.
std::span<const Row> rows();

const Row* find(int key_usage);                  // nullptr: no key of the PC's in that place
const Row* find_named(const std::string& name);  // by Row::name

}  // namespace key_table

// What pressing the key in place key_usage does on the PC. Alt goes before Ctrl, Ctrl before
// Shift, as the BIOS reads its shift states.
PcKey pc_key(int key_usage, const Modifiers& modifiers);

// The key and shift state that type character c (1-127: ASCII, and Ctrl with a letter or
// [ \ ] 6 - 2 for the control codes; 0 is Ctrl+2): the first key of the main block that types it
// unshifted or shifted, else with Ctrl. nullopt for a character no key types.
std::optional<PcKey> key_for_character(char c);

// Hands the key to the PC: a keystroke into its queue, a bare key-down to its keyboard interrupt.
void press(const PcKey& key);

// Whether the keyboard repeats the key while it is held: every PC key but Pause.
bool key_repeats(int key_usage);

// Whether the table marks the key a modifier (Shift, Ctrl, Alt, a Windows key or a lock): the keys
// that do not dismiss the last screen after the program has ended (Alt+Tab to another window must
// not close it).
bool is_modifier_or_lock(int key_usage);

}  // namespace frontend
