// The terminal's input bytes as PC keystrokes. The terminal is in raw mode, so everything arrives
// here: characters, control codes (Ctrl+C included), escape sequences of cursor and function
// keys, and the terminal's answers to our queries, which are told apart from keys. Ctrl+\, the
// terminal's usual quit key, is not handed on: it asks to leave the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/pc_keyboard.h"

namespace term {

struct InputEvent {
  enum class Kind : uint8_t {
    key,                // key: a keystroke of the PC keyboard's table
    device_attributes,  // values: the parameters of a primary device attributes answer
    cell_size,          // values: cell height, cell width in pixels
    text_area_size,     // values: text area height, width in pixels
    leave,              // Ctrl+\ (Ctrl+4 in most terminals): the user wants out of the run
  };
  Kind kind;
  frontend::PcKey key;
  std::vector<int> values;
};

// Bytes of an escape sequence not yet complete are held back until the rest arrives or until
// the caller decides none is coming (flush): a lone Esc and the start of a sequence look alike.
// A string the terminal sends (OSC, DCS, APC, PM, SOS: a colour or a capability reported) is not
// held: its bytes are dropped as they come, up to its terminator; so is the rest of a control
// sequence too long or malformed to be one we know, up to its final byte.
struct KeyDecoder {
  std::string pending;
  enum class Dropping : uint8_t { nothing, string, control_sequence };
  Dropping dropping = Dropping::nothing;
  size_t dropped = 0;  // bytes of that string or sequence dropped so far
};

void decode(KeyDecoder& decoder, const uint8_t* bytes, size_t count,
            std::vector<InputEvent>& events);

// No more bytes came: what is held back is complete as it stands. A lone Esc is the Esc key, an
// Esc with one character Alt with it (or Esc, then the character); a control sequence or a
// character cut off is dropped.
void flush(KeyDecoder& decoder, std::vector<InputEvent>& events);

inline bool holding(const KeyDecoder& decoder) {
  return !decoder.pending.empty();
}

// How long to wait for the rest of a sequence before flushing, in milliseconds.
constexpr int sequence_wait_ms = 40;

// The most bytes held back: a sequence longer than this is not one we know, and is dropped
// rather than waited for.
constexpr size_t longest_sequence = 256;

}  // namespace term
