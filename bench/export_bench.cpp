// The date export beside its I/O floor in the same process (plain read
// calls over its input, plain write calls of a file of its output's size),
// beside an in-kernel copy of its input (copy_file_range) and beside the
// literal export it replaces, on 37335 and on 1,000,000 records; and its
// decoding alone, on records in memory. All in process: a whole process
// would weigh its start-up against none. The runs are interleaved at random
// (--benchmark_enable_random_interleaving, on unless given otherwise), so
// that a slow spell of the machine falls on every side alike.
#include <benchmark/benchmark.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_reporter.hpp"
#include "tests/text/literal_export.hpp"
#include "text/export.hpp"
#include "udf/runtime.h"

namespace {

namespace fs = std::filesystem;

// Inputs of the export's shape (a 546-byte head, records of 108 random
// bytes), written in pieces so that making them costs no memory.
class Inputs {
 public:
  Inputs() {
    std::string pattern = (fs::temp_directory_path() / "udf-export-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    rt_map_drive('X', dir_.c_str());
  }
  Inputs(const Inputs&) = delete;
  Inputs& operator=(const Inputs&) = delete;
  ~Inputs() {
    rt_map_drive('X', nullptr);
    fs::remove_all(dir_);
  }

  // The OS path of the input of `records` records, made on first use.
  const std::string& input(uint32_t records) {
    auto& path = inputs_[records];
    if (!path.empty()) return path;
    path = os("in" + std::to_string(records) + ".dbf");
    std::ofstream out(path, std::ios::binary);
    std::mt19937 gen(records);
    std::string chunk;
    std::size_t left = udf::text::kFirstDateOffset + std::size_t{records} * udf::text::kRecordBytes;
    while (left > 0) {
      chunk.resize(std::min<std::size_t>(left, 1 << 20));
      for (auto& b : chunk) b = static_cast<char>(gen() & 0xFF);
      out << chunk;
      left -= chunk.size();
    }
    return path;
  }
  [[nodiscard]] std::string os(const std::string& name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
  std::map<uint32_t, std::string> inputs_;
};

Inputs& inputs() {
  static Inputs i;
  return i;
}

// Removes the last run's output, untimed: each run writes a new file, so
// that no side's time holds the cost of emptying the old one, which here
// depends on how long ago it was written (a wait for its writing to the
// disk, or a discard of its blocks).
void fresh(benchmark::State& state, const std::string& path) {
  state.PauseTiming();
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) state.SkipWithError("unlink failed");
  state.ResumeTiming();
}

uint32_t records_of(const benchmark::State& state) { return static_cast<uint32_t>(state.range(0)); }

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Export(benchmark::State& state) {
  const uint32_t n = records_of(state);
  const std::string in = "X:\\" + fs::path(inputs().input(n)).filename().string();
  const std::string out = inputs().os("out.txt");
  for (auto _ : state) {
    fresh(state, out);
    const auto outcome = udf::text::export_dates(in.c_str(), "X:\\out.txt", n);
    if (outcome.lines != n) state.SkipWithError("export incomplete");
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

// Reads the input and writes a file of the export's size, 1 MiB a call.
void BM_ReadWriteFloor(benchmark::State& state) {
  const uint32_t n = records_of(state);
  const std::string& in = inputs().input(n);
  const std::string out = inputs().os("floor.txt");
  const std::size_t out_bytes = std::size_t{n} * udf::text::kLineBytes;
  std::vector<char> block(std::size_t{1} << 20);
  for (auto _ : state) {
    fresh(state, out);
    const int from = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    while (::read(from, block.data(), block.size()) > 0) {
    }
    ::close(from);
    const int to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (std::size_t left = out_bytes; left > 0;) {
      const ssize_t w = ::write(to, block.data(), std::min(left, block.size()));
      if (w <= 0) break;
      left -= static_cast<std::size_t>(w);
    }
    ::close(to);
  }
}

void BM_CopyFileRange(benchmark::State& state) {
  const std::string& in = inputs().input(records_of(state));
  const std::string out = inputs().os("copy.dbf");
  for (auto _ : state) {
    fresh(state, out);
    const int from = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    while (::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0) > 0) {
    }
    ::close(to);
    ::close(from);
  }
}

void BM_Literal(benchmark::State& state) {
  const uint32_t n = records_of(state);
  const std::string& in = inputs().input(n);
  const std::string out = inputs().os("literal.txt");
  for (auto _ : state) {
    fresh(state, out);
    reference::literal_export(in.c_str(), out.c_str(), n);
  }
}

// The decoding alone: a block of 8192 records already in memory.
void BM_RenderLines(benchmark::State& state) {
  constexpr std::size_t kRecords = 8192;
  std::vector<unsigned char> data(kRecords * udf::text::kRecordBytes);
  std::mt19937 gen(kRecords);
  for (auto& b : data) b = static_cast<unsigned char>(gen() & 0xFF);
  std::vector<char> text(kRecords * udf::text::kLineBytes);
  udf::text::DateBuffer buffer{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        udf::text::render_lines(data.data(), data.size(), kRecords, buffer, text.data()));
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_record"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kRecords),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Export)->Arg(37335)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWriteFloor)->Arg(37335)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFileRange)->Arg(37335)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderLines);
BENCHMARK(BM_Literal)->Arg(37335)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (std::none_of(args.begin(), args.end(), [](const char* a) {
        return std::string_view(a).starts_with("--benchmark_enable_random_interleaving");
      })) {
    args.insert(args.begin() + 1, interleave.data());
  }
  args.push_back(nullptr);
  std::vector<bench::Ratio> ratios;
  for (const char* n : {"37335", "1000000"}) {
    const std::string arg = std::string("/") + n;
    ratios.push_back({"BM_Export" + arg, "BM_ReadWriteFloor" + arg, 1.25, true});
    ratios.push_back({"BM_Export" + arg, "BM_CopyFileRange" + arg, 1.25, true});
    ratios.push_back({"BM_Literal" + arg + "/iterations:1", "BM_Export" + arg, 25.0, false});
  }
  return bench::run(static_cast<int>(args.size() - 1), args.data(), bench::Clock::Wall, ratios);
}
