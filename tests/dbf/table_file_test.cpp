// A table opened by path: where a damaged header's fault shows, and the
// facts of a sound table.
#include "dbf/table_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.hpp"

namespace {

const std::string kPeople = std::string(UDF_FIXTURE_DIR) + "/people.dbf";

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes written to a table of their own, removed with its directory.
std::string write_table(const udf::test::ScratchDir& dir, const std::vector<uint8_t>& bytes) {
  std::string path = dir / "t.dbf";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

struct Damage {
  const char* what;
  void (*apply)(std::vector<uint8_t>&);
  dbf::HeaderFault fault;
  uint64_t at;  // 0: the header size
};

TEST(TableFile, DamagedHeaderSaysWhereTheFaultShows) {
  const Damage cases[] = {
      {"cut in the fixed header", [](auto& b) { b.resize(18); }, dbf::HeaderFault::ShortFile, 18},
      {"header size 32", [](auto& b) { b[8] = 32, b[9] = 0; }, dbf::HeaderFault::HeaderSizeTooSmall,
       8},
      {"cut in the descriptors", [](auto& b) { b.resize(100); }, dbf::HeaderFault::ShortHeader,
       100},
      {"record size one more", [](auto& b) { ++b[10]; }, dbf::HeaderFault::RecordSizeMismatch, 10},
  };
  for (const Damage& d : cases) {
    std::vector<uint8_t> bytes = file_bytes(kPeople);
    d.apply(bytes);
    const udf::test::ScratchDir dir;
    dbf::TableFile t;
    EXPECT_FALSE(dbf::open_table(write_table(dir, bytes), t).empty()) << d.what;
    EXPECT_EQ(t.fault, d.fault) << d.what;
    EXPECT_EQ(t.fault_at, d.at) << d.what;
  }
}

TEST(TableFile, MissingFileLeavesNoSourceAndErrno) {
  dbf::TableFile t;
  errno = 0;
  EXPECT_FALSE(dbf::open_table(kPeople + ".none", t).empty());
  EXPECT_EQ(t.source, nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST(TableFile, FactsOfASoundTable) {
  dbf::TableFile t;
  ASSERT_EQ(dbf::open_table(kPeople, t), "");
  EXPECT_EQ(t.fault, dbf::HeaderFault::None);
  EXPECT_EQ(t.whole_records, 4U);
  dbf::TableFacts facts;
  ASSERT_TRUE(dbf::table_facts(t, "", facts));
  EXPECT_EQ(facts.deleted, 1U);
  EXPECT_FALSE(facts.ansi);
  EXPECT_EQ(facts.code_page.from, dbf::CodePageFrom::Driver);
  EXPECT_EQ(facts.header.fields.size(), 5U);
  ASSERT_TRUE(dbf::table_facts(t, "1252", facts));
  EXPECT_EQ(facts.code_page.from, dbf::CodePageFrom::Option);
}

}  // namespace
