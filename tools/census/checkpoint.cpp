#include "census/checkpoint.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

#include "census/output.h"
#include "hosted/command_line.h"

namespace census {

namespace {

constexpr std::string_view our_prefix = "veldranox-census checkpoint ";
constexpr size_t longest_header = 255;

std::string reason() {
  return reason_of(errno);
}

std::string header_of(int version, const std::string& description) {
  return std::string(our_prefix) + std::to_string(version) + " " + description;
}

bool read_all(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer, static_cast<size_t>(n));
  }
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t space = line.find(' ', start);
    fields.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos) return fields;
    start = space + 1;
  }
}

// Upper-case hex digits, as many as the file writes.
bool hex_digits(std::string_view text, size_t digits, uint32_t& value) {
  if (text.size() != digits) return false;
  value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

bool hex6(std::string_view text, uint32_t& value) {
  return hex_digits(text, 6, value);
}

// A decimal within [low, high], written as %d writes it.
bool decimal(std::string_view text, long low, long high, long& value) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return false;
  long v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (negative && v == 0) return false;
  value = negative ? -v : v;
  return value >= low && value <= high;
}

// FNV-1a over a block's 'P' lines: a line changed, swapped or replaced changes it.
uint32_t checksum(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash;
}

std::string flags_text(const Pair& p) {
  return std::string(1, p.wrong_extended ? '1' : '0') + (p.wrong_double ? '1' : '0') +
         (p.wrong_single ? '1' : '0');
}

// What a pair divided again gives where its line says otherwise.
std::string what_differs(const Pair& line, const Pair& again) {
  const std::string pair = "pair " + hex6_text(line.dividend) + " / " + hex6_text(line.divisor);
  if (again.first_bad_step < 0) return pair + " divided again reaches no flawed cell";
  std::string differences;
  const auto differ = [&](const char* what, const std::string& right, const std::string& said) {
    if (right == said) return;
    if (!differences.empty()) differences += ", ";
    differences += std::string(what) + " " + right + " where the line says " + said;
  };
  differ("first flawed step", std::to_string(again.first_bad_step),
         std::to_string(line.first_bad_step));
  differ("accurate bits", std::to_string(again.accurate_bits), std::to_string(line.accurate_bits));
  differ("wrong e/d/s", flags_text(again), flags_text(line));
  return pair + " divided again gives " + differences;
}

struct Reader {
  const CheckpointSlice& slice;
  int version;
  std::set<uint32_t> wanted;
  std::map<uint32_t, std::vector<Pair>>& done;
  std::vector<Pair> pending;
  std::string pending_text;  // the pending block's 'P' lines, for its checksum
  uint32_t pending_divisor = 0;

  bool take_end(const std::vector<std::string_view>& f, std::string& why) {
    uint32_t divisor = 0;
    long count = 0;
    uint32_t sum = 0;
    if (version == 1
            ? f.size() != 2 || !hex6(f[1], divisor)
            : f.size() != 4 || !hex6(f[1], divisor) ||
                  !decimal(f[2], 0, significand_count, count) || !hex_digits(f[3], 8, sum)) {
      why = version == 1 ? "a 'D' line wants 'D <divisor>'"
                         : "a 'D' line wants 'D <divisor> <pairs> <checksum>'";
      return false;
    }
    const std::string name = std::string(f[1]);
    if (!wanted.count(divisor)) {
      why = "divisor " + name + " is not in this slice";
      return false;
    }
    if (done.count(divisor)) {
      why = "divisor " + name + " is finished twice";
      return false;
    }
    if (!pending.empty() && pending_divisor != divisor) {
      why = "the 'D' line of divisor " + name + " closes a block of divisor " +
            hex6_text(pending_divisor);
      return false;
    }
    if (version >= 2 && static_cast<size_t>(count) != pending.size()) {
      why = "the block of divisor " + name + " holds " + std::to_string(pending.size()) +
            " 'P' lines where its 'D' line says " + std::to_string(count) +
            ": a line was lost or added";
      return false;
    }
    if (version >= 2 && checksum(pending_text) != sum) {
      char said[16];
      std::snprintf(said, sizeof said, "%08X", checksum(pending_text));
      why = "the 'P' lines of divisor " + name + " have checksum " + said +
            " where its 'D' line says " + std::string(f[3]) + ": a line was changed";
      return false;
    }
    done[divisor] = std::move(pending);
    pending.clear();
    pending_text.clear();
    return true;
  }

