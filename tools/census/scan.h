// The census's scan: the dividends of a divisor whose correct path reaches the flawed cell, found
// many pairs at once, then classified on both full models. Built for each of these instruction
// sets; scan_slice takes the widest the host runs.
#pragma once

#include <cstdint>
#include <vector>

#include "census/engine.h"

namespace census {

enum class ScanBuild : uint8_t { avx512, avx2, plain };
bool host_runs(ScanBuild build);

// Divides every dividend in [first, first + count) by the divisor and tallies the result; the
// touching pairs go to pairs when it is given. The same as divide_slice_directly, much faster.
Tally scan_slice(uint32_t divisor, uint32_t first, uint32_t count,
                 std::vector<Pair>* pairs = nullptr);
Tally scan_slice_on(ScanBuild build, uint32_t divisor, uint32_t first, uint32_t count,
                    std::vector<Pair>* pairs = nullptr);

}  // namespace census
