// The page's calculator: one division on the correct and the flawed divider model, the lines
// `veldranox-census --pair` prints, and the flawed division's steps as `--trace` prints them,
// with their rows and digits for drawing on the digit table. Answers are JSON texts; bad input
// is an answer too, naming the field and why.
#include <emscripten.h>

#include <string>

#include "fpu/unit.h"
#include "srt/divider.h"

namespace web {
namespace {

std::string answer;

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out + "\"";
}

const char* refused(const char* field, const std::string& message) {
  answer = std::string("{\"ok\":false,\"field\":") + quoted(field) +
           ",\"message\":" + quoted(message) + "}";
  return answer.c_str();
}

template <typename Number>
std::string json_list(const Number* values, int count) {
  std::string out = "[";
  for (int k = 0; k < count; ++k) out += (k ? "," : "") + std::to_string(values[k]);
  return out + "]";
}

}  // namespace
}  // namespace web

extern "C" {

// x / y under the control word ("037F" or "1332") with its precision ("24", "53", "64") and
// rounding ("nearest", "down", "up", "zero") fields set:
// {"ok":true,"lines":..., "control":"--control-word ...", "steps":[...], "column":c,
// "rows":[...], "digits":[...], "bad_step":k}, the steps those of the flawed division (none when
// an operand is zero, infinite or a NaN: a zero divisor is ZE, 0 / 0 IE, as on the unit), or
// {"ok":false,"field":"dividend"|"divisor"|..., "message":...}.
EMSCRIPTEN_KEEPALIVE const char* calculator_divide(const char* x_text, const char* y_text,
                                                   const char* control, const char* precision,
                                                   const char* rounding) {
  using web::answer;
  soft_float::Extended x;
  soft_float::Extended y;
  std::string why;
  if (!srt::parse_operand(x_text, x, why))
    return web::refused("dividend", "The dividend " + why + ".");
  if (!srt::parse_operand(y_text, y, why))
    return web::refused("divisor", "The divisor " + why + ".");
  uint16_t control_word = 0;
  if (!srt::parse_control_word(control, control_word) ||
      !srt::set_precision(precision, control_word) || !srt::set_rounding(rounding, control_word)) {
    return web::refused("control", "The control word's fields are not ones the unit has.");
  }

  answer = "{\"ok\":true,\"lines\":" + web::quoted(srt::pair_lines(x, y, control_word));
  if (srt::traceable(x, y)) {
    const srt::TraceText text = srt::trace_text(x, y, srt::Table::flawed);
    std::string steps;
    for (const std::string& step : text.steps)
      steps += (steps.empty() ? "" : ",") + web::quoted(step);
    answer += ",\"heading\":" + web::quoted(text.heading) + ",\"steps\":[" + steps +
              "],\"ending\":" + web::quoted(text.ending);
    answer += ",\"column\":" + std::to_string(text.trace.column);
    answer += ",\"rows\":" + web::json_list(text.trace.row, srt::steps);
    answer += ",\"digits\":" + web::json_list(text.trace.digit, srt::steps);
    answer += ",\"bad_step\":" + std::to_string(text.trace.first_bad_step);
  }
  answer += "}";
  return answer.c_str();
}

// The quotient digit table: {"correct":[16 columns of 128 rows, row -64 first],"flawed":...,
// "reachable":[...]}.
EMSCRIPTEN_KEEPALIVE const char* calculator_table() {
  using web::answer;
  answer = "{";
  const struct {
    const char* name;
    srt::Table table;
  } tables[] = {{"correct", srt::Table::correct}, {"flawed", srt::Table::flawed}};
  for (const auto& t : tables) {
    answer += web::quoted(t.name) + ":[";
    for (int column = 0; column < srt::columns; ++column) {
      answer += column ? ",[" : "[";
      for (int row = -64; row < 64; ++row) {
        answer += (row > -64 ? "," : "") + std::to_string(srt::digit(t.table, column, row));
      }
      answer += "]";
    }
    answer += "],";
  }
  answer += "\"reachable\":[";
  for (int column = 0; column < srt::columns; ++column) {
    answer += column ? ",[" : "[";
    for (int row = -64; row < 64; ++row) {
      answer += (row > -64 ? "," : "") + std::string(srt::reachable(column, row) ? "1" : "0");
    }
    answer += "]";
  }
  answer += "]}";
  return answer.c_str();
}

}  // extern "C"
