// veldranox-sim: runs the program on the emulated PC, headless, in virtual time.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/pc/input_stream.h"
#include "platform/pc/machine.h"
#include "platform/pc/options.h"
#include "platform/pc/screen_image.h"
#include "platform/pc/script.h"
#include "sim/output.h"
#include "sim/shots.h"

namespace {

constexpr int usage_exit_code = 2;

constexpr const char* usage_text =
    "usage: veldranox-sim [options]\n"
    "  --stdin FILE              standard input is FILE, not the console; read as the program\n"
    "                            asks for characters, so a pipe or FIFO works as data arrives\n"
    "  --stdout FILE             standard output goes to FILE, not the console\n"
    "  --keys LIST               comma-separated keys handed to the program as it waits:\n"
    "                            a character, a key name (Enter, Space, Esc, F1, Left, Shift,\n"
    "                            Ctrl, Alt, Comma, Minus, Ctrl+C ...), - to let a wait run out,\n"
    "                            ^KEY to press KEY while the screen is still being drawn,\n"
    "                            KEY* to press and hold KEY (it repeats from then on)\n"
    "  --shots DIR               write DIR/NN-STAGE.png (and .txt/.attr for text screens)\n"
    "                            at every wait and at the end; DIR is created if need be and\n"
    "                            an earlier run's NN-STAGE files in it are removed first\n"
    "                            (nothing else); each file is written whole or not at all\n"
    "Exit code: the program's; 2 for a bad option or key, a key list that runs out, or a file\n"
    "or stream that cannot be read or written (after the shots taken so far).\n";

struct Options {
  pc::MachineOptions machine;
  std::string stdin_path;
  std::string stdout_path;
  std::string keys;
  std::string shots_dir;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "veldranox-sim: " << pc::printable(message) << "\n";
  std::exit(usage_exit_code);
}

Options parse_options(int argc, char** argv) {
  Options options;
  std::string error;
  const pc::CommandLine parsed = pc::parse_command_line(
      std::vector<std::string>(argv + 1, argv + argc), {"--stdin", "--stdout", "--keys", "--shots"},
      options.machine,
      [&](const std::string& option, const std::string& value, std::string&) {
        if (option == "--stdin") options.stdin_path = value;
        if (option == "--stdout") options.stdout_path = value;
        if (option == "--keys") options.keys = value;
        if (option == "--shots") options.shots_dir = value;
        return pc::OptionResult::taken;
      },
      error);
  if (parsed == pc::CommandLine::help) {
    if (!sim::write_output("", std::string(usage_text) + pc::machine_options_help, error)) {
      fail(error);
    }
    std::exit(0);
  }
  if (parsed == pc::CommandLine::bad) fail(error);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);

  std::string error;
  const auto events = pc::parse_key_list(options.keys, error);
  if (!events) fail(error);

  pc::set_up_machine(options.machine);
  if (!options.stdin_path.empty() && !pc::open_input_file(options.stdin_path, error)) fail(error);
  pc::machine.stdout_is_console = options.stdout_path.empty();
  if (!options.shots_dir.empty() && !sim::prepare_shots_folder(options.shots_dir, error)) {
    fail(error);
  }

  int shot_number = 0;
  const pc::ShotCallback shot = [&](const std::string& stage) {
    if (options.shots_dir.empty()) return;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++shot_number);
    const std::string base = prefix + stage;
    static uint8_t image[pc::screen_height][pc::screen_width];
    pc::render_screen(pc::machine, image);
    std::string why;
    const auto png = [](const std::string& path) { return pc::write_indexed_png(path, image); };
    if (!sim::write_shot(options.shots_dir, base + ".png", png, why)) fail(why);
    if (pc::machine.video_mode != 0x0E &&
        (!sim::write_shot_text(options.shots_dir, base + ".txt", pc::text_dump(pc::machine), why) ||
         !sim::write_shot_text(options.shots_dir, base + ".attr", pc::attribute_dump(pc::machine),
                               why))) {
      fail(why);
    }
  };

  const pc::ScriptOutcome outcome = pc::run_script(*events, shot);

  // Every failure is told, each on its line; any of them makes the exit code 2.
  bool failed = false;
  const auto report = [&](const std::string& message) {
    std::cerr << "veldranox-sim: " << pc::printable(message) << "\n";
    failed = true;
  };
  if (!pc::input_failure().empty()) report(pc::input_failure());
  if (!sim::write_output(options.stdout_path, pc::machine.stdout_data, error)) report(error);
  if (outcome.ran_out) report(outcome.error);
  if (failed) return usage_exit_code;
  if (!options.stdout_path.empty() && !sim::write_output("", "", error)) fail(error);
  return outcome.exit_code;
}
