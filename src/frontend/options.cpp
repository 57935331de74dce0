#include "frontend/options.h"

#include <cctype>

namespace frontend {

namespace {
constexpr size_t largest_environment = 32767;
}

bool parse_dos_version(const std::string& text, uint16_t& version) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 3 || dot + 1 == text.size() ||
      text.size() - dot - 1 > 2) {
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != dot && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  const int major = std::stoi(text.substr(0, dot));
  std::string minor_text = text.substr(dot + 1);
  if (minor_text.size() == 1) minor_text += "0";
  const int minor = std::stoi(minor_text);
  if (major > 255) return false;
  version = static_cast<uint16_t>((major << 8) | minor);
  return true;
}

hosted::OptionResult parse_machine_option(const std::string& option, const std::string& value,
                                          MachineOptions& options, std::string& error) {
  if (option == "--fpu") {
    if (value == "sound")
      options.fpu = pc::FpuKind::sound;
    else if (value == "none")
      options.fpu = pc::FpuKind::none;
    else if (value == "flawed")
      options.fpu = pc::FpuKind::flawed;
    else
      error = "--fpu takes sound, none or flawed, not '" + value + "'";
  } else if (option == "--dos") {
    if (!parse_dos_version(value, options.dos_version)) {
      error = "--dos takes a version such as 5.0 or 2.10, not '" + value + "'";
    }
  } else if (option == "--display") {
    if (value == "vga")
      options.display = pc::Display::vga;
    else if (value == "ega")
      options.display = pc::Display::ega;
    else if (value == "cga")
      options.display = pc::Display::cga;
    else if (value == "mono")
      options.display = pc::Display::mono;
    else
      error = "--display takes vga, ega, cga or mono, not '" + value + "'";
  } else if (option == "--env") {
    if (value.find('=') == std::string::npos || value.find('\0') != std::string::npos) {
      error = "--env takes NAME=VALUE, not '" + value + "'";
    } else if (options.environment.size() + value.size() + 1 > largest_environment) {
      error = "the environment is larger than DOS allows (32767 bytes)";
    } else {
      options.environment += value;
      options.environment += '\0';
    }
  } else {
    return hosted::OptionResult::not_mine;
  }
  return error.empty() ? hosted::OptionResult::taken : hosted::OptionResult::bad_value;
}

hosted::CommandLine parse_command_line(const std::vector<std::string>& args,
                                       const std::vector<std::string>& own_names,
                                       MachineOptions& machine, const hosted::OwnOption& own,
                                       std::string& error,
                                       const std::vector<std::string>& own_flags) {
  static const std::vector<std::string> machine_names = {"--fpu", "--dos", "--display", "--env"};
  std::vector<std::string> names = own_names;
  names.insert(names.end(), machine_names.begin(), machine_names.end());
  const auto either = [&](const std::string& option, const std::string& value, std::string& why) {
    const hosted::OptionResult result = parse_machine_option(option, value, machine, why);
    return result == hosted::OptionResult::not_mine ? own(option, value, why) : result;
  };
  return hosted::parse_command_line(args, names, either, error, own_flags);
}

void set_up_machine(const MachineOptions& options) {
  pc::power_on(options.display, options.fpu);
  pc::machine.dos_version = options.dos_version;
  pc::machine.environment = options.environment;
}

}  // namespace frontend
