// The terminal's key decoder with any bytes, in any chunks: it never holds back more than its
// longest sequence, holds back nothing after a flush, and (while no sequence grows past that
// length) gives the same events however the bytes are split between reads.
//
// Input: one byte that seeds where the reads are split, then the bytes the terminal sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "terminal/key_decoder.h"

namespace {

bool same(const std::vector<term::InputEvent>& a, const std::vector<term::InputEvent>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].values != b[i].values ||
        a[i].key.stroke.character != b[i].key.stroke.character ||
        a[i].key.stroke.scan != b[i].key.stroke.scan) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t seed = data[0] * 2654435761u + 1;
  const uint8_t* bytes = data + 1;
  const size_t count = size - 1;

  term::KeyDecoder whole;
  std::vector<term::InputEvent> at_once;
  term::decode(whole, bytes, count, at_once);
  fuzz::check(whole.pending.size() <= term::longest_sequence, "held back more than a sequence");
  term::flush(whole, at_once);
  fuzz::check(!term::holding(whole), "held back after a flush");

  term::KeyDecoder split;
  std::vector<term::InputEvent> in_pieces;
  for (size_t done = 0; done < count;) {
    seed = seed * 1103515245u + 12345u;
    const size_t piece = std::min<size_t>(count - done, 1 + (seed >> 16) % 8);
    term::decode(split, bytes + done, piece, in_pieces);
    fuzz::check(split.pending.size() <= term::longest_sequence, "held back more than a sequence");
    done += piece;
  }
  term::flush(split, in_pieces);
  fuzz::check(!term::holding(split), "held back after a flush");

  if (count < term::longest_sequence)
    fuzz::check(same(at_once, in_pieces), "events depend on the reads");
  return 0;
}
