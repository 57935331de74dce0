// The run from the banner to the verdict: the order of every screen, wait and mode switch.
#pragma once

#include "console/text.h"

namespace run {

constexpr int banner_rows = 10;
extern const Text banner[banner_rows];  // row by row; rows 6 and 8 share one stored text
extern const Text warning_line;
extern const Text all_clear_line;

[[noreturn]] void run_sequence();

}  // namespace run
