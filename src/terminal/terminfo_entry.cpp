#include "terminal/terminfo_entry.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace terminfo {
namespace {

bool present(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

// Whether a compiled entry of that name lies where ncurses looks: TERMINFO, ~/.terminfo,
// TERMINFO_DIRS (an empty part for the system's folders), the system's folders; each sorted by
// first letter, or by its number in hexadecimal.
bool in_database(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return false;
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> folders;
  if (const char* own = std::getenv("TERMINFO"); own && *own) folders.push_back(own);
  if (const char* home = std::getenv("HOME"); home && *home) {
    folders.push_back(std::string(home) + "/.terminfo");
  }
  if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs && *dirs) {
    const std::string list = dirs;
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end == start) {
        folders.insert(folders.end(), system.begin(), system.end());
      } else {
        folders.push_back(list.substr(start, end - start));
      }
      start = end + 1;
    }
  }
  folders.insert(folders.end(), system.begin(), system.end());
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  for (const std::string& folder : folders) {
    for (const std::string& part : {std::string(1, name[0]), std::string(hex)}) {
      if (::access((folder + "/" + part + "/" + name).c_str(), F_OK) == 0) return true;
    }
  }
  return false;
}

}  // namespace

bool read_entry(const char* name, Entry& entry) {
  int status = 0;
  // No descriptor: only the entry is wanted, not the terminal's size.
  if (setupterm(name, -1, &status) != OK) {
    // A refused entry may still have been made the current one: it goes, as a read one does.
    if (cur_term) del_curterm(cur_term);
    cur_term = nullptr;
    // Status 1: found, and refused (a printing terminal, or generic but with a cursor); status 0:
    // not found, or generic without a cursor.
    if (status != 1 && !in_database(name)) return false;
    entry.no_screen = true;
    return true;
  }
  char cup[] = "cup", hc[] = "hc", gn[] = "gn", bce[] = "bce", colors[] = "colors";
  entry.places_cursor = present(tigetstr(cup));
  entry.no_screen = tigetflag(hc) == 1 || tigetflag(gn) == 1;
  entry.erases_in_background = tigetflag(bce) == 1;
  entry.colour_count = tigetnum(colors);
  del_curterm(cur_term);
  cur_term = nullptr;
  return true;
}

}  // namespace terminfo
