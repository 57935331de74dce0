// Small file helpers the hosted programs share.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hosted {

// Writes all of bytes to fd, however many write() calls it takes. On false errno says why (a
// write that stops taking bytes counts as a full device).
bool write_all(int fd, const std::string& bytes);

// Whether the standard output's close would succeed, checked on a duplicate of its descriptor
// so that it stays open for whatever runs after. A closed standard output is a failure only when
// something was written to it.
bool standard_output_closes(bool wrote_something);

// Writes bytes to the standard output (help, version), checking the write, the flush and the
// close. On false error says why in one line ("cannot write standard output: ...").
bool write_standard_output(const std::string& bytes, std::string& error);

// Writes path whole or not at all: write fills a temporary beside it (the path it is given) and
// says whether it succeeded; only then is the temporary renamed into place, so a link at path is
// replaced, never followed, and a failure leaves nothing behind. On false error says why in one
// line ("cannot write PATH: ...").
bool write_replacing(const std::string& path, const std::function<bool(const std::string&)>& write,
                     std::string& error);

// A file or folder a program is given, by the option that names it.
struct NamedPath {
  std::string option;  // "--plot", or "standard input" (path /dev/stdin: named alone)
  std::string path;
};

// Whether two of the outputs, or an output and an input, are one file or one folder, so that
// writing one would overwrite the other: compared by device and inode, not by spelling, links
// followed; an output that does not exist yet by its folder's device and inode and its name (a
// dangling link by where it points). Devices, FIFOs and sockets are no files to lose, and an
// empty path is no output. On true, error names both in one line.
bool same_file_named_twice(const std::vector<NamedPath>& outputs,
                           const std::vector<NamedPath>& inputs, std::string& error);

}  // namespace hosted
