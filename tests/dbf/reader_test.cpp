// The streaming reader: whole records, in blocks, with selections.
#include "dbf/reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbf;

// A table of one C4 field: record k holds "%04d" of k, every third deleted.
std::vector<uint8_t> table_of(uint32_t records, uint32_t counted) {
  std::vector<uint8_t> t(32, 0);
  t[0] = 0x03;
  t[4] = static_cast<uint8_t>(counted);
  t[5] = static_cast<uint8_t>(counted >> 8);
  t[8] = 65;
  t[10] = 5;
  std::vector<uint8_t> d(32, 0);
  d[0] = 'K';
  d[11] = 'C';
  d[16] = 4;
  t.insert(t.end(), d.begin(), d.end());
  t.push_back(0x0D);
  for (uint32_t k = 1; k <= records; ++k) {
    char rec[8];
    std::snprintf(rec, sizeof rec, "%c%04u", k % 3 == 0 ? '*' : ' ', k);
    t.insert(t.end(), rec, rec + 5);
  }
  return t;
}

std::string read_all(Source& src, const Header& h, uint32_t whole, Selection sel,
                     bool* ok = nullptr) {
  std::string seen;
  const bool read = for_each_record(src, h, whole, sel, [&](uint32_t recno, auto rec) {
    EXPECT_EQ(std::stoul(std::string(reinterpret_cast<const char*>(rec.data()) + 1, 4)), recno);
    seen += std::to_string(recno) + (is_deleted(rec) ? "* " : " ");
    return true;
  });
  if (ok != nullptr) *ok = read;
  return seen;
}

TEST(TableReader, Selections) {
  const std::vector<uint8_t> t = table_of(7, 7);
  Header h;
  ASSERT_EQ(parse_header(t, t.size(), h), "");
  const uint32_t whole = extent(h, t.size()).whole_records;
  struct Case {
    const char* name;
    Selection sel;
    const char* seen;
  };
  const Case cases[] = {
      {"all", {}, "1 2 3* 4 5 6* 7 "},
      {"skip deleted", {Deleted::Skip, 1, 99}, "1 2 4 5 7 "},
      {"deleted only", {Deleted::Only, 1, 99}, "3* 6* "},
      {"from 2 to 4", {Deleted::All, 2, 4}, "2 3* 4 "},
      {"from 0 is from 1", {Deleted::All, 0, 2}, "1 2 "},
      {"past the end", {Deleted::All, 8, 99}, ""},
      {"to before from", {Deleted::All, 5, 4}, ""},
      {"one record", {Deleted::Skip, 7, 7}, "7 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource src(t);
    EXPECT_EQ(read_all(src, h, whole, c.sel), c.seen);
  }
}

// Counts the reads, to see that records come in blocks.
class CountingSource : public MemorySource {
 public:
  using MemorySource::MemorySource;
  int64_t read_at(uint64_t offset, void* to, std::size_t n) override {
    ++reads;
    return fail_after >= 0 && reads > fail_after ? -1 : MemorySource::read_at(offset, to, n);
  }
  int reads = 0;
  int fail_after = -1;
};

TEST(TableReader, BlocksOfWholeRecords) {
  const std::vector<uint8_t> t = table_of(1000, 1000);
  Header h;
  ASSERT_EQ(parse_header(t, t.size(), h), "");
  CountingSource src(t);
  RecordReader reader(src, h, 1000, 1, 1000, 64);  // 12 records of 5 bytes a block
  uint32_t expect_first = 1;
  std::size_t total = 0;
  for (auto block = reader.next(); !block.empty(); block = reader.next()) {
    EXPECT_EQ(reader.first_recno(), expect_first);
    EXPECT_EQ(block.size() % 5, 0U);
    expect_first += static_cast<uint32_t>(block.size() / 5);
    total += block.size() / 5;
  }
  EXPECT_FALSE(reader.failed());
  EXPECT_EQ(total, 1000U);
  EXPECT_EQ(src.reads, 84);  // ceil(1000 / 12)

  CountingSource big(t);
  EXPECT_EQ(read_all(big, h, 1000, {}).size(), std::string(read_all(src, h, 1000, {})).size());
  EXPECT_EQ(big.reads, 1);  // the default block holds them all
}

TEST(TableReader, TruncatedTablesAndFailedReads) {
  // Counts 9 records; the file holds 6 and part of a 7th.
  std::vector<uint8_t> t = table_of(7, 9);
  t.resize(t.size() - 2);
  Header h;
  ASSERT_EQ(parse_header(t, t.size(), h), "");
  const Extent e = extent(h, t.size());
  EXPECT_EQ(e.whole_records, 6U);
  EXPECT_TRUE(e.truncated(h));
  MemorySource src(t);
  EXPECT_EQ(read_all(src, h, e.whole_records, {}), "1 2 3* 4 5 6* ");

  // A file that shrank after its size was taken: the whole records it has.
  MemorySource shrunk(t);
  EXPECT_EQ(read_all(shrunk, h, 9, {}), "1 2 3* 4 5 6* ");

  const std::vector<uint8_t> long_table = table_of(100, 100);
  CountingSource failing(long_table);
  failing.fail_after = 0;
  bool ok = true;
  EXPECT_EQ(read_all(failing, h, 100, {}, &ok), "");
  EXPECT_FALSE(ok);
}

// Bytes past a block are there for readers that run on, as the library's
// read of a narrow last field does: the next record's, or zero at the end.
TEST(TableReader, ReadsOnPastTheBlock) {
  const std::vector<uint8_t> t = table_of(3, 3);
  Header h;
  ASSERT_EQ(parse_header(t, t.size(), h), "");
  MemorySource src(t);
  RecordReader reader(src, h, 3, 1, 2, 64, 3);
  const auto block = reader.next();
  ASSERT_EQ(block.size(), 10U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()) + 10, 3), "*00");
  MemorySource last(t);
  RecordReader at_end(last, h, 3, 3, 3, 64, 3);
  const auto end_block = at_end.next();
  ASSERT_EQ(end_block.size(), 5U);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(end_block.data()) + 5, 3),
            std::string(3, '\0'));
}

TEST(TableReader, StopsWhenAskedTo) {
  const std::vector<uint8_t> t = table_of(10, 10);
  Header h;
  ASSERT_EQ(parse_header(t, t.size(), h), "");
  MemorySource src(t);
  int seen = 0;
  EXPECT_TRUE(for_each_record(src, h, 10, {}, [&](uint32_t, auto) { return ++seen < 4; }));
  EXPECT_EQ(seen, 4);
}

// Blocks of any size hold what is written to them, from the first byte to
// the last, and a block moved from gives up its memory once.
TEST(TableReader, BlocksHoldTheirBytes) {
  for (const std::size_t n :
       {std::size_t{1}, Block::preferred_bytes(), (std::size_t{5} << 20) + 3}) {
    Block b(n);
    ASSERT_NE(b.data(), nullptr);
    ASSERT_EQ(b.size(), n);
    for (std::size_t i = 0; i < n; ++i) b.data()[i] = static_cast<char>(i * 7);
    Block moved(std::move(b));
    EXPECT_EQ(b.data(), nullptr);  // NOLINT(bugprone-use-after-move): what a move leaves
    Block assigned(16);
    assigned = std::move(moved);
    for (std::size_t i = 0; i < n; i += 4093) {
      ASSERT_EQ(assigned.data()[i], static_cast<char>(i * 7)) << n << " " << i;
    }
    EXPECT_EQ(assigned.data()[n - 1], static_cast<char>((n - 1) * 7));
  }
}

}  // namespace
