// udf's whole-table commands against the I/O floor (floor.hpp), whole
// processes on both sides. Table: 1,000,000 records of 57 bytes
// (fields of 3, 20, 3 and 30 bytes; the first and third hold packed dates).
// Also: udf's peak memory on a table of 10,000,000 records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dbf/table_bytes.hpp"
#include "host/bench/floor.hpp"
#include "host/os/os.hpp"

namespace {

namespace fs = std::filesystem;
using FieldSpec = dbf::Field;

const udf::host::os::TempDir& dir() {
  static const udf::host::os::TempDir d;
  return d;
}

void put_date(std::string& rec, std::size_t at, uint32_t y, uint32_t m, uint32_t d) {
  const std::string b = dbf::packed_date(y, m, d);
  rec.replace(at, 3, b);
}

// Born 1900-2009, died up to 90 years later; names and places of letters.
std::string table(uint32_t records) {
  const fs::path path = dir().path() / (std::to_string(records) + ".dbf");
  if (fs::exists(path)) return path.string();
  const std::vector<FieldSpec> fields = {
      {"BORN", 'C', 3, 0}, {"NAME", 'C', 20, 0}, {"DIED", 'C', 3, 0}, {"PLACE", 'C', 30, 0}};
  const std::string header = dbf::header_bytes(fields, records, 0x57);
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

// One udf command against its floor; @IN and @OUT stand for the table and
// the output.
void against_floor(benchmark::State& state, std::vector<std::string> command) {
  const std::string in = table(1000000);
  const std::string out = (dir().path() / "out.txt").string();
  for (auto& a : command) {
    if (a == "@IN") a = in;
    if (a == "@OUT") a = out;
  }
  command.insert(command.begin(), UDF_BIN);
  bench::against_floor(state, command, {in}, {out}, (dir().path() / "zero.out").string());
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
      const bench::Run r = bench::run(c);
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
