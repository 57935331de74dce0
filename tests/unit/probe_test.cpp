// The division probe and the floating-point support: which unit runs it, what it finds, and how
// unmasked exceptions end the run.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "driver/division_probe.h"
#include "driver/float_support.h"
#include "fpu/emulated_unit.h"
#include "fpu/x87_unit.h"
#include "test_support.h"
#include "test_units.h"

using FloatSupport = test::PoweredOnPc;

namespace {

uint64_t bits_of(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}
uint32_t bits_of(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

fpu::Unit injected;

// The verdict the run showed: the colour of the X in the right box tells Normal.
bool marked_normal(const test::Run& r) {
  const pc::Machine& mark = r["mark"];
  return mark.pixels[161][341] == 9 && mark.pixels[161][261] == 0;
}
bool marked_flawed(const test::Run& r) {
  const pc::Machine& mark = r["mark"];
  return mark.pixels[161][261] == 12 && mark.pixels[161][341] == 0;
}

TEST(DivisionProbe, StoredConstantsHoldTheirBitPatterns) {
  EXPECT_EQ(bits_of(static_cast<float>(probe::probe_dividend)), 0x4A800BF6u);
  EXPECT_EQ(bits_of(static_cast<float>(probe::probe_divisor)), 0x4A3FFFFCu);
  EXPECT_EQ(bits_of(static_cast<double>(probe::expected_quotient)), 0x3FF557541C7C6B43ull);
  EXPECT_EQ(static_cast<float>(probe::probe_dividend), 4195835.0f);
  EXPECT_EQ(static_cast<float>(probe::probe_divisor), 3145727.0f);
}

struct UnitCase {
  const char* name;
  pc::FpuKind fpu;
  bool x87_needed;
};

void PrintTo(const UnitCase& c, std::ostream* os) {
  *os << c.name;
}

class SoundUnits : public ::testing::TestWithParam<UnitCase> {};

// On the host's own x87 and in the emulation alike a sound divider stores the correctly
// rounded quotient, leaves the stack empty, and the run marks the right box.
TEST_P(SoundUnits, SoundDividerGivesNormal) {
  const UnitCase& c = GetParam();
  if (c.x87_needed && !x87::available) GTEST_SKIP() << "no x87 on this host";
  pc::power_on(pc::Display::vga, c.fpu);
  const test::Run r = test::run("a,b,-");
  EXPECT_EQ(r.outcome.exit_code, 0);
  EXPECT_TRUE(marked_normal(r));
  EXPECT_EQ(bits_of(static_cast<double>(probe::quotient)), 0x3FF557541C7C6B43ull);
  EXPECT_EQ(bits_of(static_cast<float>(probe::dividend)), 0x4A800BF6u);
  EXPECT_EQ(bits_of(static_cast<float>(probe::divisor)), 0x4A3FFFFCu);
}

INSTANTIATE_TEST_SUITE_P(Units, SoundUnits,
                         ::testing::Values(UnitCase{"host_x87", pc::FpuKind::sound, true},
                                           UnitCase{"emulation", pc::FpuKind::none, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DivisionProbe, LeavesTheRegisterStackEmpty) {
  pc::power_on(pc::Display::vga, pc::FpuKind::none);
  static uint8_t in_use = 99;
  pc::run_code([] {
    FloatMode mode;
    ASSERT_TRUE(float_support::init_floating_point(mode));
    probe::run_division_probe();
    in_use = float_support::unit().registers_in_use();
    pc::abort_run(0);
  });
  EXPECT_EQ(in_use, 0);
}

template <int64_t Delta>
fpu::Unit off_by() {
  fpu::Unit unit = test::emulation();
  unit.store_double_pop = &test::store_off_by_ulp<Delta>;
  return unit;
}

// A difference in the last bit alone, above or below, is a flaw.
TEST(DivisionProbe, AnyOtherQuotientGivesFlawed) {
  for (const fpu::Unit& unit : {off_by<1>(), off_by<-1>(), off_by<1LL << 40>()}) {
    pc::power_on();
    injected = unit;
    pc::machine.unit_override = &injected;
    const test::Run r = test::run("a,b,-,c,d");
    EXPECT_TRUE(marked_flawed(r));
    EXPECT_EQ(r.stages.back(), "end");
    EXPECT_EQ(r.stages.size(), 6u);
  }
}

struct EnvCase {
  const char* name;
  std::string environment;  // entries, each ended by a zero byte
  bool emulation;
  std::string echoed;
};

void PrintTo(const EnvCase& c, std::ostream* os) {
  *os << c.name;
}

class No87 : public test::PoweredOnPcWith<EnvCase> {};

// The NO87 entry chooses the emulation even where a flawed unit is fitted, so the flawed unit
// shows which mode was chosen.
TEST_P(No87, EntryAtTheStartOfAnEntryChoosesTheEmulation) {
  const EnvCase& c = GetParam();
  injected = test::flawed_by_one_ulp();
  pc::machine.unit_override = &injected;
  pc::machine.environment = c.environment;
  const test::Run r = test::run("a,b,-,c,d");
  EXPECT_EQ(marked_normal(r), c.emulation);
  EXPECT_EQ(marked_flawed(r), !c.emulation);
  EXPECT_EQ(pc::machine.stdout_data, c.echoed);
  // The echo is wiped by the banner's clear.
  EXPECT_EQ(test::row_text(r["banner"], 1).substr(0, 15), "    Okay folks.");
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(
    Environment, No87,
    ::testing::Values(EnvCase{"none", ""s, false, ""},
                      EnvCase{"plain", "NO87=yes\0"s, true, "yes\r\n"},
                      EnvCase{"leading_blanks", "NO87=   two words\0"s, true, "two words\r\n"},
                      EnvCase{"trailing_blanks_kept", "NO87= x  \0"s, true, "x  \r\n"},
                      EnvCase{"empty_value", "NO87=\0"s, true, ""},
                      EnvCase{"blanks_only", "NO87=    \0"s, true, ""},
                      EnvCase{"among_others",
                              "PATH=C:\\DOS\0NO87=coprocessor off\0COMSPEC=C:\\COMMAND.COM\0"s,
                              true, "coprocessor off\r\n"},
                      EnvCase{"first_entry_wins", "NO87=one\0NO87=two\0"s, true, "one\r\n"},
                      EnvCase{"lower_case", "no87=yes\0"s, false, ""},
                      EnvCase{"mixed_case", "No87=yes\0"s, false, ""},
                      EnvCase{"inside_an_entry", "XNO87=yes\0"s, false, ""},
                      EnvCase{"in_a_value", "PATH=NO87=yes\0"s, false, ""},
                      EnvCase{"name_only", "NO87\0"s, false, ""},
                      EnvCase{"tab_not_skipped", "NO87=\tx\0"s, true, "\tx\r\n"},
                      EnvCase{"long_value", "NO87="s + std::string(100, 'v') + "\0"s, true,
                              std::string(100, 'v') + "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FloatSupport, EquipmentWordWithoutUnitChoosesTheEmulation) {
  injected = test::flawed_by_one_ulp();
  pc::machine.unit_override = &injected;
  pc::machine.equipment_override = 0x0021;  // bit 1 clear
  const test::Run r = test::run("a,b,-");
  EXPECT_TRUE(marked_normal(r));
}

struct ExceptionCase {
  uint16_t status;
  uint8_t number;
  const char* message;
};

TEST_F(FloatSupport, ExceptionsMapToErrorNumbers) {
  const ExceptionCase cases[] = {
      {fpu::invalid_operation, 6, "Overflow"},
      {fpu::zero_divide, 11, "Division by zero"},
      {fpu::overflow, 6, "Overflow"},
      {fpu::invalid_operation | fpu::stack_fault, 5, "Illegal function call"},
      {fpu::zero_divide | fpu::precision, 11, "Division by zero"},
  };
  for (const ExceptionCase& c : cases) {
    const float_support::ErrorKind kind = float_support::classify(c.status);
    EXPECT_EQ(kind.number, c.number) << c.status;
    EXPECT_EQ(std::string(kind.message.chars, kind.message.length), c.message);
  }
}

// Operations that go wrong on purpose, to see each unmasked exception reach the fatal report.
const volatile float zero_single = 0.0f;
const volatile double quiet_nan = __builtin_nan("");

void divide_by_zero(const volatile float*) {
  soft_float::emulated_unit.divide_by_single(&zero_single);
}
void load_nan(const volatile double*) {
  soft_float::emulated_unit.load_double(&quiet_nan);
}
void load_twice(const volatile double* source) {
  for (int i = 0; i < 8; ++i) soft_float::emulated_unit.load_double(source);
}
#if defined(__i386__) || defined(__x86_64__)
void x87_divide_by_zero(const volatile float*) {
  x87::unit.divide_by_single(&zero_single);
}
#endif

struct FaultCase {
  const char* name;
  fpu::Unit unit;
  const char* message;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class FloatFaults : public test::PoweredOnPcWith<FaultCase> {};

TEST_P(FloatFaults, UnmaskedExceptionEndsInTheReport) {
  const FaultCase& c = GetParam();
  injected = c.unit;
  pc::machine.unit_override = &injected;
  const test::Run r = test::run("a,b,x");
  EXPECT_FALSE(r.outcome.ran_out) << r.outcome.error;
  EXPECT_EQ(r.outcome.exit_code, 0);
  const std::string expected = "\r\n" + std::string(c.message) + " in module VELDRNX3 at address ";
  EXPECT_EQ(pc::machine.console_data.substr(0, expected.size()), expected);
  // No verdict was marked, and the run gave back what it took.
  EXPECT_EQ(r.stages, (std::vector<std::string>{"banner", "prompt", "end"}));
  EXPECT_FALSE(pc::machine.float_signal_taken);
  EXPECT_TRUE(pc::machine.break_checking);
  EXPECT_EQ(static_cast<int>(pc::machine.video_mode), 0x03);
}

fpu::Unit with_divide(void (*divide)(const volatile float*)) {
  fpu::Unit unit = test::emulation();
  unit.divide_by_single = divide;
  return unit;
}
fpu::Unit with_load(void (*load)(const volatile double*)) {
  fpu::Unit unit = test::emulation();
  unit.load_double = load;
  return unit;
}

std::vector<FaultCase> fault_cases() {
  std::vector<FaultCase> cases = {
      {"zero_divide", with_divide(&divide_by_zero), "Division by zero"},
      {"nan_compare", with_load(&load_nan), "Overflow"},
      {"stack_overflow", with_load(&load_twice), "Illegal function call"},
  };
#if defined(__i386__) || defined(__x86_64__)
  fpu::Unit x87_unit = x87::unit;
  x87_unit.divide_by_single = &x87_divide_by_zero;
  cases.push_back({"host_x87_zero_divide", x87_unit, "Division by zero"});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, FloatFaults, ::testing::ValuesIn(fault_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
