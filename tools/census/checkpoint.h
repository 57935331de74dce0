// The census's checkpoint: finished divisors, each as one block of lines ended by its 'D' line.
// A block becomes part of the file whole or not at all: it goes out in one write, and a block
// left torn by a kill, a power loss or a full disk is cut back before anything is appended.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "census/engine.h"

namespace census_tool {

// What a checkpoint must belong to: its header line and the slice it describes.
struct CheckpointSlice {
  std::string header;
  std::vector<uint32_t> divisors;
  uint32_t first_dividend;
  uint32_t dividend_count;
};

struct Checkpoint {
  std::string path;
  int fd = -1;
  bool writable = false;
  bool resumed = false;                                    // finished divisors were read
  bool io_failed = false;                                  // refused for an I/O error
  std::map<uint32_t, std::vector<pc::census::Pair>> done;  // divisor -> its touching pairs
};

// Opens and locks the checkpoint and reads back its finished divisors (none with fresh). A
// foreign, empty, headerless or damaged file is refused untouched; so is a file another census
// holds. A read-only file is accepted only when it holds the whole slice. On failure error says
// why in one line.
bool open_checkpoint(const std::string& path, const CheckpointSlice& slice, bool fresh,
                     Checkpoint& checkpoint, std::string& error);

// Appends one finished divisor's block in one write.
bool append_block(Checkpoint& checkpoint, uint32_t divisor,
                  const std::vector<pc::census::Pair>& pairs, std::string& error);

// Flushes the file to disk and closes it.
bool close_checkpoint(Checkpoint& checkpoint, std::string& error);

// A 'P' line of the file, newline included.
std::string pair_line(const pc::census::Pair& p);

// Text shown back to the user with control characters escaped, cut at limit characters.
std::string printable(const std::string& text, size_t limit = 80);

}  // namespace census_tool
