// LAUNCH.COM: starts a program the way the tests need and reports what it left behind.
//
//   LAUNCH REPORT [-mode N] [-rows50] [-nofpu] [-env FILE] [-keyshots FILE] PROGRAM [ARGUMENTS]
//
// -mode      sets BIOS video mode N (hex) first, for a program started in that text mode
// -rows50    then loads the 8x8 font (INT 10h/1112h): 50 rows on a VGA, 43 on an EGA
// -nofpu     hooks INT 11h so that the equipment word shows no floating-point unit
// -env       gives the program the environment in FILE, one entry per line, byte for byte
//            (lower-case names and leading blanks included, which COMMAND.COM's SET would not
//            keep)
// -keyshots  hooks INT 09h beneath the program and writes into FILE, one after the other, a
//            SCRDUMP picture of the colour text screen at each of the first key-downs in text
//            mode: the screen and cursor as they stand while the program waits for that key
//
// Before the start, on a machine with a unit, the x87 control word is set to a marker value;
// the report then shows whether the program changed it (a program that never runs an x87
// instruction leaves it). REPORT gets:
//   exit N                   the program's exit code (LAUNCH ends with the same code)
//   control BEFORE AFTER     x87 control words, or "control none"
//   changed NN NN ...        every interrupt vector that differs after the run (22h, the return
//                            address DOS keeps for the parent, is left out)
#include "helper.h"

extern "C" {
void launch_equipment_handler();
extern dos::FarPointer launch_previous_equipment;
void launch_key_handler();
extern dos::FarPointer launch_previous_keyboard;
extern uint16_t launch_key_shot_count;
extern uint8_t launch_key_shots[];
}

