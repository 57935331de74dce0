// The 640x200 graphics screen in 80x25 character cells, for terminals without sixel graphics.
// (With Glyphs::lines, see below, areas are drawn in whole cells and lines as box drawing.)
// Each 8x8 pixel cell becomes one character cell: a cell that holds a character of the PC's
// font (the chart's labels) shows that character; any other cell shows the block element, or
// diagonal, that best matches its pixels in two of its colours. One-pixel lines weigh more than
// areas in that match, so the frame, the box outlines and the X stay visible.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"
#include "terminal/frame.h"

namespace term {

using Pixels = uint8_t[pc::screen_height][pc::screen_width];

// The characters the cells are drawn with: the block elements (eighths, halves, quadrants) and
// diagonals, which most terminals draw themselves; or only what every font has, and what xterm
// draws itself where its font lacks it: blanks, the labels' characters, the light box-drawing
// lines (one pixel lines become these, in the middle of the cell) and / \ X for diagonals.
enum class Glyphs { blocks, lines };

Frame block_frame(const Pixels& pixels, Glyphs glyphs = Glyphs::blocks);

// One cell of block_frame, on its own.
Cell block_cell(const Pixels& pixels, int row, int column, Glyphs glyphs = Glyphs::blocks);

}  // namespace term