  // One complete line after the header; false with why.
  bool take(std::string_view line, std::string& why) {
    if (line.empty()) {
      why = "an empty line";
      return false;
    }
    const std::vector<std::string_view> f = fields_of(line);
    if (f[0] == "D") return take_end(f, why);
    if (f[0] != "P" || f.size() != 6) {
      why = "not a 'P' or 'D' line";
      return false;
    }
    Pair p{};
    long step = 0;
    long bits = 0;
    const std::string_view flags = f[5];
    if (!hex6(f[1], p.dividend) || !hex6(f[2], p.divisor) ||
        !decimal(f[3], -1, srt::steps - 1, step) || !decimal(f[4], 0, histogram_size - 1, bits) ||
        flags.size() != 3 ||
        std::any_of(flags.begin(), flags.end(), [](char c) { return c != '0' && c != '1'; })) {
      why = "a 'P' line wants 'P <dividend> <divisor> <step -1.." + std::to_string(srt::steps - 1) +
            "> <bits 0.." + std::to_string(histogram_size - 1) + "> <three 0/1 digits>'";
      return false;
    }
    if (p.dividend < slice.first_dividend ||
        p.dividend - slice.first_dividend >= slice.dividend_count) {
      why = "dividend " + std::string(f[1]) + " is not in this slice";
      return false;
    }
    if (!wanted.count(p.divisor) || done.count(p.divisor)) {
      why = "divisor " + std::string(f[2]) + " is not an unfinished divisor of this slice";
      return false;
    }
    if (!pending.empty() && p.divisor != pending_divisor) {
      why = "a block mixes divisors " + hex6_text(pending_divisor) + " and " + std::string(f[2]);
      return false;
    }
    if (!pending.empty() && p.dividend <= pending.back().dividend) {
      why = "dividends out of order";
      return false;
    }
    p.first_bad_step = static_cast<int8_t>(step);
    p.accurate_bits = static_cast<int8_t>(bits);
    p.wrong_extended = flags[0] == '1';
    p.wrong_double = flags[1] == '1';
    p.wrong_single = flags[2] == '1';
    // One division a line: the pair must give the line the census wrote for it.
    const Pair again = classify(p.dividend, p.divisor);
    const std::string written = pair_line(again);
    if (written.compare(0, written.size() - 1, line) != 0 || written.size() - 1 != line.size()) {
      why = what_differs(p, again);
      return false;
    }
    pending_divisor = p.divisor;
    pending.push_back(p);
    pending_text += written;
    return true;
  }
};

// What is wrong with the end of a line, if anything: the census writes none of these.
std::string bad_line_end(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    return "ends in a carriage return (CRLF line ends; the census writes LF only)";
  }
  if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) return "ends in a blank";
  return "";
}

// Reads the text back; good_end is where the last whole block ends.
bool read_back(const std::string& path, const std::string& text, const CheckpointSlice& slice,
               int& version, std::map<uint32_t, std::vector<Pair>>& done, size_t& good_end,
               std::string& error) {
  const size_t first_end = text.find('\n');
  const std::string first =
      text.substr(0, std::min(first_end, std::min(text.size(), longest_header + 1)));
  const auto refuse = [&](const std::string& why) {
    error = "checkpoint " + path + " " + why + "; remove it or give another --checkpoint";
    return false;
  };
  if (text.empty()) return refuse("is empty, not a census checkpoint");
  if (first.compare(0, our_prefix.size(), our_prefix) != 0) {
    return refuse("is not a census checkpoint (first line '" + printable(first) + "')");
  }
  if (first_end == std::string::npos) {
    return refuse("has a first line without its newline ('" + printable(first) + "'): cut short");
  }
  if (first_end > longest_header) {
    return refuse("has a first line longer than a census header ('" + printable(first) + "')");
  }
  const std::string end_problem = bad_line_end(first);
  if (!end_problem.empty()) {
    return refuse("line 1 " + end_problem + " ('" + printable(first) + "')");
  }
  const std::string rest = first.substr(our_prefix.size());
  const size_t space = rest.find(' ');
  const std::string version_text = rest.substr(0, space);
  if (version_text != "1" && version_text != std::to_string(checkpoint_version)) {
    return refuse("is of another format ('" + printable(first) + "')");
  }
  version = version_text[0] - '0';
  if (space == std::string::npos || rest.substr(space + 1) != slice.description) {
    return refuse("is for another slice ('" + printable(first) + "')");
  }
  Reader reader{slice, version, std::set<uint32_t>(slice.divisors.begin(), slice.divisors.end()),
                done,  {},      {},
                0};
  good_end = first_end + 1;
  size_t start = good_end;
  size_t number = 1;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a last line cut short: torn, cut back below
    ++number;
    const std::string_view line = std::string_view(text).substr(start, end - start);
    std::string why = bad_line_end(line);
    if (!why.empty() || !reader.take(line, why)) {
      error = "checkpoint " + path + " line " + std::to_string(number) + ": " + why +
              "; remove it or start over with --fresh";
      return false;
    }
    start = end + 1;
    if (reader.pending.empty()) good_end = start;
  }
  return true;
}

// The target of a link that leads nowhere, or empty.
std::string dangling_target(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return "";
  if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) return "";
  char target[4096];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
}

}  // namespace

std::string hex6_text(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", value);
  return text;
}

std::string pair_line(const Pair& p) {
  char text[64];
  std::snprintf(text, sizeof text, "P %06X %06X %d %d %d%d%d\n", p.dividend, p.divisor,
                p.first_bad_step, p.accurate_bits, p.wrong_extended, p.wrong_double,
                p.wrong_single);
  return text;
}

