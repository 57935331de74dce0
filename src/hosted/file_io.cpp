#include "hosted/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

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

namespace {

// Where a path leads: the file or folder it names, or for one not there yet, its folder and name.
struct Place {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // empty for a file that is there
  bool folder = false;
};

// The target of a dangling link, as a path from where the link lies.
std::string link_target(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return current;
    target.resize(static_cast<size_t>(n));
    const size_t slash = current.rfind('/');
    if (target.empty() || target[0] == '/' || slash == std::string::npos) {
      current = target;
    } else {
      current = current.substr(0, slash + 1) + target;
    }
  }
  return current;
}

// Nothing when the path is no file to lose (a device, a FIFO) or cannot be told.
std::optional<Place> place_of(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return std::nullopt;
    return Place{info.st_dev, info.st_ino, "", S_ISDIR(info.st_mode)};
  }
  if (errno != ENOENT) return std::nullopt;
  std::string target = link_target(path);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return Place{info.st_dev, info.st_ino, name, false};
}

// An option with its value; a standard stream by its name alone.
std::string shown(const NamedPath& named) {
  return named.option.compare(0, 2, "--") == 0 ? named.option + " " + named.path : named.option;
}

bool same_place(const Place& a, const Place& b) {
  return a.device == b.device && a.inode == b.inode && a.name == b.name;
}

}  // namespace

bool same_file_named_twice(const std::vector<NamedPath>& outputs,
                           const std::vector<NamedPath>& inputs, std::string& error) {
  std::vector<std::pair<const NamedPath*, Place>> seen;
  const auto look = [&](const NamedPath& named) {
    if (named.path.empty()) return false;
    const std::optional<Place> place = place_of(named.path);
    if (!place) return false;
    for (const auto& [other, other_place] : seen) {
      if (!same_place(*place, other_place)) continue;
      error = shown(*other) + " and " + shown(named) + " are one " +
              (!place->name.empty() ? "path"
               : place->folder      ? "folder"
                                    : "file") +
              ": give each its own";
      return true;
    }
    seen.emplace_back(&named, *place);
    return false;
  };
  for (const NamedPath& output : outputs) {
    if (look(output)) return true;
  }
  // Inputs are compared with the outputs only: reading one file twice loses nothing.
  const size_t output_count = seen.size();
  for (const NamedPath& input : inputs) {
    if (look(input)) return true;
    seen.resize(output_count);
  }
  return false;
}

}  // namespace hosted
