// PLATCHK.COM: the DOS platform layer on its own, checked from inside DOS. It stands in for the
// program (its own program_entry, key and tick events and trap reports) and writes one line per
// finding to standard output, "FAIL ..." for each check that does not hold, and ends with the
// count.
//
//   PLATCHK          start-up facts, handles, break state, text and graphics drawing read back
//                    from video memory, the keyboard and tick hooks and their restore
//   PLATCHK DIVIDE   a divide error: the fatal report must name the faulting instruction
#include "helper.h"
#include "platform/dos/layer.h"
#include "platform/platform.h"
#include "platform/program.h"

extern "C" char platform_check_divide_site[];

namespace {

using helper::print;
using helper::print_hex;

int failures = 0;
volatile uint32_t ticks_seen = 0;
volatile uint32_t keys_seen = 0;

void check(bool holds, const char* what) {
  if (holds) return;
  ++failures;
  print("FAIL ");
  print(what);
  print("\r\n");
}

void line(const char* label, uint32_t value, int digits) {
  print(label);
  print(" ");
  print_hex(value, digits);
  print("\r\n");
}

// A small generator, so that every run draws the same spans.
uint32_t seed = 12345;
int random_below(int n) {
  seed = seed * 1103515245u + 12345u;
  return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
}

void check_start_up_facts() {
  const uint16_t version = platform::dos_version();
  print("dos ");
  helper::print_decimal(version >> 8);
  print(".");
  if ((version & 0xFF) < 10) print("0");
  helper::print_decimal(version & 0xFF);
  print("\r\n");
  line("equipment", platform::equipment_word(), 4);
  print("stdin ");
  print(platform::stdin_is_console() ? "console" : "redirected");
  print("\r\nstdout ");
  print(platform::stdout_is_console() ? "console" : "redirected");
  print("\r\n");

  // The environment, entry by entry, as the program scans it.
  uint16_t offset = 0;
  while (platform::environment_byte(offset) != 0) {
    print("env ");
    char c;
    while ((c = platform::environment_byte(offset++)) != 0) helper::write(&c, 1);
    print("\r\n");
  }
  check(platform::environment_byte(offset) == 0 && platform::environment_byte(0xFFFF) == 0,
        "environment: past its end reads as zero");

  const bool was = platform::break_checking();
  platform::set_break_checking(true);
  check(platform::break_checking(), "break checking on");
  platform::set_break_checking(false);
  check(!platform::break_checking(), "break checking off");
  platform::set_break_checking(was);
  check(platform::break_checking() == was, "break checking put back");
}

// Pixel rows the graphics checks model: three text rows' worth, at the top, middle and bottom.
constexpr int16_t modelled_rows[] = {0, 96, 192};
uint8_t model[3 * 8][640];
uint8_t span[640];

uint8_t* model_row(int16_t y) {
  for (int i = 0; i < 3; ++i) {
    if (y >= modelled_rows[i] && y < modelled_rows[i] + 8)
      return model[i * 8 + (y - modelled_rows[i])];
  }
  return nullptr;
}

int16_t random_modelled_y() {
  return static_cast<int16_t>(modelled_rows[random_below(3)] + random_below(8));
}

bool rows_match_model() {
  for (int i = 0; i < 3; ++i) {
    for (int16_t r = 0; r < 8; ++r) {
      const int16_t y = static_cast<int16_t>(modelled_rows[i] + r);
      dos::read_span(y, 0, 639, span);
      for (int x = 0; x < 640; ++x) {
        if (span[x] != model[i * 8 + r][x]) {
          line("  first difference at y", static_cast<uint32_t>(y), 4);
          line("  x", static_cast<uint32_t>(x), 4);
          line("  read", span[x], 2);
          line("  expected", model[i * 8 + r][x], 2);
          return false;
        }
      }
    }
  }
  return true;
}

void check_graphics() {
  if (!platform::set_video_mode(platform::VideoMode::graphics_640x200)) {
    print("graphics refused\r\n");
    return;
  }
  print("graphics set\r\n");
  platform::clear_display(0);
  check(rows_match_model(), "graphics: cleared screen reads as colour 0");

  // Spans of every alignment and length, clipped ones included.
  for (int n = 0; n < 600; ++n) {
    const int16_t y = random_modelled_y();
    const int16_t x_first = static_cast<int16_t>(random_below(660) - 10);
    const int16_t x_last = static_cast<int16_t>(x_first + random_below(n % 7 == 0 ? 640 : 20));
    const uint8_t colour = static_cast<uint8_t>(random_below(16));
    platform::fill_span(y, x_first, x_last, colour);
    for (int x = x_first; x <= x_last; ++x) {
      if (x >= 0 && x < 640) model_row(y)[x] = colour;
    }
  }
  check(rows_match_model(), "graphics: spans read back as drawn");

  // Columns, each within one modelled band of rows, at every bit position of a byte.
  for (int n = 0; n < 300; ++n) {
    const int band = random_below(3);
    const int16_t y_first = static_cast<int16_t>(modelled_rows[band] + random_below(8));
    const int16_t y_last =
        static_cast<int16_t>(y_first + random_below(modelled_rows[band] + 8 - y_first));
    const int16_t x = static_cast<int16_t>(random_below(640));
    const uint8_t colour = static_cast<uint8_t>(random_below(16));
    platform::fill_column(x, y_first, y_last, colour);
    for (int16_t y = y_first; y <= y_last; ++y) model_row(y)[x] = colour;
  }
  check(rows_match_model(), "graphics: columns read back as drawn");

  // Blocks of spans, each within one modelled band of rows, of every alignment and width.
  for (int n = 0; n < 300; ++n) {
    const int band = random_below(3);
    const int16_t y_first = static_cast<int16_t>(modelled_rows[band] + random_below(8));
    const int16_t y_last =
        static_cast<int16_t>(y_first + random_below(modelled_rows[band] + 8 - y_first));
    const int16_t x_first = static_cast<int16_t>(random_below(640));
    const int16_t x_last =
        static_cast<int16_t>(x_first + random_below(n % 5 == 0 ? 640 - x_first : 24));
    const int16_t x_end = x_last > 639 ? 639 : x_last;
    const uint8_t colour = static_cast<uint8_t>(random_below(16));
    platform::fill_rows(y_first, y_last, x_first, x_end, colour);
    for (int16_t y = y_first; y <= y_last; ++y) {
      for (int x = x_first; x <= x_end; ++x) model_row(y)[x] = colour;
    }
  }
  check(rows_match_model(), "graphics: blocks of spans read back as drawn");

  // Partial reads start and end anywhere.
  bool partial_ok = true;
  for (int n = 0; n < 200; ++n) {
    const int16_t y = random_modelled_y();
    const int16_t x_first = static_cast<int16_t>(random_below(640));
    const int16_t x_last = static_cast<int16_t>(x_first + random_below(640 - x_first));
    dos::read_span(y, x_first, x_last, span);
    for (int x = x_first; x <= x_last; ++x)
      partial_ok = partial_ok && span[x - x_first] == model_row(y)[x];
  }
  check(partial_ok, "graphics: partial spans read back");

  // Fill stops: every pair of colours, those found in one compare (differing in one plane, or
  // equal) and those needing two, against the modelled rows.
  bool stops_ok = true;
  for (int n = 0; n < 120 && stops_ok; ++n) {
    const int16_t y = random_modelled_y();
    const uint8_t border = static_cast<uint8_t>(random_below(16));
    const uint8_t paint = n % 3 == 0   ? border
                          : n % 3 == 1 ? static_cast<uint8_t>(border ^ (1 << random_below(4)))
                                       : static_cast<uint8_t>(random_below(16));
    uint8_t stops[platform::fill_stop_bytes];
    platform::read_fill_stops(y, border, paint, stops);
    for (int x = 0; x < 640; ++x) {
      const uint8_t c = model_row(y)[x];
      const bool stop = (stops[x >> 3] & (0x80 >> (x & 7))) != 0;
      if (stop != (c == border || c == paint)) {
        line("  fill stop wrong at y", static_cast<uint32_t>(y), 4);
        line("  x", static_cast<uint32_t>(x), 4);
        stops_ok = false;
        break;
      }
    }
  }
  check(stops_ok, "graphics: fill stops mark the border and paint colours");
  check(rows_match_model(), "graphics: reading fill stops leaves the screen alone");

  // Glyph cells cover the whole cell: pattern pixels in the colour, the rest 0.
  for (int n = 0; n < 300; ++n) {
    const uint8_t text_row = static_cast<uint8_t>(modelled_rows[random_below(3)] / 8);
    const uint8_t column = static_cast<uint8_t>(random_below(80));
    const uint8_t character = static_cast<uint8_t>(random_below(256));
    const uint8_t colour = static_cast<uint8_t>(random_below(16));
    const uint8_t* pattern = platform::glyph_pattern(character);
    platform::put_glyph(text_row, column, pattern, colour);
    for (int r = 0; r < 8; ++r) {
      for (int b = 0; b < 8; ++b) {
        model_row(static_cast<int16_t>(text_row * 8 + r))[column * 8 + b] =
            (pattern[r] & (0x80 >> b)) ? colour : 0;
      }
    }
  }
  check(rows_match_model(), "graphics: glyph cells read back");

  // The BIOS font: 'A' is not blank, a space is.
  const uint8_t* a = platform::glyph_pattern('A');
  const uint8_t* blank = platform::glyph_pattern(' ');
  check((a[0] | a[1] | a[2] | a[3] | a[4] | a[5] | a[6] | a[7]) != 0,
        "font: glyph of 'A' has pixels");
  check(
      (blank[0] | blank[1] | blank[2] | blank[3] | blank[4] | blank[5] | blank[6] | blank[7]) == 0,
      "font: glyph of a space is blank");
  const uint8_t* upper = platform::glyph_pattern(250);
  check(
      (upper[0] | upper[1] | upper[2] | upper[3] | upper[4] | upper[5] | upper[6] | upper[7]) != 0,
      "font: character 250 (upper half) has pixels");

  // Scrolling text rows 0-23 up by one cell row: row 23 blank, row 24 untouched.
  for (int16_t y = 0; y < 200; ++y) {
    platform::fill_span(y, 0, 639, static_cast<uint8_t>((y / 8) % 16));
    platform::fill_span(y, static_cast<int16_t>(y), static_cast<int16_t>(y + 3), 15);
  }
  platform::scroll_up(23, 0);
  bool scrolled = true;
  for (int16_t y = 0; y < 200 && scrolled; ++y) {
    dos::read_span(y, 0, 639, span);
    for (int16_t x = 0; x < 640; ++x) {
      uint8_t expected;
      if (y < 184) {
        const int16_t from = static_cast<int16_t>(y + 8);
        expected = (x >= from && x <= from + 3) ? 15 : static_cast<uint8_t>((from / 8) % 16);
      } else if (y < 192) {
        expected = 0;
      } else {
        expected = (x >= y && x <= y + 3) ? 15 : static_cast<uint8_t>((y / 8) % 16);
      }
      if (span[x] != expected) {
        line("  scroll: first difference at y", static_cast<uint32_t>(y), 4);
        scrolled = false;
        break;
      }
    }
  }
  check(scrolled, "graphics: scroll up by one cell row");
}

uint16_t text_cell(uint8_t row, uint8_t column) {
  const uint16_t page = dos::peek_word(0x40, 0x4E);
  return dos::peek_word(0xB800, static_cast<uint16_t>(page + (row * 80 + column) * 2));
}

void check_text() {
  check(platform::set_video_mode(platform::VideoMode::text_80x25), "text: mode 03h set");
  platform::clear_display(0x1E);
  bool blank = true;
  for (uint8_t r = 0; r < 25; ++r) {
    for (uint8_t c = 0; c < 80; ++c) blank = blank && text_cell(r, c) == 0x1E20;
  }
  check(blank, "text: clear fills every cell with a blank in the attribute");

  platform::put_text_cells(5, 70, "Hello, world", 12, 0x8C);
  bool written = true;
  for (uint8_t i = 0; i < 10; ++i) {
    written = written && text_cell(5, static_cast<uint8_t>(70 + i)) ==
                             (0x8C00 | static_cast<uint8_t>("Hello, world"[i]));
  }
  check(written, "text: cells written, clipped at column 80");
  check(text_cell(6, 0) == 0x1E20, "text: nothing written past the row's end");

  for (uint8_t r = 0; r < 25; ++r) {
    const char mark = static_cast<char>('A' + r);
    platform::put_text_cells(r, 0, &mark, 1, static_cast<uint8_t>(r + 1));
  }
  platform::scroll_up(23, 0x07);
  bool scrolled = true;
  for (uint8_t r = 0; r < 23; ++r) {
    scrolled = scrolled && text_cell(r, 0) == ((r + 2) << 8 | ('A' + r + 1));
  }
  scrolled = scrolled && text_cell(23, 0) == 0x0720 && text_cell(23, 79) == 0x0720;
  scrolled = scrolled && text_cell(24, 0) == (25 << 8 | 'Y');
  check(scrolled, "text: scroll up of rows 0-23 leaves row 24");

  platform::set_cursor(12, 34);
  dos::Registers regs{};
  regs.ax = 0x0300;
  regs = dos::call(0x10, regs);
  check(regs.dx == (12 << 8 | 34), "text: cursor placed");
  platform::clear_display(0x07);
}

bool vector_is_ours(uint8_t number) {
  return dos::get_vector(number).segment == dos::own_segment();
}

bool same_vector(dos::FarPointer a, dos::FarPointer b) {
  return a.offset == b.offset && a.segment == b.segment;
}

void check_hooks() {
  check(
      vector_is_ours(0x00) && vector_is_ours(0x04) && vector_is_ours(0x23) && vector_is_ours(0x24),
      "vectors 00h, 04h, 23h, 24h taken at start-up");
  const dos::FarPointer keyboard = dos::get_vector(0x09);
  const dos::FarPointer tick = dos::get_vector(0x1C);
  platform::hook_key_and_tick();
  platform::hook_key_and_tick();  // a second call changes nothing
  check(vector_is_ours(0x09) && vector_is_ours(0x1C), "keyboard and tick vectors taken");

  // Our tick events keep step with the BIOS clock while we idle.
  const uint32_t bios_start = helper::bios_ticks();
  ticks_seen = 0;
  while (ticks_seen < 6 && helper::bios_ticks() - bios_start < 40) platform::idle();
  const uint32_t bios_elapsed = helper::bios_ticks() - bios_start;
  line("ticks", ticks_seen, 4);
  line("bios ticks", bios_elapsed, 4);
  check(ticks_seen >= 6, "tick events arrive");
  check(ticks_seen + 1 >= bios_elapsed && ticks_seen <= bios_elapsed + 1,
        "one tick event per BIOS tick");

  platform::restore_vectors();
  check(same_vector(dos::get_vector(0x09), keyboard) && same_vector(dos::get_vector(0x1C), tick),
        "keyboard and tick vectors put back");
  check(!vector_is_ours(0x00) && !vector_is_ours(0x04) && !vector_is_ours(0x23) &&
            !vector_is_ours(0x24),
        "vectors 00h, 04h, 23h, 24h put back");
  const uint32_t frozen = ticks_seen;
  const uint32_t wait_from = helper::bios_ticks();
  while (helper::bios_ticks() - wait_from < 3) platform::idle();
  check(ticks_seen == frozen, "no tick events after the restore");
}

volatile uint32_t float_errors = 0;
volatile uint16_t float_error_status = 0;

void record_float_error(uint16_t status_word) {
  float_errors = float_errors + 1;
  float_error_status = status_word;
}

// Sets the unit's status word through its environment, with every exception masked so that
// nothing is signalled for real, then raises INT 02h as the BIOS does for the unit's error.
void signal_float_error(uint16_t status_word) {
  uint8_t environment[14];
  asm volatile("fninit\n\tfnstenvs %0" : "=m"(environment));
  environment[2] = static_cast<uint8_t>(status_word);
  environment[3] = static_cast<uint8_t>(status_word >> 8);
  asm volatile("fldenvs %0\n\tint $0x02\n\tfninit" : : "m"(environment) : "memory");
}

// The unit's error signal: taken, passed on to the handler only when the unit reports an error,
// put back.
void check_float_error_signal() {
  if ((platform::equipment_word() & 2) == 0) {
    print("no floating-point unit\r\n");
    return;
  }
  const dos::FarPointer before = dos::get_vector(0x02);
  dos::take_float_error(&record_float_error);
  check(vector_is_ours(0x02), "float error vector taken");
  signal_float_error(0x0000);
  check(float_errors == 0, "float error signal: an NMI without a unit error goes on");
  signal_float_error(0x0084);
  check(float_errors == 1 && float_error_status == 0x0084,
        "float error signal: the handler gets the status word");
  platform::restore_vectors();
  check(same_vector(dos::get_vector(0x02), before), "float error vector put back");
}

void divide_by_zero() {
  print("divide site ");
  print_hex(dos::own_segment(), 4);
  print(":");
  print_hex(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(platform_check_divide_site)), 4);
  print("\r\n");
  asm volatile(
      "xorw %%cx, %%cx\n\t"
      ".globl platform_check_divide_site\n"
      "platform_check_divide_site:\n\t"
      "divw %%cx"
      :
      :
      : "ax", "cx", "dx");
  print("FAIL divide error not taken\r\n");
  platform::exit_program(1);
}

}  // namespace

void program_key_down() {
  keys_seen = keys_seen + 1;
}
void program_timer_tick() {
  ticks_seen = ticks_seen + 1;
}

namespace {
[[noreturn]] void report(const char* message, const void* call_address) {
  print("fatal ");
  print(message);
  print(" at ");
  print_hex(platform::code_segment(), 4);
  print(":");
  print_hex(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(call_address)), 4);
  print("\r\n");
  platform::exit_program(3);
}
}  // namespace

void program_divide_error(const void* address) {
  report("Division by zero", address);
}
void program_overflow_error(const void* address) {
  report("Overflow", address);
}

void program_entry() {
  char* words[2];
  if (helper::command_words(words, 2) >= 1 && helper::same(words[0], "DIVIDE")) divide_by_zero();

  check_start_up_facts();
  check_graphics();
  check_text();
  check_hooks();
  check_float_error_signal();
  print("checks failed ");
  helper::print_decimal(static_cast<uint32_t>(failures));
  print("\r\n");
  platform::exit_program(failures == 0 ? 0 : 1);
}
