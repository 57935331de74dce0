// veldranox-census: every single-precision significand pair the flawed Pentium divider can get
// wrong, divided on the flawed and the correct model; or one pair with --pair X/Y.
//
// The census skips only what is proved harmless: divisors outside the five columns with flawed
// cells, and divisors without six ones in fraction bits 5 to 10. Each remaining divisor is run
// against every dividend on one of the host's cores. Finished divisors go to a checkpoint file
// (see --help), so an interrupted census picks up where it stopped. Only the main thread writes
// and takes the stop signals, so that Ctrl+C ends the census at once whatever it is waiting on.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "census/checkpoint.h"
#include "census/output.h"
#include "census/pair_command.h"
#include "census/picture.h"
#include "census/random_command.h"
#include "census/scan.h"
#include "hosted/command_line.h"
#include "hosted/file_io.h"
#include "hosted/version.h"

namespace census {

namespace {

constexpr const char* usage =
    "veldranox-census: counts the divisions a model of the flawed Pentium divider gets wrong.\n"
    "usage: veldranox-census [options]\n"
    "       veldranox-census --pair X/Y [--precision P] [--rounding R] [--control-word W]\n"
    "                        [--form F]\n"
    "       veldranox-census --trace X/Y [--divider correct|flawed]\n"
    "       veldranox-census --table-plot FILE.png\n"
    "       veldranox-census --random doubles|singles|int32 [--samples N] [--seed S]\n"
    "                        [--threads N]\n"
    "\n"
    "Divides single-precision significand pairs (dividend and divisor in [1, 2), 24 bits) on the\n"
    "flawed and the correct Pentium divider model at extended precision and counts the wrong\n"
    "quotients. Divisors that cannot reach a flawed cell are skipped: those outside the columns\n"
    "1.0001, 1.0100, 1.0111, 1.1010, 1.1101 and those without ones in fraction bits 5 to 10.\n"
    "\n"
    "  --pair X/Y          divide X by Y on both models as FDIV does (X in ST(0)), and print\n"
    "                      the operands, the control word, and for each model the extended\n"
    "                      quotient and the quotient stored as a double and as a single: each\n"
    "                      in decimal to 21, 17 and 9 digits, its bit pattern, and the status\n"
    "                      bits raised (IE DE ZE OE UE PE; C1: rounded up). X and Y: decimal\n"
    "                      (rounded to double), hex floating (0x1.8p3, exact) or an 80-bit\n"
    "                      pattern (0x and 20 hex digits)\n"
    "  --precision P       24, 53 or 64 bits (default 64)\n"
    "  --rounding R        nearest, down, up or zero (default nearest)\n"
    "  --control-word W    the whole control word in hex (default 037F, every exception masked;\n"
    "                      'probe' is the program's 1332h, IE ZE OE unmasked); --precision and\n"
    "                      --rounding then set their fields of it\n"
    "  --form F            fdiv (default), fdivr, fidiv or fidivr: the same division, X / Y,\n"
    "                      with Y (fidiv) or X (fidivr) a 32-bit integer; a line names the form\n"
    "  --trace X/Y         the division's steps on the divider: per step the estimate's row, the\n"
    "                      digit, the partial remainder p exactly (hex) and as its carry-save sum\n"
    "                      and carry words, the first read of a missing cell marked\n"
    "  --divider D         the table --trace follows: flawed (default) or correct\n"
    "  --table-plot FILE   draw the quotient digit table with the flawed cells marked\n"
    "  --random KIND       the flaw's rate for random divisions: pairs of uniform double or\n"
    "                      single significands (doubles, singles) or uniform 32-bit integers\n"
    "                      (int32), drawn only with divisors that can reach a missing cell and\n"
    "                      scaled by those divisors' exact share; one line each for: reaches a\n"
    "                      missing cell, wrong at extended precision, wrong as a double (53-bit\n"
    "                      precision, stored), wrong at single precision, as '1 in N' with the\n"
    "                      exact 95% Poisson interval. The same seed gives the same figures on\n"
    "                      any number of threads\n"
    "  --samples N         pairs to draw (default 2^36 = 68719476736: about 1,600 wrong\n"
    "                      doubles, an interval within about 5% either way; 4e9 is taken)\n"
    "  --seed S            the random draw's seed (default 1)\n"
    "  --divisors I:N      only divisors I .. I+N-1 of the 40960 (in column order)\n"
    "  --divisor D         only the divisor significand D (e.g. 0xBFFFFC), in any column\n"
    "  --dividends A:N     only dividend significands A .. A+N-1 (e.g. 0x800000:4096)\n"
    "  --threads N         worker threads (default: every core)\n"
    "  --checkpoint FILE   progress file (default census.checkpoint); a census started again\n"
    "                      with the same slice resumes from it, and a finished one is read back\n"
    "                      (a device or a FIFO is written but keeps none: /dev/null)\n"
    "  --plot FILE         histogram picture (default census.png)\n"
    "  --list FILE         write the wrong pairs accurate to fewer than 24 bits\n"
    "  --workaround        also divide every pair that reaches a flawed cell as the published\n"
    "                      software workaround does (both operands times 15/16 when the\n"
    "                      divisor's first fraction byte is 1F, 4F, 7F, AF or DF) and count\n"
    "                      what is then still wrong\n"
    "  --check             also divide the slice pair by pair on the full models and compare\n"
    "  --fresh             start over, discarding the checkpoint file's contents\n"
    "  --no-progress       no progress bar even on a terminal\n"
    "  --version           the release and the build\n"
    "\n"
    "Numbers are decimal; hex needs 0x (0x800000). Exit codes: 0 done, 1 a file could not be\n"
    "read or written or the checks disagree, 2 bad options or a refused checkpoint, 129 hung up\n"
    "(SIGHUP), 130 stopped (Ctrl+C), 143 terminated (SIGTERM); a stopped census ends at once,\n"
    "keeps what it wrote whole, and resumes when run again.\n"
    "\n"
    "Checkpoint file: a first line 'veldranox-census checkpoint 2 <slice>', then per finished\n"
    "divisor its touching pairs as 'P <dividend> <divisor> <first bad step> <accurate bits>\n"
    "<wrong e/d/s as 0/1 digits>' (significands in hex) and a closing 'D <divisor> <pairs>\n"
    "<checksum>' (the block's count of 'P' lines, and the FNV-1a hash of them in 8 hex digits).\n"
    "Each divisor's block is written in one piece; on resume, lines after the last 'D' (a block\n"
    "torn by a kill or a full disk) are cut off before anything is appended. Every line is\n"
    "checked when read, every pair divided again, and each block counted and summed; a line that\n"
    "differs refuses the file with its line number and what differs. Version 1 files (a 'D' line\n"
    "without count and checksum) are read with the same checks but those two and continued in\n"
    "their form. A file that is not a checkpoint, or is empty, or is for another slice is refused\n"
    "and left as it is, with the cause named. A regular file is locked while a census runs: a\n"
    "second census on it refuses at once. A read-only checkpoint is read back when it holds the\n"
    "whole slice. A device or a FIFO is written but neither read back nor locked; a FIFO that\n"
    "nobody reads is refused. The plot and the list appear whole or not at all.\n";

[[noreturn]] void leave(int code) {
  // Workers may still be dividing: end at once, without waiting for them or running destructors.
  std::fflush(stderr);
  std::_Exit(code);
}

[[noreturn]] void fail(const std::string& message, int code = 2) {
  std::fprintf(stderr, "veldranox-census: %s\n", hosted::printable(message).c_str());
  leave(code);
}

const char* signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "Ctrl+C (SIGINT)";
    case SIGHUP:
      return "a hang-up (SIGHUP)";
    default:
      return "SIGTERM";
  }
}

