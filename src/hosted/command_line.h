// The command line of a hosted program: "--option value" pairs, --help and --version, and text
// from the user made safe to echo in a message.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hosted {

enum class OptionResult { taken, not_mine, bad_value };

enum class CommandLine { run, help, version, bad };

// A program's own option with its value: taken, not_mine or bad_value (saying why in error).
using OwnOption = std::function<OptionResult(const std::string& option, const std::string& value,
                                             std::string& error)>;

// Walks a command line of "--option value" pairs: --help or -h, --version, and the program's own
// options (own_names), each handed to own; own_flags are its options without a value, handed to
// own with an empty one. An empty value is refused. On bad, error says why in one line, the
// user's text in it made printable.
CommandLine parse_command_line(const std::vector<std::string>& args,
                               const std::vector<std::string>& own_names, const OwnOption& own,
                               std::string& error, const std::vector<std::string>& own_flags = {});

// What every program does with a command line that does not ask for a run: --help writes help and
// --version the program's version line to the standard output, checked, and the program ends
// with exit code 0; a bad command line, or a write that failed, is said on the standard error as
// "PROGRAM: why" and the program ends with bad_exit_code. Returns only for CommandLine::run.
void answer_command_line(CommandLine parsed, const std::string& program, const std::string& help,
                         const std::string& error, int bad_exit_code);

// Text from the user made safe to echo in a message: control characters (C0, DEL, C1) and bytes
// that are not well-formed UTF-8 shown as \xNN, so that a message cannot retitle or reprogram
// the terminal.
std::string printable(const std::string& text);

}  // namespace hosted
