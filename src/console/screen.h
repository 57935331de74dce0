// The screen service: the PC colour display as the program uses it. Screen mode 0 is 80x25 colour
// text; screen mode 8 is 640x200 pixels in 16 colours with text in 8x8 cells. Rows and columns
// count from 1 here, pixels from 0. A request that cannot be carried out ends the run with the
// fatal error report.
#pragma once

#include "console/raster.h"
#include "console/text.h"

namespace ScreenService {

// The service's state as the program finds it at start-up: text mode, 7 on 0, row 1, column 1.
void begin_run();

void set_screen_mode(int mode);
void clear_screen();
void set_colour(int foreground);
void set_colour(int foreground, int background);
void locate(int row, int column);
void print_line(Text line);

void draw_line(Point from, Point to, int colour);
void draw_box(Point corner, Point opposite, int colour);
void fill_box(Point corner, Point opposite, int colour);
void flood_fill(Point seed, int paint, int border);

// Whether the program has written to the screen yet (the end of the run puts the start-up mode
// back only then).
bool screen_used();

// The deepest the flood fill's span stack has grown this run (raster::fill_stack_capacity at most).
int fill_stack_high_water();

}  // namespace ScreenService
