#include "terminal/key_decoder.h"

#include <map>
#include <optional>

#include "frontend/pc_keyboard.h"
#include "frontend/screen_image.h"

namespace term {
namespace {

constexpr uint8_t esc = 0x1B;

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4 (Meta 8 counts as Alt).
frontend::Modifiers modifiers_of(int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  frontend::Modifiers m;
  m.shift = (bits & 1) != 0;
  m.alt = (bits & 10) != 0;
  m.ctrl = (bits & 4) != 0;
  return m;
}

// A key the terminal names by its place (cursor, editing and function keys), with the modifiers
// it reports. Terminals send the same for the grey keys and the keypad's: the grey ones are taken.
std::optional<frontend::PcKey> special(int key_usage, int modifier) {
  const frontend::PcKey key = frontend::pc_key(key_usage, modifiers_of(modifier));
  if (key.effect != frontend::KeyEffect::keystroke) return std::nullopt;
  return key;
}

int f_key(int n) {  // n = 0 for F1
  return frontend::usage::f1 + n;
}

std::optional<frontend::PcKey> key_for_byte(uint8_t b) {
  if (b == 0x7F)
    return special(frontend::usage::backspace, 1);  // the Backspace key of most terminals
  return frontend::key_for_character(static_cast<char>(b));
}

// Alt with a letter or a digit gives the key's scan code and no character.
std::optional<frontend::PcKey> alt_key(uint8_t b) {
  int key_usage = -1;
  if (b >= '1' && b <= '9') key_usage = frontend::usage::digit_1 + (b - '1');
  if (b == '0') key_usage = frontend::usage::digit_0;
  if ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') key_usage = frontend::usage::a + ((b | 0x20) - 'a');
  if (key_usage < 0) return std::nullopt;
  return special(key_usage, 3);
}

// A character from a key report that carries a code point and modifiers (modifyOtherKeys,
// CSI u): Ctrl with a letter types its control code, Alt as above.
std::optional<frontend::PcKey> reported_character(int code, int modifier) {
  if (code <= 0 || code > 0x7F) return std::nullopt;
  const int bits = modifier > 1 ? modifier - 1 : 0;
  const uint8_t b = static_cast<uint8_t>(code);
  if (bits & 10) return alt_key(b);
  if (bits & 4) {
    if ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') return key_for_byte((b | 0x20) - 'a' + 1);
    if (b == '\\') return key_for_byte(0x1C);
  }
  return key_for_byte(b);
}

// Code page 437 by UTF-8, for characters typed beyond ASCII.
std::optional<uint8_t> cp437_of(const std::string& utf8) {
  static const std::map<std::string, uint8_t> table = [] {
    std::map<std::string, uint8_t> t;
    for (int c = 255; c >= 128; --c) t[frontend::cp437_to_utf8(static_cast<uint8_t>(c))] = c;
    return t;
  }();
  const auto found = table.find(utf8);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

void add_key(std::vector<InputEvent>& events, std::optional<frontend::PcKey> key) {
  if (!key) return;
  if (key->stroke.character == 0x1C && key->stroke.scan == 0x2B) {
    events.push_back({InputEvent::Kind::leave, {}, {}});
    return;
  }
  events.push_back({InputEvent::Kind::key, *key, {}});
}

std::vector<int> numbers(const std::string& parameters) {
  std::vector<int> values;
  int value = 0;
  bool sub = false;  // sub-parameters after ':' are not used
  for (char c : parameters) {
    if (c == ';') {
      values.push_back(value);
      value = 0;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      value = value * 10 + (c - '0');
      if (value > 99999) value = 99999;
    }
  }
  values.push_back(value);
  return values;
}

void control_sequence(const std::string& parameters, const std::string& intermediates, char final,
                      std::vector<InputEvent>& events) {
  if (!intermediates.empty()) return;
  if (!parameters.empty() && parameters[0] == '?') {
    if (final == 'c') {
      events.push_back({InputEvent::Kind::device_attributes, {}, numbers(parameters.substr(1))});
    }
    return;
  }
  if (!parameters.empty() && (parameters[0] < '0' || parameters[0] > ';')) return;  // < = >
  const std::vector<int> v = numbers(parameters);
  const int modifier = v.size() > 1 ? v[1] : 1;
  switch (final) {
    case 'A':
      return add_key(events, special(frontend::usage::up, modifier));
    case 'B':
      return add_key(events, special(frontend::usage::down, modifier));
    case 'C':
      return add_key(events, special(frontend::usage::right, modifier));
    case 'D':
      return add_key(events, special(frontend::usage::left, modifier));
    case 'H':
      return add_key(events, special(frontend::usage::home, modifier));
    case 'F':
      return add_key(events, special(frontend::usage::end, modifier));
    case 'R':
      // F3 with modifiers (CSI 1 ; 2..16 R) or a cursor position report (CSI row ; column R).
      if (v.size() > 2 || (v.size() == 2 && (v[0] != 1 || modifier < 2 || modifier > 16))) return;
      [[fallthrough]];
    case 'P':
    case 'Q':
    case 'S':
      return add_key(events, special(f_key(final - 'P'), modifier));
    case 'Z':  // Shift+Tab
      return add_key(events, special(frontend::usage::tab, 2));
    case 'u':
      add_key(events, reported_character(v[0], modifier));
      return;
    case 't':
      if (v.size() == 3 && v[0] == 6)
        events.push_back({InputEvent::Kind::cell_size, {}, {v[1], v[2]}});
      else if (v.size() == 3 && v[0] == 4)
        events.push_back({InputEvent::Kind::text_area_size, {}, {v[1], v[2]}});
      return;
    case '~':
      break;
    default:
      return;
  }
  switch (v[0]) {
    case 1:
    case 7:
      return add_key(events, special(frontend::usage::home, modifier));
    case 2:
      return add_key(events, special(frontend::usage::insert, modifier));
    case 3:
      return add_key(events, special(frontend::usage::del, modifier));
    case 4:
    case 8:
      return add_key(events, special(frontend::usage::end, modifier));
    case 5:
      return add_key(events, special(frontend::usage::page_up, modifier));
    case 6:
      return add_key(events, special(frontend::usage::page_down, modifier));
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return add_key(events, special(f_key(v[0] - 11), modifier));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return add_key(events, special(f_key(v[0] - 12), modifier));
    case 23:
    case 24:
      return add_key(events, special(f_key(v[0] - 13), modifier));
    case 27:  // modifyOtherKeys: CSI 27 ; modifier ; code ~
      if (v.size() == 3) {
        add_key(events, reported_character(v[2], modifier));
      }
      return;
    default:
      return;
  }
}

// ESC O x: cursor and keypad keys in application mode, F1-F4.
void single_shift(uint8_t b, std::vector<InputEvent>& events) {
  switch (b) {
    case 'A':
      return add_key(events, special(frontend::usage::up, 1));
    case 'B':
      return add_key(events, special(frontend::usage::down, 1));
    case 'C':
      return add_key(events, special(frontend::usage::right, 1));
    case 'D':
      return add_key(events, special(frontend::usage::left, 1));
    case 'H':
      return add_key(events, special(frontend::usage::home, 1));
    case 'F':
      return add_key(events, special(frontend::usage::end, 1));
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return add_key(events, special(f_key(b - 'P'), 1));
    case 'M':
      return add_key(events, special(frontend::usage::keypad_enter, 1));
    default:
      break;
  }
  // The keypad in application mode, its digits as with Num Lock: ESC O j ... ESC O y. Its comma
  // is the VT keypad's; the PC's has none, so it is the main block's.
  namespace usage = frontend::usage;
  static constexpr int keypad[] = {
      usage::keypad_multiply, usage::keypad_plus,   usage::comma,        usage::keypad_minus,
      usage::keypad_period,   usage::keypad_divide, usage::keypad_0,     usage::keypad_1,
      usage::keypad_1 + 1,    usage::keypad_1 + 2,  usage::keypad_1 + 3, usage::keypad_1 + 4,
      usage::keypad_1 + 5,    usage::keypad_1 + 6,  usage::keypad_1 + 7, usage::keypad_1 + 8,
  };
  if (b < 'j' || b > 'y') return;
  const frontend::PcKey key = frontend::pc_key(keypad[b - 'j'], {.num_lock = true});
  if (key.effect == frontend::KeyEffect::keystroke) add_key(events, key);
}

// Bytes a terminal uses to break off a string or a sequence: CAN and SUB are taken with it, an
// Esc starts what comes next, and Ctrl+\ still asks to leave the run.
constexpr uint8_t bel = 0x07;
constexpr uint8_t can = 0x18;
constexpr uint8_t sub = 0x1A;
constexpr uint8_t quit = 0x1C;

// A string whose terminator never comes is given up after this many bytes.
constexpr size_t longest_string = 4096;

// ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM), ESC X (SOS): strings up to ST or BEL.
bool opens_string(uint8_t c) {
  return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

size_t utf8_length(uint8_t lead) {
  if (lead < 0x80) return 1;
  return (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
}

// Drops the bytes of a string or of the rest of a control sequence from the front of s. Returns
// the bytes used, 0 when s is an Esc that may begin the string's terminator.
size_t drop(KeyDecoder& decoder, const std::string& s, bool final) {
  const bool string = decoder.dropping == KeyDecoder::Dropping::string;
  const auto done = [&](size_t used) {
    decoder.dropping = KeyDecoder::Dropping::nothing;
    return used;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if (b == can || b == sub || (string && b == bel)) return done(i + 1);
    if (b == quit) return done(i);
    if (b == esc) {
      if (i + 1 == s.size()) return final ? done(i + 1) : i;
      return done(string && s[i + 1] == '\\' ? i + 2 : i);
    }
    if (!string && b >= 0x40 && b <= 0x7E) return done(i + 1);  // the final byte
    if (++decoder.dropped > longest_string) return done(i + 1);
  }
  return s.size();
}

// After ESC [ M, a mouse report in the X10 form: three characters (button, column, row).
size_t x10_mouse_report(const std::string& s, size_t start, bool final) {
  size_t i = start;
  for (int n = 0; n < 3; ++n) {
    if (i >= s.size()) return final ? s.size() : 0;
    const size_t length = utf8_length(static_cast<uint8_t>(s[i]));
    i += length == 0 ? 1 : length;
  }
  if (i > s.size()) return final ? s.size() : 0;
  return i;
}

// ESC [ ...: parameter bytes, intermediate bytes, a final byte. Anything else inside makes it
// malformed: dropped up to its final byte like one too long to be a key or an answer.
size_t control_sequence_at(KeyDecoder& decoder, const std::string& s, bool final,
                           std::vector<InputEvent>& events) {
  const auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  size_t parameters_end = 0;
  bool malformed = false;
  size_t i = 2;
  for (; i < s.size(); ++i) {
    const uint8_t b = at(i);
    if (b >= 0x40 && b <= 0x7E) break;
    if (b == can || b == sub) return i + 1;
    if (b == esc || b == quit) return i;
    if (b >= 0x30 && b <= 0x3F) {
      if (parameters_end != 0) malformed = true;
    } else if (b >= 0x20 && b <= 0x2F) {
      if (parameters_end == 0) parameters_end = i;
    } else {
      malformed = true;  // a control character or a byte beyond ASCII
    }
  }
  if (i == s.size()) {
    if (final) return s.size();
    if (s.size() <= longest_sequence) return 0;
    decoder.dropping = KeyDecoder::Dropping::control_sequence;
    decoder.dropped = s.size();
    return s.size();
  }
  if (malformed) return i + 1;
  if (parameters_end == 0) parameters_end = i;
  if (s[i] == 'M' && i == 2) return x10_mouse_report(s, 3, final);
  control_sequence(s.substr(2, parameters_end - 2), s.substr(parameters_end, i - parameters_end),
                   s[i], events);
  return i + 1;
}

// Decodes one key or answer from the front of s, or drops a string or sequence of the terminal's
// own. Returns the bytes used, or 0 when s holds only the beginning of a sequence and more may
// come (never when final: no more is coming).
size_t decode_one(KeyDecoder& decoder, const std::string& s, bool final,
                  std::vector<InputEvent>& events) {
  if (decoder.dropping != KeyDecoder::Dropping::nothing) {
    const size_t used = drop(decoder, s, final);
    // Ended by an Esc or Ctrl+\ at the front: that byte is decoded now, not held.
    if (used > 0 || decoder.dropping != KeyDecoder::Dropping::nothing) return used;
  }
  const auto at = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t b = at(0);
  if (b == esc) {
    if (s.size() < 2) {
      if (!final) return 0;
      add_key(events, key_for_byte(esc));
      return 1;
    }
    const uint8_t c = at(1);
    if (c == '[' && s.size() > 2) {
      if (at(2) == '[') {  // the Linux console's F1-F5: ESC [ [ A ... E
        if (s.size() < 4) return final ? s.size() : 0;
        if (at(3) >= 'A' && at(3) <= 'E') add_key(events, special(f_key(at(3) - 'A'), 1));
        return 4;
      }
      return control_sequence_at(decoder, s, final, events);
    }
    if (c == '[' && !final) return 0;
    if (opens_string(c)) {
      // Alt+Shift+P sends ESC P too: an introducer with nothing after it, or an Esc, is a key.
      if (s.size() < 3 || (s.size() < 4 && at(2) == esc)) {
        if (!final) return 0;
      } else if (at(2) == esc && at(3) == '\\') {
        return 4;  // an empty string
      } else if (at(2) != esc) {
        decoder.dropping = KeyDecoder::Dropping::string;
        decoder.dropped = 0;
        return 2;
      }
    }
    if (c == 'O' && s.size() < 3 && !final) return 0;
    if (c == 'O' && s.size() >= 3 && at(2) >= 0x20 && at(2) < 0x7F) {
      single_shift(at(2), events);
      return 3;
    }
    if (const auto key = alt_key(c)) {
      add_key(events, key);
      return 2;
    }
    add_key(events, key_for_byte(esc));  // Esc, then whatever follows on its own
    return 1;
  }
  if (b < 0x80) {
    add_key(events, key_for_byte(b));
    return 1;
  }
  const size_t length = utf8_length(b);
  if (length == 0) return 1;  // not a UTF-8 lead byte
  for (size_t i = 1; i < length && i < s.size(); ++i) {
    if ((at(i) >> 6) != 2) return i;  // cut short: drop it
  }
  if (s.size() < length) return final ? s.size() : 0;
  // As Alt with the keypad digits types it: the character, scan code 0.
  if (const auto c = cp437_of(s.substr(0, length)))
    add_key(events, frontend::PcKey{frontend::KeyEffect::keystroke, {*c, 0}});
  return length;
}

void decode_pending(KeyDecoder& decoder, bool final, std::vector<InputEvent>& events) {
  size_t used = 0;
  while (used < decoder.pending.size()) {
    const size_t n = decode_one(decoder, decoder.pending.substr(used), final, events);
    if (n == 0) break;
    used += n;
  }
  decoder.pending.erase(0, used);
}

}  // namespace

void decode(KeyDecoder& decoder, const uint8_t* bytes, size_t count,
            std::vector<InputEvent>& events) {
  decoder.pending.append(reinterpret_cast<const char*>(bytes), count);
  decode_pending(decoder, false, events);
}

void flush(KeyDecoder& decoder, std::vector<InputEvent>& events) {
  decode_pending(decoder, true, events);
}

}  // namespace term
