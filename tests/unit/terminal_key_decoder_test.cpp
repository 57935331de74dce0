#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/keys.h"
#include "terminal/key_decoder.h"

namespace {

using term::InputEvent;

std::vector<InputEvent> decode_all(const std::string& bytes) {
  term::KeyDecoder decoder;
  std::vector<InputEvent> events;
  term::decode(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), events);
  term::flush(decoder, events);
  return events;
}

std::vector<InputEvent> decode_bytewise(const std::string& bytes) {
  term::KeyDecoder decoder;
  std::vector<InputEvent> events;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    term::decode(decoder, &b, 1, events);
  }
  term::flush(decoder, events);
  return events;
}

// Keys as "CC SS" hex pairs, answers by name, for readable failures.
std::string describe(const std::vector<InputEvent>& events) {
  std::string out;
  for (const InputEvent& e : events) {
    if (!out.empty()) out += ' ';
    char text[16];
    switch (e.kind) {
      case InputEvent::Kind::key:
        std::snprintf(text, sizeof text, "%02X:%02X", e.key.stroke.character, e.key.stroke.scan);
        out += text;
        break;
      case InputEvent::Kind::device_attributes:
        out += "DA";
        for (int v : e.values) out += "," + std::to_string(v);
        break;
      case InputEvent::Kind::cell_size:
        out += "cell," + std::to_string(e.values[0]) + "," + std::to_string(e.values[1]);
        break;
      case InputEvent::Kind::text_area_size:
        out += "area," + std::to_string(e.values[0]) + "," + std::to_string(e.values[1]);
        break;
      case InputEvent::Kind::leave:
        out += "leave";
        break;
    }
  }
  return out;
}

std::string stroke_of(const std::string& key_name) {
  const auto key = frontend::key_named(key_name);
  EXPECT_TRUE(key.has_value()) << key_name;
  char text[8];
  std::snprintf(text, sizeof text, "%02X:%02X", key->stroke.character, key->stroke.scan);
  return text;
}

// What terminals send for the keys the PC has by name, in the common encodings.
struct NamedCase {
  const char* bytes;
  const char* key;
};

const NamedCase named_cases[] = {
    {"\r", "Enter"},
    {"\t", "Tab"},
    {"\x7f", "Backspace"},
    {"\b", "Backspace"},
    {" ", "Space"},
    {"\x1b[A", "Up"},
    {"\x1bOA", "Up"},
    {"\x1b[B", "Down"},
    {"\x1b[C", "Right"},
    {"\x1b[D", "Left"},
    {"\x1b[H", "Home"},
    {"\x1bOH", "Home"},
    {"\x1b[1~", "Home"},
    {"\x1b[7~", "Home"},
    {"\x1b[F", "End"},
    {"\x1b[4~", "End"},
    {"\x1b[8~", "End"},
    {"\x1b[5~", "PgUp"},
    {"\x1b[6~", "PgDn"},
    {"\x1b[2~", "Ins"},
    {"\x1b[3~", "Del"},
    {"\x1bOP", "F1"},
    {"\x1bOS", "F4"},
    {"\x1b[11~", "F1"},
    {"\x1b[[A", "F1"},
    {"\x1b[[E", "F5"},
    {"\x1b[15~", "F5"},
    {"\x1b[17~", "F6"},
    {"\x1b[21~", "F10"},
    {"\x1b[23~", "F11"},
    {"\x1b[24~", "F12"},
    {"\x03", "Ctrl+C"},
    {"\x01", "Ctrl+A"},
    {"\x1a", "Ctrl+Z"},
    {"a", "a"},
    {"Z", "Z"},
    {"~", "~"},
    {"\x1b[1;2A", "Up"},
    {"\x1b[3;2~", "Del"},
    {"\x1b[27;5;99~", "Ctrl+C"},
    {"\x1b[99;5u", "Ctrl+C"},
};

TEST(TerminalKeyDecoder, NamedKeysInEveryEncodingGiveThePcKey) {
  for (const NamedCase& c : named_cases) {
    EXPECT_EQ(describe(decode_all(c.bytes)), stroke_of(c.key)) << "bytes for " << c.key;
  }
}

// Keys keys.h has no name for, as the PC's keyboard gives them.
struct StrokeCase {
  const char* bytes;
  const char* strokes;
};

