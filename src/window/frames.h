// For the tests: the screen as the window shows it, written at every wait and at the end, so a
// test knows when to look at the window and what it should see there.
#pragma once

#include <string>

#include "platform/pc/machine.h"

namespace window {

// Writes DIR/NN-on.png and DIR/NN-off.png (NN from 01): the display's picture of the machine's
// screen (unstretched, as frontend::display_picture) with blinking text shown and hidden, as
// palette PNGs of colour numbers. Each file appears whole or not at all (hosted::write_replacing:
// a link at its name is replaced, never followed). False, with the reason in one line, when a
// file cannot be written.
bool dump_frames(const std::string& dir, int number, const pc::Machine& machine,
                 std::string& error);

}  // namespace window