// Text to standard output; a failure ends the run with exit code 1, a stop with the signal's.
void write_out(const std::string& text) {
  if (write_unless_stopped(STDOUT_FILENO, text)) return;
  if (stop_signal != 0) {
    fail(std::string("stopped by ") + signal_name(stop_signal) + " while writing the figures",
         128 + stop_signal);
  }
  fail("cannot write to standard output: " + reason_of(errno), 1);
}

// A write that failed: exit code 1, or the signal's when a stop signal cut it short.
[[noreturn]] void fail_writing(const std::string& error) {
  fail(error, stop_signal != 0 ? 128 + stop_signal : 1);
}

// Decimal digits, or hex digits after 0x; nothing else, and nothing that overflows 64 bits.
bool parse_number(const std::string& text, uint64_t& value) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty()) return false;
  const int base = hex ? 16 : 10;
  uint64_t v = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    if (v > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  value = v;
  return true;
}

// I:N with both numbers, N at least 1, and I .. I+N-1 inside [low, end), checked without overflow.
bool parse_range(const std::string& text, uint64_t low, uint64_t end, uint64_t& first,
                 uint64_t& count) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  return parse_number(text.substr(0, colon), first) &&
         parse_number(text.substr(colon + 1), count) && count > 0 && first >= low && first < end &&
         count <= end - first;
}