const StrokeCase stroke_cases[] = {
    {"\x1b[Z", "00:0F"},      // Shift+Tab
    {"\x1b[1;2P", "00:54"},   // Shift+F1
    {"\x1b[1;5P", "00:5E"},   // Ctrl+F1
    {"\x1b[1;3P", "00:68"},   // Alt+F1
    {"\x1b[21;2~", "00:5D"},  // Shift+F10
    {"\x1b[24;5~", "00:8A"},  // Ctrl+F12
    {"\x1b[1;5A", "E0:8D"},   // Ctrl+Up, the grey key
    {"\x1b[1;5D", "E0:73"},   // Ctrl+Left
    {"\x1b[1;5C", "E0:74"},   // Ctrl+Right
    {"\x1b[1;3B", "00:A0"},   // Alt+Down
    {"\x1b[5;5~", "E0:84"},   // Ctrl+PgUp
    {"\x1b[1;9H", "00:97"},   // Meta+Home, as Alt
    {"\x1bx", "00:2D"},       // Alt+X
    {"\x1bX", "00:2D"},       // Alt+Shift+X
    {"\x1b"
     "1",
     "00:78"},  // Alt+1
    {"\x1b"
     "0",
     "00:81"},                   // Alt+0
    {"\x1b[120;3u", "00:2D"},    // Alt+X, reported with its code point
    {"\x1c", "leave"},           // Ctrl+Backslash: out of the run
    {"\x1b[92;5u", "leave"},     // the same, reported with its code point
    {"\x1b[27;5;92~", "leave"},  // the same, as modifyOtherKeys reports it
    {"\x1b[92;1u", "5C:2B"},     // a plain backslash, reported
    {"a\x1c"
     "b",
     "61:1E leave 62:30"},        // in the middle of other keys
    {"\x1d", "1D:1B"},            // Ctrl+]
    {"\x1e", "1E:07"},            // Ctrl+^
    {"\x1f", "1F:0C"},            // Ctrl+_
    {"\n", "0A:24"},              // Ctrl+J
    {"\x1bOM", "0D:E0"},          // keypad Enter in application mode
    {"\x1bOq", "31:4F"},          // keypad 1 in application mode
    {"\xc3\xa9", "82:00"},        // é, code page 437 character 130
    {"\xe2\x96\x91", "B0:00"},    // ░, character 176
    {"\xe2\x82\xac", ""},         // €, not in code page 437
    {"\x1b\x1b", "1B:01 1B:01"},  // Esc, Esc
    {"\x1b\r", "1B:01 0D:1C"},    // Esc, Enter
    {"\x1b[", "1B:01 5B:1A"},     // Esc, [ (cut off, then nothing came)
    {"\x1b[1;", ""},              // a control sequence cut off
    {"\x1b[200~", ""},            // a paste bracket
    {"\x1b[I", ""},               // focus in
    {"\x1b[>1;2c", ""},           // secondary device attributes
    {"\x1b[99X", ""},             // an unknown sequence
    {"\xff", ""},                 // not UTF-8
    {"\xc3", ""},                 // UTF-8 cut off
};

TEST(TerminalKeyDecoder, KeysWithoutANameGiveThePcStrokes) {
  for (const StrokeCase& c : stroke_cases) {
    EXPECT_EQ(describe(decode_all(c.bytes)), c.strokes)
        << "bytes " << ::testing::PrintToString(std::string(c.bytes));
  }
  EXPECT_EQ(describe(decode_all(std::string("\0", 1))), "00:03");  // Ctrl+@ on the 2 key
}

TEST(TerminalKeyDecoder, AnswersToQueriesAreNotKeys) {
  EXPECT_EQ(describe(decode_all("\x1b[?63;1;2;4;6;9;15;22c")), "DA,63,1,2,4,6,9,15,22");
  EXPECT_EQ(describe(decode_all("\x1b[?1;2c")), "DA,1,2");
  EXPECT_EQ(describe(decode_all("\x1b[6;13;6t")), "cell,13,6");
  EXPECT_EQ(describe(decode_all("\x1b[4;325;480t")), "area,325,480");
  EXPECT_EQ(describe(decode_all("\x1b[8;25;80t")), "");  // text area in cells: not asked for
  EXPECT_EQ(describe(decode_all("q\x1b[?62;4c"
                                "w")),
            "71:10 DA,62,4 77:11");
}

TEST(TerminalKeyDecoder, SequencesCutAcrossReadsDecodeTheSame) {
  std::string all;
  for (const NamedCase& c : named_cases) all += c.bytes;
  for (const StrokeCase& c : stroke_cases) {
    const std::string bytes = c.bytes;
    // Those that stand for themselves only when nothing follows are left out.
    if (bytes.empty() || bytes == "\x1b[" || bytes == "\x1b[1;" || bytes == "\xc3" ||
        bytes == "\x1b\x1b")
      continue;
    all += bytes;
  }
  all += "\x1b[?63;4c";
  const std::string whole = describe(decode_all(all));
  EXPECT_EQ(describe(decode_bytewise(all)), whole);
  EXPECT_NE(whole.find("DA,63,4"), std::string::npos);
}

