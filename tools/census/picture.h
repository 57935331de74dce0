// The census's pictures, as the bytes of PNG files.
#pragma once

#include <string>

#include "census/engine.h"

namespace census {

// The census histogram, wrong quotients by accurate bits.
std::string histogram_png(const Tally& tally);

// The quotient digit table with the flawed cells marked.
std::string table_png();

}  // namespace census
