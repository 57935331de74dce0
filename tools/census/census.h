// veldranox-census: the tool's parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "census/engine.h"

namespace census_tool {

// pc::census::divide_slice on the census's own scan, which follows many pairs at once, built for
// each of these instruction sets; divide_slice takes the widest the host runs.
enum class ScanBuild : uint8_t { avx512, avx2, plain };
bool host_runs(ScanBuild build);
pc::census::Tally divide_slice(uint32_t divisor, uint32_t first, uint32_t count,
                               std::vector<pc::census::Pair>* pairs = nullptr);
pc::census::Tally divide_slice_on(ScanBuild build, uint32_t divisor, uint32_t first, uint32_t count,
                                  std::vector<pc::census::Pair>* pairs = nullptr);

// The census histogram: wrong quotients by accurate bits.
bool write_histogram_png(const std::string& path, const pc::census::Tally& tally);

// The quotient digit table with the flawed cells marked.
bool write_table_png(const std::string& path);

}  // namespace census_tool
