// veldranox: the program on the emulated PC, shown in the terminal it was started from, with
// real keys and real time.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/input_stream.h"
#include "frontend/options.h"
#include "hosted/file_io.h"
#include "platform/pc/machine.h"
#include "terminal/display.h"
#include "terminal/host.h"
#include "terminal/terminfo.h"
#include "terminal/tty.h"

namespace {

constexpr int usage_exit_code = 2;

// Long enough for a terminal across a slow link; a terminal that answers at all answers at once.
constexpr int query_wait_ms = 1000;

constexpr const char* usage_text =
    "veldranox: VELDRANOX, the Pentium FDIV check, on an emulated PC in this terminal (80x25+).\n"
    "usage: veldranox [options]\n"
    "Ctrl+\\ leaves the run at any time.\n"
    "  --graphics auto|sixel|blocks|lines  how the 640x200 chart is shown: sixel graphics\n"
    "                            where the terminal has them and the window is large enough\n"
    "                            (auto, the default), always sixel, block elements (auto's\n"
    "                            choice but in xterm and on the Linux console), or only\n"
    "                            characters every font has (lines and blanks: auto's choice\n"
    "                            in xterm and on the Linux console)\n"
    "  --key-log FILE            append every key handed to the PC to FILE, as hex\n"
    "                            character and scan code\n"
    "  --version                 the release and the build\n"
    "Standard input and output redirected are the program's: its banner wait reads one\n"
    "character of the input, as the program asks (a pipe works as data arrives); a directory,\n"
    "a failed read or a failed write ends with a message and exit code 2.\n";

struct Options {
  frontend::MachineOptions machine;
  term::GraphicsChoice graphics = term::GraphicsChoice::automatic;
  std::string key_log;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "veldranox: " << hosted::printable(message) << "\n";
  std::exit(usage_exit_code);
}

Options parse_options(int argc, char** argv) {
  Options options;
  std::string error;
  const hosted::CommandLine parsed = frontend::parse_command_line(
      std::vector<std::string>(argv + 1, argv + argc), {"--graphics", "--key-log"}, options.machine,
      [&](const std::string& option, const std::string& value, std::string& why) {
        if (option == "--key-log") {
          options.key_log = value;
        } else if (value == "auto") {
          options.graphics = term::GraphicsChoice::automatic;
        } else if (value == "sixel") {
          options.graphics = term::GraphicsChoice::sixel;
        } else if (value == "blocks") {
          options.graphics = term::GraphicsChoice::blocks;
        } else if (value == "lines") {
          options.graphics = term::GraphicsChoice::lines;
        } else {
          why = "--graphics takes auto, sixel, blocks or lines, not '" + value + "'";
          return hosted::OptionResult::bad_value;
        }
        return hosted::OptionResult::taken;
      },
      error);
  hosted::answer_command_line(parsed, "veldranox",
                              std::string(usage_text) + frontend::machine_options_help, error,
                              usage_exit_code);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);

  std::string why;
  // The key log beside standard input or output redirected to one file would be read back as
  // keys, or mixed into the program's output.
  if (hosted::same_file_named_twice(
          {{"--key-log", options.key_log}, {"standard output", "/dev/stdout"}},
          {{"standard input", "/dev/stdin"}}, why)) {
    fail(why);
  }
  if (!term::tty::open_terminal(why)) fail(why);
  const char* term_name = std::getenv("TERM");
  const term::TerminalAbilities abilities = term::read_abilities(term_name);
  if (const std::string refused = term::refusal(term_name, abilities); !refused.empty()) {
    fail(refused);
  }
  int columns = 0;
  int rows = 0;
  if (!term::tty::window_size(columns, rows)) fail("cannot tell the terminal's size");
  if (columns < pc::text_columns || rows < pc::text_rows) {
    fail("the terminal is " + std::to_string(columns) + "x" + std::to_string(rows) +
         "; it needs at least 80x25");
  }

  std::FILE* key_log = nullptr;
  if (!options.key_log.empty()) {
    key_log = std::fopen(options.key_log.c_str(), "a");
    if (!key_log) fail("cannot write " + options.key_log + ": " + std::strerror(errno));
  }

  frontend::set_up_machine(options.machine);
  // Standard input and output keep their meaning to the program: redirected, they are files.
  // Read as the program asks, so that a pipe feeds it as data arrives.
  if (!::isatty(STDIN_FILENO) &&
      !frontend::use_input_descriptor(STDIN_FILENO, "standard input", why)) {
    fail(why);
  }
  pc::machine.stdout_is_console = ::isatty(STDOUT_FILENO);

  term::host::Options host_options;
  host_options.key_log = key_log;
  host_options.forward_stdout = !pc::machine.stdout_is_console;

  term::tty::install_signal_handlers();
  term::tty::take_over();
  term::display::Settings settings;
  settings.depth = term::colour_depth(std::getenv("COLORTERM"), abilities);
  settings.background_erase = abilities.background_erase;
  settings.graphics = options.graphics;
  settings.in_xterm = std::getenv("XTERM_VERSION") != nullptr;
  settings.on_console = term::linux_console(std::getenv("TERM"));
  settings.report = term::host::query_terminal(host_options, query_wait_ms);
  term::display::start(settings);

  term::host::attach(host_options);
  frontend::set_input_wait(&term::host::wait_for_input);
  const int exit_code = pc::run_program();
  term::host::finish();

  // Left with Ctrl+\, the run is cut short: its screen does not stay, a line says why.
  const bool left = term::host::left();
  const std::string last_screen = left ? "" : term::display::final_lines(pc::machine);
  term::tty::give_back();
  term::tty::write_out(last_screen);
  if (key_log) {
    const int logged = term::host::key_log_error();
    errno = 0;
    const bool closed = std::fclose(key_log) == 0;
    if (logged != 0 || !closed) {
      const int close_error = errno != 0 ? errno : EIO;
      fail("cannot write " + options.key_log + ": " +
           std::strerror(logged != 0 ? logged : close_error));
    }
  }
  if (left) std::cerr << "veldranox: left with Ctrl+\\ during the run\n";
  if (!frontend::input_failure().empty()) fail(frontend::input_failure());
  if (!term::host::output_failure().empty()) fail(term::host::output_failure());
  return exit_code;
}