std::string printable(const std::string& text, size_t limit) {
  if (text.size() <= limit) return hosted::printable(text);
  return hosted::printable(text.substr(0, limit)) + "...";
}

bool open_checkpoint(const std::string& path, const CheckpointSlice& slice, bool fresh,
                     Checkpoint& checkpoint, std::string& error) {
  checkpoint.path = path;
  const auto io_failure = [&](const std::string& message) {
    error = message;
    checkpoint.io_failed = true;
    return false;
  };
  const std::string header = header_of(checkpoint_version, slice.description) + "\n";
  const std::string target = dangling_target(path);
  if (!target.empty()) {
    return io_failure("cannot open checkpoint " + path + ": it is a link to '" + printable(target) +
                      "', which does not exist");
  }
  // A device or a FIFO is written to but never read back, so neither read nor locked:
  // /dev/null keeps nothing, and any number of censuses may use it at once.
  struct stat named {};
  if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode)) {
    checkpoint.keeps = false;
    checkpoint.writable = true;
    std::string why;
    checkpoint.fd = open_device(path, why);
    if (checkpoint.fd < 0) return io_failure("cannot open checkpoint " + path + ": " + why);
    if (!write_unless_stopped(checkpoint.fd, header)) {
      return io_failure("cannot write checkpoint " + path + ": " + reason());
    }
    return true;
  }
  bool created = true;
  int not_writable = 0;  // why the checkpoint can only be read: a read-only file or file system
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      not_writable = errno;
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      checkpoint.writable = false;
    } else {
      checkpoint.writable = true;
    }
  } else {
    checkpoint.writable = true;
  }
  if (fd < 0) return io_failure("cannot open checkpoint " + path + ": " + reason());
  checkpoint.fd = fd;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno == EWOULDBLOCK ? "checkpoint " + path +
                                       " is held by another census; wait for it to end or give "
                                       "another --checkpoint"
                                 : "cannot lock checkpoint " + path + ": " + reason();
    return false;
  }
  std::string text;
  if (!created && !read_all(fd, text)) {
    return io_failure("cannot read checkpoint " + path + ": " + reason());
  }
  size_t good_end = 0;
  if (!created) {
    std::map<uint32_t, std::vector<Pair>> found;
    std::string why;
    int version = checkpoint_version;
    if (read_back(path, text, slice, version, found, good_end, why)) {
      if (!fresh) {
        checkpoint.done = std::move(found);
        checkpoint.resumed = true;
        checkpoint.version = version;
      }
    } else if (!(fresh && (text.empty() || text.compare(0, our_prefix.size(), our_prefix) == 0))) {
      error = why;  // --fresh discards only a census checkpoint's contents
      return false;
    }
  }
  const bool finished = checkpoint.done.size() == slice.divisors.size();
  if (!checkpoint.writable) {
    if (finished) return true;
    return io_failure("cannot write checkpoint " + path + ": " + std::strerror(not_writable) +
                      " (a read-only checkpoint is only read back once the census is finished)");
  }
  if (checkpoint.resumed) {
    // Whatever follows the last whole block is a torn one: cut it off before appending.
    if (good_end < text.size() && ::ftruncate(fd, static_cast<off_t>(good_end)) != 0) {
      return io_failure("cannot cut back checkpoint " + path + ": " + reason());
    }
    if (::lseek(fd, 0, SEEK_END) < 0) {
      return io_failure("cannot write checkpoint " + path + ": " + reason());
    }
    return true;
  }
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0 ||
      !write_unless_stopped(fd, header)) {
    return io_failure("cannot write checkpoint " + path + ": " + reason());
  }
  return true;
}

bool append_block(Checkpoint& checkpoint, uint32_t divisor, const std::vector<Pair>& pairs,
                  std::string& error) {
  std::string lines;
  for (const Pair& p : pairs) lines += pair_line(p);
  char end[48];
  if (checkpoint.version == 1) {
    std::snprintf(end, sizeof end, "D %06X\n", divisor);
  } else {
    std::snprintf(end, sizeof end, "D %06X %zu %08X\n", divisor, pairs.size(), checksum(lines));
  }
  size_t written = 0;
  if (write_unless_stopped(checkpoint.fd, lines + end, &written)) return true;
  checkpoint.torn = written > 0;
  error = "cannot write checkpoint " + checkpoint.path + ": " + reason();
  return false;
}

bool close_checkpoint(Checkpoint& checkpoint, std::string& error) {
  if (checkpoint.fd < 0) return true;
  const int fd = checkpoint.fd;
  checkpoint.fd = -1;
  bool ok = true;
  if (checkpoint.writable && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    error = "cannot write checkpoint " + checkpoint.path + ": " + reason();
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = "cannot write checkpoint " + checkpoint.path + ": " + reason();
    ok = false;
  }
  return ok;
}

}  // namespace census
