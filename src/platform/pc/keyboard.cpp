// The keyboard and the timer of the emulated PC: the BIOS keyboard queue, filled by the front
// ends' key presses and read by the program through the BIOS keyboard services.
#include "platform/pc/keyboard.h"

#include "platform/platform.h"
#include "platform/program.h"

namespace pc {

void tick() {
  ++machine.ticks;
  if (machine.hooked) program_timer_tick();
}

bool press_key(KeyStroke key) {
  if (machine.hooked) program_key_down();
  if (queued_keys() == key_queue_slots - 1) return false;  // full: the BIOS drops it
  machine.key_queue[machine.key_queue_tail] = key;
  machine.key_queue_tail = (machine.key_queue_tail + 1) % key_queue_slots;
  return true;
}

void key_down() {
  if (machine.hooked) program_key_down();
}

int queued_keys() {
  return (machine.key_queue_tail - machine.key_queue_head + key_queue_slots) % key_queue_slots;
}

KeyStroke queued_key(int index) {
  return machine.key_queue[(machine.key_queue_head + index) % key_queue_slots];
}

bool compatible_keystroke(KeyStroke& key) {
  constexpr uint8_t grey_mark = 0xE0, alt_mark = 0xF0, last_compatible_scan = 0x84;
  if (key.scan == grey_mark) {
    key.scan = key.character == '/' ? 0x35 : 0x1C;  // keypad / or keypad Enter
    return true;
  }
  if (key.scan > last_compatible_scan || key.character == alt_mark) return false;
  if (key.character == grey_mark) key.character = 0;
  return true;
}

}  // namespace pc

namespace platform {

using pc::machine;

// INT 16h AH=01h, then AH=00h: the keystrokes these reads do not hand out are dropped on the way.
int read_key() {
  if (machine.host.key_poll) machine.host.key_poll();
  if (pc::queued_keys() == 0 && machine.host.idle) machine.host.idle();
  while (pc::queued_keys() > 0) {
    pc::KeyStroke key = pc::queued_key(0);
    machine.key_queue_head = (machine.key_queue_head + 1) % pc::key_queue_slots;
    if (pc::compatible_keystroke(key)) return (key.scan << 8) | key.character;
  }
  return -1;
}

void flush_keys() {
  machine.key_queue_head = machine.key_queue_tail;
}

void hook_key_and_tick() {
  machine.hooked = true;
}

void idle() {
  if (machine.host.idle)
    machine.host.idle();
  else
    pc::tick();
}

}  // namespace platform