TEST(TerminalKeyDecoder, ALoneEscWaitsForWhatFollowsUntilFlushed) {
  term::KeyDecoder decoder;
  std::vector<InputEvent> events;
  const uint8_t esc = 0x1B;
  term::decode(decoder, &esc, 1, events);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(term::holding(decoder));
  term::flush(decoder, events);
  EXPECT_EQ(describe(events), "1B:01");
  EXPECT_FALSE(term::holding(decoder));

  // The start of a sequence is held the same way, and completed by the next read.
  events.clear();
  const std::string start = "\x1b[2";
  term::decode(decoder, reinterpret_cast<const uint8_t*>(start.data()), start.size(), events);
  EXPECT_TRUE(events.empty());
  const uint8_t tilde = '~';
  term::decode(decoder, &tilde, 1, events);
  EXPECT_EQ(describe(events), stroke_of("Ins"));
  EXPECT_FALSE(term::holding(decoder));
}

TEST(TerminalKeyDecoder, AnOverlongSequenceIsDroppedNotWaitedFor) {
  term::KeyDecoder decoder;
  std::vector<InputEvent> events;
  const std::string junk = "\x1b[" + std::string(300, '1');
  term::decode(decoder, reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), events);
  EXPECT_FALSE(term::holding(decoder));
  // Its rest up to the final byte goes with it; what follows is keys again.
  const std::string rest = "1111~a";
  term::decode(decoder, reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), events);
  EXPECT_EQ(describe(events), "61:1E");
}

// What terminals send of their own accord or late, as replies to queries (ours or another
// program's), reports the user never asked for here, and sequences broken on the way: none of it
// is a key. Each is sent between the keys q and w, which must come through as themselves.
const char* const replies[] = {
    "\x1b]11;rgb:ffff/ffff/ffff\x07",       // background colour, ended by BEL
    "\x1b]10;rgb:0000/0000/0000\x1b\\",     // foreground colour, ended by ST
    "\x1b]4;1;rgb:cdcd/0000/0000\x07",      // a palette entry
    "\x1b]l\xc3\xa9t\xc3\xa9 title\x1b\\",  // a window title, UTF-8 inside
    "\x1b]52;c;aGVsbG8gd29ybGQ=\x07",       // the clipboard
    "\x1bP1$r0;1m\x1b\\",                   // DECRQSS: the graphic rendition
    "\x1bP>|XTerm(379)\x1b\\",              // XTVERSION
    "\x1bP1+r636f6c73=323536\x1b\\",        // XTGETTCAP
    "\x1bP!|00000000\x1b\\",                // tertiary device attributes
    "\x1bP0$r\x1b\\",                       // DECRQSS refused
    "\x1b_Gi=1;OK\x1b\\",                   // kitty graphics' answer (APC)
    "\x1b^private message\x1b\\",           // PM
    "\x1bXstart of string\x1b\\",           // SOS
    "\x1bPq#0;2;0;0;0#1~~@@\x1b\\",         // a sixel image echoed
    "\x1b[9999;9999R",                      // cursor position report
    "\x1b[24;80R",                          // the same at 24,80
    "\x1b[1;80R",                           // row 1: F3 would have a modifier of 2-16
    "\x1b[?24;80;1R",                       // DECXCPR
    "\x1b[0n",                              // device status: ready
    "\x1b[?10n",                            // printer status
    "\x1b[?62;1;4c",                        // primary device attributes (an answer)
    "\x1b[>41;379;0c",                      // secondary device attributes
    "\x1b[?1;2$y",                          // DECRPM
    "\x1b[?0u",                             // kitty keyboard flags
    "\x1b[8;25;80t",                        // text area in cells
    "\x1b[1t",                              // window state
    "\x1b[M !!",                            // X10 mouse: button 1 at 1,1
    "\x1b[M#\x7f\x7f",                      // X10 mouse: release at 95,95
    "\x1b[M \xc3\x80!",                     // X10 mouse, UTF-8 coordinates
    "\x1b[<0;10;5M",                        // SGR mouse press
    "\x1b[<0;10;5m",                        // SGR mouse release
    "\x1b[<35;120;40M",                     // SGR mouse motion
    "\x1b[32;10;5M",                        // urxvt mouse
    "\x1b[I",                               // focus in
    "\x1b[O",                               // focus out
    "\x1b[200~",                            // paste brackets
    "\x1b[201~",                            //
    "\x1b[1$2~",                            // malformed: a parameter after an intermediate
    "\x1b[12\x01"
    "3~",  // malformed: a control inside
    "\x1b[12\xc3\xa9"
    "3~",                  // malformed: a character beyond ASCII inside
    "\x1b[1;2\x18",        // cancelled by CAN
    "\x1b[1;2\x1a",        // cancelled by SUB
    "\x1b]11;rgb:ff\x18",  // a string cancelled by CAN
    "\x1b]0;\x1b\\",       // an empty title
    "\x1bP\x1b\\",         // an empty DCS
};

