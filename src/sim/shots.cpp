#include "sim/shots.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <vector>

#include "hosted/file_io.h"

namespace sim {

namespace {

std::string reason(int error_number) {
  return std::strerror(error_number);
}

// mkdir -p: each missing level in turn.
bool make_folders(const std::string& dir, std::string& error) {
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0777) == 0 || errno == EEXIST) continue;
    error = "cannot create " + part + ": " + reason(errno);
    return false;
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) {
    error = "cannot use " + dir + ": " + reason(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error = "cannot use " + dir + ": " + reason(ENOTDIR);
    return false;
  }
  return true;
}

}  // namespace

std::string shot_path(const std::string& dir, const std::string& name) {
  std::string base = dir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base == "/" ? "/" + name : base + "/" + name;
}

bool prepare_shots_folder(const std::string& dir, std::string& error) {
  if (!make_folders(dir, error)) return false;
  static const std::regex ours("[0-9][0-9]-(banner|prompt|mark|page1|page2|end)\\.(png|txt|attr)");
  DIR* folder = ::opendir(dir.c_str());
  if (folder == nullptr) {
    error = "cannot read " + dir + ": " + reason(errno);
    return false;
  }
  std::vector<std::string> earlier;
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::regex_match(entry->d_name, ours)) earlier.push_back(entry->d_name);
  }
  const int read_error = errno;
  ::closedir(folder);
  if (read_error != 0) {
    error = "cannot read " + dir + ": " + reason(read_error);
    return false;
  }
  for (const std::string& name : earlier) {
    const std::string path = shot_path(dir, name);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      error = "cannot remove the earlier run's " + path + ": " + reason(errno);
      return false;
    }
  }
  return true;
}

bool write_shot(const std::string& dir, const std::string& name,
                const std::function<bool(const std::string& path)>& write, std::string& error) {
  return hosted::write_replacing(shot_path(dir, name), write, error);
}

bool write_shot_text(const std::string& dir, const std::string& name, const std::string& text,
                     std::string& error) {
  return write_shot(
      dir, name,
      [&](const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        if (!hosted::write_all(fd, text)) {
          const int why = errno;
          ::close(fd);
          errno = why;
          return false;
        }
        return ::close(fd) == 0;
      },
      error);
}

}  // namespace sim
