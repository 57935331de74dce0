// The machine options every front end takes: which PC the program runs on.
#pragma once

#include <string>
#include <vector>

#include "hosted/command_line.h"
#include "platform/pc/machine.h"

namespace frontend {

struct MachineOptions {
  pc::Display display = pc::Display::vga;
  pc::FpuKind fpu = pc::FpuKind::sound;
  uint16_t dos_version = 0x0500;
  std::string environment;  // NAME=VALUE entries, each ended by a zero byte
};

// Takes --fpu, --dos, --display and --env. On bad_value, error says why.
hosted::OptionResult parse_machine_option(const std::string& option, const std::string& value,
                                          MachineOptions& options, std::string& error);

// "5.0" is 5.00, "3.3" is 3.30, "6.22" is 6.22: DOS writes its minor version in hundredths.
bool parse_dos_version(const std::string& text, uint16_t& version);

// Walks a front end's command line (hosted::parse_command_line) with the machine options as well
// as its own.
hosted::CommandLine parse_command_line(const std::vector<std::string>& args,
                                       const std::vector<std::string>& own_names,
                                       MachineOptions& machine, const hosted::OwnOption& own,
                                       std::string& error,
                                       const std::vector<std::string>& own_flags = {});

// Powers the machine on as the options say.
void set_up_machine(const MachineOptions& options);

constexpr const char* machine_options_help =
    "  --fpu sound|none|flawed   the floating-point unit fitted (default sound)\n"
    "  --dos X.Y                 the DOS version reported (default 5.0)\n"
    "  --display vga|ega|cga|mono  the display adapter (default vga)\n"
    "  --env NAME=VALUE          an environment entry (repeatable, in order)\n";

}  // namespace frontend
