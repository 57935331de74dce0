// The emulated unit: eight physical registers, TOP in the status word, two tag bits per register,
// on the arithmetic of fpu/soft_float.h. The unit's state lives here and nowhere else.
#include "fpu/emulated_unit.h"

#include <type_traits>

namespace soft_float {
namespace {

constexpr uint8_t tag_valid = 0;
constexpr uint8_t tag_zero = 1;
constexpr uint8_t tag_special = 2;
constexpr uint8_t tag_empty = 3;
constexpr uint16_t top_field = 0x3800;

// Shown to the arithmetic as its constant when run_word_only.
template <bool run_word_only>
constexpr uint16_t in_force(uint16_t control_word) {
  return run_word_only ? fpu::run_control_word : control_word;
}

Extended registers[8];
uint16_t tag_word = 0xFFFF;
uint16_t unit_control = fpu::initial_control_word;
uint16_t unit_status = 0;
void (*error_handler)(uint16_t status_word) = nullptr;

uint8_t top() {
  return (unit_status >> 11) & 7;
}

void set_top(uint8_t value) {
  unit_status = static_cast<uint16_t>((unit_status & ~top_field) | ((value & 7) << 11));
}

uint8_t physical(uint8_t index) {
  return (top() + index) & 7;
}

uint8_t tag(uint8_t index) {
  return (tag_word >> (2 * physical(index))) & 3;
}

void set_tag(uint8_t index, uint8_t value) {
  uint8_t shift = 2 * physical(index);
  tag_word = static_cast<uint16_t>((tag_word & ~(3 << shift)) | (value << shift));
}

bool is_empty(uint8_t index) {
  return tag(index) == tag_empty;
}

void put(uint8_t index, const Extended& value) {
  registers[physical(index)] = value;
  Kind kind = kind_of(value);
  set_tag(index, kind == Kind::normal ? tag_valid : kind == Kind::zero ? tag_zero : tag_special);
}

void push(const Extended& value) {
  set_top(top() - 1);
  put(0, value);
}

void pop() {
  set_tag(0, tag_empty);
  set_top(top() + 1);
}

template <bool run_word_only>
bool unmasked(uint16_t flags) {
  return (flags & ~in_force<run_word_only>(unit_control) & exception_flags) != 0;
}

template <bool run_word_only>
void update_summary() {
  if (unmasked<run_word_only>(unit_status)) {
    unit_status |= error_summary | busy;
  } else {
    unit_status &= static_cast<uint16_t>(~(error_summary | busy));
  }
}

// Records what an instruction raised; an unmasked exception goes to the handler at once.
template <bool run_word_only>
void signal(uint16_t flags) {
  unit_status |= flags;
  update_summary<run_word_only>();
  if (unmasked<run_word_only>(flags) && error_handler != nullptr) error_handler(unit_status);
}

void set_unit_c1(bool on) {
  set_c1(unit_status, on);
}

// The load's own exceptions (a denormal source, a signalling NaN), with the NaN loaded quietened.
template <bool run_word_only>
void load(Extended value, uint16_t flags) {
  set_unit_c1(false);
  if (!is_empty(7)) {
    set_unit_c1(true);
    if (!unmasked<run_word_only>(fpu::invalid_operation)) push(indefinite);
    signal<run_word_only>(fpu::invalid_operation | fpu::stack_fault);
    return;
  }
  if (kind_of(value) == Kind::signalling_nan) value.significand |= quiet_bit;
  if (!unmasked<run_word_only>(flags)) push(value);
  signal<run_word_only>(flags);
}

uint32_t single_bits(const volatile float* source) {
  float value = *source;
  return __builtin_bit_cast(uint32_t, value);
}

void emulated_reset() {
  tag_word = 0xFFFF;
  unit_status = 0;
  unit_control = fpu::initial_control_word;
}

template <bool run_word_only>
void emulated_set_control_word(uint16_t control_word) {
  unit_control = control_word;
  update_summary<run_word_only>();
  // A flag already set that the new word unmasks is reported now, not at some later wait.
  if (unmasked<run_word_only>(unit_status) && error_handler != nullptr) error_handler(unit_status);
}

template <bool run_word_only>
void emulated_load_single(const volatile float* source) {
  uint32_t bits = single_bits(source);
  load<run_word_only>(from_single(bits), single_load_exceptions(bits));
}

template <bool run_word_only>
void emulated_load_double(const volatile double* source) {
  double value = *source;
  uint64_t bits = __builtin_bit_cast(uint64_t, value);
  load<run_word_only>(from_double(bits), double_load_exceptions(bits));
}

// A store that pops. Under a masked stack underflow the indefinite goes to memory; an unmasked
// invalid operation, overflow or underflow leaves memory and stack alone.
template <bool run_word_only, typename Bits, typename Target>
void store_pop(Target* target, Bits indefinite_bits,
               Bits (*convert)(Extended, uint16_t, uint16_t&)) {
  set_unit_c1(false);
  if (is_empty(0)) {
    if (!unmasked<run_word_only>(fpu::invalid_operation)) {
      *target = __builtin_bit_cast(std::remove_volatile_t<Target>, indefinite_bits);
      pop();
    }
    signal<run_word_only>(fpu::invalid_operation | fpu::stack_fault);
    return;
  }
  uint16_t raised = 0;
  Bits bits = convert(registers[physical(0)], unit_control, raised);
  set_unit_c1((raised & condition_c1) != 0);
  raised &= exception_flags;
  if (!unmasked<run_word_only>(raised &
                               (fpu::invalid_operation | fpu::overflow | fpu::underflow))) {
    *target = __builtin_bit_cast(std::remove_volatile_t<Target>, bits);
    pop();
  }
  signal<run_word_only>(raised);
}

template <bool run_word_only>
void emulated_store_single_pop(volatile float* target) {
  store_pop<run_word_only, uint32_t>(target, single_indefinite, single_store<run_word_only>);
}

template <bool run_word_only>
void emulated_store_double_pop(volatile double* target) {
  store_pop<run_word_only, uint64_t>(target, double_indefinite, double_store<run_word_only>);
}

// FDIV m32 with its arithmetic given: the stack fault, the status word and the handler are the
// unit's. The arithmetic leaves the quotient as it was where the unit would not write it.
template <bool run_word_only, typename Arithmetic>
void divide_by_single_with(const volatile float* divisor, Arithmetic arithmetic) {
  uint32_t bits = single_bits(divisor);
  set_unit_c1(false);
  if (is_empty(0)) {
    if (!unmasked<run_word_only>(fpu::invalid_operation)) put(0, indefinite);
    signal<run_word_only>(fpu::invalid_operation | fpu::stack_fault);
    return;
  }
  Extended quotient = registers[physical(0)];
  uint16_t raised = arithmetic(quotient, bits);
  set_unit_c1((raised & condition_c1) != 0);
  raised &= exception_flags;
  if (!unmasked<run_word_only>(
          raised & (fpu::invalid_operation | fpu::denormal_operand | fpu::zero_divide))) {
    put(0, quotient);
  }
  signal<run_word_only>(raised);
}

template <bool run_word_only>
void emulated_divide_by_single(const volatile float* divisor) {
  divide_by_single_with<run_word_only>(divisor, [](Extended& quotient, uint32_t bits) {
    uint16_t raised = 0;
    quotient = divided<run_word_only>(quotient, from_single(bits), unit_control, raised,
                                      exact_divide, single_load_exceptions(bits));
    return raised;
  });
}

void set_condition(uint16_t codes) {
  unit_status = static_cast<uint16_t>((unit_status & ~condition_codes) | codes);
}

template <bool run_word_only>
uint16_t emulated_compare_and_pop() {
  constexpr uint16_t unordered = fpu::condition_c3 | fpu::condition_c2 | fpu::condition_c0;
  set_unit_c1(false);
  if (is_empty(0) || is_empty(1)) {
    if (!unmasked<run_word_only>(fpu::invalid_operation)) {
      set_condition(unordered);
      pop();
      pop();
    }
    signal<run_word_only>(fpu::invalid_operation | fpu::stack_fault);
    return unit_status;
  }
  Extended left = registers[physical(0)];
  Extended right = registers[physical(1)];
  Kind left_kind = kind_of(left);
  Kind right_kind = kind_of(right);
  uint16_t raised = 0;
  uint16_t codes = unordered;
  if (is_nan(left_kind) || is_nan(right_kind) || left_kind == Kind::unsupported ||
      right_kind == Kind::unsupported) {
    raised = fpu::invalid_operation;
  } else {
    if (left_kind == Kind::denormal || right_kind == Kind::denormal) {
      raised = fpu::denormal_operand;
    }
    int8_t side = order(left, right);
    codes = side == 0 ? fpu::condition_c3 : side < 0 ? fpu::condition_c0 : 0;
  }
  if (!unmasked<run_word_only>(raised)) {
    set_condition(codes);
    pop();
    pop();
  }
  signal<run_word_only>(raised);
  return unit_status;
}

void emulated_wait() {}

uint8_t emulated_registers_in_use() {
  uint8_t count = 0;
  for (uint8_t index = 0; index < 8; ++index) {
    if (((tag_word >> (2 * index)) & 3) != tag_empty) ++count;
  }
  return count;
}

}  // namespace

constinit const fpu::Unit emulated_unit = {
    emulated_reset,
    emulated_set_control_word<false>,
    emulated_load_single<false>,
    emulated_store_single_pop<false>,
    emulated_load_double<false>,
    emulated_store_double_pop<false>,
    emulated_divide_by_single<false>,
    emulated_compare_and_pop<false>,
    emulated_wait,
    emulated_registers_in_use,
};

const fpu::Unit run_word_unit = {
    emulated_reset,
    emulated_set_control_word<true>,
    emulated_load_single<true>,
    emulated_store_single_pop<true>,
    emulated_load_double<true>,
    emulated_store_double_pop<true>,
    emulated_divide_by_single<true>,
    emulated_compare_and_pop<true>,
    emulated_wait,
    emulated_registers_in_use,
};

void set_error_handler(void (*handler)(uint16_t status_word)) {
  error_handler = handler;
}

void divide_by_single_through(const volatile float* divisor, SingleDivide divide) {
  divide_by_single_with<false>(divisor, [divide](Extended& quotient, uint32_t bits) {
    return divide(quotient, bits, unit_control, &quotient);
  });
}

uint16_t status_word() {
  return unit_status;
}

uint16_t control_word() {
  return unit_control;
}

Extended stack_register(uint8_t index) {
  return registers[physical(index)];
}

}  // namespace soft_float
