#include "sim/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

bool write_stream(std::FILE* stream, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
         std::fflush(stream) == 0;
}

}  // namespace

bool write_output(const std::string& path, const std::string& bytes, std::string& error) {
  if (path.empty()) {
    errno = 0;
    const bool written = write_stream(stdout, bytes);
    const int why = errno;
    // A closed standard output is a failure only when there was something to write to it.
    const bool closed = std::fclose(stdout) == 0 || (errno == EBADF && bytes.empty());
    if (written && closed) return true;
    error = std::string("cannot write standard output: ") + std::strerror(!written && why != 0 ? why
                                                                          : errno != 0 ? errno
                                                                                       : EIO);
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
  error = "cannot write " + path + ": " +
          std::strerror(!written && why != 0 ? why
                        : errno != 0         ? errno
                                             : EIO);
  return false;
}

}  // namespace sim
