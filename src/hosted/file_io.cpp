#include "hosted/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hosted {

bool write_all(int fd, const std::string& bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

bool standard_output_closes(bool wrote_something) {
  // Closing a duplicate still reports an error the file system kept back for the close.
  errno = 0;
  const int copy = ::dup(STDOUT_FILENO);
  return copy >= 0 ? ::close(copy) == 0 : !wrote_something && errno == EBADF;
}

bool write_standard_output(const std::string& bytes, std::string& error) {
  errno = 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
                       std::fflush(stdout) == 0;
  const int write_error = errno;
  if (written && standard_output_closes(!bytes.empty())) return true;
  const int why = !written && write_error != 0 ? write_error : errno != 0 ? errno : EIO;
  error = std::string("cannot write standard output: ") + std::strerror(why);
  return false;
}

bool write_replacing(const std::string& path, const std::function<bool(const std::string&)>& write,
                     std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "." + name + ".XXXXXX";
  const auto failed = [&](int why) {
    error = "cannot write " + path + ": " + std::strerror(why);
    return false;
  };
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return failed(errno);
  // mkstemp makes the file private; the result gets the permissions any new file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  errno = 0;
  if (!write(temporary)) {
    const int why = errno != 0 ? errno : EIO;
    ::unlink(temporary.c_str());
    return failed(why);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int why = errno;
    ::unlink(temporary.c_str());
    return failed(why);
  }
  return true;
}

}  // namespace hosted
