// ReadDBVFromPointer2Memo on tables written by python3-dbf (memo_ansi.dbf,
// code page 1252, and memo_oem.dbf, code page 437; NAME C8, MEMO C6, N N5)
// whose MEMO fields point into a DBV file built here; DBVConvertPointer and
// MySplitPath through their C entries.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/memo/table_env.hpp"
#include "udf/runtime_test.h"
#include "udf/udf.h"

namespace {

using namespace std::string_literals;
using testenv::str;
using testenv::text_of;
using udf::rt::Value;

std::string block(int32_t length, std::string_view text) {
  std::string b(6, '\x7E');
  for (int i = 0; i < 4; ++i) {
    b[i] = static_cast<char>((static_cast<uint32_t>(length) >> (8 * i)) & 0xFF);
  }
  return b.append(text);
}

// The blocks the fixture pointers name; 710 bytes in all.
std::string dbv_file() {
  std::string f(300, 'x');
  f += block(5, "Hello");
  f.resize(428, 'x');
  f += block(3, "abc");
  f.resize(500, 'x');
  f += block(0, "");
  f.resize(600, 'x');
  f += block(7, "a\0b\0\0c\0"s);
  f.resize(700, 'x');
  f += block(100, "tail");  // runs past the end of the file
  return f;
}

std::string memo(std::string_view field, const RtUsual& area) {
  const Value name(str(field));
  const RtUsual argv[] = {name.get(), area};
  return text_of(ReadDBVFromPointer2Memo(2, argv));
}

class MemoReader : public testing::Test {
 protected:
  void SetUp() override {
    __VODLLClassInit();
    for (const char* t : {"memo_ansi", "memo_oem"}) {
      std::filesystem::copy_file(testenv::fixture(std::string(t) + ".dbf"),
                                 dir_ / (std::string(t) + ".dbf"));
    }
    testenv::write_file(dir_ / "MEMO_ANSI.DBV", dbv_file());
    testenv::write_file(dir_ / "MEMO_OEM.DBV", dbv_file());
    ASSERT_EQ(DbUseArea((dir_ / "memo_ansi.dbf").c_str(), "ANSI"), 1u);
    ASSERT_EQ(DbUseArea((dir_ / "memo_oem.dbf").c_str(), "OEM"), 2u);
    ASSERT_EQ(DbUseArea(testenv::fixture("packed_dates.dbf").c_str(), "DATES"), 3u);
  }
  void TearDown() override {
    DbCloseAll();
    SetAnsi(0);
  }

  static void go_to(const RtUsual& area, uint32_t recno) {
    const uint32_t before = DbSelect(&area);
    DbSelectArea(&area);
    ASSERT_NE(DbGoto(recno), 0);
    RtUsual back = rt_long(static_cast<int32_t>(before));
    DbSelect(&back);
  }

