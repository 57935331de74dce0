#include "sim/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hosted/file_io.h"

namespace sim {

namespace {

bool write_stream(std::FILE* stream, const char* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, stream) == count && std::fflush(stream) == 0;
}

// One line for a failed write: the write's own reason if it left one, else the close's.
std::string failure(const std::string& what, bool written, int write_errno) {
  const int why = !written && write_errno != 0 ? write_errno : errno != 0 ? errno : EIO;
  return "cannot write " + what + ": " + std::strerror(why);
}

}  // namespace

bool RunOutput::open(const std::string& path, std::string& error) {
  written_ = 0;
  if (path.empty()) {
    file_ = stdout;
    name_ = "standard output";
    return true;
  }
  name_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ != nullptr) return true;
  error = "cannot write " + path + ": " + std::strerror(errno);
  return false;
}

bool RunOutput::catch_up(const std::string& text, std::string& error) {
  if (text.size() <= written_) return true;
  errno = 0;
  if (write_stream(file_, text.data() + written_, text.size() - written_)) {
    written_ = text.size();
    return true;
  }
  error = failure(name_, false, errno);
  return false;
}

bool RunOutput::close(std::string& error) {
  errno = 0;
  const bool closed =
      file_ == stdout ? hosted::standard_output_closes(written_ > 0) : std::fclose(file_) == 0;
  file_ = nullptr;
  if (closed) return true;
  error = failure(name_, true, 0);
  return false;
}

}  // namespace sim
