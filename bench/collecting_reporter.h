#pragma once
// Keeps each run's time per iteration, in seconds, for a benchmark's ratio
// summary. CPU time by default: on a machine shared with other work it is the
// steadier of the two; a benchmark that waits (downloads) asks for wall time.
// With --benchmark_repetitions the median of the repetitions stands for the
// benchmark under its plain name.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace sornel::bench {

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  enum class Clock { Cpu, Wall };
  explicit CollectingReporter(Clock clock = Clock::Cpu) : clock_(clock) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      const double time = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      const double value = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") seconds[run.run_name.str()] = value;
        continue;
      }
      seconds[run.benchmark_name()] = value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> seconds;

 private:
  Clock clock_;
};

}  // namespace sornel::bench
