// A terminal's terminfo entry, read with ncurses' libtinfo. Kept apart from namespace term, which
// ncurses' own `struct term` would collide with.
#pragma once

namespace terminfo {

struct Entry {
  bool places_cursor = false;         // cup
  bool no_screen = false;             // hc or gn: a printing terminal, or unknown and the like
  bool erases_in_background = false;  // bce
  int colour_count = -1;              // colors; -1 when it has none
};

// False when the database holds no entry of that name. ncurses sets up no printing terminal (hc)
// and no generic entry (gn: unknown, network and the like); those are found, with no_screen.
bool read_entry(const char* name, Entry& entry);

}  // namespace terminfo
