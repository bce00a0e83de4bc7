#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "db/copy_text.hpp"
#include "dbf/export.hpp"
#include "dbf/table_bytes.hpp"

namespace {

TEST(CopyText, EscapesWhatCopyCannotHold) {
  const auto latin = dbf::TextDecoder::open("850");
  const auto utf8 = dbf::TextDecoder::open("UTF-8");
  ASSERT_TRUE(latin && utf8);
  ASSERT_FALSE(utf8->byte_by_byte());  // the other way through the code
  for (const dbf::TextDecoder* d : {&*latin, &*utf8}) {
    std::string out;
    EXPECT_EQ(db::append_copy_text(*d, std::string_view("a\tb\\c\nd\re\0f", 11), out), 0U);
    EXPECT_EQ(out, "a\\tb\\\\c\\nd\\ref");
  }
  std::string out;
  db::append_copy_text(*latin, "M\x81ller", out);
  EXPECT_EQ(out, "M\xC3\xBCller");
}

// Plain text is copied eight bytes at a time: a byte to escape anywhere in
// a long text, in either code path, comes out as it does alone.
TEST(CopyText, EscapesAtEveryPlaceOfALongText) {
  const auto latin = dbf::TextDecoder::open("850");
  const auto utf8 = dbf::TextDecoder::open("UTF-8");
  ASSERT_TRUE(latin && utf8);
  const std::pair<char, std::string_view> cases[] = {
      {'\t', "\\t"},    {'\\', "\\\\"}, {'\n', "\\n"},    {'\r', "\\r"},
      {'\x01', "\x01"}, {'\0', ""},     {'\x7F', "\x7F"},
  };
  const std::string plain = "abcdefghijklmnopqrs";
  for (const dbf::TextDecoder* d : {&*latin, &*utf8}) {
    for (const auto& [c, escaped] : cases) {
      for (std::size_t at = 0; at < plain.size(); ++at) {
        std::string text = plain;
        text[at] = c;
        std::string out;
        db::append_copy_text(*d, text, out);
        EXPECT_EQ(out, plain.substr(0, at) + std::string(escaped) + plain.substr(at + 1))
            << int{c} << " at " << at;
      }
    }
  }
  std::string out;
  db::append_copy_text(*latin, "abcdefgh\x81ijklmnop", out);
  EXPECT_EQ(out, "abcdefgh\xC3\xBCijklmnop");
}

// The script writer puts text in place through a table of bytes: each row
// as the text alone gives it, a byte to escape at every place of a long
// text and at the end of a short one, in code pages the table serves and
// one it does not (UTF-8); texts with bytes the code page lacks counted.
TEST(CopyScript, TextInPlaceAsAlone) {
  const std::string plain = "abcdefghijklmnopqrs";
  const char specials[] = {'\t', '\\', '\n', '\r', '\0', '\x01', '\x7F', '\x81', '\xE9'};
  db::TableDef t;
  t.name = "t";
  t.columns = {"a", "b"};
  t.types = {{db::Base::Text}, {db::Base::Varchar, 30}};
  // 1252 lacks 0x81; alone, 0x81 and 0xE9 are no UTF-8.
  const std::pair<const char*, uint64_t> pages[] = {{"850", 0}, {"1252", 19}, {"UTF-8", 38}};
  for (const auto& [page, lacking] : pages) {
    const auto d = dbf::TextDecoder::open(page);
    ASSERT_TRUE(d);
    dbf::StringSink sink;
    db::CopyScriptWriter writer(sink, *d, t);
    std::string expected = db::script_head(t);
    for (const char c : specials) {
      for (std::size_t at = 0; at < plain.size(); ++at) {
        std::string text = plain;
        text[at] = c;
        const std::string shorter = plain.substr(0, at) + c;
        const dbf::Value values[] = {{dbf::Kind::Text, text}, {dbf::Kind::Text, shorter}};
        ASSERT_TRUE(writer.row(values));
        db::append_copy_text(*d, text, expected);
        expected += '\t';
        db::append_copy_text(*d, shorter, expected);
        expected += '\n';
      }
    }
    ASSERT_TRUE(writer.finish());
    expected += db::script_tail(t);
    EXPECT_EQ(sink.text, expected) << page;
    EXPECT_EQ(writer.undecoded(), (std::vector<uint64_t>{lacking, lacking})) << page;
  }
}

dbf::Field field(const char* name, char type, uint32_t width, uint32_t decimals = 0) {
  dbf::Field f;
  f.name = name, f.type = type, f.width = width, f.decimals = decimals;
  return f;
}

// A whole script: NULL for blanks and for values that are none of their
// type, the record number as the key, deleted records left out.
TEST(CopyScript, TableToScript) {
  const std::vector<dbf::Field> fields = {field("NAME", 'C', 6), field("QTY", 'N', 5, 2),
                                          field("N", 'N', 3), field("BORN", 'D', 8),
                                          field("OK", 'L', 1)};
  const std::string bytes = dbf::table_bytes(fields,
                                             {{false, {"Ada\t1", "12.50", "  7", "19991231", "T"}},
                                              {true, {"gone", "1", "1", "20000101", "F"}},
                                              {false, {"", "", "abc", "20241399", "?"}}},
                                             0x02);
  dbf::MemorySource source({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  dbf::Header h;
  ASSERT_EQ(dbf::read_header(source, bytes.size(), h), "");
  const auto decoder = dbf::TextDecoder::open("850");
  std::vector<dbf::Column> columns(1);
  columns[0].name = "recno", columns[0].recno = true;
  for (dbf::Column& c : dbf::field_columns(h, *decoder)) columns.push_back(std::move(c));
  db::TableDef t;
  t.name = "t";
  t.columns = {"recno", "name", "qty", "n", "born", "ok"};
  t.types = {{db::Base::Integer}, {db::Base::Varchar, 6}, {db::Base::Numeric, 5, 2},
             {db::Base::Integer}, {db::Base::Date},       {db::Base::Boolean}};
  t.keys = {0};
  t.drop = true;
  dbf::StringSink sink;
  db::CopyScriptWriter writer(sink, *decoder, t);
  const db::LoadResult r = db::load_rows(source, h, 3, {dbf::Deleted::Skip}, columns, writer);
  ASSERT_TRUE(r.read_ok && r.write_ok && writer.finish());
  EXPECT_EQ(r.records, 2U);
  EXPECT_EQ(sink.text,
            "\\set ON_ERROR_STOP on\nSET client_encoding = 'UTF8';\nBEGIN;\nDROP TABLE IF EXISTS "
            "t;\nCREATE TABLE t (\n"
            "  recno integer PRIMARY KEY,\n  name varchar(6),\n  qty numeric(5,2),\n"
            "  n integer,\n  born date,\n  ok boolean\n);\n"
            "COPY t (recno, name, qty, n, born, ok) FROM stdin;\n"
            "1\tAda\\t1\t12.50\t7\t1999-12-31\ttrue\n"
            "3\t\t\\N\t\\N\t\\N\t\\N\n"
            "\\.\nCOMMIT;\n");
  EXPECT_EQ(writer.invalid(), (std::vector<uint64_t>{0, 0, 0, 1, 1, 0}));
}

}  // namespace
