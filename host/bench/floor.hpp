// Whole processes timed against the I/O floor: reading the input with
// `dd if=IN of=/dev/null bs=1M`, plus writing a file of the output's size
// with `dd if=/dev/zero of=OUT bs=1M count=N` (N the output's MiB, rounded
// up). Each iteration times the command and its floor back to back; the
// ratio is the median of the pairs' ratios.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct Run {
  double seconds = -1;
  long max_rss_kib = 0;
};

// Runs argv to its end, stderr to /dev/null: its wall time and peak
// memory, or -1 seconds when it failed.
inline Run run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Run r;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      r.max_rss_kib = ru.ru_maxrss;
    }
  }
  posix_spawn_file_actions_destroy(&fa);
  return r;
}

// The floor of a run that reads the files `ins` and writes `out_bytes` (to
// `scratch`).
inline double floor_seconds(const std::vector<std::string>& ins, uintmax_t out_bytes,
                            const std::string& scratch) {
  const uintmax_t mib = (out_bytes + (1U << 20) - 1) >> 20;
  double seconds = 0;
  for (const auto& in : ins) {
    const Run a = run({"/bin/dd", "if=" + in, "of=/dev/null", "bs=1M"});
    if (a.seconds < 0) return -1;
    seconds += a.seconds;
  }
  const Run b =
      run({"/bin/dd", "if=/dev/zero", "of=" + scratch, "bs=1M", "count=" + std::to_string(mib)});
  return b.seconds < 0 ? -1 : seconds + b.seconds;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// `command` (which reads the files `ins` and writes `outs`) against its
// floor, paired run by run; its median times and ratio as the benchmark's
// counters.
inline void against_floor(benchmark::State& state, const std::vector<std::string>& command,
                          const std::vector<std::string>& ins, const std::vector<std::string>& outs,
                          const std::string& scratch) {
  if (run(command).seconds < 0) {  // also puts the input in the page cache
    state.SkipWithError("the command failed");
    return;
  }
  uintmax_t out_bytes = 0;
  for (const auto& out : outs) out_bytes += std::filesystem::file_size(out);
  std::vector<double> times;
  std::vector<double> floors;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double t = run(command).seconds;
    const double f = floor_seconds(ins, out_bytes, scratch);
    if (t < 0 || f < 0) {
      state.SkipWithError("the command or dd failed");
      return;
    }
    times.push_back(t);
    floors.push_back(f);
    ratios.push_back(t / f);
    state.SetIterationTime(t);
  }
  state.counters["udf_ms"] = median(times) * 1e3;
  state.counters["floor_ms"] = median(floors) * 1e3;
  state.counters["ratio"] = median(ratios);
  state.counters["out_MB"] = static_cast<double>(out_bytes) / 1e6;
}

}  // namespace bench