// --pair and --trace: one division, alone on the command line with the options that go with it.
int run_pair(const PairRequest& request, bool alone) {
  if (!wanted(request)) {
    fail(
        "--precision, --rounding, --control-word, --form and --divider go with --pair X/Y or "
        "--trace X/Y");
  }
  if (!alone) {
    fail(
        "--pair X/Y and --trace X/Y take no other options than --precision, --rounding, "
        "--control-word, --form and --divider");
  }
  std::string output;
  std::string error;
  if (!run_pair_request(request, output, error)) fail(error);
  write_out(output);
  return 0;
}

bool stopped() {
  return stop_signal != 0;
}

// --random: the flaw's rate for random divisions, alone with its options.
int run_random_command(const std::string& kind_name, uint64_t samples, uint64_t seed,
                       unsigned threads, bool progress, bool alone) {
  RandomKind kind;
  if (!random_kind(kind_name, kind))
    fail("--samples and --seed go with --random doubles|singles|int32");
  if (!alone) {
    fail("--random takes no other options than --samples, --seed, --threads and --no-progress");
  }
  const std::string report = run_random(kind, samples, seed, threads, progress, &stopped);
  if (stop_signal != 0) {
    fail(std::string("stopped by ") + signal_name(stop_signal) + "; nothing measured",
         128 + stop_signal);
  }
  write_out(report);
  return 0;
}

struct Slice {
  std::vector<uint32_t> divisors;
  uint32_t first_dividend = lowest_significand;
  uint32_t dividend_count = significand_count;
  std::string description;
};

// Everything the command line sets.
struct Settings {
  std::string checkpoint = "census.checkpoint";
  std::string plot = "census.png";
  std::string list;
  std::string table_plot;
  unsigned threads = std::thread::hardware_concurrency();
  bool progress = isatty(STDERR_FILENO) != 0;
  bool check = false;
  bool fresh = false;
  bool workaround = false;
  Slice slice;
  PairRequest pair;  // --pair or --trace, and the options that go with them
  bool pair_options = false;
  bool pair_alone = false;  // only such options were given
  std::string random;       // --random's kind, or empty
  uint64_t samples = default_random_samples;
  uint64_t seed = default_random_seed;
  bool random_options = false;
  bool random_alone = false;  // only --random's options were given
};

// One option of the command line: its name, whether it takes a value, whether it may go with
// --pair, and what it does with its value (an empty text when taken, otherwise why not).
struct Option {
  const char* name;
  bool takes_value;
  bool with_pair;
  std::function<std::string(const std::string& value)> take;
};

