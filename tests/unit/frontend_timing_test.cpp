// The front ends' clocks: the timer tick from real time, the typematic repeat, the blink.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/timing.h"

namespace {

constexpr uint64_t second = 1000000;

TEST(FrontendTiming, TicksComeAtTheTimersRate) {
  EXPECT_EQ(frontend::ticks_by(0), 0u);
  for (uint64_t n : {1ull, 2ull, 18ull, 19ull, 73ull, 1000ull, 182065ull, 65536ull * 24}) {
    const uint64_t at = frontend::tick_time(n);
    EXPECT_EQ(frontend::ticks_by(at), n) << n;
    EXPECT_EQ(frontend::ticks_by(at - 1), n - 1) << n;
    EXPECT_NEAR(static_cast<double>(at), n / 18.2065 * 1e6, 1.0) << n;
  }
  // A day of real time: the BIOS's 1573040 ticks a day, give or take one.
  EXPECT_NEAR(static_cast<double>(frontend::ticks_by(86400 * second)), 1573040.0, 1.0);
}

TEST(FrontendTiming, HeldKeyRepeatsAfterHalfASecondThenElevenTimesASecond) {
  frontend::Typematic t;
  EXPECT_EQ(frontend::typematic_next(t), frontend::never);
  const uint64_t pressed = 3 * second + 123;
  frontend::typematic_press(t, 40, pressed);
  EXPECT_EQ(frontend::typematic_take_due(t, pressed + second / 2 - 1), 0u);
  EXPECT_EQ(frontend::typematic_take_due(t, pressed + second / 2), 1u);
  // 10.9 a second: 109 more in the next ten seconds, none lost to rounding.
  EXPECT_EQ(frontend::typematic_take_due(t, pressed + second / 2 + 10 * second), 109u);
  const uint64_t next = frontend::typematic_next(t);
  EXPECT_NEAR(static_cast<double>(next - pressed), 0.5e6 + 110 / 10.9 * 1e6, 1.0);
  EXPECT_EQ(frontend::typematic_take_due(t, next - 1), 0u);
}

TEST(FrontendTiming, OnlyTheLastKeyPressedRepeatsUntilItIsReleased) {
  frontend::Typematic t;
  frontend::typematic_press(t, 4, 0);
  frontend::typematic_press(t, 5, second);  // the second key takes the repeat over, anew
  EXPECT_EQ(t.usage, 5);
  EXPECT_EQ(frontend::typematic_take_due(t, second + second / 2 - 1), 0u);
  frontend::typematic_release(t, 4);  // the first key's release changes nothing
  EXPECT_EQ(frontend::typematic_take_due(t, second + second / 2), 1u);
  frontend::typematic_release(t, 5);
  EXPECT_EQ(frontend::typematic_next(t), frontend::never);
  EXPECT_EQ(frontend::typematic_take_due(t, 100 * second), 0u);
  frontend::typematic_press(t, 6, 0);
  frontend::typematic_stop(t);
  EXPECT_EQ(frontend::typematic_next(t), frontend::never);
}

TEST(FrontendTiming, BlinkingTextShowsSixteenFramesAndHidesSixteen) {
  struct Rate {
    pc::Display display;
    double hertz;
  };
  const Rate rates[] = {
      {pc::Display::vga, 70.086},
      {pc::Display::ega, 60.0},
      {pc::Display::cga, 59.923},
      {pc::Display::mono, 50.0},
  };
  for (const Rate& r : rates) {
    const double half_period = 16 / r.hertz * 1e6;
    EXPECT_TRUE(frontend::blink_shown(0, r.display));
    uint64_t t = 0;
    for (int change = 1; change <= 6; ++change) {
      const uint64_t next = frontend::next_blink_change(t, r.display);
      EXPECT_NEAR(static_cast<double>(next), change * half_period, 1.0);
      const bool shown = change % 2 == 0;
      EXPECT_EQ(frontend::blink_shown(next - 1, r.display), !shown) << change;
      EXPECT_EQ(frontend::blink_shown(next, r.display), shown) << change;
      t = next;
    }
  }
  // On the EGA's 60 Hz that is 1.875 changes of the whole cycle a second.
  EXPECT_NEAR(1e6 / (2.0 * frontend::next_blink_change(0, pc::Display::ega)), 1.875, 1e-5);
}

// The first tick comes at 10^10 / 182065 us (54926, rounded up), the VGA's first blink turn
// after 16 frames at 70.086 Hz (228291 us), a held key's first repeat after half a second.
TEST(FrontendTiming, SleepLastsUntilTheFirstThingDue) {
  struct Case {
    bool running;
    bool text_screen;
    bool key_held;
    uint64_t sleep;
  };
  const Case cases[] = {
      {true, false, false, 54926}, {true, true, true, 54926},    {false, true, false, 228291},
      {false, true, true, 228291}, {false, false, true, 300000}, {false, false, false, 300000},
  };
  for (const Case& c : cases) {
    frontend::Typematic held;
    if (c.key_held) frontend::typematic_press(held, 4, 0);
    EXPECT_EQ(
        frontend::sleep_until_due(0, held, c.running, 0, c.text_screen, pc::Display::vga, 300000),
        c.sleep)
        << c.running << c.text_screen << c.key_held;
  }
  // Whatever is overdue gives no sleep at all.
  EXPECT_EQ(frontend::sleep_until_due(60000, {}, true, 0, false, pc::Display::vga, 300000), 0u);
  frontend::Typematic held;
  frontend::typematic_press(held, 4, 0);
  EXPECT_EQ(frontend::sleep_until_due(0, held, false, 0, false, pc::Display::vga, 700000), 500000u);
}

TEST(FrontendTiming, AWaitWakesOnlyForTheTicksCountedAndTextThatBlinks) {
  // The run's own waits: at the banner nothing counts the ticks yet and nothing blinks; at the
  // flawed verdict's first page the warning line blinks; after the chart's first pause the ticks
  // count.
  pc::power_on(pc::Display::vga, pc::FpuKind::flawed);
  EXPECT_FALSE(frontend::ticks_wanted(pc::machine, false));
  EXPECT_FALSE(frontend::text_blinks(pc::machine));
  pc::machine.cells[0][0].attribute = 0x8C;  // blinking light red, as the warning line
  EXPECT_TRUE(frontend::text_blinks(pc::machine));
  pc::machine.video_mode = platform::VideoMode::graphics_640x200;
  EXPECT_FALSE(frontend::text_blinks(pc::machine)) << "the chart has no text cells to blink";
  pc::machine.hooked = true;
  EXPECT_TRUE(frontend::ticks_wanted(pc::machine, false));
  EXPECT_FALSE(frontend::ticks_wanted(pc::machine, true)) << "the run has ended";
  pc::power_on();
}

}  // namespace