  testenv::ScratchDir dir_;
};

TEST_F(MemoReader, ReadsTheBlockThePointerNamesAndLeavesAnsiAsTheTable) {
  const struct Case {
    uint32_t recno;
    std::string memo;
  } cases[] = {
      {1, "Hello"},                         // 2C 01 00 00 00 00 -> 300
      {2, "Hello"},                         // AC 81 80 80 80 00 -> 300
      {3, "abc"},                           // 2C 01 00 00 00 01 -> 428
      {4, ""},                              // 00 00 00 00 00 08 -> negative
      {5, ""},                              // six blanks
      {6, ""},                              // length 0
      {7, "a\0b\0\0c\0"s},                  // zero bytes kept
      {8, "tail" + std::string(96, '\0')},  // 100 bytes, 4 in the file
      {9, ""},                              // offset 100000, beyond the file
  };
  const Value ansi_alias(str("ANSI"));
  const RtUsual oem_area = rt_long(2);
  for (const auto* area : {ansi_alias.ptr(), &oem_area}) {
    const bool ansi_table = area == ansi_alias.ptr();
    for (const int32_t ansi_before : {0, 1}) {
      for (const auto& c : cases) {
        go_to(*area, c.recno);
        SetAnsi(ansi_before);
        const std::size_t fds = testenv::open_fds();
        const uint32_t handles = rt_open_handles();
        testenv::FileWatch watch(".DBV");
        const std::string where = (ansi_table ? "ansi " : "oem ") + std::to_string(ansi_before) +
                                  " record " + std::to_string(c.recno);

        EXPECT_EQ(memo(" MEMO ", *area), c.memo) << where;
        EXPECT_EQ(SetAnsi(-1), ansi_table ? 1 : 0) << where;
        EXPECT_EQ(rt_select(), 3u) << where;
        EXPECT_EQ(watch.opens, 1) << where;
        EXPECT_LE(watch.sizes, 1) << where;
        EXPECT_LE(watch.reads, 2) << where;
        for (const int32_t during : watch.ansi_at_read) {
          EXPECT_EQ(during, ansi_table ? 0 : ansi_before) << where;
        }
        EXPECT_EQ(rt_open_handles(), handles) << where;
        EXPECT_EQ(testenv::open_fds(), fds) << where;
      }
    }
  }
}

TEST_F(MemoReader, MissingDbvGivesTheFileErrorText) {
  std::filesystem::remove(dir_ / "MEMO_ANSI.DBV");
  const RtUsual area = rt_long(1);
  go_to(area, 1);
  SetAnsi(0);
  const std::size_t fds = testenv::open_fds();
  const std::string message = memo("MEMO", area);
  EXPECT_EQ(message, text_of(DosErrString(ENOENT)));
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(SetAnsi(-1), 1);
  EXPECT_EQ(rt_select(), 3u);
  EXPECT_EQ(testenv::open_fds(), fds);
}

TEST_F(MemoReader, NoAreaOrNoFieldGivesTheEmptyString) {
  testenv::ErrorLog errors;
  const Value unknown(str("NOSUCH"));
  SetAnsi(1);
  EXPECT_EQ(memo("MEMO", unknown.get()), "");
  EXPECT_EQ(SetAnsi(-1), 0);  // ended before the table's flag was known
  EXPECT_EQ(rt_select(), 3u);

  const RtUsual area = rt_long(1);
  go_to(area, 1);
  EXPECT_EQ(memo("NOPE", area), "");
  EXPECT_EQ(memo("NAME", area), "");  // "hello" is not a pointer to a block in the file
  EXPECT_EQ(SetAnsi(-1), 1);
  EXPECT_EQ(rt_select(), 3u);
  EXPECT_EQ(errors.operations, (std::vector<std::string>{"DBSELECTAREA", "FIELDGET"}));
}

TEST(MemoDbvName, IsThePathOfTheTableWithDbvForItsExtension) {
  __VODLLClassInit();
  testenv::ScratchDir dir;
  ASSERT_EQ(rt_map_drive('C', dir.path().string().c_str()), 0);
  for (const char* name : {"DATA/CUST.DBF", "DATA/A.B.DBF"}) {
    std::filesystem::create_directories(dir.path() / "DATA");
    std::filesystem::copy_file(testenv::fixture("memo_oem.dbf"), dir / name);
  }
  std::string cust = dbv_file();
  cust.replace(306, 5, "Cust!");
  std::string ab = dbv_file();
  ab.replace(306, 5, "A.B!!");
  testenv::write_file(dir / "DATA/CUST.DBV", cust);
  testenv::write_file(dir / "DATA/A.B.DBV", ab);
  testenv::write_file(dir / "DATA/A.DBV", dbv_file());

  const struct {
    const char* table;
    const char* memo;
  } cases[] = {{"C:\\DATA\\CUST.DBF", "Cust!"}, {"C:\\DATA\\A.B.DBF", "A.B!!"}};
  for (const auto& c : cases) {
    ASSERT_NE(DbUseArea(c.table, "T"), 0u) << c.table;
    EXPECT_EQ(memo("MEMO", rt_nil()), c.memo) << c.table;
    DbCloseArea();
  }
  rt_map_drive('C', nullptr);
}

TEST(MemoExports, DecodePointersAndSplitPathsIntoTheCallersVariables) {
  const auto offset = [](std::string_view p) {
    const RtUsual v = DBVConvertPointer({p.data(), static_cast<uint32_t>(p.size())});
    EXPECT_EQ(v.tag, RT_TAG_LONG);
    return v.v.l;
  };
  EXPECT_EQ(offset("\x2C\x01\x00\x00\x00\x01"s), 428);
  EXPECT_EQ(offset("\x00\x00\x00\x00\x00\x08"s), INT32_MIN);
  EXPECT_EQ(offset("\xAC\x81"), 300);

  const std::string long_path =
      "C:\\" + std::string(300, 'd') + "\\" + std::string(288, 'f') + ".longext";
  ASSERT_EQ(long_path.size(), 600u);
  const struct {
    std::string path, drive, dir, file, ext;
  } cases[] = {
      {"C:\\X\\Y.TXT", "C:", "\\X\\", "Y", ".TXT"},
      {"Y", "", "", "Y", ""},
      {"", "", "", "", ""},
      {long_path, "C:", "\\" + std::string(300, 'd') + "\\", std::string(288, 'f'), ".longext"},
  };
  for (const auto& c : cases) {
    RtUsual out[4] = {str("old drive"), rt_long(7), str("old file"), rt_nil()};
    const RtUsual result = MySplitPath({c.path.data(), static_cast<uint32_t>(c.path.size())},
                                       &out[0], &out[1], &out[2], &out[3]);
    EXPECT_EQ(result.tag, RT_TAG_NIL);
    EXPECT_EQ(text_of(out[0]), c.drive) << c.path;
    EXPECT_EQ(text_of(out[1]), c.dir) << c.path;
    EXPECT_EQ(text_of(out[2]), c.file) << c.path;
    EXPECT_EQ(text_of(out[3]), c.ext) << c.path;
  }
}

}  // namespace