std::vector<Option> options_of(Settings& s) {
  const auto flag = [](bool& setting) {
    return [&setting](const std::string&) {
      setting = true;
      return std::string();
    };
  };
  // The one-division options, read by the --pair and --trace commands' own parser.
  const auto pair_option = [&s](const char* name) {
    return [&s, name](const std::string& value) {
      std::string error;
      s.pair_options = true;
      take_pair_option(name, value, s.pair, error);
      return error;
    };
  };
  const auto text = [](std::string& setting) {
    return [&setting](const std::string& value) {
      setting = value;
      return std::string();
    };
  };
  return {
      {"--pair", true, true, pair_option("--pair")},
      {"--trace", true, true, pair_option("--trace")},
      {"--precision", true, true, pair_option("--precision")},
      {"--rounding", true, true, pair_option("--rounding")},
      {"--control-word", true, true, pair_option("--control-word")},
      {"--form", true, true, pair_option("--form")},
      {"--divider", true, true, pair_option("--divider")},
      {"--random", true, false,
       [&s](const std::string& value) {
         RandomKind kind;
         s.random_options = true;
         if (!random_kind(value, kind)) {
           return "--random wants doubles, singles or int32, not '" + hosted::printable(value) +
                  "'";
         }
         s.random = value;
         return std::string();
       }},
      {"--samples", true, false,
       [&s](const std::string& value) {
         s.random_options = true;
         if (!parse_samples(value, s.samples)) {
           return std::string(
               "--samples wants a whole number of pairs from 1 to 2^62 (68719476736, 4e9)");
         }
         return std::string();
       }},
      {"--seed", true, false,
       [&s](const std::string& value) {
         s.random_options = true;
         if (!parse_number(value, s.seed)) {
           return std::string("--seed wants a number below 2^64 (decimal, or hex after 0x)");
         }
         return std::string();
       }},
      {"--table-plot", true, false, text(s.table_plot)},
      {"--divisors", true, false,
       [&s](const std::string& value) {
         uint64_t first = 0;
         uint64_t count = 0;
         if (!parse_range(value, 0, divisor_count, first, count)) {
           return std::string("--divisors wants I:N within 0:40960");
         }
         s.slice.divisors.clear();
         for (uint64_t d = first; d < first + count; ++d) {
           s.slice.divisors.push_back(divisor(static_cast<uint32_t>(d)));
         }
         s.slice.description = "divisors " + std::to_string(first) + ":" + std::to_string(count);
         return std::string();
       }},
      {"--divisor", true, false,
       [&s](const std::string& value) {
         uint64_t d = 0;
         if (!parse_number(value, d) || d < lowest_significand || d >= 2 * lowest_significand) {
           return std::string("--divisor wants a 24-bit significand from 0x800000 to 0xFFFFFF");
         }
         s.slice.divisors = {static_cast<uint32_t>(d)};
         s.slice.description = "divisor " + hex6_text(static_cast<uint32_t>(d));
         return std::string();
       }},
      {"--dividends", true, false,
       [&s](const std::string& value) {
         uint64_t first = 0;
         uint64_t count = 0;
         if (!parse_range(value, lowest_significand, 2 * uint64_t{lowest_significand}, first,
                          count)) {
           return std::string("--dividends wants A:N with significands from 0x800000 to 0xFFFFFF");
         }
         s.slice.first_dividend = static_cast<uint32_t>(first);
         s.slice.dividend_count = static_cast<uint32_t>(count);
         return std::string();
       }},
      {"--threads", true, false,
       [&s](const std::string& value) {
         uint64_t count = 0;
         if (!parse_number(value, count) || count == 0 || count > 1024) {
           return std::string("--threads wants a number from 1 to 1024");
         }
         s.threads = static_cast<unsigned>(count);
         return std::string();
       }},
      {"--checkpoint", true, false, text(s.checkpoint)},
      {"--plot", true, false, text(s.plot)},
      {"--list", true, false, text(s.list)},
      {"--workaround", false, false, flag(s.workaround)},
      {"--check", false, false, flag(s.check)},
      {"--fresh", false, false, flag(s.fresh)},
      {"--no-progress", false, false,
       [&s](const std::string&) {
         s.progress = false;
         return std::string();
       }},
  };
}

