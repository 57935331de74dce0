// veldranox-census's one-division commands: --pair X/Y and --trace X/Y, with the options that go
// with them (--precision, --rounding, --control-word, --form, --divider).
#pragma once

#include <string>
#include <vector>

#include "hosted/command_line.h"
#include "srt/divider.h"

namespace census {

struct PairRequest {
  std::string pair;   // X/Y for --pair, or empty
  std::string trace;  // X/Y for --trace, or empty
  std::string control_word, precision, rounding;
  std::string form = "fdiv";                // fdiv, fdivr, fidiv or fidivr: which operand is where
  srt::Table divider = srt::Table::flawed;  // --trace's
};

// The options above, each with its value; not_mine for any other option.
hosted::OptionResult take_pair_option(const std::string& option, const std::string& value,
                                      PairRequest& request, std::string& error);

// Whether the request asks for a division at all.
bool wanted(const PairRequest& request);

// Prints what the request asks for; false with a one-line reason for operands or options that
// do not make a division.
bool run_pair_request(const PairRequest& request, std::string& output, std::string& error);

}  // namespace census
