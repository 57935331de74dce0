// veldranox-census --random doubles|singles|int32 [--samples N] [--seed S] [--threads N]: the
// flaw's rate for random divisions, measured by sampling (census/random_rate.h).
#pragma once

#include <cstdint>
#include <string>

#include "census/random_rate.h"

namespace census {

// The default sample: about 1,600 wrong extended quotients among random doubles, enough for an
// interval within about 5% either way.
constexpr uint64_t default_random_samples = uint64_t{1} << 36;
constexpr uint64_t default_random_seed = 1;

// Samples as a whole number, decimal or with a power of ten (4000000000, 4e9); false for
// anything else or for 0.
bool parse_samples(const std::string& text, uint64_t& samples);

// Draws the pairs on `threads` threads, the progress on stderr when `progress`, and returns the
// report (random_report); an empty text when `stopped` answered true before the end.
std::string run_random(RandomKind kind, uint64_t samples, uint64_t seed, unsigned threads,
                       bool progress, bool (*stopped)() = nullptr);

}  // namespace census
