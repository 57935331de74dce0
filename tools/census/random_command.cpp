#include "census/random_command.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace census {

bool parse_samples(const std::string& text, uint64_t& samples) {
  const size_t e = text.find_first_of("eE");
  const std::string digits = text.substr(0, e);
  const std::string power = e == std::string::npos ? "1" : text.substr(e + 1);
  if (digits.empty() || digits.size() > 19 || power.empty() || power.size() > 2 ||
      digits.find_first_not_of("0123456789") != std::string::npos ||
      power.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  unsigned __int128 value = std::stoull(digits);
  for (int p = e == std::string::npos ? 0 : std::stoi(power); p > 0; --p) {
    value *= 10;
    if (value > (uint64_t{1} << 62)) return false;
  }
  if (value == 0 || value > (uint64_t{1} << 62)) return false;
  samples = static_cast<uint64_t>(value);
  return true;
}

std::string run_random(RandomKind kind, uint64_t samples, uint64_t seed, unsigned threads,
                       bool progress, bool (*stopped)()) {
  const auto stopping = [stopped] { return stopped != nullptr && stopped(); };
  const uint64_t chunks = (samples + chunk_pairs - 1) / chunk_pairs;
  std::atomic<uint64_t> next{0};
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> wrong{0};
  std::vector<RandomTally> tallies(threads);
  const auto worker = [&](unsigned t) {
    for (uint64_t chunk = next++; chunk < chunks && !stopping(); chunk = next++) {
      const uint64_t count = chunk + 1 < chunks ? chunk_pairs : samples - chunk * chunk_pairs;
      const RandomTally tally = sample_chunk(kind, seed, chunk, count);
      tallies[t].add(tally);
      wrong += tally.wrong_extended;
      done += count;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker, t);
  if (progress) {
    const auto start = std::chrono::steady_clock::now();
    while (done < samples && !stopping()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double fraction = static_cast<double>(done) / static_cast<double>(samples);
      // The progress line is best effort: a terminal that takes none loses nothing else.
      std::fprintf(stderr, "\r%5.1f%% of %.3g pairs, %llu wrong at extended so far, %.0fs left ",
                   100 * fraction, static_cast<double>(samples),
                   static_cast<unsigned long long>(wrong.load()),
                   fraction > 0 ? seconds * (1 - fraction) / fraction : 0.0);
    }
    std::fprintf(stderr, "\r%*s\r", 79, "");
  }
  for (std::thread& t : pool) t.join();
  if (stopping()) return {};
  RandomTally total;
  for (const RandomTally& t : tallies) total.add(t);
  return random_report(kind, seed, total);
}

}  // namespace census
