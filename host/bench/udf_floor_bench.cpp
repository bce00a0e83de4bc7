// udf's whole-table commands against the I/O floor, whole processes on
// both sides: the floor of a run is `dd` reading the table to /dev/null
// plus `dd` writing a file of the run's output size from /dev/zero. Each
// iteration times the command and its floor back to back; the ratio is the
// median of the pairs' ratios. Table: 1,000,000 records of 57 bytes
// (fields of 3, 20, 3 and 30 bytes; the first and third hold packed dates).
// Also: udf's peak memory on a table of 10,000,000 records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/dbf_writer.hpp"
#include "host/output.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using udf::host::FieldSpec;

const udf::host::TempDir& dir() {
  static const udf::host::TempDir d;
  return d;
}

void put_date(std::string& rec, std::size_t at, uint32_t y, uint32_t m, uint32_t d) {
  const std::string b = udf::host::packed_date(y, m, d);
  rec.replace(at, 3, b);
}

// Born 1900-2009, died up to 90 years later; names and places of letters.
std::string table(uint32_t records) {
  const fs::path path = dir().path() / (std::to_string(records) + ".dbf");
  if (fs::exists(path)) return path.string();
  const std::vector<FieldSpec> fields = {
      {"BORN", 'C', 3, 0}, {"NAME", 'C', 20, 0}, {"DIED", 'C', 3, 0}, {"PLACE", 'C', 30, 0}};
  std::string header = udf::host::dbf_bytes(fields, {}, 0x57);
  header.pop_back();  // the end-of-file byte comes after the records
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
  std::ofstream out(path, std::ios::binary);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::mt19937 gen(1234);
  std::string rec(57, ' ');
  std::string block;
  for (uint32_t r = 0; r < records; ++r) {
    const uint32_t by = 1900 + gen() % 110;
    put_date(rec, 1, by, 1 + gen() % 12, 1 + gen() % 28);
    put_date(rec, 24, std::min<uint32_t>(by + gen() % 90, 2024), 1 + gen() % 12, 1 + gen() % 28);
    for (std::size_t i = 0; i < 12; ++i) rec[4 + i] = static_cast<char>('a' + gen() % 26);
    for (std::size_t i = 0; i < 18; ++i) rec[27 + i] = static_cast<char>('A' + gen() % 26);
    block += rec;
    if (block.size() > (1U << 20)) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  block += '\x1A';
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  return path.string();
}

struct Run {
  double seconds = -1;
  long max_rss_kib = 0;
};

// Runs argv to its end: its wall time and peak memory, or -1 seconds.
Run run(const std::vector<std::string>& argv) {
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

double floor_seconds(const std::string& in, uintmax_t out_bytes) {
  const std::string zero = (dir().path() / "zero.out").string();
  const uintmax_t mib = (out_bytes + (1U << 20) - 1) >> 20;
  const Run a = run({"/bin/dd", "if=" + in, "of=/dev/null", "bs=1M"});
  const Run b = run({"/bin/dd", "if=/dev/zero", "of=" + zero, "bs=1M", "count=" + std::to_string(mib)});
  return a.seconds < 0 || b.seconds < 0 ? -1 : a.seconds + b.seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One udf command against its floor, paired run by run.
void against_floor(benchmark::State& state, std::vector<std::string> command) {
  const std::string in = table(1000000);
  const std::string out = (dir().path() / "out.txt").string();
  for (auto& a : command) {
    if (a == "@IN") a = in;
    if (a == "@OUT") a = out;
  }
  command.insert(command.begin(), UDF_BIN);
  if (run(command).seconds < 0) {  // also puts the table in the page cache
    state.SkipWithError("udf failed");
    return;
  }
  const uintmax_t out_bytes = fs::file_size(out);
  std::vector<double> udf_s;
  std::vector<double> floor_s;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double u = run(command).seconds;
    const double f = floor_seconds(in, out_bytes);
    if (u < 0 || f < 0) {
      state.SkipWithError("udf or dd failed");
      return;
    }
    udf_s.push_back(u);
    floor_s.push_back(f);
    ratios.push_back(u / f);
    state.SetIterationTime(u);
  }
  state.counters["udf_ms"] = median(udf_s) * 1e3;
  state.counters["floor_ms"] = median(floor_s) * 1e3;
  state.counters["ratio"] = median(ratios);
  state.counters["out_MB"] = static_cast<double>(out_bytes) / 1e6;
}

void BM_DatesAgainstFloor(benchmark::State& state) {
  against_floor(state, {"dates", "@IN", "BORN", "DIED", "-o", "@OUT"});
}
BENCHMARK(BM_DatesAgainstFloor)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ExportCsvAgainstFloor(benchmark::State& state) {
  against_floor(state, {"export", "@IN", "--format", "csv", "-o", "@OUT"});
}
BENCHMARK(BM_ExportCsvAgainstFloor)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak memory of whole-table commands on 10,000,000 records (570 MB).
void BM_PeakMemory10M(benchmark::State& state) {
  const std::string in = table(10000000);
  const std::string out = (dir().path() / "big.out").string();
  const std::vector<std::vector<std::string>> commands = {
      {UDF_BIN, "dates", in, "BORN", "DIED", "-o", out},
      {UDF_BIN, "export", in, "--format", "csv", "-o", out},
  };
  long peak = 0;
  for (auto _ : state) {
    for (const auto& c : commands) {
      const Run r = run(c);
      if (r.seconds < 0) {
        state.SkipWithError(("failed: " + c[1]).c_str());
        return;
      }
      peak = std::max(peak, r.max_rss_kib);
    }
  }
  fs::remove(out);
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_PeakMemory10M)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
