#include "census/pair_command.h"

#include <cstdlib>
#include <cstring>

namespace census {

namespace {

// The x87's divide instructions that take the same divider, X / Y each: where each operand
// is, and which one is a 32-bit integer in memory.
const struct {
  const char* name;
  const char* line;
  bool integer_divisor;
  bool integer_dividend;
} forms[] = {
    {"fdiv", "FDIV: ST(0) = ST(0) / ST(i), the dividend in ST(0)", false, false},
    {"fdivr", "FDIVR: ST(0) = ST(i) / ST(0), the divisor in ST(0); the same division", false,
     false},
    {"fidiv", "FIDIV m32int: ST(0) = ST(0) / the integer, widened exactly; the same division", true,
     false},
    {"fidivr", "FIDIVR m32int: ST(0) = the integer / ST(0), widened exactly; the same division",
     false, true},
};

// A 32-bit integer in decimal, as FIDIV's memory operand holds it.
bool integer_operand(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  const size_t end = text.find_last_not_of(" \t");
  if (start == std::string::npos) return false;
  const std::string digits = text.substr(start, end - start + 1);
  const size_t first = (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
  if (first == digits.size() || digits.size() > 12 ||
      digits.find_first_not_of("0123456789", first) != std::string::npos) {
    return false;
  }
  const long long value = std::strtoll(digits.c_str(), nullptr, 10);
  return value >= -2147483648LL && value <= 2147483647LL;
}

struct Operands {
  soft_float::Extended dividend;
  soft_float::Extended divisor;
};

bool split(const std::string& option, const std::string& text, Operands& operands,
           std::string& error) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) {
    error = option + " wants X/Y, each " + srt::operand_forms + ", not '" +
            hosted::printable(text) + "'";
    return false;
  }
  std::string why;
  if (!srt::parse_operand(text.substr(0, slash), operands.dividend, why)) {
    error = option + ": the dividend '" + hosted::printable(text.substr(0, slash)) + "' " + why;
    return false;
  }
  if (!srt::parse_operand(text.substr(slash + 1), operands.divisor, why)) {
    error = option + ": the divisor '" + hosted::printable(text.substr(slash + 1)) + "' " + why;
    return false;
  }
  return true;
}

}  // namespace

hosted::OptionResult take_pair_option(const std::string& option, const std::string& value,
                                      PairRequest& request, std::string& error) {
  uint16_t word = 0;
  if (option == "--pair") {
    request.pair = value;
  } else if (option == "--trace") {
    request.trace = value;
  } else if (option == "--control-word") {
    if (value != "probe" && !srt::parse_control_word(value, word)) {
      error = "--control-word wants a 16-bit word in hex (037F, 1332h, 0x1332) or 'probe', not '" +
              hosted::printable(value) + "'";
      return hosted::OptionResult::bad_value;
    }
    request.control_word = value;
  } else if (option == "--precision") {
    if (!srt::set_precision(value, word)) {
      error = "--precision wants 24, 53 or 64, not '" + hosted::printable(value) + "'";
      return hosted::OptionResult::bad_value;
    }
    request.precision = value;
  } else if (option == "--rounding") {
    if (!srt::set_rounding(value, word)) {
      error = "--rounding wants nearest, down, up or zero, not '" + hosted::printable(value) + "'";
      return hosted::OptionResult::bad_value;
    }
    request.rounding = value;
  } else if (option == "--form") {
    bool known = false;
    for (const auto& form : forms) known = known || value == form.name;
    if (!known) {
      error = "--form wants fdiv, fdivr, fidiv or fidivr, not '" + hosted::printable(value) + "'";
      return hosted::OptionResult::bad_value;
    }
    request.form = value;
  } else if (option == "--divider") {
    if (value != "correct" && value != "flawed") {
      error = "--divider wants correct or flawed, not '" + hosted::printable(value) + "'";
      return hosted::OptionResult::bad_value;
    }
    request.divider = value == "correct" ? srt::Table::correct : srt::Table::flawed;
  } else {
    return hosted::OptionResult::not_mine;
  }
  return hosted::OptionResult::taken;
}

bool wanted(const PairRequest& request) {
  return !request.pair.empty() || !request.trace.empty();
}

bool run_pair_request(const PairRequest& request, std::string& output, std::string& error) {
  // The control word first, then the fields the other two options set, whatever their order.
  uint16_t control_word = fpu::initial_control_word;
  if (request.control_word == "probe") {
    control_word = fpu::run_control_word;
  } else if (!request.control_word.empty()) {
    srt::parse_control_word(request.control_word, control_word);
  }
  if (!request.precision.empty()) srt::set_precision(request.precision, control_word);
  if (!request.rounding.empty()) srt::set_rounding(request.rounding, control_word);
  if (!request.pair.empty()) {
    Operands operands;
    if (!split("--pair", request.pair, operands, error)) return false;
    for (const auto& form : forms) {
      if (request.form != form.name) continue;
      const size_t slash = request.pair.find('/');
      if ((form.integer_dividend && !integer_operand(request.pair.substr(0, slash))) ||
          (form.integer_divisor && !integer_operand(request.pair.substr(slash + 1)))) {
        error = std::string("--form ") + form.name + ": the " +
                (form.integer_dividend ? "dividend" : "divisor") +
                " must be a 32-bit integer in decimal";
        return false;
      }
      if (request.form != "fdiv") output += std::string(form.line) + "\n";
    }
    output += srt::pair_lines(operands.dividend, operands.divisor, control_word);
  }
  if (!request.trace.empty()) {
    Operands operands;
    if (!split("--trace", request.trace, operands, error)) return false;
    if (!srt::traceable(operands.dividend, operands.divisor)) {
      error = "--trace: the divider runs only for finite, non-zero operands";
      return false;
    }
    const srt::TraceText trace =
        srt::trace_text(operands.dividend, operands.divisor, request.divider);
    output += trace.heading + "\n";
    for (const std::string& step : trace.steps) output += step + "\n";
    output += trace.ending + "\n";
  }
  return true;
}

}  // namespace census
