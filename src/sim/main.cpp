// veldranox-sim: runs the program on the emulated PC, headless, in virtual time.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/display_picture.h"
#include "frontend/input_stream.h"
#include "frontend/options.h"
#include "frontend/screen_image.h"
#include "frontend/script.h"
#include "hosted/file_io.h"
#include "platform/pc/machine.h"
#include "sim/output.h"
#include "sim/shots.h"

namespace {

constexpr int usage_exit_code = 2;

constexpr const char* usage_text =
    "veldranox-sim: VELDRANOX, the Pentium FDIV check, on an emulated PC, headless, virtual time.\n"
    "usage: veldranox-sim [options]\n"
    "  --stdin FILE              standard input is FILE, not the console; read as the program\n"
    "                            asks for characters, so a pipe or FIFO works as data arrives\n"
    "  --stdout FILE             standard output goes to FILE, not the console\n"
    "  --keys LIST               comma-separated keys handed to the program as it waits:\n"
    "                            a character, a key name (Enter, Space, Esc, F1, Left, Shift,\n"
    "                            Ctrl, Alt, Comma, Minus, Ctrl+C ...), - to let a wait run out,\n"
    "                            ^KEY to press KEY while the screen is still being drawn,\n"
    "                            KEY* to press and hold KEY (it repeats from then on);\n"
    "                            without --keys: Enter at every wait that needs a key\n"
    "  --shots DIR               write DIR/NN-STAGE.png (and .txt/.attr for text screens)\n"
    "                            at every wait and at the end; DIR is created if need be and\n"
    "                            an earlier run's NN-STAGE files in it are removed first\n"
    "                            (nothing else); each file is written whole or not at all\n"
    "  --start-mode 0|1|3        the BIOS text mode the program starts in: 0 or 1 (40x25),\n"
    "                            3 (80x25, the default); a colour display only\n"
    "  --pictures DIR            write DIR/NN-STAGE.png at the same moments: the picture the\n"
    "                            display shows (VGA: text 720x400, graphics 640x400); DIR is\n"
    "                            kept as --shots keeps its folder\n"
    "  --version                 the release and the build\n"
    "Exit code: the program's; 2 for a bad option or key, a key list that runs out or keys left\n"
    "over, or a file or stream that cannot be read or written (after the shots taken so far).\n";

struct Options {
  frontend::MachineOptions machine;
  std::string stdin_path;
  std::string stdout_path;
  std::string keys;
  bool keys_given = false;
  std::string shots_dir;
  int start_mode = -1;  // -1: the display's own
  std::string pictures_dir;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "veldranox-sim: " << hosted::printable(message) << "\n";
  std::exit(usage_exit_code);
}

Options parse_options(int argc, char** argv) {
  Options options;
  std::string error;
  const hosted::CommandLine parsed = frontend::parse_command_line(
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
            return hosted::OptionResult::bad_value;
          }
          options.start_mode = value[0] - '0';
        }
        if (option == "--pictures") options.pictures_dir = value;
        return hosted::OptionResult::taken;
      },
      error);
  hosted::answer_command_line(parsed, "veldranox-sim",
                              std::string(usage_text) + frontend::machine_options_help, error,
                              usage_exit_code);
  // Before anything is written: two outputs in one place would overwrite each other, an output
  // on the input the input.
  if (hosted::same_file_named_twice({{"--shots", options.shots_dir},
                                     {"--pictures", options.pictures_dir},
                                     {"--stdout", options.stdout_path}},
                                    {{"--stdin", options.stdin_path}}, error)) {
    fail(error);
  }
  return options;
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
  // A reader that stops reading (`| head`, `| true`) ends the runner quietly, as it ends any
  // filter, even when whoever started it ignored SIGPIPE.
  std::signal(SIGPIPE, SIG_DFL);
  const Options options = parse_options(argc, argv);

  std::string error;
  const auto events = frontend::parse_key_list(options.keys, error);
  if (!events) fail(error);

  frontend::set_up_machine(options.machine);
  if (options.start_mode >= 0) {
    if (pc::machine.display == pc::Display::mono) fail("--start-mode needs a colour display");
    pc::machine.video_mode = pc::machine.start_video_mode =
        static_cast<platform::VideoMode>(options.start_mode);
  }
  if (!options.stdin_path.empty() && !frontend::open_input_file(options.stdin_path, error))
    fail(error);
  pc::machine.stdout_is_console = options.stdout_path.empty();
  for (const std::string& dir : {options.shots_dir, options.pictures_dir}) {
    if (!dir.empty() && !sim::prepare_shots_folder(dir, error)) fail(error);
  }
  // The program's standard output, or with no --stdout everything the console was given as text
  // (the fatal error report's direct console output too), written as the run reaches each wait.
  sim::RunOutput output;
  if (!output.open(options.stdout_path, error)) fail(error);
  const std::string& output_text =
      options.stdout_path.empty() ? pc::machine.console_text : pc::machine.stdout_data;

  int shot_number = 0;
  const frontend::ShotCallback shot = [&](const std::string& stage) {
    std::string why;
    if (!output.catch_up(output_text, why)) fail(why);
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++shot_number);
    const std::string base = prefix + stage;
    if (!options.pictures_dir.empty()) {
      static frontend::DisplayPicture picture;
      frontend::display_picture(pc::machine, picture);
      const auto png = [](const std::string& path) {
        return hosted::write_indexed_png(path, picture.width, picture.height, picture.pixels.data(),
                                         frontend::palette);
      };
      if (!sim::write_shot(options.pictures_dir, base + ".png", png, why)) fail(why);
    }
    if (options.shots_dir.empty()) return;
    static uint8_t image[pc::screen_height][pc::screen_width];
    frontend::render_screen(pc::machine, image);
    const auto png = [](const std::string& path) {
      return hosted::write_indexed_png(path, pc::screen_width, pc::screen_height, &image[0][0],
                                       frontend::palette);
    };
    if (!sim::write_shot(options.shots_dir, base + ".png", png, why)) fail(why);
    if (!pc::shows_graphics(pc::machine) &&
        (!sim::write_shot_text(options.shots_dir, base + ".txt", frontend::text_dump(pc::machine),
                               why) ||
         !sim::write_shot_text(options.shots_dir, base + ".attr",
                               frontend::attribute_dump(pc::machine), why))) {
      fail(why);
    }
  };

  const frontend::ScriptOutcome outcome = frontend::run_script(
      *events, shot,
      options.keys_given ? frontend::KeySource::list : frontend::KeySource::automatic);

  // The first failure ends the run, and only it is told: one line, exit code 2. A failed read
  // ended the program, a key list that ran out ended the run, so each comes before what follows.
  std::string failure;
  if (!frontend::input_failure().empty()) failure = frontend::input_failure();
  if (failure.empty() && !output.catch_up(output_text, error)) failure = error;
  if (failure.empty() && outcome.ran_out)
    failure = ran_out_message(options.keys, outcome.stopped_at);
  if (failure.empty() && outcome.unused > 0) failure = unused_message(options.keys, outcome.unused);
  if (!failure.empty()) {
    std::cerr << "veldranox-sim: " << hosted::printable(failure) << "\n";
    report_pictures(options, shot_number);
    return usage_exit_code;
  }
  report_pictures(options, shot_number);
  if (!output.close(error)) fail(error);
  return outcome.exit_code;
}
