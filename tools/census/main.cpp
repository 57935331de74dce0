// veldranox-census: every single-precision significand pair the flawed Pentium divider can get
// wrong, divided on the flawed and the correct model; or one pair with --pair X/Y.
//
// The census skips only what is proved harmless: divisors outside the five columns with flawed
// cells, and divisors without six ones in fraction bits 5 to 10. Each remaining divisor is run
// against every dividend on one of the host's cores. Finished divisors go to a checkpoint file
// (see --help), so an interrupted census picks up where it stopped.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "census.h"
#include "driver/float_unit.h"
#include "driver/soft_float.h"
#include "pair.h"
#include "platform/pc/srt_divider.h"

namespace {

using pc::census::Pair;
using pc::census::Tally;

constexpr const char* usage =
    "usage: veldranox-census [options]\n"
    "       veldranox-census --pair X/Y\n"
    "       veldranox-census --table-plot FILE.png\n"
    "\n"
    "Divides single-precision significand pairs (dividend and divisor in [1, 2), 24 bits) on the\n"
    "flawed and the correct Pentium divider model at extended precision and counts the wrong\n"
    "quotients. Divisors that cannot reach a flawed cell are skipped: those outside the columns\n"
    "1.0001, 1.0100, 1.0111, 1.1010, 1.1101 and those without ones in fraction bits 5 to 10.\n"
    "\n"
    "  --pair X/Y          divide X by Y (decimal numbers, rounded to double) on both models and\n"
    "                      print 'correct EXT DOUBLE' and 'flawed EXT DOUBLE': EXT the 64-bit\n"
    "                      quotient to 20 significant digits, DOUBLE it stored as a double\n"
    "  --table-plot FILE   draw the quotient digit table with the flawed cells marked\n"
    "  --divisors I:N      only divisors I .. I+N-1 of the 40960 (in column order)\n"
    "  --divisor D         only the divisor significand D (e.g. 0xBFFFFC), in any column\n"
    "  --dividends A:N     only dividend significands A .. A+N-1 (e.g. 0x800000:4096)\n"
    "  --threads N         worker threads (default: every core)\n"
    "  --checkpoint FILE   progress file (default census.checkpoint); a census started again\n"
    "                      with the same slice resumes from it, and a finished one is read back\n"
    "  --plot FILE         histogram picture (default census.png)\n"
    "  --list FILE         write the wrong pairs accurate to fewer than 24 bits\n"
    "  --check             also divide the slice pair by pair on the full models and compare\n"
    "  --fresh             start over, discarding the checkpoint file's contents\n"
    "  --no-progress       no progress bar even on a terminal\n"
    "\n"
    "Checkpoint file: a first line 'veldranox-census checkpoint 1 <slice>', then per finished\n"
    "divisor its touching pairs as 'P <dividend> <divisor> <first bad step> <accurate bits>\n"
    "<wrong e/d/s as 0/1 digits>' (significands in hex) and a closing 'D <divisor>'. Lines after\n"
    "the last 'D' belong to an unfinished divisor and are ignored.\n";

std::atomic<bool> stop_requested{false};

void on_signal(int) {
  stop_requested = true;
}

[[noreturn]] void fail(const std::string& message, int code = 2) {
  std::fprintf(stderr, "veldranox-census: %s\n", message.c_str());
  std::exit(code);
}

bool parse_number(const std::string& text, uint64_t& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || text[0] == '-') return false;
  value = v;
  return true;
}

bool parse_range(const std::string& text, uint64_t& first, uint64_t& count) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  return parse_number(text.substr(0, colon), first) && parse_number(text.substr(colon + 1), count);
}

int run_pair(const std::string& text) {
  size_t slash = text.find('/');
  double x = 0;
  double y = 0;
  if (slash == std::string::npos || !census_tool::parse_decimal(text.substr(0, slash), x) ||
      !census_tool::parse_decimal(text.substr(slash + 1), y)) {
    fail("--pair wants X/Y, two finite decimal numbers, not '" + text + "'");
  }
  if (y == 0) fail("--pair: the divisor is zero");
  const std::string lines = census_tool::pair_lines(x, y);
  if (std::fwrite(lines.data(), 1, lines.size(), stdout) != lines.size() ||
      std::fflush(stdout) != 0) {
    fail("cannot write the quotients");
  }
  return 0;
}

