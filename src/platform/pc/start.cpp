// The DOS side of the emulated PC: start-up facts, the standard handles and the console, the
// vectors the run takes over and the way back.
#include "platform/pc/float_unit.h"
#include "platform/pc/machine.h"
#include "platform/pc/video.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace platform {
namespace {

using pc::machine;

constexpr uint16_t equipment_floppy = 0x0001;
constexpr uint16_t equipment_float_unit = 0x0002;
constexpr uint16_t equipment_colour_80 = 0x0020;
constexpr uint16_t equipment_mono = 0x0030;

void activity() {
  if (machine.host.activity) machine.host.activity();
}

}  // namespace

uint16_t dos_version() {
  return machine.dos_version;
}

uint16_t equipment_word() {
  if (machine.equipment_override >= 0) return static_cast<uint16_t>(machine.equipment_override);
  uint16_t word = equipment_floppy;
  word |= machine.display == pc::Display::mono ? equipment_mono : equipment_colour_80;
  if (hardware_float_unit() != nullptr) word |= equipment_float_unit;
  return word;
}

char environment_byte(uint16_t offset) {
  return offset < machine.environment.size() ? machine.environment[offset] : '\0';
}

bool break_checking() {
  return machine.break_checking;
}
void set_break_checking(bool on) {
  machine.break_checking = on;
}

bool stdin_is_console() {
  return machine.stdin_is_console;
}
bool stdout_is_console() {
  return machine.stdout_is_console;
}

int read_stdin_byte() {
  if (machine.stdin_source) return machine.stdin_source();
  if (machine.stdin_position >= machine.stdin_data.size()) return -1;
  return machine.stdin_data[machine.stdin_position++];
}

void write_stdout(const char* bytes, uint16_t count) {
  machine.stdout_data.append(bytes, count);
  if (machine.stdout_is_console) {
    machine.console_text.append(bytes, count);
    for (uint16_t i = 0; i < count; ++i) pc::teletype(bytes[i]);
  }
  activity();
}

// DOS's direct console output goes to standard output, so a redirection takes it along.
void write_console(const char* bytes, uint16_t count) {
  machine.console_data.append(bytes, count);
  if (!machine.stdout_is_console) {
    machine.stdout_data.append(bytes, count);
    return;
  }
  machine.console_text.append(bytes, count);
  for (uint16_t i = 0; i < count; ++i) pc::teletype(bytes[i]);
  activity();
}

uint16_t code_segment() {
  return pc::program_segment;
}

// A host address moves with every run (address-space randomisation); its distance from the
// program's entry does not. Folded into 16 bits, so that calls apart by less than 64 KiB differ.
uint16_t code_offset(const void* call_address) {
  const uintptr_t distance =
      reinterpret_cast<uintptr_t>(call_address) - reinterpret_cast<uintptr_t>(&program_entry);
  uint16_t folded = 0;
  for (uintptr_t rest = distance; rest != 0; rest >>= 16) folded ^= static_cast<uint16_t>(rest);
  return folded;
}

void restore_vectors() {
  machine.hooked = false;
  pc::release_float_signal();
}

void exit_program(uint8_t code) {
  pc::end_run(code);
}

}  // namespace platform
