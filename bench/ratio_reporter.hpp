// The console reporter, plus one line per pair of benchmarks at the end:
// the time of one over the time of the other, against its target. Each
// benchmark counts with its fastest repetition (--benchmark_repetitions),
// which other work on the machine can only make slower. Calls that only
// compute and make system calls compare by CPU time (user and system), which
// waiting for a busy processor does not inflate; work that waits on the disk
// or on another process compares by wall-clock time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Ratio {
  std::string numerator;  // benchmark names as printed
  std::string denominator;
  double target;
  bool at_most;           // the ratio must be <= target, else >= target
  std::string less = {};  // a benchmark whose time both sides include: taken off both
};

enum class Clock { Wall, Cpu };

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(Clock clock, std::vector<Ratio> ratios)
      : clock_(clock), ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const double t = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      const auto [at, added] = times_.try_emplace(run.benchmark_name(), t);
      if (!added && t < at->second) at->second = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& r : ratios_) {
      const auto n = times_.find(r.numerator);
      const auto d = times_.find(r.denominator);
      if (n == times_.end() || d == times_.end()) continue;
      double num = n->second;
      double den = d->second;
      std::string label = r.numerator + " / " + r.denominator;
      if (!r.less.empty()) {
        const auto l = times_.find(r.less);
        if (l == times_.end()) continue;
        num -= l->second;
        den -= l->second;
        label = "(" + r.numerator + " - " + r.less + ") / (" + r.denominator + " - " + r.less + ")";
      }
      const double ratio = num / den;
      const bool met = r.at_most ? ratio <= r.target : ratio >= r.target;
      std::printf("%s time: %s = %.3f (target %s %.2f) %s\n", clock_ == Clock::Cpu ? "CPU" : "wall",
                  label.c_str(), ratio, r.at_most ? "<=" : ">=", r.target, met ? "met" : "MISSED");
    }
  }

 private:
  Clock clock_;
  std::vector<Ratio> ratios_;
  std::map<std::string, double> times_;
};

inline int run(int argc, char** argv, Clock clock, std::vector<Ratio> ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(clock, std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
