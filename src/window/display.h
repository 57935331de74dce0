// The window itself: opening it, showing the PC's screen in it, its title.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/display_picture.h"
#include "window/options.h"

namespace window {

// Opens the video system and the window. False, with the reason, when there is no display.
bool open_display(const Options& options, std::string& error);
void close_display();

// The exit code when the connection to the display is lost from now on: the program's once it
// has ended (1 until then, as for a window closed during the run).
void set_exit_code_if_lost(int code);

// Shows the display's picture in the window as it is now sized.
void show(const frontend::DisplayPicture& picture);

// Shows the last screen again, after the window was resized or uncovered.
void show_again();

void set_title(const char* title);

}  // namespace window
