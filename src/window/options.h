// veldranox-window's command line: the machine options every front end takes, the window's own.
#pragma once

#include <string>
#include <vector>

#include "frontend/options.h"
#include "window/presentation.h"

namespace window {

constexpr int default_scale = 2;
constexpr int largest_scale = 16;

struct Options {
  frontend::MachineOptions machine;
  int scale = default_scale;
  bool scale_given = false;
  Aspect aspect = Aspect::monitor;
  Scaling scaling = Scaling::sharp;
  std::string dump_dir;  // for the tests: the screen as shown, at every wait and at the end
};

using Parsed = hosted::CommandLine;

constexpr const char* usage_text =
    "veldranox-window: VELDRANOX, the Pentium FDIV check, on an emulated PC in a window.\n"
    "usage: veldranox-window [options]\n"
    "  --scale N                 window size: N times the display's 400 lines, 4:3 (default 2)\n"
    "  --square-pixels           the display's picture unstretched (VGA text 720x400), scaled\n"
    "                            by whole factors, instead of the monitor's 4:3\n"
    "  --scaling sharp|nearest   the 4:3 stretch: sharp (default: whole-factor blocks scaled\n"
    "                            smoothly to the face, every column as wide) or nearest (each\n"
    "                            window pixel the picture's pixel under it)\n"
    "  --version                 the release and the build\n";

inline Parsed parse_options(const std::vector<std::string>& args, Options& options,
                            std::string& error) {
  return frontend::parse_command_line(
      args, {"--scale", "--scaling", "--dump-frames"}, options.machine,
      [&](const std::string& option, const std::string& value, std::string& why) {
        if (option == "--dump-frames") {
          options.dump_dir = value;
          return hosted::OptionResult::taken;
        }
        if (option == "--scaling") {
          if (value != "sharp" && value != "nearest") {
            why = "--scaling takes sharp or nearest, not '" + value + "'";
            return hosted::OptionResult::bad_value;
          }
          options.scaling = value == "sharp" ? Scaling::sharp : Scaling::nearest;
          return hosted::OptionResult::taken;
        }
        if (option == "--square-pixels") {
          options.aspect = Aspect::square;
          return hosted::OptionResult::taken;
        }
        const bool digits = !value.empty() && value.size() <= 2 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        const int scale = digits ? std::stoi(value) : 0;
        if (scale < 1 || scale > largest_scale) {
          why = "--scale takes a whole number from 1 to " + std::to_string(largest_scale) +
                ", not '" + value + "'";
          return hosted::OptionResult::bad_value;
        }
        options.scale = scale;
        options.scale_given = true;
        return hosted::OptionResult::taken;
      },
      error, {"--square-pixels"});
}

}  // namespace window
