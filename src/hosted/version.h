// What every program says to --version, and the first line of every --help.
#pragma once

#include <string>

namespace hosted {

// "PROGRAM (VELDRANOX 1.3, build 1d1f11a0c3)": the program, the release, the commit it was built
// from.
std::string version_line(const std::string& program);

}  // namespace hosted
