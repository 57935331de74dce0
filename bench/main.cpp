// The benchmark runner: the usual Google Benchmark output, then each measurement as a ratio to
// its baseline from the same run. Ratios, not times, are what carries from one machine to another.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Ratio {
  const char* measured;
  const char* baseline;
};

// None has a goal: the chart and the fill against a memset of the frame measure mostly the
// platform boundary's calls per row, which no user sees. The drawing code's regression figure is
// the callgrind count (bench/callgrind.sh); its goal is on DOS (bench/dos/run_dosbox.sh).
constexpr Ratio ratios[] = {
    {"whole_chart", "full_frame_write"},
    {"full_screen_fill", "full_frame_write"},
    {"chart_figures", "full_frame_write"},
    {"chart_texts", "full_frame_write"},
    {"chart_fill/left_half", "full_frame_write"},
    {"chart_fill/right_half", "full_frame_write"},
    {"chart_fill/left_box", "full_frame_write"},
    {"chart_fill/right_box", "full_frame_write"},
    {"chart_fill/prompt", "full_frame_write"},
    {"divide/emulation_significand", "divide/host_x87_rounded"},
    {"divide/emulation_rounded", "divide/host_x87_rounded"},
    {"divide/emulation_unit", "divide/host_x87_unit"},
    {"divide/srt_correct_significand", "divide/host_x87_rounded"},
    {"divide/srt_flawed_significand", "divide/host_x87_rounded"},
    {"divide/srt_correct_rounded", "divide/host_x87_rounded"},
    {"divide/srt_flawed_rounded", "divide/host_x87_rounded"},
    {"divide/srt_flawed_unit", "divide/host_x87_unit"},
    // The C library (fdiv_bench): goal at most 3x the host on random doubles, either table.
    {"fdiv/correct/random", "fdiv/host_long_double/random"},
    {"fdiv/flawed/random", "fdiv/host_long_double/random"},
    {"fdiv/may_reach_flaw/random", "fdiv/host_long_double/random"},
    {"fdiv/reaches_flaw/random", "fdiv/host_long_double/random"},
    {"fdiv/correct/eligible", "fdiv/host_long_double/eligible"},
    {"fdiv/flawed/eligible", "fdiv/host_long_double/eligible"},
    {"fdiv/reaches_flaw/eligible", "fdiv/host_long_double/eligible"},
};

// Shows every run as the console reporter does and keeps each benchmark's time per iteration
// (the median over repetitions).
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate) {
        // With --benchmark_report_aggregates_only the median is all there is.
        if (run.aggregate_name == "median") {
          medians_[run.run_name.function_name] =
              run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        continue;
      }
      seconds_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                     static_cast<double>(run.iterations));
    }
    ConsoleReporter::ReportRuns(runs);
  }

  bool has(const std::string& name) const {
    return seconds_.count(name) != 0 || medians_.count(name) != 0;
  }

  double median(const std::string& name) const {
    if (medians_.count(name) != 0) return medians_.at(name);
    std::vector<double> v = seconds_.at(name);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> seconds_;
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  bool header = false;
  for (const Ratio& r : ratios) {
    const std::string measured = r.measured, baseline = r.baseline;
    if (!reporter.has(measured) || !reporter.has(baseline)) continue;
    if (!header) {
      std::printf("\n%-34s %-30s %9s\n", "measured", "against", "ratio");
      header = true;
    }
    const double ratio = reporter.median(measured) / reporter.median(baseline);
    std::printf("%-34s %-30s %8.2fx\n", r.measured, r.baseline, ratio);
  }
  return 0;
}
