// The table header as udf reads it: fixtures from an independent writer,
// and headers spoilt one structural byte at a time.
#include "dbf/header.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/codepage.hpp"
#include "dbf/reader.hpp"
#include "tests/support/small_table.hpp"

namespace {

using namespace dbf;
const std::string kFixtures = UDF_FIXTURE_DIR;

struct Opened {
  Header header;
  uint64_t size = 0;
  std::string why;
};

Opened open_fixture(const std::string& name) {
  Opened o;
  StdioSource src(kFixtures + "/" + name);
  EXPECT_TRUE(src.ok()) << name;
  o.size = static_cast<uint64_t>(src.size());
  o.why = read_header(src, o.size, o.header);
  return o;
}

TEST(TableHeader, FixturesOfEachDialect) {
  struct Case {  // NOLINT(clang-analyzer-optin.performance.Padding): a table of cases
    const char* file;
    uint8_t version;
    const char* dialect;
    uint8_t driver;
    uint16_t code_page;
    uint32_t records;
    uint32_t whole;
    std::size_t fields;
    std::vector<std::string> memo_files;
  };
  const Case cases[] = {
      {"table_cp850.dbf", 0x03, "dBASE III, no memo", 0x02, 850, 4, 4, 5, {}},
      {"table_cp1251.dbf", 0x03, "dBASE III, no memo", 0xC9, 1251, 3, 3, 3, {}},
      {"table_db3memo.dbf",
       0x83,
       "dBASE III, with memo",
       0x01,
       437,
       1,
       1,
       2,
       {"table_db3memo.dbt"}},
      {"table_db4memo.dbf", 0x8B, "dBASE IV, with memo", 0x01, 437, 1, 1, 2, {"table_db4memo.dbt"}},
      {"table_fp.dbf", 0xF5, "FoxPro 2, with memo", 0x01, 437, 1, 1, 3, {"table_fp.fpt"}},
      {"table_vfp.dbf", 0x30, "Visual FoxPro", 0x03, 1252, 3, 3, 9, {}},
      {"table_vfp_nulls.dbf", 0x30, "Visual FoxPro", 0x03, 1252, 4, 4, 11, {"table_vfp_nulls.fpt"}},
      {"table_nofields.dbf", 0x03, "dBASE III, no memo", 0x00, 0, 3, 3, 0, {}},
      {"table_truncated.dbf", 0x03, "dBASE III, no memo", 0x02, 850, 4, 3, 5, {}},
      {"host_dates.dbf", 0x03, "dBASE III, no memo", 0x01, 437, 4, 4, 5, {"host_dates.dbv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Opened o = open_fixture(c.file);
    ASSERT_EQ(o.why, "");
    const Header& h = o.header;
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(dialect_name(h.version), c.dialect);
    EXPECT_EQ(last_update(h), "2024-03-15");
    EXPECT_EQ(h.language_driver, c.driver);
    EXPECT_EQ(language_driver(h.language_driver).code_page, c.code_page);
    EXPECT_EQ(h.records, c.records);
    EXPECT_EQ(h.fields.size(), c.fields);
    const Extent e = extent(h, o.size);
    EXPECT_EQ(e.whole_records, c.whole);
    EXPECT_EQ(e.truncated(h), c.whole < c.records);
    EXPECT_EQ(e.implied_size, uint64_t{h.header_size} + uint64_t{h.records} * h.record_size);
    EXPECT_EQ(memo_files_beside(kFixtures + "/" + c.file), c.memo_files);
  }
}

TEST(TableHeader, FieldsWithTheirOffsets) {
  const Opened o = open_fixture("table_vfp.dbf");
  ASSERT_EQ(o.why, "");
  struct F {
    const char* name;
    char type;
    uint32_t width, decimals, offset;
  };
  const F want[] = {{"NAME", 'C', 12, 0, 1}, {"QTY", 'N', 6, 2, 13},   {"RATE", 'F', 10, 4, 19},
                    {"BORN", 'D', 8, 0, 29}, {"OK", 'L', 1, 0, 37},    {"CNT", 'I', 4, 0, 38},
                    {"DBL", 'B', 8, 0, 42},  {"PRICE", 'Y', 8, 0, 50}, {"STAMP", 'T', 8, 0, 58}};
  ASSERT_EQ(o.header.fields.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].name);
    const Field& f = o.header.fields[i];
    EXPECT_EQ(f.name, want[i].name);
    EXPECT_EQ(f.type, want[i].type);
    EXPECT_EQ(f.width, want[i].width);
    EXPECT_EQ(f.decimals, want[i].decimals);
    EXPECT_EQ(f.offset, want[i].offset);
  }
}

std::vector<uint8_t> valid_table() { return udf::test::small_table(); }

TEST(TableHeader, WhatIsNoTableAndWhatIs) {
  struct Case {
    const char* name;
    void (*change)(std::vector<uint8_t>&);
    const char* reason;  // empty: it is a table
    uint32_t whole;
  };
  const Case cases[] = {
      {"as written", [](std::vector<uint8_t>&) {}, "", 2},
      {"an end-of-file byte", [](std::vector<uint8_t>& t) { t.push_back(0x1A); }, "", 2},
      {"ends inside the last record", [](std::vector<uint8_t>& t) { t.resize(t.size() - 3); }, "",
       1},
      {"ends right after the header", [](std::vector<uint8_t>& t) { t.resize(97); }, "", 0},
      {"no fields",
       [](std::vector<uint8_t>& t) {
         t.resize(33);
         t[32] = 0x0D;
         t[8] = 33;
         t[10] = 1;
         t.push_back(' ');
         t.push_back('*');
       },
       "", 2},
      {"shorter than 32 bytes", [](std::vector<uint8_t>& t) { t.resize(20); },
       "the file is shorter than a table header", 0},
      {"shorter than its header", [](std::vector<uint8_t>& t) { t.resize(90); },
       "the file is shorter than its header size", 0},
      {"header size below 33", [](std::vector<uint8_t>& t) { t[8] = 32; },
       "the header size is too small for a table", 0},
      {"no terminator", [](std::vector<uint8_t>& t) { t[96] = ' '; },
       "no field terminator within the header", 0},
      {"record size too large", [](std::vector<uint8_t>& t) { t[10] = 9; },
       "the record size does not match the field widths", 0},
      {"field wider than the record", [](std::vector<uint8_t>& t) { t[32 + 16] = 200; },
       "the record size does not match the field widths", 0},
      {"ended by a line feed", [](std::vector<uint8_t>& t) { t[96] = 0x0A; }, "", 2},
      {"a line feed short of the header size",
       [](std::vector<uint8_t>& t) {
         t[96] = 0x0A;
         t[8] = 98;
       },
       "no field terminator within the header", 0},
      {"version 0x04 with 32-byte descriptors", [](std::vector<uint8_t>& t) { t[0] = 0x04; }, "",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> t = valid_table();
    c.change(t);
    Header h;
    EXPECT_EQ(parse_header(t, t.size(), h), c.reason);
    if (std::string(c.reason).empty()) {
      EXPECT_EQ(extent(h, t.size()).whole_records, c.whole);
    }
  }
}

// A level-7 table: 68 bytes, then 48-byte descriptors of the given fields.
std::vector<uint8_t> level7_table(
    const std::vector<std::pair<std::string, std::pair<char, uint8_t>>>& fields) {
  std::vector<uint8_t> t(68, 0);
  t[0] = 0x04;
  const std::size_t header = 68 + 48 * fields.size() + 1;
  std::size_t record = 1;
  for (const auto& [name, tw] : fields) {
    std::vector<uint8_t> d(48, 0);
    std::memcpy(d.data(), name.data(), name.size());
    d[32] = static_cast<uint8_t>(tw.first);
    d[33] = tw.second;
    t.insert(t.end(), d.begin(), d.end());
    record += tw.second;
  }
  t.push_back(0x0D);
  t[8] = static_cast<uint8_t>(header & 0xFF);
  t[9] = static_cast<uint8_t>(header >> 8);
  t[10] = static_cast<uint8_t>(record);
  std::memcpy(t.data() + 32, "DB866", 5);  // the driver's name
  return t;
}

TEST(TableHeader, Level7Descriptors) {
  const std::string long_name = "A_NAME_LONGER_THAN_ELEVEN_BYTES";
  std::vector<uint8_t> t = level7_table({{long_name, {'I', 4}}, {"TXT", {'C', 5}}});
  Header h;
  ASSERT_EQ(parse_header(t, t.size(), h), "");
  EXPECT_TRUE(h.level7);
  EXPECT_EQ(dialect_name(h), "dBASE 7, no memo");
  ASSERT_EQ(h.fields.size(), 2U);
  EXPECT_EQ(h.fields[0].name, long_name);
  EXPECT_EQ(h.fields[0].type, 'I');
  EXPECT_TRUE(h.fields[0].level7);
  EXPECT_EQ(h.fields[1].name, "TXT");
  EXPECT_EQ(h.fields[1].width, 5U);
  EXPECT_EQ(h.fields[1].offset, 5U);
  // The same bits with the old layout: read as before, named by the byte.
  std::vector<uint8_t> old = udf::test::small_table();
  old[0] = 0x04;
  ASSERT_EQ(parse_header(old, old.size(), h), "");
  EXPECT_FALSE(h.level7);
  EXPECT_EQ(dialect_name(h), "dBASE IV or 5, no memo");
}

TEST(TableHeader, MendedAgainstTheFile) {
  struct Case {
    const char* name;
    void (*change)(std::vector<uint8_t>&);
    bool line_feed, counted;
    uint32_t records, whole;
    const char* first = " abc 1.5";  // record 1 as read
  };
  const Case cases[] = {
      {"as written", [](std::vector<uint8_t>&) {}, false, false, 2, 2},
      {"no count, two records", [](std::vector<uint8_t>& t) { t[4] = 0; }, false, true, 2, 2},
      {"no count, an end-of-file byte",
       [](std::vector<uint8_t>& t) {
         t[4] = 0;
         t.push_back(0x1A);
       },
       false, true, 2, 2},
      {"no count, a part record", [](std::vector<uint8_t>& t) { t[4] = 0, t.push_back(' '); },
       false, false, 0, 0},
      {"a line feed inserted", [](std::vector<uint8_t>& t) { t.insert(t.begin() + 97, 0x0A); },
       true, false, 2, 2},
      {"a line feed inserted, no count",
       [](std::vector<uint8_t>& t) {
         t[4] = 0;
         t.insert(t.begin() + 97, 0x0A);
         t.push_back(0x1A);
       },
       true, true, 2, 2},
      {"a record starting with a line feed, flags sound",
       [](std::vector<uint8_t>& t) {
         t[97] = 0x0A;  // the flag itself spoilt: the next byte is no flag either
       },
       false, false, 2, 2, "\nabc 1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> t = udf::test::small_table();
    c.change(t);
    MemorySource src(t);
    Header h;
    ASSERT_EQ(read_header(src, t.size(), h), "");
    const Mended m = mend_header(src, t.size(), h);
    EXPECT_EQ(m.line_feed, c.line_feed);
    EXPECT_EQ(m.counted, c.counted);
    EXPECT_EQ(h.records, c.records);
    EXPECT_EQ(extent(h, t.size()).whole_records, c.whole);
    if (c.whole > 0) {  // record 1 is read where it is
      std::vector<uint8_t> first;
      for_each_record(src, h, c.whole, {}, [&first](uint32_t, std::span<const uint8_t> r) {
        first.assign(r.begin(), r.end());
        return false;
      });
      EXPECT_EQ(std::string(first.begin(), first.end()), c.first);
    }
  }
}

TEST(TableHeader, DialectNamesAndDates) {
  struct Case {
    uint8_t version;
    const char* dialect;
  };
  const Case cases[] = {{0x02, "FoxBASE"},
                        {0x03, "dBASE III, no memo"},
                        {0x83, "dBASE III, with memo"},
                        {0x8B, "dBASE IV, with memo"},
                        {0x30, "Visual FoxPro"},
                        {0x31, "Visual FoxPro, with autoincrement"},
                        {0xF5, "FoxPro 2, with memo"},
                        {0x00, "unknown"},
                        {0xFF, "unknown"}};
  for (const Case& c : cases) EXPECT_EQ(dialect_name(c.version), c.dialect) << int{c.version};
  Header h;
  h.year = 99, h.month = 12, h.day = 31;
  EXPECT_EQ(last_update(h), "1999-12-31");
  h.year = 5, h.month = 1, h.day = 2;
  EXPECT_EQ(last_update(h), "2005-01-02");
  h.year = 124;
  EXPECT_EQ(last_update(h), "2024-01-02");
}

}  // namespace
