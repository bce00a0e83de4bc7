// The date export against the literal reference, byte for byte, on inputs
// that end everywhere a read can be cut short.
#include "text/export.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <string>

#include "tests/memo/table_env.hpp"
#include "tests/text/literal_export.hpp"
#include "udf/runtime_test.h"
#include "udf/udf.h"

namespace {
// The largest array that `new (std::nothrow)` gives: tests lower it to stand
// for a host whose memory is short or split.
std::size_t nothrow_array_limit = std::numeric_limits<std::size_t>::max();
}  // namespace

// Replaces the global nothrow array new. A request above nothrow_array_limit returns null, as does
// any failure of the throwing form, so the code under test can be made to see allocation failure.
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  if (size > nothrow_array_limit) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}
// Matching delete for the nothrow form, which releases through the ordinary array delete.
void operator delete[](void* p, const std::nothrow_t& /*tag*/) noexcept { ::operator delete[](p); }

namespace {

namespace fs = std::filesystem;
using udf::text::kBlockRecords;
using udf::text::kRecordBytes;

// Bytes before the first record in every generated input.
constexpr std::size_t kHead = 546;

enum class Dates { Random, FirstByteZero };

// A head of 546 bytes, then records of random bytes, cut to `size` bytes.
std::string input(std::size_t size, Dates dates = Dates::Random, uint32_t seed = 7) {
  // The fixed seed makes every input the same from run to run, and two inputs with the same seed
  // share their leading bytes whatever their sizes.
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(gen() & 0xFF);
  // Stepping by 3 from the head, only positions within the first 9 bytes of a record, where the
  // dates sit, are zeroed, together with the following byte at even positions.
  if (dates == Dates::FirstByteZero) {
    for (std::size_t at = kHead; at < size; at += 3) {
      if ((at - kHead) % kRecordBytes >= 9) continue;
      bytes[at] = '\0';
      if (at % 2 == 0 && at + 1 < size) bytes[at + 1] = '\0';  // V below 256 too
    }
  }
  return bytes;
}

// Offset just past the given number of whole records.
std::size_t records_end(std::size_t records) { return kHead + records * kRecordBytes; }

class DateExport : public testing::Test {
 protected:
  void SetUp() override {
    // Runs __VODLLClassInit in every test, before T: is mapped for the export paths.
    __VODLLClassInit();
    ASSERT_EQ(rt_map_drive('T', dir_.path().string().c_str()), 0);
  }
  void TearDown() override { rt_map_drive('T', nullptr); }

