// The terminal's abilities as its terminfo entry gives them (the entries of Debian's
// ncurses-base, typed here from `infocmp`).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "terminal/terminfo.h"

namespace {

struct EntryCase {
  const char* term;
  bool addressable;
  bool background_erase;
  term::ColourDepth depth;  // with COLORTERM unset
};

TEST(TerminalTerminfo, EntriesSayWhatTheTerminalCanDo) {
  const EntryCase cases[] = {
      {"dumb", false, false, term::ColourDepth::none},     // no cup
      {"vt100", true, false, term::ColourDepth::none},     // cup, no colours
      {"xterm", true, true, term::ColourDepth::ansi16},    // colors#8, bce
      {"screen", true, false, term::ColourDepth::ansi16},  // colors#8, no bce
      {"linux", true, true, term::ColourDepth::ansi16},
  };
  for (const EntryCase& c : cases) {
    const term::TerminalAbilities a = term::read_abilities(c.term);
    EXPECT_TRUE(a.described) << c.term;
    EXPECT_EQ(a.addressable, c.addressable) << c.term;
    if (c.addressable) {
      EXPECT_EQ(a.background_erase, c.background_erase) << c.term;
    }
    EXPECT_EQ(term::colour_depth(nullptr, a), c.depth) << c.term;
    EXPECT_EQ(term::refusal(c.term, a).empty(), c.addressable) << c.term;
  }
}

TEST(TerminalTerminfo, ARefusalNamesTheFrontEndsThatNeedNoCursor) {
  for (const char* name : {"dumb", "", static_cast<const char*>(nullptr)}) {
    const std::string why = term::refusal(name, term::read_abilities(name));
    EXPECT_NE(why.find("veldranox-sim"), std::string::npos) << why;
    EXPECT_NE(why.find("veldranox-window"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
  EXPECT_NE(term::refusal("dumb", term::read_abilities("dumb")).find("TERM=dumb"),
            std::string::npos);
}

TEST(TerminalTerminfo, ANameTheDatabaseLacksIsTakenForAnEmulator) {
  // A terminal emulator whose entry is not installed here (say over ssh): ANSI, as before.
  const term::TerminalAbilities a = term::read_abilities("no-such-terminal-veldranox");
  EXPECT_FALSE(a.described);
  EXPECT_TRUE(a.addressable);
  EXPECT_EQ(term::colour_depth(nullptr, a), term::ColourDepth::ansi16);
  EXPECT_EQ(term::colour_depth("truecolor", a), term::ColourDepth::truecolor);
  // 24-bit colour is not taken on a monochrome terminal, whatever COLORTERM says.
  EXPECT_EQ(term::colour_depth("truecolor", term::read_abilities("vt100")),
            term::ColourDepth::none);
}

// Entries that can place the cursor but are no screen to draw on: a generic entry (gn, as
// "unknown" and the network's and dialup's are) and a printing terminal (hc). Compiled with tic
// into a folder of their own, found through TERMINFO.
TEST(TerminalTerminfo, GenericAndPrintingEntriesAreNotDrawnOnEvenWithACursor) {
  char folder[] = "/tmp/veldranox-terminfo-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string source = std::string(folder) + "/entries.src";
  {
    std::ofstream out(source);
    out << "vx-generic|generic with a cursor,\n\tgn, cols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH,\n"
        << "vx-unknown|generic like unknown,\n\tgn, cols#80, bel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
        << "vx-clear|generic with a cursor and a clear,\n\tgn, cols#80, lines#25, "
           "cup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J,\n"
        << "vx-paper|printing with a cursor,\n\thc, cols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH,\n"
        << "vx-screen|a screen,\n\tcols#80, lines#25, cup=\\E[%i%p1%d;%p2%dH,\n";
    ASSERT_TRUE(out.good());
  }
  const std::string compile = "tic -x -o " + std::string(folder) + " " + source + " 2>/dev/null";
  if (std::system(compile.c_str()) != 0) GTEST_SKIP() << "tic cannot compile an entry here";
  const char* before = std::getenv("TERMINFO");
  const std::string kept = before ? before : "";
  ::setenv("TERMINFO", folder, 1);
  const term::TerminalAbilities generic = term::read_abilities("vx-generic");
  const term::TerminalAbilities unknown = term::read_abilities("vx-unknown");
  const term::TerminalAbilities clear = term::read_abilities("vx-clear");
  const term::TerminalAbilities paper = term::read_abilities("vx-paper");
  const term::TerminalAbilities screen = term::read_abilities("vx-screen");
  if (before) {
    ::setenv("TERMINFO", kept.c_str(), 1);
  } else {
    ::unsetenv("TERMINFO");
  }
  std::system(("rm -rf " + std::string(folder)).c_str());
  EXPECT_TRUE(generic.described);
  EXPECT_FALSE(generic.addressable);
  EXPECT_NE(term::refusal("vx-generic", generic), "");
  EXPECT_TRUE(unknown.described);
  EXPECT_FALSE(unknown.addressable);
  EXPECT_TRUE(clear.described);
  EXPECT_FALSE(clear.addressable);
  EXPECT_TRUE(paper.described);
  EXPECT_FALSE(paper.addressable);
  EXPECT_TRUE(screen.described);
  EXPECT_TRUE(screen.addressable);  // the entries are read: only gn and hc make the difference
}

}  // namespace