struct Slice {
  std::vector<uint32_t> divisors;
  uint32_t first_dividend = pc::census::lowest_significand;
  uint32_t dividend_count = pc::census::significand_count;
  std::string description;
};

std::string hex6(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", v);
  return text;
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

std::string pair_line(const Pair& p) {
  char text[64];
  std::snprintf(text, sizeof text, "P %06X %06X %d %d %d%d%d\n", p.dividend, p.divisor,
                p.first_bad_step, p.accurate_bits, p.wrong_extended, p.wrong_double,
                p.wrong_single);
  return text;
}

// Reads back the finished divisors of a checkpoint: divisor -> its touching pairs.
bool read_checkpoint(const std::string& path, const std::string& header,
                     std::map<uint32_t, std::vector<Pair>>& done) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  char line[256];
  bool first = true;
  std::vector<Pair> pending;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    size_t length = std::strlen(line);
    if (length == 0 || line[length - 1] != '\n') break;  // cut short by an interruption
    line[length - 1] = '\0';
    if (first) {
      if (header != line) {
        std::fclose(file);
        fail("checkpoint " + path + " is for another slice ('" + line +
             "'); remove it or give another --checkpoint");
      }
      first = false;
      continue;
    }
    unsigned dividend = 0;
    unsigned divisor = 0;
    int step = 0;
    int bits = 0;
    char flags[8] = {};
    if (std::sscanf(line, "P %x %x %d %d %3s", &dividend, &divisor, &step, &bits, flags) == 5 &&
        std::strlen(flags) == 3) {
      Pair p{};
      p.dividend = dividend;
      p.divisor = divisor;
      p.first_bad_step = static_cast<int8_t>(step);
      p.accurate_bits = static_cast<int8_t>(bits);
      p.wrong_extended = flags[0] == '1';
      p.wrong_double = flags[1] == '1';
      p.wrong_single = flags[2] == '1';
      pending.push_back(p);
    } else if (std::sscanf(line, "D %x", &divisor) == 1) {
      done[divisor] = pending;
      pending.clear();
    } else {
      break;
    }
  }
  std::fclose(file);
  return true;
}

