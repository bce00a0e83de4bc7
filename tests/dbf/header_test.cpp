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