// Reads the command line into settings; --help and --version are answered here.
void parse_settings(const std::vector<std::string>& args, Settings& settings) {
  const std::vector<Option> options = options_of(settings);
  std::vector<std::string> names;
  std::vector<std::string> flags;
  for (const Option& o : options) (o.takes_value ? names : flags).push_back(o.name);
  std::vector<const Option*> given;
  std::string error;
  const hosted::CommandLine result = hosted::parse_command_line(
      args, names,
      [&](const std::string& name, const std::string& value, std::string& why) {
        for (const Option& o : options) {
          if (name != o.name) continue;
          given.push_back(&o);
          why = o.take(value);
          return why.empty() ? hosted::OptionResult::taken : hosted::OptionResult::bad_value;
        }
        return hosted::OptionResult::not_mine;
      },
      error, flags);
  switch (result) {
    case hosted::CommandLine::help:
      write_out(usage);
      leave(0);
    case hosted::CommandLine::version:
      write_out(hosted::version_line("veldranox-census") + "\n");
      leave(0);
    case hosted::CommandLine::bad:
      fail(error);
    case hosted::CommandLine::run:
      break;
  }
  settings.pair_alone = true;
  for (const Option* o : given) settings.pair_alone = settings.pair_alone && o->with_pair;
  settings.random_alone = true;
  for (const Option* o : given) {
    const std::string name = o->name;
    settings.random_alone =
        settings.random_alone && (name == "--random" || name == "--samples" || name == "--seed" ||
                                  name == "--threads" || name == "--no-progress");
  }
}

std::string duration(double seconds) {
  long s = std::lround(seconds);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ldh%02ldm%02lds", s / 3600, s / 60 % 60, s % 60);
  } else if (s >= 60) {
    std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lds", s);
  }
  return text;
}

// printf into a string.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

unsigned long long ull(uint64_t v) {
  return static_cast<unsigned long long>(v);
}

std::string figures_of(const Tally& tally) {
  std::string out;
  out += format("  reach a flawed cell            %llu\n", ull(tally.touching));
  out += format("  wrong at extended (64 bits)    %llu\n", ull(tally.wrong_extended));
  out += format("  wrong at double (53 bits)      %llu\n", ull(tally.wrong_double));
  out += format("  wrong at single (24 bits)      %llu\n", ull(tally.wrong_single));
  out += format("  accurate to fewer than 24 bits %llu\n", ull(tally.below_single));
  return out;
}

std::string results_of(const Slice& slice, const Tally& tally, double seconds, unsigned threads) {
  const uint64_t all_pairs = uint64_t{1} << 46;
  std::string out = "Single-precision significand pairs on the flawed Pentium divider model\n\n";
  out += format(
      "  dividends                      %s .. %s (%u)\n", hex6_text(slice.first_dividend).c_str(),
      hex6_text(slice.first_dividend + slice.dividend_count - 1).c_str(), slice.dividend_count);
  out += format("  divisors                       %zu (%s)\n", slice.divisors.size(),
                slice.description.c_str());
  out +=
      format("  pairs divided                  %llu of %llu\n", ull(tally.pairs), ull(all_pairs));
  out += figures_of(tally);
  if (tally.wrong_extended > 0) {
    out +=
        format("  least accurate                 %d bits (%llu pairs)\n", tally.least_accurate_bits,
               ull(tally.by_accurate_bits[tally.least_accurate_bits]));
  }
  out += format("  time                           %s on %u threads\n", duration(seconds).c_str(),
                threads);
  // A 64-bit quotient has no bit 65: one accurate to 64 bits and still wrong is a unit off in
  // its last bit.
  out += "\n  accurate bits  first wrong bit  wrong quotients\n";
  for (int b = 0; b < histogram_size; ++b) {
    if (tally.by_accurate_bits[b] == 0) continue;
    out += format("  %13d  %15d  %15llu\n", b, b + 1 < 64 ? b + 1 : 64,
                  ull(tally.by_accurate_bits[b]));
  }
  out += "\n  first flawed step  pairs reaching it\n";
  for (int k = 0; k < srt::steps; ++k) {
    if (tally.by_first_bad_step[k] == 0) continue;
    out += format("  %17d  %17llu\n", k, ull(tally.by_first_bad_step[k]));
  }
  return out;
}

