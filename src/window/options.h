// veldranox-window's command line: the machine options every front end takes, the window's own.
#pragma once

#include <string>
#include <vector>

#include "frontend/options.h"

namespace window {

constexpr int default_scale = 2;
constexpr int largest_scale = 16;

struct Options {
  pc::MachineOptions machine;
  int scale = default_scale;
  bool scale_given = false;
  std::string dump_dir;  // for the tests: the screen as shown, at every wait and at the end
};

using Parsed = pc::CommandLine;

constexpr const char* usage_text =
    "usage: veldranox-window [options]\n"
    "  --scale N                 window size: the 640x400 picture times N (default 2)\n";

inline Parsed parse_options(const std::vector<std::string>& args, Options& options,
                            std::string& error) {
  return pc::parse_command_line(
      args, {"--scale", "--dump-frames"}, options.machine,
      [&](const std::string& option, const std::string& value, std::string& why) {
        if (option == "--dump-frames") {
          options.dump_dir = value;
          return pc::OptionResult::taken;
        }
        const bool digits = !value.empty() && value.size() <= 2 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        const int scale = digits ? std::stoi(value) : 0;
        if (scale < 1 || scale > largest_scale) {
          why = "--scale takes a whole number from 1 to " + std::to_string(largest_scale) +
                ", not '" + value + "'";
          return pc::OptionResult::bad_value;
        }
        options.scale = scale;
        options.scale_given = true;
        return pc::OptionResult::taken;
      },
      error);
}

}  // namespace window
