#include "census/output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hosted/file_io.h"

namespace census {

volatile std::sig_atomic_t stop_signal = 0;

namespace {

constexpr size_t pipe_chunk = 4096;  // what a pipe that polls writable takes without blocking
constexpr int wait_ms = 200;

void on_stop_signal(int signal_number) {
  stop_signal = signal_number;
}

// Writes bytes to fd and closes it; on false errno says why.
bool write_file(int fd, const std::string& bytes) {
  const bool written = write_unless_stopped(fd, bytes);
  const int why = errno;
  if (::close(fd) != 0 && written) return false;
  errno = why;
  return written;
}

}  // namespace

void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: an interrupted call returns EINTR
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal_number, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool write_unless_stopped(int fd, const std::string& bytes, size_t* written_out) {
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  size_t counted = 0;
  size_t& written = written_out != nullptr ? *written_out : counted;
  written = 0;
  while (written < bytes.size()) {
    if (stop_signal != 0) {
      errno = EINTR;
      return false;
    }
    size_t chunk = bytes.size() - written;
    if (!regular) {
      pollfd ready{fd, POLLOUT, 0};
      const int polled = ::poll(&ready, 1, wait_ms);
      if (polled < 0 && errno != EINTR) return false;
      if (polled <= 0) continue;
      chunk = std::min(chunk, pipe_chunk);
    }
    const ssize_t n = ::write(fd, bytes.data() + written, chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

int open_device(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    struct stat info {};
    const int why = errno;
    error = why == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)
                ? "a FIFO that nobody reads (it would keep nothing)"
                : reason_of(why);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool write_whole(const std::string& path, const std::string& bytes, std::string& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    std::string why;
    const int fd = open_device(path, why);
    if (fd >= 0 && write_file(fd, bytes)) return true;
    error = "cannot write " + path + ": " + (fd < 0 ? why : reason_of(errno));
    return false;
  }
  return hosted::write_replacing(
      path,
      [&](const std::string& temporary) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        return fd >= 0 && write_file(fd, bytes);
      },
      error);
}

std::string reason_of(int error_number) {
  if (error_number == EINTR && stop_signal != 0) return "stopped by a signal";
  return std::strerror(error_number);
}

}  // namespace census