  testenv::ScratchDir dir_;
};

// For each cut, the export must match the reference byte for byte and write exactly the number of
// lines asked for, even when the input holds fewer records or none. It must also leave no runtime
// handle or descriptor open.
TEST_F(DateExport, MatchesTheLiteralExportWhereverTheInputEnds) {
  struct Case {
    const char* what;
    std::string input;
    uint32_t records;
  };
  const Case cases[] = {
      {"empty input", "", 10},
      {"shorter than the head", input(100), 4},
      {"ends 1 byte into the first date", input(kHead + 1), 3},
      {"ends 1 byte into a date", input(records_end(3) + 4), 6},
      {"ends 2 bytes into a date", input(records_end(3) + 2), 6},
      {"ends after the third date", input(records_end(3) + 9), 6},
      {"ends in the skipped bytes", input(records_end(3) + 9 + 40), 6},
      {"ends right after the skipped bytes", input(records_end(4)), 6},
      {"holds more records than asked", input(records_end(20)), 12},
      {"first bytes 0", input(records_end(200), Dates::FirstByteZero), 200},
      {"ends past a block", input(records_end(kBlockRecords + 800) + 5), kBlockRecords + 900},
      {"no records", input(records_end(3)), 0},
  };
  for (const auto& c : cases) {
    testenv::write_file(dir_ / "in.dbf", c.input);
    ASSERT_TRUE(reference::literal_export((dir_ / "in.dbf").c_str(), (dir_ / "ref.txt").c_str(),
                                          c.records));
    // The counts are taken after the reference export, so only what export_dates opens is
    // measured.
    const uint32_t handles = rt_open_handles();
    const std::size_t fds = testenv::open_fds();

    const auto outcome = udf::text::export_dates("T:\\in.dbf", "T:\\out.txt", c.records);

    EXPECT_TRUE(outcome.input_opened) << c.what;
    EXPECT_TRUE(outcome.output_created) << c.what;
    EXPECT_EQ(outcome.lines, c.records) << c.what;
    const std::string out = testenv::read_file(dir_ / "out.txt");
    EXPECT_EQ(out.size(), c.records * udf::text::kLineBytes) << c.what;
    // Using EXPECT_TRUE on the comparison keeps a mismatch from printing both whole outputs.
    EXPECT_TRUE(out == testenv::read_file(dir_ / "ref.txt")) << c.what;
    EXPECT_EQ(rt_open_handles(), handles) << c.what;
    EXPECT_EQ(testenv::open_fds(), fds) << c.what;
  }
}

// The existing 5000-byte output must be replaced, not written over in place: the result is exactly
// two lines, 68 bytes.
TEST_F(DateExport, WritesTheExampleRecordAsOneLineOf34Bytes) {
  std::string in(kHead, ' ');
  in += "\xBF\xA0\xEF\x80\x80\x80\x20\x20\x20" + std::string(99, 'x');
  testenv::write_file(dir_ / "in.dbf", in);
  testenv::write_file(dir_ / "out.txt", std::string(5000, 'Z'));  // longer: replaced

  const auto outcome = udf::text::export_dates("T:\\in.dbf", "T:\\out.txt", 2);

  EXPECT_EQ(outcome.lines, 2u);
  const std::string line = "\"20240315\",\"00000000\",\"10320100\"\r\n";
  ASSERT_EQ(line.size(), 34u);
  // Past the end, the second line repeats the third date of the first.
  EXPECT_EQ(testenv::read_file(dir_ / "out.txt"),
            line + "\"10320100\",\"10320100\",\"10320100\"\r\n");
}

TEST_F(DateExport, WorksInSmallerBlocksWhereMemoryIsShort) {
  // More records than one block, so the export must carry on across block boundaries.
  const uint32_t records = kBlockRecords + 900;
  testenv::write_file(dir_ / "in.dbf", input(records_end(records)));
  testenv::write_file(dir_ / "out.txt", "an earlier export");
  ASSERT_TRUE(
      reference::literal_export((dir_ / "in.dbf").c_str(), (dir_ / "ref.txt").c_str(), records));
  struct Limit {
    explicit Limit(std::size_t bytes) { nothrow_array_limit = bytes; }
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;
    ~Limit() { nothrow_array_limit = std::numeric_limits<std::size_t>::max(); }
  };
  {
    const Limit limit(1000 * kRecordBytes);  // blocks of 512 records
    const auto outcome = udf::text::export_dates("T:\\in.dbf", "T:\\out.txt", records);
    EXPECT_EQ(outcome.lines, records);
  }
  EXPECT_EQ(testenv::read_file(dir_ / "out.txt"), testenv::read_file(dir_ / "ref.txt"));
  {
    // With room for not even one record, the export opens the input but creates no output and
    // writes no lines.
    const Limit limit(kRecordBytes - 1);  // not one record
    const auto outcome = udf::text::export_dates("T:\\in.dbf", "T:\\out.txt", records);
    EXPECT_TRUE(outcome.input_opened);
    EXPECT_FALSE(outcome.output_created);
    EXPECT_EQ(outcome.lines, 0u);
  }
  // The output still equals the reference from the first run, so the failed allocation left the
  // existing output untouched.
  EXPECT_EQ(testenv::read_file(dir_ / "out.txt"), testenv::read_file(dir_ / "ref.txt"));
}

// A missing input fails before the output is touched: nothing is created, an existing file keeps
// its content, and the error code is nonzero.
TEST_F(DateExport, MissingInputLeavesTheOutputAlone) {
  const uint32_t handles = rt_open_handles();
  auto outcome = udf::text::export_dates("T:\\missing.dbf", "T:\\out.txt", 10);
  EXPECT_FALSE(outcome.input_opened);
  EXPECT_FALSE(outcome.output_created);
  EXPECT_NE(outcome.error, 0);
  EXPECT_FALSE(fs::exists(dir_.path() / "out.txt"));

  testenv::write_file(dir_ / "out.txt", "an earlier export");
  outcome = udf::text::export_dates("T:\\missing.dbf", "T:\\out.txt", 10);
  EXPECT_FALSE(outcome.input_opened);
  EXPECT_EQ(testenv::read_file(dir_ / "out.txt"), "an earlier export");
  EXPECT_EQ(rt_open_handles(), handles);
}

// The fixed paths go through drive C and match names in any letter case.
TEST(OpenDeceased, ConvertsTheFixedTableThroughDriveC) {
  __VODLLClassInit();
  testenv::ScratchDir dir;
  ASSERT_EQ(rt_map_drive('C', dir.path().string().c_str()), 0);
  // The directory is named in lower case and the table in upper case, so OpenDeceased must find
  // its fixed names ignoring case.
  const std::string table = dir / "deceased/DECEASED.DBF";
  const std::string output = dir / "deceased/CONVERTDECEASED.TXT";
  testenv::write_file(table, input(records_end(udf::text::kDeceasedRecords), Dates::Random, 11));
  testenv::write_file(output, "an earlier export");
  ASSERT_TRUE(reference::literal_export(table.c_str(), (dir / "ref.txt").c_str(),
                                        udf::text::kDeceasedRecords));

  const RtUsual result = OpenDeceased(0, nullptr);

  EXPECT_EQ(result.tag, RT_TAG_NIL);
  const std::string out = testenv::read_file(output);
  // 37335 lines of 34 bytes each.
  EXPECT_EQ(out.size(), 37335u * 34u);
  EXPECT_TRUE(out == testenv::read_file(dir / "ref.txt"));
  // Only the table and the output remain, with no second file under another case.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "deceased"), {}), 2);

  // With the table gone, the second call must leave the earlier output as it was.
  fs::remove(table);
  OpenDeceased(0, nullptr);
  EXPECT_TRUE(testenv::read_file(output) == out);  // a missing input replaces nothing
  rt_map_drive('C', nullptr);
}

}  // namespace
