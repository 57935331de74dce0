// veldranox-sim: runs the program on the emulated PC, headless, in virtual time.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "frontend/screen_image.h"
#include "frontend/script.h"
#include "platform/pc/machine.h"

namespace {

constexpr int usage_exit_code = 2;

constexpr const char* usage_text =
    "usage: veldranox-sim [options]\n"
    "  --stdin FILE              standard input is FILE, not the console\n"
    "  --stdout FILE             standard output goes to FILE, not the console\n"
    "  --keys LIST               comma-separated keys handed to the program as it waits:\n"
    "                            a character, a key name (Enter, Space, Esc, F1, Left, Shift,\n"
    "                            Ctrl, Alt, Comma, Minus, Ctrl+C ...), - to let a wait run out,\n"
    "                            ^KEY to press KEY while the screen is still being drawn,\n"
    "                            KEY* to press and hold KEY (it repeats from then on)\n"
    "  --shots DIR               write DIR/NN-STAGE.png (and .txt/.attr for text screens)\n"
    "                            at every wait and at the end\n"
    "  --start-mode 0|1|3        the BIOS text mode the program starts in: 0 or 1 (40x25),\n"
    "                            3 (80x25, the default); a colour display only\n";

struct Options {
  pc::MachineOptions machine;
  std::string stdin_path;
  std::string stdout_path;
  std::string keys;
  std::string shots_dir;
  int start_mode = -1;  // -1: the display's own
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "veldranox-sim: " << message << "\n";
  std::exit(usage_exit_code);
}

Options parse_options(int argc, char** argv) {
  Options options;
  std::string error;
  const pc::CommandLine parsed = pc::parse_command_line(
      std::vector<std::string>(argv + 1, argv + argc),
      {"--stdin", "--stdout", "--keys", "--shots", "--start-mode"}, options.machine,
      [&](const std::string& option, const std::string& value, std::string& why) {
        if (option == "--stdin") options.stdin_path = value;
        if (option == "--stdout") options.stdout_path = value;
        if (option == "--keys") options.keys = value;
        if (option == "--shots") options.shots_dir = value;
        if (option == "--start-mode") {
          if (value != "0" && value != "1" && value != "3") {
            why = "--start-mode takes 0, 1 or 3, not \"" + value + "\"";
            return pc::OptionResult::bad_value;
          }
          options.start_mode = value[0] - '0';
        }
        return pc::OptionResult::taken;
      },
      error);
  if (parsed == pc::CommandLine::help) {
    std::cout << usage_text << pc::machine_options_help;
    std::exit(0);
  }
  if (parsed == pc::CommandLine::bad) fail(error);
  return options;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string s = bytes.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

void write_text_file(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  if (!out) fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);

  std::string error;
  const auto events = pc::parse_key_list(options.keys, error);
  if (!events) fail(error);

  pc::set_up_machine(options.machine);
  if (options.start_mode >= 0) {
    if (pc::machine.display == pc::Display::mono) fail("--start-mode needs a colour display");
    pc::machine.video_mode = pc::machine.start_video_mode =
        static_cast<platform::VideoMode>(options.start_mode);
  }
  if (!options.stdin_path.empty()) {
    pc::machine.stdin_is_console = false;
    pc::machine.stdin_data = read_file(options.stdin_path);
  }
  pc::machine.stdout_is_console = options.stdout_path.empty();

  int shot_number = 0;
  const pc::ShotCallback shot = [&](const std::string& stage) {
    if (options.shots_dir.empty()) return;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++shot_number);
    const std::string base = options.shots_dir + "/" + prefix + stage;
    static uint8_t image[pc::screen_height][pc::screen_width];
    pc::render_screen(pc::machine, image);
    if (!pc::write_indexed_png(base + ".png", image)) fail("cannot write " + base + ".png");
    if (!pc::shows_graphics(pc::machine)) {
      write_text_file(base + ".txt", pc::text_dump(pc::machine));
      write_text_file(base + ".attr", pc::attribute_dump(pc::machine));
    }
  };

  const pc::ScriptOutcome outcome = pc::run_script(*events, shot);

  const std::string& out = pc::machine.stdout_data;
  if (options.stdout_path.empty()) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  } else {
    write_text_file(options.stdout_path, out);
  }
  if (outcome.ran_out) fail(outcome.error);
  return outcome.exit_code;
}
