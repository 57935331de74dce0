// The emulated PC's flawed unit: the software emulation with the flawed Pentium divider behind
// its divide. Each operation forwards to the emulation, so this table needs nothing of it at
// start-up.
#include "fpu/soft_float.h"
#include "platform/pc/srt_divider.h"

namespace pc {

namespace {

void flawed_reset() {
  soft_float::emulated_unit.reset();  // puts the exact divider back
  soft_float::use_divider(&srt_flawed_divide);
}

void flawed_set_control_word(uint16_t control_word) {
  soft_float::emulated_unit.set_control_word(control_word);
}

void flawed_load_single(const volatile float* source) {
  soft_float::emulated_unit.load_single(source);
}

void flawed_store_single_pop(volatile float* target) {
  soft_float::emulated_unit.store_single_pop(target);
}

void flawed_load_double(const volatile double* source) {
  soft_float::emulated_unit.load_double(source);
}

void flawed_store_double_pop(volatile double* target) {
  soft_float::emulated_unit.store_double_pop(target);
}

void flawed_divide_by_single(const volatile float* divisor) {
  soft_float::emulated_unit.divide_by_single(divisor);
}

uint16_t flawed_compare_and_pop() {
  return soft_float::emulated_unit.compare_and_pop();
}

void flawed_wait() {
  soft_float::emulated_unit.wait();
}

uint8_t flawed_registers_in_use() {
  return soft_float::emulated_unit.registers_in_use();
}

}  // namespace

const fpu::Unit flawed_float_unit = {
    flawed_reset,       flawed_set_control_word, flawed_load_single,      flawed_store_single_pop,
    flawed_load_double, flawed_store_double_pop, flawed_divide_by_single, flawed_compare_and_pop,
    flawed_wait,        flawed_registers_in_use,
};

}  // namespace pc
