// Brings the terminal up to date with the emulated PC's screen: the text screen as coloured
// character cells, the graphics screen as a sixel image or in block characters.
#pragma once

#include <string>

#include "platform/pc/machine.h"
#include "terminal/colours.h"
#include "terminal/graphics_plan.h"

namespace term::display {

struct Settings {
  ColourDepth depth = ColourDepth::ansi16;
  GraphicsChoice graphics = GraphicsChoice::automatic;
  bool in_xterm = false;         // XTERM_VERSION is set: see cell_glyphs
  bool on_console = false;       // TERM is the Linux console's: see cell_glyphs
  bool background_erase = true;  // a clear takes the current background (terminfo's bce)
  TerminalReport report;
};

void start(const Settings& settings);

// Draws what changed since the last call.
void show(const pc::Machine& m);

// The terminal's screen is no longer known (it was resized, or the process was stopped and
// continued): the next show clears it and draws everything, as the terminal's size now allows,
// or only a notice when the terminal is now smaller than 80x25.
void redraw_all();

// Clears a terminal of columns x rows to the PC's black, also beyond the 80x25 the PC's screen
// takes, so that the run looks the same on a light and a dark background: by a clear in black
// where the terminal's clear takes the background colour, else by blanks in black.
std::string black_clear(int columns, int rows, ColourDepth depth, bool background_erase);

// What a terminal of this size shows while it is smaller than 80x25: a notice naming the size
// needed, centred.
std::string size_notice(int columns, int rows);

// The PC's screen as lines for the normal screen after the run, down to the last row that shows
// something or the row above the cursor, so that what follows starts where the cursor is.
std::string final_lines(const pc::Machine& m);

}  // namespace term::display
