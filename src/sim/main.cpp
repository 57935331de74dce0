// veldranox-sim: runs the program on the emulated PC, headless, in virtual time.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/display_picture.h"
#include "frontend/options.h"
#include "frontend/screen_image.h"
#include "frontend/script.h"
#include "frontend/version.h"
#include "platform/pc/machine.h"

namespace {

constexpr int usage_exit_code = 2;

constexpr const char* usage_text =
    "veldranox-sim: VELDRANOX, the Pentium FDIV check, on an emulated PC, headless, virtual time.\n"
    "usage: veldranox-sim [options]\n"
    "  --stdin FILE              standard input is FILE, not the console\n"
    "  --stdout FILE             standard output goes to FILE, not the console\n"
    "  --keys LIST               comma-separated keys handed to the program as it waits:\n"
    "                            a character, a key name (Enter, Space, Esc, F1, Left, Shift,\n"
    "                            Ctrl, Alt, Comma, Minus, Ctrl+C ...), - to let a wait run out,\n"
    "                            ^KEY to press KEY while the screen is still being drawn,\n"
    "                            KEY* to press and hold KEY (it repeats from then on);\n"
    "                            without --keys: Enter at every wait that needs a key\n"
    "  --shots DIR               write DIR/NN-STAGE.png (and .txt/.attr for text screens)\n"
    "                            at every wait and at the end\n"
    "  --start-mode 0|1|3        the BIOS text mode the program starts in: 0 or 1 (40x25),\n"
    "                            3 (80x25, the default); a colour display only\n"
    "  --pictures DIR            write DIR/NN-STAGE.png at the same moments: the picture the\n"
    "                            display shows (VGA: text 720x400, graphics 640x400)\n"
    "  --version                 the release and the build\n";

struct Options {
  pc::MachineOptions machine;
  std::string stdin_path;
  std::string stdout_path;
  std::string keys;
  bool keys_given = false;
  std::string shots_dir;
  int start_mode = -1;  // -1: the display's own
  std::string pictures_dir;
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
      {"--stdin", "--stdout", "--keys", "--shots", "--start-mode", "--pictures"}, options.machine,
      [&](const std::string& option, const std::string& value, std::string& why) {
        if (option == "--stdin") options.stdin_path = value;
        if (option == "--stdout") options.stdout_path = value;
        if (option == "--keys") options.keys = value;
        if (option == "--keys") options.keys_given = true;
        if (option == "--shots") options.shots_dir = value;
        if (option == "--start-mode") {
          if (value != "0" && value != "1" && value != "3") {
            why = "--start-mode takes 0, 1 or 3, not \"" + value + "\"";
            return pc::OptionResult::bad_value;
          }
          options.start_mode = value[0] - '0';
        }
        if (option == "--pictures") options.pictures_dir = value;
        return pc::OptionResult::taken;
      },
      error);
  if (parsed == pc::CommandLine::help) {
    std::cout << usage_text << pc::machine_options_help;
    std::exit(0);
  }
  if (parsed == pc::CommandLine::version) {
    std::cout << pc::version_line("veldranox-sim") << "\n";
    std::exit(0);
  }
  if (parsed == pc::CommandLine::bad) fail(error);
  if (!options.shots_dir.empty() && options.shots_dir == options.pictures_dir) {
    fail("--shots and --pictures write files of the same names: give them different folders");
  }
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

std::string ran_out_message(const std::string& keys, const std::string& stage) {
  const std::string wait =
      stage == "fatal" ? "the fatal error report's wait" : "the " + stage + " wait";
  return "the key list ran out at " + wait + ", which needs a key: add one (--keys " + keys +
         ",Enter), or leave out --keys for Enter at every such wait";
}

// The list's last `unused` items, as given (one item between each two commas).
std::string unused_message(const std::string& keys, size_t unused) {
  size_t start = keys.size() + 1;
  for (size_t n = 0; n < unused; ++n) start = keys.rfind(',', start - 2) + 1;
  return "the program ended with " + std::to_string(unused) +
         " key(s) of the list never used: " + keys.substr(start);
}

// The last line of a run that took pictures: where they went.
void report_pictures(const Options& options, int count) {
  if (!options.shots_dir.empty()) {
    std::cerr << "veldranox-sim: " << count << " shots in " << options.shots_dir << "\n";
  }
  if (!options.pictures_dir.empty()) {
    std::cerr << "veldranox-sim: " << count << " pictures in " << options.pictures_dir << "\n";
  }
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
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++shot_number);
    if (!options.pictures_dir.empty()) {
      static pc::DisplayPicture picture;
      pc::display_picture(pc::machine, picture);
      const std::string path = options.pictures_dir + "/" + prefix + stage + ".png";
      if (!pc::write_indexed_png(path, picture.width, picture.height, picture.pixels.data())) {
        fail("cannot write " + path);
      }
    }
    if (options.shots_dir.empty()) return;
    const std::string base = options.shots_dir + "/" + prefix + stage;
    static uint8_t image[pc::screen_height][pc::screen_width];
    pc::render_screen(pc::machine, image);
    if (!pc::write_indexed_png(base + ".png", image)) fail("cannot write " + base + ".png");
    if (!pc::shows_graphics(pc::machine)) {
      write_text_file(base + ".txt", pc::text_dump(pc::machine));
      write_text_file(base + ".attr", pc::attribute_dump(pc::machine));
    }
  };

  const pc::ScriptOutcome outcome = pc::run_script(
      *events, shot, options.keys_given ? pc::KeySource::list : pc::KeySource::automatic);

  const std::string& out = pc::machine.stdout_data;
  if (options.stdout_path.empty()) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  } else {
    write_text_file(options.stdout_path, out);
  }
  std::string problem;
  if (outcome.ran_out) problem = ran_out_message(options.keys, outcome.stopped_at);
  if (!outcome.ran_out && outcome.unused > 0)
    problem = unused_message(options.keys, outcome.unused);
  if (!problem.empty()) std::cerr << "veldranox-sim: " << problem << "\n";
  report_pictures(options, shot_number);
  return problem.empty() ? outcome.exit_code : usage_exit_code;
}
