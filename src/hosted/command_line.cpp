#include "hosted/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "hosted/file_io.h"
#include "hosted/version.h"

namespace hosted {

CommandLine parse_command_line(const std::vector<std::string>& args,
                               const std::vector<std::string>& own_names, const OwnOption& own,
                               std::string& error, const std::vector<std::string>& own_flags) {
  const auto named = [](const std::vector<std::string>& names, const std::string& option) {
    return std::find(names.begin(), names.end(), option) != names.end();
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--help" || option == "-h") return CommandLine::help;
    if (option == "--version") return CommandLine::version;
    if (named(own_flags, option)) {
      if (own(option, "", error) != OptionResult::taken) return CommandLine::bad;
      continue;
    }
    if (!named(own_names, option)) {
      error = "unknown option " + printable(option) + " (see --help)";
      return CommandLine::bad;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      error = "option " + option + " needs a value" +
              (i + 1 < args.size() ? ", not an empty one" : "") + " (see --help)";
      return CommandLine::bad;
    }
    const std::string& value = args[++i];
    if (own(option, value, error) != OptionResult::taken) {
      if (error.empty()) error = "unknown option " + option + " (see --help)";
      error = printable(error);
      return CommandLine::bad;
    }
  }
  return CommandLine::run;
}

void answer_command_line(CommandLine parsed, const std::string& program, const std::string& help,
                         const std::string& error, int bad_exit_code) {
  if (parsed == CommandLine::run) return;
  std::string why = error;
  if (parsed != CommandLine::bad) {
    const std::string text = parsed == CommandLine::help ? help : version_line(program) + "\n";
    why.clear();
    if (write_standard_output(text, why)) std::exit(0);
  }
  std::fprintf(stderr, "%s: %s\n", program.c_str(), printable(why).c_str());
  std::exit(bad_exit_code);
}

namespace {

// The length of the well-formed UTF-8 sequence of a printable character at text[i], or 0: a C1
// control (U+0080-U+009F) or a byte that starts no such sequence counts as 0.
size_t printable_sequence(const std::string& text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  if (lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return 0;
  return length;
}

}  // namespace

std::string printable(const std::string& text) {
  std::string shown;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t length = c >= 0x80 ? printable_sequence(text, i) : 0;
    if (length > 0) {
      shown.append(text, i, length);
      i += length;
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", c);
    shown += escape;
    ++i;
  }
  return shown;
}

}  // namespace hosted
