// What struct and dump show of a table, from the committed fixtures.
#include "host/views/show.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/describe.hpp"
#include "dbf/reader.hpp"
#include "host/views/describe.hpp"

namespace {

using namespace dbf;
using namespace udf::host;
const std::string kFixtures = UDF_FIXTURE_DIR;

TableFacts facts_of(const std::string& name) {
  TableFacts f;
  f.path = name;
  StdioSource src(kFixtures + "/" + name);
  f.file_size = static_cast<uint64_t>(src.size());
  EXPECT_EQ(read_header(src, f.file_size, f.header), "");
  for_each_record(src, f.header, extent(f.header, f.file_size).whole_records,
                  {Deleted::Only, 1, UINT32_MAX}, [&](uint32_t, auto) { return ++f.deleted > 0; });
  f.memo_files = memo_files_beside(kFixtures + "/" + name);
  uint8_t last = 0;
  if (src.read_at(f.file_size - 1, &last, 1) == 1) f.last_byte = last;
  f.code_page = choose_code_page({}, kFixtures + "/" + name, f.header, src,
                                 extent(f.header, f.file_size).whole_records);
  f.code_page_known = TextDecoder::open(f.code_page.name).has_value();
  return f;
}

// The text view with names read as the table's code page has them.
std::string text_of(const TableFacts& f) {
  auto names = TextDecoder::open(f.code_page.name);
  if (!names) names = TextDecoder::raw();
  return describe_text(f, *names);
}

TEST(TableDescribe, WhatAMaintainerLooksFor) {
  const std::string text = text_of(facts_of("table_cp850.dbf"));
  EXPECT_EQ(text,
            "Table         table_cp850.dbf\n"
            "Version       0x03  dBASE III, no memo\n"
            "Last update   2024-03-15\n"
            "Code page     0x02  850 (International MS-DOS)\n"
            "Text read as  850, from the language driver\n"
            "ANSI          .F.\n"
            "Records       4 (1 deleted)\n"
            "Header size   193\n"
            "Record size   46\n"
            "File size     378 bytes, as the header implies, and an end-of-file byte\n"
            "Memo files    none\n"
            "\n"
            "Field       Type Width Dec Offset\n"
            "NAME        C       16   0      1\n"
            "CITY        C       12   0     17\n"
            "AMOUNT      N        8   2     29\n"
            "SEEN        D        8   0     37\n"
            "OK          L        1   0     45\n");
  struct Case {
    const char* file;
    const char* has;
  };
  const Case cases[] = {
      {"table_truncated.dbf",
       "File size     373 bytes; the header implies 377: the file holds 3 whole records of 4\n"},
      {"table_nofields.dbf", "Records       3 (0 deleted)\n"},
      {"table_nofields.dbf",
       "Code page     0x00  none named\n"
       "Text read as  437, from a sample of 3 records: no byte past ASCII to judge by\n"},
      {"table_nofields.dbf", "\nNo fields.\n"},
      {"table_db3memo.dbf", "Memo files    table_db3memo.dbt\n"},
      {"table_vfp.dbf", "Version       0x30  Visual FoxPro\n"},
      {"table_fp.dbf", "File size     415 bytes, as the header implies\n"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(text_of(facts_of(c.file)).find(c.has), std::string::npos) << c.file << c.has;
  }
}

// Names and type bytes reach a terminal with their control bytes escaped;
// a last byte past the records is an end-of-file byte only when it is one.
TEST(TableDescribe, ControlBytesAndTheLastByte) {
  TableFacts f = facts_of("table_cp850.dbf");
  f.header.fields[0].name = "A\x1B[2J\nB";
  f.header.fields[1].type = '\n';
  f.last_byte = ' ';
  const std::string text = text_of(f);
  EXPECT_NE(text.find("A\\x1B[2J\\x0AB C "), std::string::npos) << text;
  EXPECT_NE(text.find("CITY          \\x0A"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1B'), std::string::npos);
  EXPECT_NE(text.find("File size     378 bytes, 1 more than the header implies (377)\n"),
            std::string::npos)
      << text;
  std::vector<const Field*> fields = {&f.header.fields[0], &f.header.fields[1]};
  const std::string rec(f.header.record_size, ' ');
  const std::string shown = show_record({reinterpret_cast<const uint8_t*>(rec.data()), rec.size()},
                                        1, 1, fields, TextDecoder::raw(), {});
  EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
  EXPECT_NE(shown.find("  A\\x1B[2J\\x0AB  C     16"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  \\x0A  12"), std::string::npos) << shown;
}

// Names read as export writes them, in every view; a type byte that is no
// letter as \xNN, taking its columns in every row, and valid JSON text.
TEST(TableDescribe, NamesAndTypesTheSameEverywhere) {
  TableFacts f = facts_of("table_cp850.dbf");
  f.header.fields[0].name = "N\x82ME";  // é in 850
  f.header.fields[1].type = '\xC8';
  f.header.fields[2].type = '\0';
  const auto cp850 = TextDecoder::open("850");
  ASSERT_TRUE(cp850.has_value());
  const std::string text = describe_text(f, *cp850);
  EXPECT_NE(text.find("Field       Type Width Dec Offset\n"
                      "N\xC3\xA9ME        C       16   0      1\n"
                      "CITY        \\xC8    12   0     17\n"
                      "AMOUNT      \\x00     8   2     29\n"),
            std::string::npos)
      << text;
  const std::string json = describe_json(f, *cp850);
  EXPECT_NE(json.find("{\"name\":\"N\xC3\xA9ME\",\"type\":\"C\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"type\":\"\\\\xC8\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"type\":\"\\\\x00\""), std::string::npos) << json;
  std::vector<const Field*> fields = {&f.header.fields[0], &f.header.fields[1],
                                      &f.header.fields[2]};
  const std::string rec(f.header.record_size, ' ');
  const std::string shown = show_record({reinterpret_cast<const uint8_t*>(rec.data()), rec.size()},
                                        1, 1, fields, *cp850, {});
  EXPECT_NE(shown.find("  N\xC3\xA9ME    C     16  "), std::string::npos) << shown;
  EXPECT_NE(shown.find("  CITY    \\xC8  12  "), std::string::npos) << shown;
}

TEST(TableDescribe, Json) {
  TableFacts f = facts_of("table_cp1251.dbf");
  f.ansi = true;
  const auto names = TextDecoder::open("1251");
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(describe_json(f, *names),
            "{\"table\":\"table_cp1251.dbf\",\"version\":3,\"dialect\":\"dBASE III, no memo\","
            "\"last_update\":\"2024-03-15\",\"language_driver\":201,\"code_page\":1251,"
            "\"encoding\":\"1251\",\"code_page_known\":true,\"code_page_from\":\"language driver\","
            "\"ansi\":true,\"records\":3,\"whole_records\":3,\"deleted\":1,\"header_size\":129,"
            "\"record_size\":26,\"file_size\":208,\"implied_size\":207,\"memo_files\":[],"
            "\"fields\":[{\"name\":\"NAME\",\"type\":\"C\",\"width\":12,\"decimals\":0,"
            "\"offset\":1},{\"name\":\"CITY\",\"type\":\"C\",\"width\":10,\"decimals\":0,"
            "\"offset\":13},{\"name\":\"N\",\"type\":\"N\",\"width\":3,\"decimals\":0,"
            "\"offset\":23}]}\n");
}

TEST(TableShow, ValueFirstThenBytes) {
  const TableFacts f = facts_of("table_cp850.dbf");
  StdioSource src(kFixtures + "/table_cp850.dbf");
  std::vector<const Field*> fields;
  for (const Field& fd : f.header.fields) fields.push_back(&fd);
  const auto cp850 = TextDecoder::open("850");
  ASSERT_TRUE(cp850.has_value());
  std::vector<std::string> shown;
  for_each_record(src, f.header, 4, {Deleted::All, 3, 4}, [&](uint32_t recno, auto rec) {
    shown.push_back(show_record(rec, recno, 4, fields, *cp850, {false, 60}));
    return true;
  });
  ASSERT_EQ(shown.size(), 2U);
  EXPECT_EQ(shown[0],
            "Record 3 of 4\n"
            "  NAME    C  16  \"Say \\\"hi\\\"\"  53617920226869222020202020...\n"
            "  CITY    C  12  \"Õ\"           E52020202020202020202020\n"
            "  AMOUNT  N   8  0.00          20202020302E3030\n"
            "  SEEN    D   8  NIL           2020202020202020\n"
            "  OK      L   1  NIL           3F\n");
  EXPECT_EQ(shown[1].substr(0, 24), "Record 4 of 4  (deleted)");
  EXPECT_NE(shown[1].find("  OK      L   1  true        54\n"), std::string::npos) << shown[1];
}

TEST(TableShow, BytesAsBitsAndOtherValues) {
  EXPECT_EQ(shown_bytes(std::vector<uint8_t>{0xA5, 0x01}, true), "10100101 00000001");
  EXPECT_EQ(shown_bytes(std::vector<uint8_t>{0xA5, 0x01}, false), "A501");
  const TextDecoder raw = TextDecoder::raw();
  EXPECT_EQ(shown_value({Kind::Hex, "00FF"}, raw), "x\"00FF\"");
  EXPECT_EQ(shown_value({Kind::Date, "2024-03-15"}, raw), "2024-03-15");
  EXPECT_EQ(shown_value({Kind::Text, "a\tb"}, raw), "\"a\\tb\"");
}

}  // namespace
