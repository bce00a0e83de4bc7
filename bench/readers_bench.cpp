// UnPack3Bytes2Date and ReadDBVFromPointer2Memo beside the bare system
// calls that read the same bytes.
//
// DbGoto reads the record it moves to, so the date benchmarks all move the
// same way and BM_Goto alone is taken off both sides of the date ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.hpp"
#include "dbf/table_bytes.hpp"
#include "runtime/rt.hpp"
#include "udf/udf.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRecords = 1000000;
constexpr std::size_t kPointerBytes = dbf::dbv::kPointerBytes;
constexpr int64_t kHeader = dbf::header_size_for(3);
constexpr uint32_t kRecordSize = 1 + 10 + 3 + kPointerBytes;
constexpr int64_t kBornAt = 1 + 10;
constexpr int32_t kMemoAt = 512;
constexpr std::size_t kMemoLength = 200;

// A dBASE III table NAME C10, BORN C3, MEMO C6 of kRecords records, and the
// DBV file beside it with one memo that every MEMO pointer names.
class Tables {
 public:
  Tables() {
    std::string pattern = (fs::temp_directory_path() / "udf-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    write_table();
    write_dbv();
    __VODLLClassInit();
    if (DbUseArea(table().c_str(), "T") == 0) std::abort();
    fd_ = ::open(table().c_str(), O_RDONLY | O_CLOEXEC);
  }
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;
  ~Tables() {
    ::close(fd_);
    DbCloseAll();
    fs::remove_all(dir_);
  }

  [[nodiscard]] std::string table() const { return (dir_ / "bench.dbf").string(); }
  [[nodiscard]] std::string dbv() const { return (dir_ / "bench.DBV").string(); }
  [[nodiscard]] int fd() const { return fd_; }

 private:
  void write_table() const {
    const std::vector<dbf::Field> fields = {
        {"NAME", 'C', 10, 0}, {"BORN", 'C', 3, 0}, {"MEMO", 'C', kPointerBytes, 0}};
    std::ofstream out(table(), std::ios::binary);
    out << dbf::header_bytes(fields, kRecords, 0);
    std::string record = " name      \xBF\xA0\xEF" + dbf::dbv::pointer_bytes(kMemoAt);
    for (uint32_t r = 0; r < kRecords; ++r) {
      record[kBornAt] = static_cast<char>(0x80 | (r & 0x3F));
      out << record;
    }
    out << static_cast<char>(dbf::kEndOfFile);
  }

  // One memo at kMemoAt, among other bytes.
  void write_dbv() const {
    std::vector<int32_t> offsets;
    std::string bytes = dbf::dbv_bytes({std::string(kMemoLength, 'm')}, offsets);
    bytes.insert(0, std::string(kMemoAt - offsets[0], 'x'));
    std::ofstream(dbv(), std::ios::binary) << bytes + std::string(1000, 'x');
  }

  fs::path dir_;
  int fd_ = -1;
};

Tables& tables() {
  static Tables t;
  return t;
}

void BM_Goto(benchmark::State& state) {
  tables();
  uint32_t r = 0;
  for (auto _ : state) {
    r = r % kRecords + 1;
    DbGoto(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GotoThenUnPack3Bytes2Date(benchmark::State& state) {
  tables();
  const udf::rt::Value field(udf::rt::string_result("BORN"));
  uint32_t r = 0;
  for (auto _ : state) {
    r = r % kRecords + 1;
    DbGoto(r);
    RtUsual date = UnPack3Bytes2Date(1, field.ptr());
    benchmark::DoNotOptimize(date.v.s.ptr);
    rt_clear(&date);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GotoThenBarePread(benchmark::State& state) {
  const int fd = tables().fd();
  uint32_t r = 0;
  unsigned char bytes[3];
  for (auto _ : state) {
    r = r % kRecords + 1;
    DbGoto(r);
    const int64_t at = kHeader + int64_t{kRecordSize} * (r - 1) + kBornAt;
    benchmark::DoNotOptimize(::pread(fd, bytes, 3, at));
  }
  state.SetItemsProcessed(state.iterations());
}

// What the date reader must ask of the runtime, without the reader: the
// floor that the runtime's own services set.
void BM_GotoThenServicesAndPread(benchmark::State& state) {
  const int fd = tables().fd();
  const RtUsual nil{};
  uint32_t r = 0;
  unsigned char bytes[3];
  for (auto _ : state) {
    r = r % kRecords + 1;
    DbGoto(r);
    const RtUsual back = rt_long(static_cast<int32_t>(DbSelect(&nil)));
    DbSelectArea(&nil);
    const udf::rt::Value fields(DbStruct());
    const udf::rt::Value handle(DbInfo(RT_DBI_FILEHANDLE));
    const udf::rt::Value header(DbInfo(RT_DBI_HEADERSIZE));
    const udf::rt::Value size(DbRecordInfo(RT_DBRI_RECSIZE));
    benchmark::DoNotOptimize(RecNo());
    benchmark::DoNotOptimize(FieldPos("BORN", 4));
    const int64_t at = kHeader + int64_t{kRecordSize} * (r - 1) + kBornAt;
    benchmark::DoNotOptimize(::pread(fd, bytes, 3, at));
    DbSelect(&back);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ReadDBVFromPointer2Memo(benchmark::State& state) {
  tables();
  DbGoto(1);
  const udf::rt::Value field(udf::rt::string_result("MEMO"));
  for (auto _ : state) {
    RtUsual memo = ReadDBVFromPointer2Memo(1, field.ptr());
    if (memo.v.s.len != kMemoLength) state.SkipWithError("wrong memo");
    rt_clear(&memo);
  }
}

void BM_BareOpenPreadClose(benchmark::State& state) {
  const std::string path = tables().dbv();
  char bytes[6 + kMemoLength];
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::pread(fd, bytes, sizeof bytes, kMemoAt));
    ::close(fd);
  }
}

// The system calls a memo read cannot do without: besides the bare ones,
// the runtime's check that the handle is no directory and the size query.
void BM_BareOpenCheckSizePreadClose(benchmark::State& state) {
  const std::string path = tables().dbv();
  char bytes[6 + kMemoLength];
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::pread(fd, nullptr, 0, 0));
    benchmark::DoNotOptimize(::lseek(fd, 0, SEEK_END));
    benchmark::DoNotOptimize(::pread(fd, bytes, sizeof bytes, kMemoAt));
    ::close(fd);
  }
}

// The memo read's floor through the runtime: its open, size and read.
void BM_RuntimeOpenPreadClose(benchmark::State& state) {
  const std::string path = tables().dbv();
  char bytes[6 + kMemoLength];
  for (auto _ : state) {
    const RtHandle h = FOpen2(path.c_str(), RT_FO_READ);
    benchmark::DoNotOptimize(FSeek(h, 0, 2));
    FSeek(h, kMemoAt, 0);
    benchmark::DoNotOptimize(FRead3(h, bytes, sizeof bytes));
    FClose(h);
  }
}

BENCHMARK(BM_Goto);
BENCHMARK(BM_GotoThenUnPack3Bytes2Date);
BENCHMARK(BM_GotoThenBarePread);
BENCHMARK(BM_GotoThenServicesAndPread);
BENCHMARK(BM_ReadDBVFromPointer2Memo);
BENCHMARK(BM_BareOpenPreadClose);
BENCHMARK(BM_BareOpenCheckSizePreadClose);
BENCHMARK(BM_RuntimeOpenPreadClose);

}  // namespace

int main(int argc, char** argv) {
  return bench::run(
      argc, argv, bench::Clock::Cpu,
      {
          {"BM_GotoThenUnPack3Bytes2Date", "BM_GotoThenBarePread", 1.5, true, "BM_Goto"},
          {"BM_GotoThenUnPack3Bytes2Date", "BM_GotoThenBarePread", 1.5, true},
          {"BM_ReadDBVFromPointer2Memo", "BM_BareOpenPreadClose", 1.3, true},
          // the system calls alone, then what the runtime and the reader add
          {"BM_BareOpenCheckSizePreadClose", "BM_BareOpenPreadClose", 1.3, true},
          {"BM_RuntimeOpenPreadClose", "BM_BareOpenPreadClose", 1.3, true},
          // what the readers add to the floor the runtime's services set
          {"BM_GotoThenUnPack3Bytes2Date", "BM_GotoThenServicesAndPread", 1.1, true, "BM_Goto"},
          {"BM_ReadDBVFromPointer2Memo", "BM_RuntimeOpenPreadClose", 1.1, true},
      });
}
