// How the graphics screen is shown, from what the terminal said about itself.
#pragma once

#include <vector>

namespace term {

enum class GraphicsChoice { automatic, sixel, blocks, lines };

// The characters of the cells when the graphics screen is shown in cells (blocks.h).
enum class Glyphs;

// The terminal's answers to the start-up queries; 0 where it gave none.
struct TerminalReport {
  bool answered_attributes = false;
  std::vector<int> attributes;  // the primary device attributes, the class first
  int cell_width = 0;
  int cell_height = 0;
  int area_width = 0;  // the text area, in pixels
  int area_height = 0;
  int window_width = 0;  // the text area in pixels as the system has it (the window size)
  int window_height = 0;
};

struct GraphicsPlan {
  bool sixel = false;
  int scale_x = 1;
  int scale_y = 1;
};

// Attribute 4 in the device attributes (after the class) means sixel graphics.
bool has_sixel(const TerminalReport& report);

// The text area in pixels for a terminal of columns x rows: from the cell size the terminal
// gave, else the window size, else the text area it gave; false when nothing is known.
bool area_pixels(const TerminalReport& report, int columns, int rows, int& width, int& height);

// Sixel when chosen, or when automatic and the terminal has it and the 640x200 image fits with
// a row to spare (the terminal moves the cursor below an image and would scroll at the bottom).
// Pixels are doubled in height, as the PC's monitor showed them, when that fits too.
GraphicsPlan plan_graphics(GraphicsChoice choice, const TerminalReport& report, int columns,
                           int rows);

// The characters for cells: lines when chosen, and by default in xterm (in_xterm: XTERM_VERSION
// is set), whose bitmap fonts in their Latin-1 forms lack the block elements and which does not
// say what font it uses, and on the Linux console (on_console: TERM is linux), whose fonts
// (Debian's console-setup fonts, the kernel's own) have the full block and the shades but no
// halves, eighths or quadrants; block elements otherwise, which most terminals draw themselves.
Glyphs cell_glyphs(GraphicsChoice choice, bool in_xterm, bool on_console = false);

// Whether a terminal of this TERM is the Linux console (linux, or one of its linux-* entries).
bool linux_console(const char* term);

}  // namespace term