// The pairs that reach a flawed cell divided again as the workaround divides them. A scaled
// divisor outside the five columns reaches no flawed cell with any dividend, so when none lands
// in one the figures hold for the whole slice.
std::string workaround_results(const Slice& slice,
                               const std::map<uint32_t, std::vector<Pair>>& done) {
  Tally tally;
  uint64_t divided = 0;
  size_t scaled = 0;
  size_t into_flawed_column = 0;
  for (const uint32_t d : slice.divisors) {
    if (workaround_scales(d)) {
      ++scaled;
      for (const int c : flawed_columns) {
        if (workaround_column(d) == c) ++into_flawed_column;
      }
    }
    for (const Pair& p : done.at(d)) {
      tally.add(classify_with_workaround(p.dividend, p.divisor));
      ++divided;
    }
  }
  std::string out =
      "\n  With the workaround (both operands times 15/16 when the divisor's first fraction byte\n"
      "  is 1F, 4F, 7F, AF or DF, then divided on the flawed model):\n";
  out += format("  divisors scaled                %zu of %zu (%zu into a flawed column)\n", scaled,
                slice.divisors.size(), into_flawed_column);
  out += format("  pairs divided again            %llu (every pair that reached a flawed cell)\n",
                ull(divided));
  out += figures_of(tally);
  return out;
}

// What a stopped census says of its checkpoint, which is never called kept unless it is.
std::string stop_message(const Checkpoint& file, size_t kept, size_t total, bool closed,
                         const std::string& close_error) {
  const std::string stopped = std::string("stopped by ") + signal_name(stop_signal);
  const std::string counted = std::to_string(kept) + " of " + std::to_string(total) + " divisors";
  if (!file.keeps) {
    return stopped + " with " + counted + " done; checkpoint " + file.path +
           " is not a file and keeps none: a new run starts over";
  }
  if (!closed) return stopped + ", but " + close_error + ": what it keeps is uncertain";
  return stopped + " with " + counted + " kept in " + file.path +
         (file.torn ? " (the block being written was cut short; the next run cuts it off)" : "") +
         "; run the same command again to resume";
}

// The progress bar on the standard error, drawn at most four times a second.
struct Progress {
  bool shown;
  size_t total;  // divisors of the slice
  size_t todo;   // of them not done before this run
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_drawn = start;
};

void draw_progress(Progress& progress, size_t written) {
  const auto now = std::chrono::steady_clock::now();
  if (!progress.shown ||
      (now - progress.last_drawn < std::chrono::milliseconds(250) && written < progress.todo)) {
    return;
  }
  progress.last_drawn = now;
  const double elapsed = std::chrono::duration<double>(now - progress.start).count();
  const size_t all_done = progress.total - progress.todo + written;
  const double fraction = static_cast<double>(all_done) / static_cast<double>(progress.total);
  const int width = 30;
  const int filled = static_cast<int>(fraction * width);
  std::string bar(static_cast<size_t>(filled), '#');
  bar += std::string(static_cast<size_t>(width - filled), '.');
  const std::string left = written > 0 ? duration(elapsed / static_cast<double>(written) *
                                                  static_cast<double>(progress.todo - written)) +
                                             " left"
                                       : "";
  std::fprintf(stderr, "\r[%s] %5.1f%%  %zu/%zu divisors  %s elapsed  %s   ", bar.c_str(),
               fraction * 100, all_done, progress.total, duration(elapsed).c_str(), left.c_str());
}

