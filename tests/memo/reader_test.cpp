// UnPack3Bytes2Date on tables written by python3-dbf (packed_dates.dbf:
// FIRST C3, NAME C10, BORN C3, DIED C4, TAIL C1; header 193, records 22)
// and on one table built here byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/memo/table_env.hpp"
#include "udf/udf.h"

namespace {

using testenv::str;
using testenv::text_of;
using udf::rt::Value;

std::string unpack(std::string_view field, const RtUsual& area) {
  const Value name(str(field));
  const RtUsual argv[] = {name.get(), area};
  return text_of(UnPack3Bytes2Date(2, argv));
}

std::string unpack(std::string_view field) {
  const Value name(str(field));
  return text_of(UnPack3Bytes2Date(1, name.ptr()));
}

class DateReader : public testing::Test {
 protected:
  void SetUp() override {
    __VODLLClassInit();
    area_ = DbUseArea(testenv::fixture("packed_dates.dbf").c_str(), "DATES");
    ASSERT_NE(area_, 0u);
  }
  void TearDown() override { DbCloseAll(); }

  int64_t table_position() {
    const Value h(DbInfo(RT_DBI_FILEHANDLE));
    return FTell(reinterpret_cast<RtHandle>(rt_as_ptr(h.ptr())));
  }

  uint32_t area_ = 0;
};

TEST_F(DateReader, ReadsTheFieldOfTheCurrentRecordFromTheFile) {
  constexpr int64_t kHeader = 193;
  constexpr int64_t kRecord = 22;
  struct Case {
    uint32_t recno;
    const char* field;
    const char* date;
    int64_t field_at;  // offset of the field's first byte in the record
  };
  const Case cases[] = {
      {1, "BORN", "20240315", 14},                                   // BF A0 EF
      {1, "  born  ", "20240315", 14}, {1, "FIRST", "20240315", 1},  // the first field is read too
      {1, "DIED", "00000000", 17},                                   // 80 80 80
      {2, "BORN", "10320100", 14},                                   // three blanks
      {2, "FIRST", "20000101", 1},  // BE C0 A1: flag 0 drops year bit 5
      {2, "DIED", "00520000", 17},  // 00 12 34: the 16-character bit string
      {3, "FIRST", "00000000", 1},  // 00 00 45: the 8-character bit string
      {3, "DIED", "20000101", 17},     {0, "BORN", "20240315", 14},  // record 0 reads record 1
      {3, "TAIL", "00060800", 21},  // 01, then the end-of-file mark 1A, then a zero byte
  };
  for (const auto& c : cases) {
    ASSERT_NE(DbGoto(c.recno), 0);
    EXPECT_EQ(unpack(c.field), c.date) << c.recno << " " << c.field;
    const int64_t at = kHeader + kRecord * ((c.recno > 1 ? c.recno : 1) - 1) + c.field_at;
    const int64_t file_size = kHeader + 3 * kRecord + 1;
    EXPECT_EQ(table_position(), std::min(at + 3, file_size)) << c.recno << " " << c.field;
  }
}

TEST_F(DateReader, NoFieldGivesTheEmptyStringAfterTheSeeks) {
  for (const char* name : {"NOPE", "", "   ", "NAM"}) {
    ASSERT_NE(DbGoto(3), 0);
    EXPECT_EQ(unpack(name), "") << name;
    EXPECT_EQ(table_position(), 193 + 2 * 22) << name;  // record 3, where the seeks left it
  }
}

TEST_F(DateReader, ReadsTheTableOnceAndPutsTheCurrentAreaBack) {
  DbCloseAll();
  testenv::FileWatch watch(".dbf");
  ASSERT_EQ(DbUseArea(testenv::fixture("packed_dates.dbf").c_str(), "DATES"), 1u);
  ASSERT_EQ(DbUseArea(testenv::fixture("memo_oem.dbf").c_str(), "OTHER"), 2u);
  RtUsual one = rt_long(1);
  DbSelect(&one);
  ASSERT_NE(DbGoto(2), 0);
  RtUsual two = rt_long(2);
  DbSelect(&two);

  testenv::ErrorLog errors;
  const Value alias(str("dates"));
  const Value letter(str("A"));
  const Value symbol(rt_symbol("DATES"));
  const Value unknown(str("NOSUCH"));
  struct Case {
    const RtUsual* area;
    const char* field;
    const char* date;
  };
  const Case cases[] = {
      {&one, "BORN", "10320100"},
      {alias.ptr(), "FIRST", "20000101"},
      {letter.ptr(), "DIED", "00520000"},
      {symbol.ptr(), "BORN", "10320100"},
      {&one, "NOPE", ""},
      {unknown.ptr(), "BORN", ""},
  };
  for (const auto& c : cases) {
    const int reads = watch.reads;
    const std::size_t fds = testenv::open_fds();
    EXPECT_EQ(unpack(c.field, *c.area), c.date) << c.field;
    EXPECT_EQ(rt_select(), 2u) << c.field;
    EXPECT_LE(watch.reads - reads, 1) << c.field;
    EXPECT_EQ(testenv::open_fds(), fds);
  }
  EXPECT_EQ(errors.operations, std::vector<std::string>{"DBSELECTAREA"});
}

TEST_F(DateReader, WithoutATableGivesTheEmptyString) {
  RtUsual free_area = rt_long(5);
  DbSelect(&free_area);
  testenv::ErrorLog errors;
  EXPECT_EQ(unpack("BORN"), "");
  EXPECT_EQ(rt_select(), 5u);
  EXPECT_EQ(errors.operations, (std::vector<std::string>{"DBINFO", "DBINFO"}));
}

// A table of header 194 and records 30, with a first field of width 10:
// the second field of record 3 starts at 194 + 2 * 30 + 1 + 10 = 265.
std::string table_194() {
  const int widths[] = {10, 3, 6, 5, 5};
  std::string t(194, '\0');
  t[0] = 0x03;
  t[1] = 126;
  t[2] = 1;
  t[3] = 1;
  t[4] = 4;  // records
  t[8] = static_cast<char>(194 & 0xFF);
  t[9] = 0;
  t[10] = 30;
  for (std::size_t i = 0; i < 5; ++i) {
    char* d = t.data() + 32 + 32 * i;
    d[0] = static_cast<char>('A' + i);
    d[11] = 'C';
    d[16] = static_cast<char>(widths[i]);
  }
  t[192] = 0x0D;
  for (int r = 0; r < 4; ++r) t += ' ' + std::string(29, static_cast<char>('a' + r));
  t += '\x1A';
  t.replace(265, 3, "\xBF\xA0\xEF");
  return t;
}

TEST(DateReaderOffset, ReadsHeaderPlusRecordsPlusFlagPlusFieldsBefore) {
  __VODLLClassInit();
  testenv::ScratchDir dir;
  testenv::write_file(dir / "t194.dbf", table_194());
  ASSERT_NE(DbUseArea((dir / "t194.dbf").c_str(), nullptr), 0u);
  {
    const Value header(DbInfo(RT_DBI_HEADERSIZE));
    ASSERT_EQ(rt_as_long(header.ptr()), 194);
  }
  ASSERT_NE(DbGoto(3), 0);
  EXPECT_EQ(unpack("B"), "20240315");
  ASSERT_NE(DbGoto(2), 0);
  EXPECT_EQ(unpack("B"), "31601102");  // "bbb" (62 62 62)
  DbCloseAll();
}

}  // namespace
