// The runner's output: the program's standard output to a file or to the runner's own.
#pragma once

#include <string>

namespace sim {

// Writes bytes to path, or to the runner's standard output when path is empty, checking every
// write, the flush and the close. On failure error says why in one line.
bool write_output(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace sim