// Blocks the stop signals in the threads started while it lives, so that they reach the main
// thread, the one that writes.
struct SignalsToMainThread {
  sigset_t stops{};
  SignalsToMainThread() {
    sigemptyset(&stops);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  }
  ~SignalsToMainThread() { pthread_sigmask(SIG_UNBLOCK, &stops, nullptr); }
};

// --check: the divisor divided again pair by pair on the full models; false, said on the
// standard error, when they find other pairs than the scan or classify one otherwise.
bool full_models_agree(uint32_t divisor, const Slice& slice, const std::vector<Pair>& pairs) {
  std::vector<Pair> direct;
  divide_slice_directly(divisor, slice.first_dividend, slice.dividend_count, &direct);
  if (direct == pairs) return true;
  std::fprintf(stderr, "\nveldranox-census: divisor %s: the scan and the full models disagree\n",
               hex6_text(divisor).c_str());
  return false;
}

// One divisor's pairs as a worker finished them. A block the full models disagree with is never
// written, so that a census run again checks that divisor again.
struct Block {
  uint32_t divisor;
  std::vector<Pair> pairs;
  bool agreed;
};

// The workers: each takes the next divisor to do, scans it (and checks it, with --check) and
// hands the block to the main thread.
struct Pool {
  std::mutex lock;
  std::condition_variable block_ready;
  std::vector<Block> finished;
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
};

void start_pool(Pool& pool, const std::vector<uint32_t>& todo, const Settings& settings) {
  const auto work = [&pool, &todo, &settings]() {
    const Slice& slice = settings.slice;
    while (stop_signal == 0) {
      const size_t i = pool.next++;
      if (i >= todo.size()) return;
      Block block{todo[i], {}, true};
      scan_slice(block.divisor, slice.first_dividend, slice.dividend_count, &block.pairs);
      if (settings.check) block.agreed = full_models_agree(block.divisor, slice, block.pairs);
      std::lock_guard<std::mutex> guard(pool.lock);
      pool.finished.push_back(std::move(block));
      pool.block_ready.notify_one();
    }
  };
  const unsigned threads = settings.threads == 0 ? 1 : settings.threads;
  const SignalsToMainThread blocked;
  for (unsigned t = 0; t < threads && t < todo.size(); ++t) pool.threads.emplace_back(work);
}

// The blocks finished since the last look, after waiting a quarter of a second at most.
std::vector<Block> take_finished(Pool& pool) {
  std::vector<Block> ready;
  std::unique_lock<std::mutex> held(pool.lock);
  pool.block_ready.wait_for(held, std::chrono::milliseconds(250),
                            [&] { return !pool.finished.empty() || stop_signal != 0; });
  ready.swap(pool.finished);
  return ready;
}

// The main thread's part while the workers divide: each finished block appended to the
// checkpoint (unless the full models disagreed with it) and kept in its done divisors, the
// progress drawn, until every divisor to do is in or a stop signal came. False when a block
// disagreed.
bool write_blocks(Pool& pool, const std::vector<uint32_t>& todo, Checkpoint& file,
                  Progress& progress) {
  bool agreed = true;
  std::string error;
  size_t written = 0;
  while (written < todo.size() && stop_signal == 0) {
    for (Block& block : take_finished(pool)) {
      if (block.agreed && !append_block(file, block.divisor, block.pairs, error)) {
        if (stop_signal != 0) break;
        fail(error, 1);
      }
      agreed = agreed && block.agreed;
      file.done[block.divisor] = std::move(block.pairs);
      ++written;
    }
    draw_progress(progress, written);
  }
  if (progress.shown) std::fprintf(stderr, "\n");
  return agreed;
}

