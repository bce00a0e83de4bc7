// udf dates against the I/O floor (floor.hpp) on 1,000,000 records of the
// fixed export's shape (545-byte header, 108-byte records, three packed
// dates after the deletion flag): realistic dates, and the worst case where
// no two values are alike. Also: the cost of one library decode, which a
// cache per distinct value would pay once per value.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dbf/packed_date.hpp"
#include "dbf/table_bytes.hpp"
#include "host/bench/floor.hpp"
#include "host/library/session.hpp"
#include "host/os/os.hpp"

namespace {

namespace fs = std::filesystem;
using FieldSpec = dbf::Field;

constexpr uint32_t kRecords = 1000000;

enum Shape : int64_t { kRealistic = 0, kAllDistinct = 1 };

const udf::host::os::TempDir& dir() {
  static const udf::host::os::TempDir d;
  return d;
}

uint32_t packed_value(const std::string& s) {
  return dbf::packed_number(reinterpret_cast<const unsigned char*>(s.data()));
}

// Writes the table once per shape; its path.
std::string table(Shape shape) {
  const fs::path path = dir().path() / (shape == kRealistic ? "real.dbf" : "distinct.dbf");
  if (fs::exists(path)) return path.string();
  const std::vector<FieldSpec> fields = {
      {"BORN", 'C', 3, 0},  {"DIED", 'C', 3, 0},  {"BURIED", 'C', 3, 0}, {"NAME", 'C', 24, 0},
      {"CITY", 'C', 16, 0}, {"NOTES", 'C', 6, 0}, {"PLOT", 'C', 6, 0},   {"ROW", 'N', 3, 0},
      {"GRAVE", 'N', 4, 0}, {"FEE", 'N', 7, 2},   {"PAID", 'L', 1, 0},   {"SINCE", 'D', 8, 0},
      {"KIN", 'C', 12, 0},  {"PHONE", 'C', 6, 0}, {"STONE", 'C', 1, 0},  {"CODE", 'C', 4, 0},
  };
  const std::string header = dbf::header_bytes(fields, kRecords, 0);
  std::ofstream out(path, std::ios::binary);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::mt19937 gen(1234);
  std::string rec(108, ' ');
  uint32_t serial = 0;
  const auto put = [&](std::size_t at, uint32_t v) {
    rec[at] = static_cast<char>(v >> 16);
    rec[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    rec[at + 2] = static_cast<char>(v & 0xFF);
  };
  for (uint32_t r = 0; r < kRecords; ++r) {
    if (shape == kRealistic) {
      // Born 1900-2009, died up to 90 years later, buried days after.
      const uint32_t by = 1900 + gen() % 110;
      const uint32_t dy = std::min<uint32_t>(by + gen() % 90, 2024);
      const uint32_t m = 1 + gen() % 12;
      const uint32_t d = 1 + gen() % 28;
      put(1, packed_value(dbf::packed_date(by, 1 + gen() % 12, 1 + gen() % 28)));
      put(4, packed_value(dbf::packed_date(dy, m, d)));
      put(7, packed_value(dbf::packed_date(dy, m, std::min<uint32_t>(d + gen() % 4, 31))));
    } else {
      // An odd multiplier is a bijection mod 2^24: 3,000,000 distinct values.
      for (std::size_t at : {1, 4, 7}) put(at, (serial++ * 2654435761U) & 0xFFFFFF);
    }
    out.write(rec.data(), static_cast<std::streamsize>(rec.size()));
  }
  out.put('\x1A');
  return path.string();
}

void BM_DatesAgainstFloor(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const std::string in = table(shape);
  const std::string csv = (dir().path() / "dates.csv").string();
  bench::against_floor(state, {UDF_BIN, "dates", in, "BORN", "DIED", "BURIED", "-o", csv}, {in},
                       {csv}, (dir().path() / "zero.out").string());
  state.SetLabel(shape == kRealistic ? "realistic dates" : "3,000,000 distinct values");
}
BENCHMARK(BM_DatesAgainstFloor)
    ->Arg(kRealistic)
    ->Arg(kAllDistinct)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// _Bytes2Date(UDF_GetHexaAndBits(V, .F.)) through the library, per value.
void BM_LibraryDecode(benchmark::State& state) {
  udf::host::Session s;
  if (s.load(UDF_LIB)) {
    state.SkipWithError("library did not load");
    return;
  }
  uint32_t v = 0x800000;
  for (auto _ : state) {
    const RtUsual n = rt_long(static_cast<int32_t>(v++ & 0xFFFFFF));
    const RtUsual no = rt_logic(0);
    const auto bits = s.call_function("UDF_GetHexaAndBits", {n, no});
    const auto text = s.call_function("_Bytes2Date", {bits.get()});
    benchmark::DoNotOptimize(text.get().v.s.ptr);
  }
}
BENCHMARK(BM_LibraryDecode)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
