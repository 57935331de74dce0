// The floating-point units of the emulated PC, and its error signal.
#pragma once

namespace pc {

void take_float_signal();
void release_float_signal();
[[noreturn]] void end_run(int exit_code);

}  // namespace pc