namespace {

constexpr uint16_t marker_control_word = 0x0273;
constexpr uint8_t parent_return_vector = 0x22;
constexpr uint16_t key_shot_bytes = 8 + 80 * 25 * 2;

alignas(16) char environment[2048];
char tail[128];
char file_text[1536];
dos::FarPointer before[256];
dos::FarPointer after[256];

struct ExecBlock {
  uint16_t environment_segment;
  dos::FarPointer tail;
  dos::FarPointer fcb1;
  dos::FarPointer fcb2;
} __attribute__((packed));
ExecBlock block;

uint16_t address(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

[[noreturn]] void fail(const char* why) {
  helper::print("LAUNCH: ");
  helper::print(why);
  helper::print("\r\n");
  helper::exit(250);
}

void read_vectors(dos::FarPointer* table) {
  for (int n = 0; n < 256; ++n) table[n] = dos::get_vector(static_cast<uint8_t>(n));
}

// Lines of the file become entries; the block ends with an empty entry.
uint16_t build_environment(const char* name) {
  const int handle = helper::open_file(name);
  if (handle < 0) fail("cannot open the environment file");
  const int length = helper::read_file(handle, file_text, sizeof file_text);
  helper::close_file(handle);
  if (length < 0) fail("cannot read the environment file");
  uint16_t out = 0;
  int i = 0;
  while (i < length) {
    const int start = i;
    while (i < length && file_text[i] != '\r' && file_text[i] != '\n') ++i;
    for (int j = start; j < i; ++j) environment[out++] = file_text[j];
    if (i > start) environment[out++] = 0;
    while (i < length && (file_text[i] == '\r' || file_text[i] == '\n')) ++i;
  }
  environment[out++] = 0;
  environment[out++] = 0;
  return static_cast<uint16_t>(dos::own_segment() + (address(environment) >> 4));
}

bool has_float_unit() {
  return (dos::call_ax(0x11, 0).ax & 2) != 0;
}

uint16_t control_word() {
  uint16_t word = 0;
  asm volatile("fnstcw %0\n\tfwait" : "=m"(word));
  return word;
}

}  // namespace

void helper_main() {
  char* words[16];
  const int count = helper::command_words(words, 16);
  if (count < 2) fail("usage: LAUNCH REPORT [-mode N] [-rows50] [-nofpu] [-env FILE] ... PROGRAM");
  const char* report_name = words[0];
  int next = 1;
  bool hide_unit = false;
  const char* key_shots_name = nullptr;
  block.environment_segment = 0;
  while (next < count && words[next][0] == '-') {
    if (helper::same(words[next], "-nofpu")) {
      hide_unit = true;
      ++next;
    } else if (helper::same(words[next], "-mode") && next + 1 < count) {
      uint16_t mode = 0;
      for (const char* p = words[next + 1]; *p != 0; ++p) {
        const char c = static_cast<char>(*p | 0x20);
        if (c >= '0' && c <= '9') {
          mode = static_cast<uint16_t>(mode * 16 + (c - '0'));
        } else if (c >= 'a' && c <= 'f') {
          mode = static_cast<uint16_t>(mode * 16 + (c - 'a' + 10));
        } else {
          fail("-mode takes a hexadecimal mode number");
        }
      }
      if (mode > 0x7F) fail("-mode takes a hexadecimal mode number");
      dos::call_ax(0x10, mode);
      next += 2;
    } else if (helper::same(words[next], "-rows50")) {
      dos::call_ax(0x10, 0x1112);
      ++next;
    } else if (helper::same(words[next], "-env") && next + 1 < count) {
      block.environment_segment = build_environment(words[next + 1]);
      next += 2;
    } else if (helper::same(words[next], "-keyshots") && next + 1 < count) {
      key_shots_name = words[next + 1];
      next += 2;
    } else {
      fail("unknown option");
    }
  }
  if (next >= count) fail("no program named");
  const char* program = words[next++];

  uint8_t tail_length = 0;
  for (; next < count; ++next) {
    tail[1 + tail_length++] = ' ';
    for (const char* p = words[next]; *p != 0; ++p) tail[1 + tail_length++] = *p;
  }
  tail[0] = static_cast<char>(tail_length);
  tail[1 + tail_length] = '\r';

  const uint16_t segment = dos::own_segment();
  block.tail = dos::FarPointer{address(tail), segment};
  block.fcb1 = dos::FarPointer{0x5C, segment};
  block.fcb2 = dos::FarPointer{0x6C, segment};

  const bool unit = has_float_unit();
  uint16_t control_before = 0;
  if (unit) {
    const uint16_t marker = marker_control_word;
    asm volatile("fninit\n\tfldcw %0" : : "m"(marker));
    control_before = control_word();
  }
  if (hide_unit) {
    launch_previous_equipment = dos::get_vector(0x11);
    dos::set_vector(0x11, &launch_equipment_handler);
  }
  if (key_shots_name) {
    launch_previous_keyboard = dos::get_vector(0x09);
    dos::set_vector(0x09, &launch_key_handler);
  }

  read_vectors(before);
  dos::Registers regs{};
  regs.ax = 0x4B00;
  regs.dx = address(program);
  regs.bx = address(&block);
  regs.es = segment;
  regs = dos::call(0x21, regs);
  if (regs.flags & dos::carry_flag) {
    if (hide_unit) dos::put_vector(0x11, launch_previous_equipment);
    if (key_shots_name) dos::put_vector(0x09, launch_previous_keyboard);
    fail("cannot start the program");
  }
  read_vectors(after);
  const uint8_t exit_code = static_cast<uint8_t>(dos::call_ax(0x21, 0x4D00).ax & 0xFF);
  const uint16_t control_after = unit ? control_word() : 0;
  if (hide_unit) dos::put_vector(0x11, launch_previous_equipment);
  if (key_shots_name) {
    dos::put_vector(0x09, launch_previous_keyboard);
    if (!helper::write_whole_file(key_shots_name, launch_key_shots,
                                  static_cast<uint16_t>(launch_key_shot_count * key_shot_bytes))) {
      fail("cannot write the key shots");
    }
  }

  static helper::Report report;
  helper::add(report, "exit ");
  helper::add_decimal(report, exit_code);
  helper::add(report, "\r\ncontrol ");
  if (unit) {
    helper::add_hex(report, control_before, 4);
    helper::add(report, " ");
    helper::add_hex(report, control_after, 4);
  } else {
    helper::add(report, "none");
  }
  helper::add(report, "\r\nchanged");
  for (int n = 0; n < 256; ++n) {
    if (n == parent_return_vector) continue;
    if (before[n].offset != after[n].offset || before[n].segment != after[n].segment) {
      helper::add(report, " ");
      helper::add_hex(report, static_cast<uint32_t>(n), 2);
    }
  }
  helper::add(report, "\r\n");
  if (!helper::write_whole_file(report_name, report.text, report.length)) {
    fail("cannot write the report");
  }
  helper::exit(exit_code);
}
