// veldranox-census: the tool's parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "census/engine.h"

namespace census_tool {

void fast_scan(const pc::census::ScanPlan& plan, uint32_t divisor, uint32_t first, bool* touched);

// The census histogram: wrong quotients by accurate bits.
bool write_histogram_png(const std::string& path, const pc::census::Tally& tally);

// The quotient digit table with the flawed cells marked.
bool write_table_png(const std::string& path);

}  // namespace census_tool