TEST(TerminalKeyDecoder, TerminalRepliesAndReportsAreNoKeys) {
  for (const char* reply : replies) {
    const std::string bytes = std::string("q") + reply + "w";
    const std::string what = ::testing::PrintToString(std::string(reply));
    // The primary device attributes answer is an answer, not a key.
    const std::string expected =
        std::string(reply) == "\x1b[?62;1;4c" ? "71:10 DA,62,1,4 77:11" : "71:10 77:11";
    EXPECT_EQ(describe(decode_all(bytes)), expected) << what;
    EXPECT_EQ(describe(decode_bytewise(bytes)), expected) << what << " a byte at a time";
  }
}

TEST(TerminalKeyDecoder, AStringEndsAtItsBoundOrAtTheUsersKeys) {
  // A string whose terminator was lost holds nothing back: no wait for more bytes, and Esc,
  // BEL or Ctrl+\ end it, so the user gets the keyboard back.
  EXPECT_EQ(describe(decode_all("\x1b]11;rgb:ff\x1b\r")), "1B:01 0D:1C");
  EXPECT_EQ(describe(decode_all("\x1bP1$r0;1mq\x1c")), "leave");
  term::KeyDecoder decoder;
  std::vector<InputEvent> events;
  const std::string open = "\x1b]11;rgb:ff";
  term::decode(decoder, reinterpret_cast<const uint8_t*>(open.data()), open.size(), events);
  EXPECT_FALSE(term::holding(decoder));
  const std::string long_string(5000, 'x');
  term::decode(decoder, reinterpret_cast<const uint8_t*>(long_string.data()), long_string.size(),
               events);
  // Given up after 4096 bytes past its introducer (9 of them in the first read): the rest are
  // keys again.
  std::string expected;
  for (int n = 0; n < 5000 - (4097 - 9); ++n) expected += n == 0 ? "78:2D" : " 78:2D";
  EXPECT_EQ(describe(events), expected);
}

TEST(TerminalKeyDecoder, CtrlBackslashInItsOwnReadEndsAStringAtOnce) {
  // The string's first bytes in one read, the user's Ctrl+\ (or Enter after an Esc) in the next:
  // the key is decoded as it comes, with no later byte or flush needed, and nothing is held.
  struct Case {
    const char* first;
    const char* second;
    const char* expected;
  };
  const Case cases[] = {
      {"\x1b]11;rgb:ff", "\x1c", "leave"},
      {"\x1bP1$r", "\x1c", "leave"},
      {"\x1b[1;\xd2", "\x1c", "leave"},  // a malformed control sequence
  };
  for (const Case& c : cases) {
    term::KeyDecoder decoder;
    std::vector<InputEvent> events;
    const std::string first = c.first, second = c.second;
    term::decode(decoder, reinterpret_cast<const uint8_t*>(first.data()), first.size(), events);
    term::decode(decoder, reinterpret_cast<const uint8_t*>(second.data()), second.size(), events);
    EXPECT_EQ(describe(events), c.expected) << ::testing::PrintToString(first);
    EXPECT_FALSE(term::holding(decoder)) << ::testing::PrintToString(first);
    term::flush(decoder, events);
    EXPECT_FALSE(term::holding(decoder)) << ::testing::PrintToString(first) << " after a flush";
  }
}

TEST(TerminalKeyDecoder, AnIntroducerAloneIsTheAltKeyItStandsFor) {
  // ESC P and ESC X are what Alt+Shift+P and Alt+Shift+X send where Alt sends an Esc first.
  EXPECT_EQ(describe(decode_all("\x1bP")), "00:19");
  EXPECT_EQ(describe(decode_all("\x1bX")), "00:2D");
  EXPECT_EQ(describe(decode_all("\x1bP\x1bP")), "00:19 00:19");
  EXPECT_EQ(describe(decode_all("\x1b]")), "1B:01 5D:1B");
  EXPECT_EQ(describe(decode_all("\x1bO")), "00:18");
}

}  // namespace
