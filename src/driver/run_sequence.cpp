#include "driver/run_sequence.h"

#include "console/colour.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "driver/division_probe.h"
#include "screens/chip_chart.h"
#include "screens/text_pages.h"

namespace run {
namespace {

using KeyboardService::pause;
using ScreenService::clear_screen;
using ScreenService::print_line;
using ScreenService::set_colour;
using ScreenService::set_screen_mode;

constexpr Text figure_one_row = text("                   1              3");

using colour::black;

constexpr int banner_text_colour = colour::white;
constexpr int banner_figure_colour = colour::light_blue;
constexpr int first_figure_row = 2;  // rows 3 to 10: the empty line, then the large 1.3
constexpr int warning_colour = colour::blinking + colour::light_red;
constexpr int all_clear_colour = colour::white;
constexpr int32_t mark_seconds = 4;

}  // namespace

const Text banner[banner_rows] = {
    text("    Okay folks.  Sorry for the hassle, but finally here's a working"),
    text("    version:"),
    empty_text,
    text("                   1             3"),
    text("                  11           3  3"),
    figure_one_row,
    text("                   1             3 "),
    figure_one_row,
    text("                   1           3  3"),
    text("                  111     O     3         OF ..."),
};

const Text warning_line = text("YOUR CPU IS EXPERIENCING THE SIGNS OF THE FDIV ERROR!!!");
const Text all_clear_line =
    text("Your system checks out as normal.  You have no signs of the FDIV anomaly.");

namespace {

void show_intro_screen() {
  clear_screen();
  set_colour(banner_text_colour);
  for (int row = 0; row < first_figure_row; ++row) print_line(banner[row]);
  set_colour(banner_figure_colour);
  for (int row = first_figure_row; row < banner_rows; ++row) print_line(banner[row]);
}

}  // namespace

void run_sequence() {
  show_intro_screen();

  // The one loop of the run: any key text ends it, and is thrown away.
  while (KeyboardService::poll_key().length == 0) {
  }

  set_screen_mode(8);
  clear_screen();
  chart::draw_chip_chart();
  pause(0);
  chart::erase_prompt();

  const DivisionVerdict verdict = probe::run_division_probe();
  chart::draw_verdict_mark(verdict);
  pause(mark_seconds);
  set_screen_mode(0);

  if (verdict == DivisionVerdict::Flawed) {
    set_colour(warning_colour, black);
    print_line(warning_line);
    print_line(empty_text);
    pages::show_flaw_pages();
  } else {
    set_colour(all_clear_colour, black);
    print_line(all_clear_line);
    print_line(empty_text);
  }
  pages::show_closing_notice();
  KeyboardService::end_program();
}

}  // namespace run
