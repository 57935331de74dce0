// veldranox-census: the tool's parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/srt_divider.h"

namespace census_tool {

// pc::census::divide_slice on the census's own scan, which follows scan_lanes pairs at once.
constexpr uint32_t scan_lanes = 512;
pc::census::Tally divide_slice(uint32_t divisor, uint32_t first, uint32_t count,
                               std::vector<pc::census::Pair>* pairs = nullptr);

// The census histogram: wrong quotients by accurate bits.
bool write_histogram_png(const std::string& path, const pc::census::Tally& tally);

// The quotient digit table with the flawed cells marked.
bool write_table_png(const std::string& path);

}  // namespace census_tool
