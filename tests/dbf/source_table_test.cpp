// A table opened from bytes in memory reads as the same file opened by path:
// the header, the mending, the records and where a damaged header's fault
// shows.
#include "dbf/source_table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> records(dbf::TableFile& t) {
  std::vector<std::string> out;
  dbf::for_each_record(*t.source, t.header, t.whole_records, {},
                       [&](uint32_t, std::span<const uint8_t> r) {
                         out.emplace_back(r.begin(), r.end());
                         return true;
                       });
  return out;
}

TEST(SourceTable, MemoryReadsAsThePath) {
  for (const char* name : {"people.dbf", "table_vfp.dbf", "table_truncated.dbf", "memo_fp.dbf"}) {
    const std::string path = std::string(UDF_FIXTURE_DIR) + "/" + name;
    dbf::TableFile by_path;
    ASSERT_EQ(dbf::open_table(path, by_path), "") << name;
    const std::vector<uint8_t> bytes = file_bytes(path);
    dbf::TableFile in_memory;
    ASSERT_EQ(dbf::open_table(std::make_unique<dbf::MemorySource>(bytes), bytes.size(), in_memory),
              "")
        << name;
    EXPECT_EQ(in_memory.header.fields.size(), by_path.header.fields.size()) << name;
    EXPECT_EQ(in_memory.whole_records, by_path.whole_records) << name;
    EXPECT_EQ(in_memory.mended.counted, by_path.mended.counted) << name;
    EXPECT_EQ(in_memory.last_byte, by_path.last_byte) << name;
    EXPECT_EQ(records(in_memory), records(by_path)) << name;
  }
}

TEST(SourceTable, DamagedHeaderInMemory) {
  std::vector<uint8_t> bytes = file_bytes(std::string(UDF_FIXTURE_DIR) + "/people.dbf");
  bytes.resize(100);
  dbf::TableFile t;
  EXPECT_EQ(dbf::open_table(std::make_unique<dbf::MemorySource>(bytes), bytes.size(), t),
            "not a table: " + std::string(dbf::fault_text(dbf::HeaderFault::ShortHeader)));
  EXPECT_EQ(t.fault, dbf::HeaderFault::ShortHeader);
  EXPECT_EQ(t.fault_at, 100U);
  EXPECT_NE(t.source, nullptr);
}

}  // namespace
