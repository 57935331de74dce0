// The DOS side of the platform: start-up facts, the standard handles, the interrupt vectors the
// run takes over and the way back to DOS.
#include "platform/dos/dos.h"
#include "platform/dos/layer.h"
#include "platform/platform.h"
#include "platform/program.h"

extern "C" {
void dos_keyboard_handler();
void dos_tick_handler();
void dos_float_error_handler();
void dos_divide_error_handler();
void dos_overflow_handler();
void dos_break_handler();
void dos_critical_error_handler();
extern dos::FarPointer dos_previous_keyboard;
extern dos::FarPointer dos_previous_tick;
extern dos::FarPointer dos_previous_float_error;
extern void (*dos_float_error_callback)(uint16_t status_word);
extern uint8_t dos_critical_error_answer;
[[noreturn]] void dos_arithmetic_fault(uint32_t vector, uint32_t address);
}

namespace dos {
namespace {

constexpr uint16_t psp_environment = 0x2C;
constexpr uint16_t longest_environment = 0x8000;
constexpr uint16_t dos_2_0 = 0x0200;
constexpr uint16_t dos_3_10 = 0x030A;
constexpr uint8_t critical_fail = 3;
constexpr uint8_t critical_ignore = 0;

uint16_t version;
uint16_t environment_segment;
uint16_t environment_length;  // up to the empty entry that ends the block

// Every vector the run may take, with what was there before it. The two bytes last, so that an
// entry is 12 bytes rather than 16.
struct Vector {
  void (*handler)();
  FarPointer* previous;
  uint8_t number;
  bool taken;
};

FarPointer previous_divide_error;
FarPointer previous_overflow;
FarPointer previous_break;
FarPointer previous_critical_error;

Vector vectors[] = {
    {&dos_divide_error_handler, &previous_divide_error, 0x00, false},
    {&dos_overflow_handler, &previous_overflow, 0x04, false},
    {&dos_break_handler, &previous_break, 0x23, false},
    {&dos_critical_error_handler, &previous_critical_error, 0x24, false},
    {&dos_keyboard_handler, &dos_previous_keyboard, 0x09, false},
    {&dos_tick_handler, &dos_previous_tick, 0x1C, false},
    {&dos_float_error_handler, &dos_previous_float_error, 0x02, false},
};
constexpr int fault_vectors = 4;  // the first four, taken at start-up
constexpr int keyboard_vector = 4;
constexpr int tick_vector = 5;
constexpr int float_error_vector = 6;

void read_environment() {
  environment_segment = peek_word(own_segment(), psp_environment);
  environment_length = 0;
  if (environment_segment == 0) return;
  // The block ends at an empty entry: a zero byte at an entry's start.
  uint16_t offset = 0;
  while (offset < longest_environment && peek(environment_segment, offset) != 0) {
    while (offset < longest_environment && peek(environment_segment, offset) != 0) ++offset;
    ++offset;
  }
  environment_length = offset < longest_environment ? offset : longest_environment;
}

// Handle information (INT 21h/4400h): a device whose console bit is set.
bool handle_is_console(uint16_t handle, uint16_t console_bit) {
  if (version < dos_2_0) return true;
  Registers regs{};
  regs.ax = 0x4400;
  regs.bx = handle;
  regs = call(0x21, regs);
  if (regs.flags & carry_flag) return false;
  return (regs.dx & 0x80) != 0 && (regs.dx & console_bit) != 0;
}

void take_vector(int index) {
  Vector& v = vectors[index];
  if (v.taken || version < dos_2_0) return;
  *v.previous = get_vector(v.number);
  set_vector(v.number, v.handler);
  v.taken = true;
}

}  // namespace

void take_keyboard_and_tick() {
  take_vector(keyboard_vector);
  take_vector(tick_vector);
}

void take_float_error(void (*handler)(uint16_t status_word)) {
  dos_float_error_callback = handler;
  take_vector(float_error_vector);
}

void give_back_vectors() {
  for (Vector& v : vectors) {
    if (!v.taken) continue;
    put_vector(v.number, *v.previous);
    v.taken = false;
  }
}

}  // namespace dos

extern "C" void dos_main() {
  const uint16_t ax = dos::call_ax(0x21, 0x3000).ax;
  dos::version = static_cast<uint16_t>((ax & 0xFF) << 8 | ax >> 8);
  if (dos::version >= dos::dos_2_0) dos::read_environment();
  dos::start_video();
  dos_critical_error_answer =
      dos::version >= dos::dos_3_10 ? dos::critical_fail : dos::critical_ignore;
  for (int i = 0; i < dos::fault_vectors; ++i) dos::take_vector(i);
  program_entry();
}

extern "C" void dos_arithmetic_fault(uint32_t vector, uint32_t address) {
  const void* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(address));
  if (vector == 0) program_divide_error(at);
  program_overflow_error(at);
}

namespace platform {

uint16_t dos_version() {
  return dos::version;
}

uint16_t equipment_word() {
  return dos::call_ax(0x11, 0).ax;
}

char environment_byte(uint16_t offset) {
  if (offset >= dos::environment_length) return 0;
  return static_cast<char>(dos::peek(dos::environment_segment, offset));
}

bool break_checking() {
  if (dos::version < dos::dos_2_0) return false;
  return (dos::call_ax(0x21, 0x3300).dx & 0xFF) != 0;
}

void set_break_checking(bool on) {
  if (dos::version < dos::dos_2_0) return;
  dos::Registers regs{};
  regs.ax = 0x3301;
  regs.dx = on ? 1 : 0;
  dos::call(0x21, regs);
}

bool stdin_is_console() {
  return dos::handle_is_console(0, 0x01);
}
bool stdout_is_console() {
  return dos::handle_is_console(1, 0x02);
}

int read_stdin_byte() {
  uint8_t byte = 0;
  dos::Registers regs{};
  regs.ax = 0x3F00;
  regs.bx = 0;
  regs.cx = 1;
  regs.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&byte));
  regs = dos::call(0x21, regs);
  if ((regs.flags & dos::carry_flag) || regs.ax == 0) return -1;
  return byte;
}

void write_stdout(const char* bytes, uint16_t count) {
  if (count == 0) return;
  dos::Registers regs{};
  regs.ax = 0x4000;
  regs.bx = 1;
  regs.cx = count;
  regs.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(bytes));
  dos::call(0x21, regs);
}

// INT 21h/06h writes without looking for Ctrl+C; DL = 0FFh would read instead, so that one byte
// goes through INT 21h/02h.
void write_console(const char* bytes, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t c = static_cast<uint8_t>(bytes[i]);
    dos::Registers regs{};
    regs.ax = c == 0xFF ? 0x0200 : 0x0600;
    regs.dx = c;
    dos::call(0x21, regs);
  }
}

uint16_t code_segment() {
  return dos::own_segment();
}

// A .COM program is loaded whole into one segment: the offset is the address itself.
uint16_t code_offset(const void* call_address) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(call_address));
}

void restore_vectors() {
  dos::give_back_vectors();
}

void exit_program(uint8_t code) {
  dos::give_back_vectors();
  if (dos::version < dos::dos_2_0) {
    dos::call_ax(0x20, 0);
  } else {
    dos::call_ax(0x21, static_cast<uint16_t>(0x4C00 | code));
  }
  for (;;) {
  }
}

}  // namespace platform
