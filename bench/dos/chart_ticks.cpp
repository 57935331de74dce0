// The drawing code timed on DOS in BIOS ticks: linked in place of the program's entry, with the
// rest of the program and its DOS platform unchanged. Draws the whole chart (the chart with its
// prompt, the prompt erased, the verdict mark) on a cleared screen over and over, then its parts
// (the figures alone, the texts alone), the clear alone (the full-frame write) and a fill of the
// whole screen, and writes the tick counts to standard output.
#include <cstdint>

#include "console/keyboard.h"
#include "console/screen.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "screens/chip_chart.h"

namespace {

// The BIOS tick count at 0040:006C, read with the tick interrupt held off.
uint32_t ticks() {
  asm volatile("cli");
  const uint16_t low = dos::peek_word(0x40, 0x6C);
  const uint16_t high = dos::peek_word(0x40, 0x6E);
  asm volatile("sti");
  return static_cast<uint32_t>(high) << 16 | low;
}

// Starts at a tick's edge, so that every count is whole ticks from then on.
uint32_t next_tick() {
  const uint32_t now = ticks();
  uint32_t t;
  while ((t = ticks()) == now) {
  }
  return t;
}

void write(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  platform::write_stdout(text, length);
}

void write_number(uint32_t value) {
  char digits[10];
  uint16_t count = 0;
  do {
    digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  platform::write_stdout(digits + sizeof digits - count, count);
}

void report(const char* what, uint16_t draws, uint32_t elapsed) {
  write(what);
  write(" ");
  write_number(draws);
  write(" draws ");
  write_number(elapsed);
  write(" ticks\r\n");
}

struct Result {
  const char* what;
  uint16_t draws;
  uint32_t elapsed;
};
Result results[6];
uint16_t result_count = 0;

void chart_once() {
  ScreenService::clear_screen();
  chart::draw_chip_chart();
  chart::erase_prompt();
  chart::draw_verdict_mark(DivisionVerdict::Normal);
}

// The chart's figures in their order, on a cleared screen.
void figures_once() {
  ScreenService::clear_screen();
  for (const chart::DrawingStep& d : chart::drawing_list) {
    chart::draw_figure(d);
  }
}

// The chart's texts alone: the title row and the labels.
void texts_once() {
  ScreenService::clear_screen();
  ScreenService::print_line(chart::title_row);
  for (const chart::Label& label : chart::labels) {
    ScreenService::locate(label.row, label.column);
    ScreenService::print_line(label.text);
  }
}

void clear_once() {
  ScreenService::clear_screen();
}

void fill_once() {
  ScreenService::clear_screen();
  ScreenService::flood_fill({320, 100}, 8, 12);
}

void time_draws(const char* what, uint16_t draws, void (*draw)()) {
  const uint32_t start = next_tick();
  for (uint16_t i = 0; i < draws; ++i) draw();
  const uint32_t elapsed = ticks() - start;
  results[result_count++] = Result{what, draws, elapsed};
}

}  // namespace

void program_entry() {
  ScreenService::begin_run();
  KeyboardService::begin_run();
  ScreenService::set_screen_mode(8);
  // Enough draws of each for a count of many ticks at 10000 cycles, few enough for a run of
  // under half a minute at 3000.
  time_draws("chart", 100, &chart_once);
  time_draws("figures", 100, &figures_once);
  time_draws("texts", 300, &texts_once);
  time_draws("fill", 200, &fill_once);
  time_draws("clear", 3000, &clear_once);
  ScreenService::set_screen_mode(0);
  for (uint16_t i = 0; i < result_count; ++i) {
    report(results[i].what, results[i].draws, results[i].elapsed);
  }
  KeyboardService::end_program();
}
