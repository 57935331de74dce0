#include "terminal/terminfo.h"

#include "terminal/terminfo_entry.h"

namespace term {

TerminalAbilities read_abilities(const char* term_name) {
  TerminalAbilities abilities;
  if (term_name == nullptr || *term_name == '\0') {
    abilities.addressable = false;
    abilities.colours = 0;
    return abilities;
  }
  terminfo::Entry entry;
  if (!terminfo::read_entry(term_name, entry)) return abilities;  // not in the database
  abilities.described = true;
  abilities.addressable = entry.places_cursor && !entry.no_screen;
  abilities.background_erase = entry.erases_in_background;
  abilities.colours = entry.colour_count;
  return abilities;
}
std::string refusal(const char* term_name, const TerminalAbilities& abilities) {
  if (abilities.addressable) return {};
  const std::string why =
      term_name == nullptr || *term_name == '\0'
          ? "TERM is not set, so the terminal's cursor cannot be placed"
          : "this terminal (TERM=" + std::string(term_name) + ") cannot place the cursor";
  return why +
         ", which the PC's screen needs: run veldranox-sim for pictures of the screens, or "
         "veldranox-window for a window";
}

ColourDepth colour_depth(const char* colorterm, const TerminalAbilities& abilities) {
  if (abilities.colours < 8) return ColourDepth::none;
  return colour_depth_from(colorterm);
}

}  // namespace term
