// udf copy against the I/O floor (floor.hpp), whole processes on both
// sides: reading the table and its memo file, writing files of the copy's
// size. Table: 1,000,000 Visual FoxPro records of ten fields (C 20, C 40,
// N 10.2, N 8.0, D, L, I, B, a packed date in C 3, a memo), a memo in every
// fourth record; the copy as it is, and with --encoding to another code
// page. Also: the peak memory of a copy of 10,000,000 records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "dbf/encode.hpp"
#include "dbf/writer.hpp"
#include "host/bench/floor.hpp"
#include "host/os/os.hpp"

namespace {

namespace fs = std::filesystem;

const udf::host::os::TempDir& dir() {
  static const udf::host::os::TempDir d;
  return d;
}

// A file written through the library's sinks.
class FileOut : public dbf::FileSink {
 public:
  explicit FileOut(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {}
  FileOut(const FileOut&) = delete;
  FileOut& operator=(const FileOut&) = delete;
  ~FileOut() override {
    if (f_ != nullptr) std::fclose(f_);
  }
  bool write(std::string_view b) override {
    return f_ != nullptr && std::fwrite(b.data(), 1, b.size(), f_) == b.size();
  }
  bool write_at(uint64_t at, std::string_view b) override {
    return f_ != nullptr && std::fseek(f_, static_cast<long>(at), SEEK_SET) == 0 && write(b);
  }

 private:
  std::FILE* f_;
};

dbf::Field field(const char* name, char type, uint32_t width, uint32_t decimals = 0) {
  dbf::Field f;
  f.name = name;
  f.type = type;
  f.width = width;
  f.decimals = decimals;
  return f;
}

std::span<uint8_t> at(std::string& rec, const dbf::Field& f) {
  return {reinterpret_cast<uint8_t*>(rec.data()) + f.offset, f.width};
}

// The table of `records` records and its .fpt, written by the library's
// writer; its path.
std::string table(uint32_t records) {
  const fs::path path = dir().path() / ("t" + std::to_string(records) + ".dbf");
  if (fs::exists(path)) return path.string();
  dbf::Layout l;
  l.version = 0x30;
  l.language_driver = 0x03;
  l.updated = {2024, 3, 15};
  l.fields = {field("NAME", 'C', 20), field("PLACE", 'C', 40), field("PRICE", 'N', 10, 2),
              field("QTY", 'N', 8),   field("SEEN", 'D', 8),   field("OK", 'L', 1),
              field("CNT", 'I', 4),   field("RATE", 'B', 8),   field("BORN", 'C', 3),
              field("NOTES", 'M', 4)};
  dbf::lay_out(l);
  FileOut table_file(path.string());
  FileOut memo_file(fs::path(path).replace_extension(".fpt").string());
  dbf::TableWriter table(table_file, dbf::header_for(l));
  dbf::MemoWriter memos(memo_file, dbf::memo::Format::FoxPro);
  std::mt19937 gen(1234);
  std::string rec(l.record_size, ' ');
  const auto& f = l.fields;
  for (uint32_t r = 0; r < records; ++r) {
    std::string name(12, ' ');
    for (char& c : name) c = static_cast<char>('a' + gen() % 26);
    dbf::put_text(name, at(rec, f[0]));
    dbf::put_text("Place " + name + " \xC4\xD6\xDC", at(rec, f[1]));  // letters past ASCII
    dbf::put_number(static_cast<int64_t>(gen() % 10000000), 2, f[2], at(rec, f[2]));
    dbf::put_number(static_cast<int64_t>(gen() % 1000000), 0, f[3], at(rec, f[3]));
    const auto pick = [&gen](uint32_t n) { return static_cast<uint32_t>(gen() % n); };
    const dbf::Date d{1900 + pick(120), 1 + pick(12), 1 + pick(28)};
    dbf::put_date(d, at(rec, f[4]));
    dbf::put_logical(gen() % 2 == 0, at(rec, f[5]));
    dbf::put_integer(static_cast<int32_t>(gen()), at(rec, f[6]));
    dbf::put_double(gen() / 7.0, at(rec, f[7]));
    dbf::put_packed_date(d, at(rec, f[8]));
    const uint32_t block = r % 4 == 0 ? memos.add("A note on record " + std::to_string(r)) : 0;
    dbf::put_memo_block(block, at(rec, f[9]));
    table.add({reinterpret_cast<const uint8_t*>(rec.data()), rec.size()});
  }
  if (!table.finish() || !memos.finish()) return {};
  return path.string();
}

std::string memo_of(const std::string& table) {
  return fs::path(table).replace_extension(".fpt").string();
}

void copy_against_floor(benchmark::State& state, const std::vector<std::string>& options) {
  const std::string in = table(1000000);
  const std::string out = (dir().path() / "copy.dbf").string();
  std::vector<std::string> command = {UDF_BIN, "copy", in, "-o", out, "--force"};
  command.insert(command.end(), options.begin(), options.end());
  bench::against_floor(state, command, {in, memo_of(in)}, {out, memo_of(out)},
                       (dir().path() / "zero.out").string());
}

void BM_CopyAgainstFloor(benchmark::State& state) { copy_against_floor(state, {}); }
BENCHMARK(BM_CopyAgainstFloor)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every C field and memo converted, from 1252 to 850.
void BM_CopyEncodingAgainstFloor(benchmark::State& state) {
  copy_against_floor(state, {"--encoding", "850", "--dates", "BORN"});
}
BENCHMARK(BM_CopyEncodingAgainstFloor)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Peak memory of copies of 10,000,000 records (1.2 GB and its memo file).
void BM_CopyPeakMemory10M(benchmark::State& state) {
  const std::string in = table(10000000);
  const std::string out = (dir().path() / "big.dbf").string();
  long peak = 0;
  for (auto _ : state) {
    for (const auto& extra : {std::string("--force"), std::string("--pack")}) {
      const bench::Run r = bench::run({UDF_BIN, "copy", in, "-o", out, "--force", extra});
      if (r.seconds < 0) {
        state.SkipWithError("udf copy failed");
        return;
      }
      peak = std::max(peak, r.max_rss_kib);
    }
  }
  fs::remove(out);
  fs::remove(memo_of(out));
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_CopyPeakMemory10M)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
