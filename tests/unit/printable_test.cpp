// Echoed user text: what a terminal would act on is shown escaped, readable text stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "frontend/options.h"

namespace {

struct PrintableCase {
  const char* name;
  std::string text;
  std::string shown;
};

const PrintableCase printable_cases[] = {
    {"plain_ascii", "--keys a,b", "--keys a,b"},
    {"title_sequence", "\x1b]0;x\a", "\\x1B]0;x\\x07"},
    {"delete", "a\x7f", "a\\x7F"},
    {"two_byte_letter", "caf\xc3\xa9", "caf\xc3\xa9"},
    {"three_byte_sign", "\xe2\x82\xac", "\xe2\x82\xac"},
    {"c1_in_utf8",
     "\xc2\x9b"
     "2J",
     "\\xC2\\x9B2J"},
    {"raw_c1_byte",
     "\x9b"
     "2J",
     "\\x9B2J"},
    {"cut_sequence", "ab\xe2\x82", "ab\\xE2\\x82"},
    {"lead_without_continuation", "\xc3x", "\\xC3x"},
    {"latin1_byte", "\xe9t\xe9", "\\xE9t\\xE9"},
};

class Printable : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(Printable, EscapesWhatATerminalWouldActOn) {
  EXPECT_EQ(hosted::printable(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, Printable, ::testing::ValuesIn(printable_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