// The figures of the finished slice, the plot and the list.
void write_results(const Settings& settings, const Checkpoint& file, double seconds) {
  const Slice& slice = settings.slice;
  Tally tally;
  std::string below;
  for (uint32_t d : slice.divisors) {
    Tally one;
    one.pairs = slice.dividend_count;
    for (const Pair& p : file.done.at(d)) {
      one.add(p);
      if (p.wrong_extended && p.accurate_bits < 24) {
        below += format("%06X / %06X  first flawed step %d  accurate to %d bits\n", p.dividend,
                        p.divisor, p.first_bad_step, p.accurate_bits);
      }
    }
    tally.add(one);
  }
  std::string results =
      results_of(slice, tally, seconds, settings.threads == 0 ? 1 : settings.threads);
  if (file.resumed) results += "  (resumed from " + settings.checkpoint + ")\n";
  if (settings.workaround) results += workaround_results(slice, file.done);
  write_out(results);
  std::string error;
  if (!write_whole(settings.plot, histogram_png(tally), error)) fail_writing(error);
  if (!settings.list.empty() && !write_whole(settings.list, below, error)) fail_writing(error);
}

// The census of the slice the settings choose: resumed from the checkpoint, the rest divided by
// the pool, written as it comes, and the results of the whole slice.
int run_census(Settings& settings) {
  Slice& slice = settings.slice;
  if (slice.divisors.empty()) {
    for (uint32_t d = 0; d < divisor_count; ++d) slice.divisors.push_back(divisor(d));
    slice.description = "all five columns, bits 5-10 ones";
  }
  Checkpoint file;
  std::string error;
  const std::string description = slice.description + " dividends " +
                                  hex6_text(slice.first_dividend) + ":" +
                                  std::to_string(slice.dividend_count);
  if (!open_checkpoint(settings.checkpoint,
                       {description, slice.divisors, slice.first_dividend, slice.dividend_count},
                       settings.fresh, file, error)) {
    if (stop_signal != 0) fail(error, 128 + stop_signal);
    fail(error, file.io_failed ? 1 : 2);
  }
  std::vector<uint32_t> todo;
  for (uint32_t d : slice.divisors) {
    if (!file.done.count(d)) todo.push_back(d);
  }
  Progress progress{settings.progress, slice.divisors.size(), todo.size()};
  Pool pool;
  start_pool(pool, todo, settings);
  const bool agreed = write_blocks(pool, todo, file, progress);
  const bool closed = close_checkpoint(file, error);
  if (stop_signal != 0) {
    fail(stop_message(file, file.done.size(), slice.divisors.size(), closed, error),
         closed ? 128 + stop_signal : 1);
  }
  if (!closed) fail(error, 1);
  for (auto& t : pool.threads) t.join();
  write_results(
      settings, file,
      std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.start).count());
  if (!agreed) fail("the scan and the full models disagree", 1);
  return 0;
}

int run(const std::vector<std::string>& args) {
  catch_stop_signals();
  Settings settings;
  parse_settings(args, settings);
  if (settings.pair_options) return run_pair(settings.pair, settings.pair_alone);
  if (settings.random_options) {
    return run_random_command(settings.random, settings.samples, settings.seed,
                              settings.threads == 0 ? 1 : settings.threads, settings.progress,
                              settings.random_alone);
  }
  std::string error;
  // Before anything is written: the checkpoint is read back too, so a picture or list written
  // over it would lose the census's work. --table-plot alone writes nothing else.
  const bool census = !settings.slice.divisors.empty() || settings.table_plot.empty();
  if (census && hosted::same_file_named_twice({{"--checkpoint", settings.checkpoint},
                                               {"--plot", settings.plot},
                                               {"--list", settings.list},
                                               {"--table-plot", settings.table_plot}},
                                              {}, error)) {
    fail(error);
  }
  // --divisors and --divisor each choose at least one divisor.
  if (!settings.table_plot.empty()) {
    if (settings.slice.divisors.empty()) return 0;
  }
  return run_census(settings);
}

}  // namespace

}  // namespace census

int main(int argc, char** argv) {
  return census::run(std::vector<std::string>(argv + 1, argv + argc));
}
