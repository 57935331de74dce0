// Every way the run can end in the fatal error report, each taken after the program's own
// start-up (floating-point mode chosen, Ctrl+Break checking off, keyboard and tick hooked): the
// report in full, the floating-point unit put in order before it, the key wait, exit code 0, and
// afterwards everything the run took over given back as it was found, the host's own SIGFPE
// handling and x87 included. And R6002, which ends the run before any of that is taken.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/termination.h"
#include "driver/division_probe.h"
#include "driver/float_support.h"
#include "fpu/emulated_unit.h"
#include "fpu/x87_unit.h"
#include "platform/pc/keyboard.h"
#include "screens/chip_chart.h"
#include "test_support.h"
#include "test_units.h"

namespace {

using namespace ScreenService;

// --- What the host and the emulated PC look like before and after a run ---------------------

uint16_t host_control_word() {
#if defined(__i386__) || defined(__x86_64__)
  uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
#else
  return 0;
#endif
}

uint16_t host_status_word() {
#if defined(__i386__) || defined(__x86_64__)
  uint16_t word;
  asm volatile("fnstsw %0" : "=m"(word));
  return word;
#else
  return 0;
#endif
}

struct HostState {
  struct sigaction fpe;
  uint16_t control_word;
};

HostState host_state() {
  HostState s{};
  sigaction(SIGFPE, nullptr, &s.fpe);
  s.control_word = host_control_word();
  return s;
}

// SIGFPE as the process found it before any run: every run gives back what it took.
struct sigaction fpe_at_process_start() {
  struct sigaction a {};
  sigaction(SIGFPE, nullptr, &a);
  return a;
}
const struct sigaction process_fpe = fpe_at_process_start();

// The host as a run finds it: the x87 freshly initialised (whatever earlier tests left).
HostState as_found;

void find_host_fresh() {
#if defined(__i386__) || defined(__x86_64__)
  x87::unit.reset();
#endif
  as_found = host_state();
  as_found.fpe = process_fpe;
}

void expect_host_as_found() {
  const HostState& before = as_found;
  const HostState now = host_state();
  EXPECT_EQ(reinterpret_cast<void*>(now.fpe.sa_sigaction),
            reinterpret_cast<void*>(before.fpe.sa_sigaction))
      << "SIGFPE handling not put back";
  // The C library adds its own restorer flag when a handler is put back; the rest must match.
  constexpr int meaningful = SA_SIGINFO | SA_NODEFER | SA_RESETHAND | SA_ONSTACK | SA_RESTART;
  EXPECT_EQ(now.fpe.sa_flags & meaningful, before.fpe.sa_flags & meaningful);
  EXPECT_EQ(now.control_word, before.control_word) << "host x87 control word not put back";
  // Keep a failure to this case alone.
  if (now.fpe.sa_sigaction != before.fpe.sa_sigaction) sigaction(SIGFPE, &before.fpe, nullptr);
}

// --- A run that fails at a chosen point -------------------------------------------------------

enum class UnitChoice : uint8_t { emulation, host_x87, injected };

struct FaultCase {
  const char* name;
  void (*fault)();  // runs after the start-up; must end in the report
  const char* message;
  UnitChoice unit = UnitChoice::emulation;
  fpu::Unit injected{};
  pc::Display display = pc::Display::vga;
};

// What the report's key wait saw.
struct AtReport {
  bool waited = false;
  int queued_at_wait = -1;
  uint8_t registers_in_use = 99;
  uint16_t control_word = 0;
  uint16_t exceptions = 0xFFFF;
};

constexpr uint16_t exception_bits = 0x003F;
// The control word's masks, precision, rounding and infinity control; the x87 reads its
// reserved bit 6 back as 1 whatever was loaded.
constexpr uint16_t control_bits = 0x1F3F;

// Time runs while the program waits; once the report is written, the floating-point unit is
// looked at and one key is pressed for the report's wait.
void host_idle(AtReport& at_report) {
  if (pc::machine.console_data.empty()) {
    pc::tick();
    return;
  }
  if (at_report.waited) return;
  at_report.waited = true;
  at_report.queued_at_wait = pc::queued_keys();
  const fpu::Unit& unit = float_support::chosen_unit();
  at_report.registers_in_use = unit.registers_in_use();
  if (unit.reset == soft_float::emulated_unit.reset) {
    at_report.control_word = soft_float::control_word();
    at_report.exceptions = soft_float::status_word() & exception_bits;
  } else {
    at_report.control_word = host_control_word();
    at_report.exceptions = host_status_word() & exception_bits;
  }
  pc::press_key({'k', 0x25});
}

// The program's start-up up to its run sequence, then the fault.
void start_up_then_fault(const FaultCase& c) {
  ScreenService::begin_run();
  KeyboardService::begin_run();
  FloatMode mode;
  if (!float_support::init_floating_point(mode)) pc::abort_run(-3);
  termination::switch_off_break_checking();
  KeyboardService::pause(1);  // hooks the keyboard and the tick, as the banner's wait does
  c.fault();
  pc::abort_run(-2);  // the fault did not end the run
}

class FaultPaths : public ::testing::TestWithParam<FaultCase> {};

fpu::Unit injected_unit;

TEST_P(FaultPaths, ReportThenEverythingPutBack) {
  const FaultCase& c = GetParam();
  if (c.unit == UnitChoice::host_x87 && !x87::available) GTEST_SKIP() << "no x87 on this host";
  for (const bool break_at_start : {true, false}) {
    SCOPED_TRACE(break_at_start ? "Ctrl+Break checking on at start" : "off at start");
    find_host_fresh();
    pc::power_on(c.display,
                 c.unit == UnitChoice::emulation ? pc::FpuKind::none : pc::FpuKind::sound);
    if (c.unit == UnitChoice::injected) {
      injected_unit = c.injected;
      pc::machine.unit_override = &injected_unit;
    }
    pc::machine.break_checking = break_at_start;
    AtReport at_report;
    pc::machine.host.idle = [&at_report] { host_idle(at_report); };
    for (const char key : {'p', 'q', 'r'}) pc::press_key(frontend::key_for_character(key)->stroke);

    const int exit_code = pc::run_code([&] { start_up_then_fault(c); });
    pc::machine.host = pc::Host{};

    ASSERT_EQ(exit_code, 0) << "-2: the fault did not end the run; -3: start-up failed";
    EXPECT_TRUE(pc::machine.exited);
    // The report, whole: the message, the module and the failing call's address, then the wait.
    const std::regex report("\r\n" + std::string(c.message) +
                            " in module VELDRNX3 at address 1000:[0-9A-F]{4}\r\n"
                            "\r\nHit any key to return to system\r\n");
    EXPECT_TRUE(std::regex_match(pc::machine.console_data, report)) << pc::machine.console_data;
    EXPECT_EQ(pc::machine.stdout_data, "");
    // The keys queued before the report were emptied out; the one pressed then was taken.
    EXPECT_TRUE(at_report.waited);
    EXPECT_EQ(at_report.queued_at_wait, 0);
    EXPECT_EQ(pc::queued_keys(), 0);
    // The floating-point unit was put in order before the report.
    EXPECT_EQ(at_report.registers_in_use, 0);
    EXPECT_EQ(at_report.control_word & control_bits, fpu::run_control_word & control_bits);
    EXPECT_EQ(at_report.exceptions, 0);
    // Everything taken over is back.
    EXPECT_FALSE(pc::machine.hooked);
    EXPECT_FALSE(pc::machine.float_signal_taken);
    EXPECT_EQ(pc::machine.break_checking, break_at_start);
    EXPECT_EQ(pc::machine.video_mode, pc::machine.start_video_mode);
    expect_host_as_found();
  }
}

// --- The faults -------------------------------------------------------------------------------

void graphics() {
  set_screen_mode(8);
  clear_screen();
}

// A comb of 320 teeth: a fill along the row above them leaves a pending segment per gap.
void comb_fill() {
  graphics();
  for (int16_t x = 1; x < 640; x += 2) draw_line({x, 1}, {x, 199}, 12);
  flood_fill({0, 0}, 8, 12);
}

// The probe on the chart, as the run sequence calls it.
void probe_on_chart() {
  graphics();
  chart::draw_chip_chart();
  chart::erase_prompt();
  probe::run_division_probe();
}

const volatile float zero_single = 0.0f;
const volatile float smallest_single = __builtin_bit_cast(float, 0x00000001u);  // denormal
const volatile double quiet_nan = __builtin_nan("");

void emulated_divide_by_zero(const volatile float*) {
  soft_float::emulated_unit.divide_by_single(&zero_single);
}
void emulated_load_nan(const volatile double*) {
  soft_float::emulated_unit.load_double(&quiet_nan);
}
// 4195835 / (2^-149)^7 is far beyond a double: the store that follows overflows.
void emulated_divide_far(const volatile float*) {
  for (int i = 0; i < 7; ++i) soft_float::emulated_unit.divide_by_single(&smallest_single);
}
void emulated_load_nine(const volatile double* source) {
  for (int i = 0; i < 9; ++i) soft_float::emulated_unit.load_double(source);
}
// Stores twice: the second pops a register stack that is already empty.
void emulated_store_twice(volatile float* target) {
  soft_float::emulated_unit.store_single_pop(target);
  soft_float::emulated_unit.store_single_pop(target);
}

fpu::Unit emulation_with(void (*divide)(const volatile float*)) {
  fpu::Unit u = test::emulation();
  u.divide_by_single = divide;
  return u;
}
fpu::Unit emulation_with_load(void (*load)(const volatile double*)) {
  fpu::Unit u = test::emulation();
  u.load_double = load;
  return u;
}
fpu::Unit emulation_with_store(void (*store)(volatile float*)) {
  fpu::Unit u = test::emulation();
  u.store_single_pop = store;
  return u;
}

#if defined(__i386__) || defined(__x86_64__)
void x87_divide_by_zero(const volatile float*) {
  x87::unit.divide_by_single(&zero_single);
}
void x87_load_nan(const volatile double*) {
  x87::unit.load_double(&quiet_nan);
}
void x87_divide_far(const volatile float*) {
  for (int i = 0; i < 7; ++i) x87::unit.divide_by_single(&smallest_single);
}
fpu::Unit x87_with(void (*divide)(const volatile float*), void (*load)(const volatile double*)) {
  fpu::Unit u = x87::unit;
  if (divide) u.divide_by_single = divide;
  if (load) u.load_double = load;
  return u;
}
#endif

std::vector<FaultCase> fault_cases() {
  const char* illegal = "Illegal function call";
  std::vector<FaultCase> cases = {
      // The screen service: every request it cannot carry out.
      {"mode_3", [] { set_screen_mode(3); }, illegal},
      {"mode_negative", [] { set_screen_mode(-8); }, illegal},
      {"graphics_on_cga",
       [] { set_screen_mode(8); },
       illegal,
       UnitChoice::emulation,
       {},
       pc::Display::cga},
      {"graphics_on_mono",
       [] { set_screen_mode(8); },
       illegal,
       UnitChoice::emulation,
       {},
       pc::Display::mono},
      {"text_foreground_32", [] { set_colour(32); }, illegal},
      {"text_foreground_negative", [] { set_colour(-1); }, illegal},
      {"text_background_16", [] { set_colour(7, 16); }, illegal},
      {"text_background_negative", [] { set_colour(7, -1); }, illegal},
      {"text_pair_foreground_32", [] { set_colour(32, 0); }, illegal},
      {"graphics_foreground_16",
       [] {
         graphics();
         set_colour(16);
       },
       illegal},
      {"graphics_colour_pair",
       [] {
         graphics();
         set_colour(7, 0);
       },
       illegal},
      {"row_0", [] { locate(0, 1); }, illegal},
      {"row_26", [] { locate(26, 1); }, illegal},
      {"column_0", [] { locate(1, 0); }, illegal},
      {"column_81", [] { locate(25, 81); }, illegal},
      {"line_in_text_mode",
       [] {
         draw_line({0, 0}, {9, 9}, 1);
       },
       illegal},
      {"box_in_text_mode",
       [] {
         draw_box({0, 0}, {9, 9}, 1);
       },
       illegal},
      {"filled_box_in_text_mode",
       [] {
         fill_box({0, 0}, {9, 9}, 1);
       },
       illegal},
      {"fill_in_text_mode",
       [] {
         flood_fill({5, 5}, 1, 2);
       },
       illegal},
      {"line_colour_16",
       [] {
         graphics();
         draw_line({0, 0}, {9, 9}, 16);
       },
       illegal},
      {"box_colour_negative",
       [] {
         graphics();
         draw_box({0, 0}, {9, 9}, -1);
       },
       illegal},
      {"filled_box_colour_16",
       [] {
         graphics();
         fill_box({0, 0}, {9, 9}, 16);
       },
       illegal},
      {"fill_paint_16",
       [] {
         graphics();
         flood_fill({5, 5}, 16, 12);
       },
       illegal},
      {"fill_border_16",
       [] {
         graphics();
         flood_fill({5, 5}, 8, 16);
       },
       illegal},
      // A fill that runs out of working memory.
      {"fill_out_of_memory", comb_fill, "Out of memory"},
      // Unmasked floating-point exceptions in the probe, in the emulation.
      {"emulation_zero_divide", probe_on_chart, "Division by zero", UnitChoice::injected,
       emulation_with(&emulated_divide_by_zero)},
      {"emulation_nan_compare", probe_on_chart, "Overflow", UnitChoice::injected,
       emulation_with_load(&emulated_load_nan)},
      {"emulation_store_overflow", probe_on_chart, "Overflow", UnitChoice::injected,
       emulation_with(&emulated_divide_far)},
      {"emulation_stack_overflow", probe_on_chart, illegal, UnitChoice::injected,
       emulation_with_load(&emulated_load_nine)},
      {"emulation_stack_underflow", probe_on_chart, illegal, UnitChoice::injected,
       emulation_with_store(&emulated_store_twice)},
  };
#if defined(__i386__) || defined(__x86_64__)
  // And on the host's own x87, where the exception arrives at the next wait, through SIGFPE.
  const std::vector<FaultCase> host = {
      {"x87_zero_divide", probe_on_chart, "Division by zero", UnitChoice::injected,
       x87_with(&x87_divide_by_zero, nullptr)},
      {"x87_nan_compare", probe_on_chart, "Overflow", UnitChoice::injected,
       x87_with(nullptr, &x87_load_nan)},
      {"x87_store_overflow", probe_on_chart, "Overflow", UnitChoice::injected,
       x87_with(&x87_divide_far, nullptr)},
      {"x87_screen_request", [] { set_colour(99); }, illegal, UnitChoice::host_x87},
  };
  cases.insert(cases.end(), host.begin(), host.end());
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultPaths, ::testing::ValuesIn(fault_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The address in the report identifies the failing call ------------------------------------

std::string address_in_report() {
  const std::string& r = pc::machine.console_data;
  const size_t at = r.find(" at address ");
  return at == std::string::npos ? "" : r.substr(at + 12, 9);
}

void fail_at_one_of_two_calls(int site) {
  ScreenService::begin_run();
  KeyboardService::begin_run();
  FloatMode mode;
  float_support::init_floating_point(mode);
  // Two calls, kept apart: an optimiser may otherwise sink them into one call with the argument
  // chosen (clang -Os does), and one call has one address.
  if (site == 0) {
    set_colour(40);
  } else {
    set_colour(41);
    asm volatile("");
  }
}

TEST(FaultReport, AddressTellsTheFailingCallsApart) {
  std::string first[2];
  for (int round = 0; round < 2; ++round) {
    for (int site = 0; site < 2; ++site) {
      pc::power_on(pc::Display::vga, pc::FpuKind::none);
      pc::machine.stdout_is_console = false;
      ASSERT_EQ(pc::run_code([site] { fail_at_one_of_two_calls(site); }), 0);
      const std::string address = address_in_report();
      ASSERT_EQ(address.size(), 9u);
      if (round == 0)
        first[site] = address;
      else
        EXPECT_EQ(address, first[site]) << "the same call, another address";
    }
  }
  EXPECT_NE(first[0], first[1]);
}

#if defined(__i386__) || defined(__x86_64__)
// The x87 signals a division by zero at its next wait; this divide waits at once, so that the
// exception arrives through SIGFPE inside the probe's divide call, as the emulation's does.
void x87_divide_by_zero_and_wait(const volatile float*) {
  x87::unit.divide_by_single(&zero_single);
  x87::unit.wait();
}

std::string address_of_probe_fault(const fpu::Unit& unit) {
  static FaultCase probe_case{"probe", probe_on_chart, "Division by zero", UnitChoice::injected};
  probe_case.injected = unit;
  find_host_fresh();
  pc::power_on(pc::Display::vga, pc::FpuKind::sound);
  injected_unit = unit;
  pc::machine.unit_override = &injected_unit;
  pc::machine.stdout_is_console = false;  // no key wait
  EXPECT_EQ(pc::run_code([] { start_up_then_fault(probe_case); }), 0);
  return address_in_report();
}

TEST(FaultReport, UnitExceptionNamesTheProbesCall) {
  if (!x87::available) GTEST_SKIP() << "no x87 on this host";
  const std::string emulated = address_of_probe_fault(emulation_with(&emulated_divide_by_zero));
  const std::string signalled =
      address_of_probe_fault(x87_with(&x87_divide_by_zero_and_wait, nullptr));
  ASSERT_EQ(emulated.size(), 9u);
  EXPECT_EQ(signalled, emulated) << "the handler's own address, not the probe's divide";
  // Signalled at the probe's store instead, the report names that call.
  EXPECT_NE(address_of_probe_fault(x87_with(&x87_divide_by_zero, nullptr)), emulated);
}
#endif

// --- R6002: the run ends before it has taken anything --------------------------------------

TEST(FaultR6002, EndsBeforeAnythingIsTaken) {
  for (const bool break_at_start : {true, false}) {
    find_host_fresh();
    pc::power_on(pc::Display::vga, pc::FpuKind::none);
    pc::machine.equipment_override = 0x0023;  // a unit reported that the machine cannot give
    pc::machine.break_checking = break_at_start;
    pc::press_key({'z', 0x2C});
    const int exit_code = pc::run_program();
    EXPECT_EQ(exit_code, 255);
    EXPECT_EQ(pc::machine.stdout_data,
              "\r\nrun-time error R6002\r\n- floating point not loaded\r\n");
    EXPECT_EQ(pc::machine.console_data, "");
    EXPECT_EQ(pc::machine.break_checking, break_at_start);
    EXPECT_FALSE(pc::machine.hooked);
    EXPECT_FALSE(pc::machine.float_signal_taken);
    EXPECT_EQ(pc::machine.video_mode, pc::machine.start_video_mode);
    EXPECT_EQ(pc::queued_keys(), 1);  // no key wait, nothing taken from the queue
    expect_host_as_found();
  }
}

}  // namespace
