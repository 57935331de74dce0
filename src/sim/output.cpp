#include "sim/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

bool write_stream(std::FILE* stream, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
         std::fflush(stream) == 0;
}

// One line for a failed write: the write's own reason if it left one, else the close's.
std::string failure(const std::string& what, bool written, int write_errno) {
  const int why = !written && write_errno != 0 ? write_errno : errno != 0 ? errno : EIO;
  return "cannot write " + what + ": " + std::strerror(why);
}

}  // namespace

bool write_output(const std::string& path, const std::string& bytes, std::string& error) {
  if (path.empty()) {
    errno = 0;
    const bool written = write_stream(stdout, bytes);
    const int why = errno;
    // The stream stays open for whatever runs after; closing a duplicate of its descriptor still
    // reports an error the file system kept back for the close. A closed standard output is a
    // failure only when there was something to write to it.
    errno = 0;
    const int copy = ::dup(STDOUT_FILENO);
    const bool closed = copy >= 0 ? ::close(copy) == 0 : bytes.empty() && errno == EBADF;
    if (written && closed) return true;
    error = failure("standard output", written, why);
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  errno = 0;
  const bool written = write_stream(file, bytes);
  const int why = errno;
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  error = failure(path, written, why);
  return false;
}

}  // namespace sim