void print_results(const Slice& slice, const Tally& tally, double seconds, unsigned threads) {
  const uint64_t all_pairs = uint64_t{1} << 46;
  std::printf("Single-precision significand pairs on the flawed Pentium divider model\n\n");
  std::printf("  dividends                      %s .. %s (%u)\n",
              hex6(slice.first_dividend).c_str(),
              hex6(slice.first_dividend + slice.dividend_count - 1).c_str(), slice.dividend_count);
  std::printf("  divisors                       %zu (%s)\n", slice.divisors.size(),
              slice.description.c_str());
  std::printf("  pairs divided                  %llu of %llu\n",
              static_cast<unsigned long long>(tally.pairs),
              static_cast<unsigned long long>(all_pairs));
  std::printf("  reach a flawed cell            %llu\n",
              static_cast<unsigned long long>(tally.touching));
  std::printf("  wrong at extended (64 bits)    %llu\n",
              static_cast<unsigned long long>(tally.wrong_extended));
  std::printf("  wrong at double (53 bits)      %llu\n",
              static_cast<unsigned long long>(tally.wrong_double));
  std::printf("  wrong at single (24 bits)      %llu\n",
              static_cast<unsigned long long>(tally.wrong_single));
  std::printf("  accurate to fewer than 24 bits %llu\n",
              static_cast<unsigned long long>(tally.below_single));
  if (tally.wrong_extended > 0) {
    std::printf("  least accurate                 %d bits (%llu pairs)\n",
                tally.least_accurate_bits,
                static_cast<unsigned long long>(tally.by_accurate_bits[tally.least_accurate_bits]));
  }
  std::printf("  time                           %s on %u threads\n", duration(seconds).c_str(),
              threads);
  std::printf("\n  accurate bits  first wrong bit  wrong quotients\n");
  for (int b = 0; b < pc::census::histogram_size; ++b) {
    if (tally.by_accurate_bits[b] == 0) continue;
    std::printf("  %13d  %15d  %15llu\n", b, b + 1,
                static_cast<unsigned long long>(tally.by_accurate_bits[b]));
  }
  std::printf("\n  first flawed step  pairs reaching it\n");
  for (int k = 0; k < pc::srt::steps; ++k) {
    if (tally.by_first_bad_step[k] == 0) continue;
    std::printf("  %17d  %17llu\n", k, static_cast<unsigned long long>(tally.by_first_bad_step[k]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string checkpoint = "census.checkpoint";
  std::string plot = "census.png";
  std::string list;
  std::string table_plot;
  unsigned threads = std::thread::hardware_concurrency();
  bool progress = isatty(2);
  bool check = false;
  bool fresh = false;
  Slice slice;
  bool divisors_chosen = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) fail(arg + " needs a value");
      return args[++i];
    };
    uint64_t first = 0;
    uint64_t count = 0;
    if (arg == "--pair") {
      return run_pair(value());
    } else if (arg == "--table-plot") {
      table_plot = value();
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    } else if (arg == "--divisors") {
      if (!parse_range(value(), first, count) || count == 0 ||
          first + count > pc::census::divisor_count) {
        fail("--divisors wants I:N within 0:40960");
      }
      for (uint64_t d = first; d < first + count; ++d) {
        slice.divisors.push_back(pc::census::divisor(static_cast<uint32_t>(d)));
      }
      slice.description = "divisors " + std::to_string(first) + ":" + std::to_string(count);
      divisors_chosen = true;
    } else if (arg == "--divisor") {
      if (!parse_number(value(), first) || first < pc::census::lowest_significand ||
          first >= 2 * pc::census::lowest_significand) {
        fail("--divisor wants a 24-bit significand from 0x800000 to 0xFFFFFF");
      }
      slice.divisors = {static_cast<uint32_t>(first)};
      slice.description = "divisor " + hex6(static_cast<uint32_t>(first));
      divisors_chosen = true;
    } else if (arg == "--dividends") {
      if (!parse_range(value(), first, count) || count == 0 ||
          first < pc::census::lowest_significand ||
          first + count > 2 * uint64_t{pc::census::lowest_significand}) {
        fail("--dividends wants A:N with significands from 0x800000 to 0xFFFFFF");
      }
      slice.first_dividend = static_cast<uint32_t>(first);
      slice.dividend_count = static_cast<uint32_t>(count);
    } else if (arg == "--threads") {
      if (!parse_number(value(), count) || count == 0 || count > 1024) {
        fail("--threads wants a number from 1 to 1024");
      }
      threads = static_cast<unsigned>(count);
    } else if (arg == "--checkpoint") {
      checkpoint = value();
    } else if (arg == "--plot") {
      plot = value();
    } else if (arg == "--list") {
      list = value();
    } else if (arg == "--check") {
      check = true;
    } else if (arg == "--fresh") {
      fresh = true;
    } else if (arg == "--no-progress") {
      progress = false;
    } else {
      fail("unknown option " + arg + " (see --help)");
    }
  }
  if (!table_plot.empty()) {
    if (!census_tool::write_table_png(table_plot)) fail("cannot write " + table_plot, 1);
    if (!divisors_chosen) return 0;
  }
  if (!divisors_chosen) {
    for (uint32_t d = 0; d < pc::census::divisor_count; ++d) {
      slice.divisors.push_back(pc::census::divisor(d));
    }
    slice.description = "all five columns, bits 5-10 ones";
  }
  if (threads == 0) threads = 1;

  const std::string header = "veldranox-census checkpoint 1 " + slice.description + " dividends " +
                             hex6(slice.first_dividend) + ":" +
                             std::to_string(slice.dividend_count);
  std::map<uint32_t, std::vector<Pair>> done;
  const bool resumed = !fresh && read_checkpoint(checkpoint, header, done);
  FILE* out = std::fopen(checkpoint.c_str(), resumed ? "a" : "w");
  if (out == nullptr) fail("cannot write " + checkpoint, 1);
  if (!resumed) {
    std::fprintf(out, "%s\n", header.c_str());
    std::fflush(out);
  }

  std::vector<uint32_t> todo;
  for (uint32_t d : slice.divisors) {
    if (!done.count(d)) todo.push_back(d);
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);

  std::mutex lock;
  std::atomic<size_t> next{0};
  std::atomic<size_t> finished{0};
  std::atomic<bool> mismatch{false};
  const auto start = std::chrono::steady_clock::now();
  auto worker = [&]() {
    while (!stop_requested) {
      const size_t i = next++;
      if (i >= todo.size()) return;
      const uint32_t divisor = todo[i];
      std::vector<Pair> pairs;
      pc::census::divide_slice_with(&census_tool::fast_scan, divisor, slice.first_dividend,
                                    slice.dividend_count, &pairs);
      if (check) {
        std::vector<Pair> direct;
        pc::census::divide_slice_directly(divisor, slice.first_dividend, slice.dividend_count,
                                          &direct);
        std::string a;
        std::string b;
        for (const Pair& p : pairs) a += pair_line(p);
        for (const Pair& p : direct) b += pair_line(p);
        if (a != b) {
          mismatch = true;
          std::fprintf(stderr,
                       "\nveldranox-census: divisor %s: the scan and the full models "
                       "disagree\n",
                       hex6(divisor).c_str());
        }
      }
      std::string text;
      for (const Pair& p : pairs) text += pair_line(p);
      text += "D " + hex6(divisor) + "\n";
      {
        std::lock_guard<std::mutex> guard(lock);
        std::fputs(text.c_str(), out);
        std::fflush(out);
        done[divisor] = std::move(pairs);
      }
      ++finished;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads && t < todo.size(); ++t) pool.emplace_back(worker);

  while (progress && finished < todo.size() && !stop_requested) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t n = finished;
    const size_t total = slice.divisors.size();
    const size_t all_done = total - todo.size() + n;
    const double fraction = static_cast<double>(all_done) / static_cast<double>(total);
    const int width = 30;
    const int filled = static_cast<int>(fraction * width);
    std::string bar(static_cast<size_t>(filled), '#');
    bar += std::string(static_cast<size_t>(width - filled), '.');
    std::string left = n > 0 ? duration(elapsed / n * (todo.size() - n)) + " left" : "";
    std::fprintf(stderr, "\r[%s] %5.1f%%  %zu/%zu divisors  %s elapsed  %s   ", bar.c_str(),
                 fraction * 100, all_done, total, duration(elapsed).c_str(), left.c_str());
    std::fflush(stderr);
  }
  for (auto& t : pool) t.join();
  if (progress) std::fprintf(stderr, "\n");
  std::fclose(out);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (stop_requested && done.size() < slice.divisors.size()) {
    std::fprintf(stderr,
                 "veldranox-census: interrupted with %zu of %zu divisors done; run again with the "
                 "same options to resume from %s\n",
                 done.size(), slice.divisors.size(), checkpoint.c_str());
    return 130;
  }

  Tally tally;
  std::vector<Pair> below;
  for (uint32_t d : slice.divisors) {
    Tally one;
    one.pairs = slice.dividend_count;
    for (const Pair& p : done[d]) {
      one.add(p);
      if (p.wrong_extended && p.accurate_bits < 24) below.push_back(p);
    }
    tally.add(one);
  }
  print_results(slice, tally, seconds, threads);
  if (resumed) std::printf("  (resumed from %s)\n", checkpoint.c_str());
  if (!census_tool::write_histogram_png(plot, tally)) fail("cannot write " + plot, 1);
  if (!list.empty()) {
    FILE* file = std::fopen(list.c_str(), "w");
    if (file == nullptr) fail("cannot write " + list, 1);
    for (const Pair& p : below) {
      std::fprintf(file, "%06X / %06X  first flawed step %d  accurate to %d bits\n", p.dividend,
                   p.divisor, p.first_bad_step, p.accurate_bits);
    }
    std::fclose(file);
  }
  if (mismatch) fail("the scan and the full models disagree", 1);
  return 0;
}
