// Tables made from text: field types as --fields names them, the types a
// column's values call for, values written and read back by decode, and
// CSV and JSON Lines read back as rows.
#include "dbf/text_values.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dbf/text_rows.hpp"
#include "dbf/values.hpp"

namespace {

using dbf::FieldSpec;
using dbf::Holds;
using dbf::Misfit;

TEST(FieldSpec, NamesAndRefusals) {
  struct Case {
    std::string text;
    bool ok;
    char type;
    uint32_t width;
    uint32_t decimals;
    Holds holds;
  };
  const std::vector<Case> cases = {
      {"C(40)", true, 'C', 40, 0, Holds::Value},   {"n(10,2)", true, 'N', 10, 2, Holds::Value},
      {"N(8)", true, 'N', 8, 0, Holds::Value},     {"F(12,3)", true, 'F', 12, 3, Holds::Value},
      {"D", true, 'D', 8, 0, Holds::Value},        {"l", true, 'L', 1, 0, Holds::Value},
      {"M", true, 'M', 10, 0, Holds::Value},       {"T", true, 'T', 8, 0, Holds::Value},
      {"Y", true, 'Y', 8, 4, Holds::Value},        {"packed", true, 'C', 3, 0, Holds::PackedDate},
      {"DBV", true, 'C', 6, 0, Holds::DbvPointer}, {"C(255)", false, 0, 0, 0, Holds::Value},
      {"C(0)", false, 0, 0, 0, Holds::Value},      {"N(21)", false, 0, 0, 0, Holds::Value},
      {"N(3,2)", false, 0, 0, 0, Holds::Value},    {"C(4,1)", false, 0, 0, 0, Holds::Value},
      {"X", false, 0, 0, 0, Holds::Value},         {"C(4", false, 0, 0, 0, Holds::Value},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto t = dbf::field_spec(c.text, why);
    ASSERT_EQ(t.has_value(), c.ok) << c.text << ": " << why;
    if (!t) {
      EXPECT_FALSE(why.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(t->type, c.type) << c.text;
    EXPECT_EQ(t->width, c.width) << c.text;
    EXPECT_EQ(t->decimals, c.decimals) << c.text;
    EXPECT_EQ(t->holds, c.holds) << c.text;
  }
}

TEST(Inference, EachColumnGetsTheTypeItsValuesNeed) {
  struct Case {
    std::vector<std::string> values;
    char type;
    uint32_t width;
    uint32_t decimals;
  };
  const std::vector<Case> cases = {
      {{"12", "-7", "", "100"}, 'N', 3, 0},
      {{"12", "-70", "1"}, 'N', 3, 0},
      {{"-100", "5"}, 'N', 4, 0},
      {{"12", "3.25", "40"}, 'N', 5, 2},  // one decimal value makes the column decimal
      {{"0.5", "-0.125"}, 'N', 6, 3},
      {{"123456789012345678"}, 'N', 18, 0},
      {{"1234567890123456789"}, 'C', 19, 0},  // past 18 digits: text
      {{"2024-03-15", "1999-12-31"}, 'D', 8, 0},
      {{"2024-03-15", "2024-02-30"}, 'C', 10, 0},  // one bad date: text
      {{"2024-03-15T10:20:30", "2024-03-15 00:00:00.5"}, 'T', 8, 0},
      {{"true", "FALSE", ""}, 'L', 1, 0},
      {{"true", "yes"}, 'C', 4, 0},
      {{"Ada", "Lovelace"}, 'C', 8, 0},
      {{std::string(255, 'x')}, 'M', 10, 0},
      {{"", ""}, 'C', 1, 0},
  };
  for (const auto& c : cases) {
    dbf::Inference inf;
    for (const auto& v : c.values) inf.see(v, v.size());
    const FieldSpec t = inf.type();
    EXPECT_EQ(t.type, c.type) << c.values.front();
    EXPECT_EQ(t.width, c.width) << c.values.front();
    EXPECT_EQ(t.decimals, c.decimals) << c.values.front();
  }
}

TEST(PutValue, TextReadsBackAsTheValue) {
  const auto encoder = dbf::TextEncoder::open("1252");
  ASSERT_TRUE(encoder);
  struct Case {
    FieldSpec type;
    std::string text;
    Misfit misfit;
    std::string decoded;  // decode's text, "null" for none
  };
  const std::vector<Case> cases = {
      {{'N', 8, 2}, "-7.5", Misfit::None, "-7.50"},
      {{'N', 8, 2}, "1.234", Misfit::TooWide, ""},
      {{'N', 8, 2}, "abc", Misfit::NotANumber, ""},
      {{'N', 8, 2}, "", Misfit::None, "null"},
      {{'D', 8}, "2024-02-29", Misfit::None, "2024-02-29"},
      {{'D', 8}, "2024-02-30", Misfit::NotADate, ""},
      {{'L', 1}, "FALSE", Misfit::None, "false"},
      {{'L', 1}, "maybe", Misfit::NotATruth, ""},
      {{'I', 4}, "-2147483648", Misfit::None, "-2147483648"},
      {{'I', 4}, "2147483648", Misfit::TooWide, ""},
      {{'B', 8}, "0.1", Misfit::None, "0.1"},
      {{'Y', 8, 4}, "12.5", Misfit::None, "12.5000"},
      {{'T', 8}, "2024-03-15T10:20:30.250", Misfit::None, "2024-03-15T10:20:30.250"},
      {{'C', 6}, "Z\xC3\xBCrich", Misfit::None, "Z\xFCrich"},
      {{'C', 5}, "Z\xC3\xBCrich", Misfit::TooWide, ""},
      {{'C', 6}, "\xE2\x98\x83", Misfit::NotInCodePage, ""},
      {{'C', 3, 0, Holds::PackedDate}, "2024-03-15", Misfit::None, "2024-03-15"},
      {{'C', 3, 0, Holds::PackedDate}, "5000-01-01", Misfit::NotADate, ""},
      {{'C', 3, 0, Holds::PackedDate}, "", Misfit::None, "null"},
  };
  for (const auto& c : cases) {
    dbf::Field f;
    f.type = c.type.type;
    f.width = c.type.width;
    f.decimals = c.type.decimals;
    f.offset = 1;
    std::string rec(1 + f.width, ' ');
    std::size_t lacked = 0;
    const Misfit m = dbf::put_value(c.type, c.text, *encoder, false,
                                    {reinterpret_cast<uint8_t*>(rec.data()) + 1, f.width}, lacked);
    EXPECT_EQ(m, c.misfit) << c.type.type << " " << c.text;
    if (m != Misfit::None || c.misfit != Misfit::None) continue;
    std::string scratch;
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(rec.data()), rec.size());
    const dbf::Value v = c.type.holds == Holds::PackedDate
                             ? dbf::decode_packed_date(f, bytes, scratch)
                             : dbf::decode(f, bytes, scratch);
    EXPECT_EQ(v.missing() ? "null" : std::string(v.text), c.decoded)
        << c.type.type << " " << c.text;
  }
  std::string rec(4, ' ');
  std::size_t lacked = 0;
  EXPECT_EQ(dbf::put_value({'C', 4}, "a\xE2\x98\x83", *encoder, true,
                           {reinterpret_cast<uint8_t*>(rec.data()), 4}, lacked),
            Misfit::None);
  EXPECT_EQ(rec, "a?  ");
  EXPECT_EQ(lacked, 1U);
}

// The rows of `text` read as `format`, each row's values joined by '|';
// a fault as "! why".
std::vector<std::string> rows(const std::string& text, dbf::TextRows::Format format) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), std::fclose);
  std::fwrite(text.data(), 1, text.size(), f.get());
  std::rewind(f.get());
  dbf::TextRows r(f.get(), format);
  std::vector<std::string> out;
  std::vector<std::string> values;
  while (r.next(values)) {
    std::string line;
    for (const auto& v : values) line += v + "|";
    out.push_back(line);
  }
  if (!r.why().empty()) out.push_back("! " + r.why());
  std::string names;
  for (const auto& n : r.names()) names += n + "|";
  out.insert(out.begin(), names);
  return out;
}

TEST(TextRows, CsvAndJsonLines) {
  using F = dbf::TextRows::Format;
  struct Case {
    std::string text;
    F format;
    std::vector<std::string> rows;  // the names first
  };
  const std::vector<Case> cases = {
      {"A,B\r\n1,x\r\n2,\"y, \"\"z\"\"\"\r\n", F::Csv, {"A|B|", "1|x|", "2|y, \"z\"|"}},
      {"A,B\n1,\"two\nlines\"\n,\n", F::Csv, {"A|B|", "1|two\nlines|", "||"}},
      {"A,B\n1\n", F::Csv, {"A|B|", "! line 2: 1 values for 2 columns"}},
      {"A\n\"open\n", F::Csv, {"A|", "! line 2: a quoted value does not end"}},
      {"{\"a\":1,\"b\":\"x\\u00e9\\n\"}\n\n{\"b\":null,\"c\":true}\n",
       F::JsonLines,
       {"a|b|c|", "1|x\xC3\xA9\n|", "||true|"}},
      {"{\"a\":{\"b\":1}}\n",
       F::JsonLines,
       {"", "! line 1: the value of a is no string, number, true, false or null"}},
      {"{\"a\":1} x\n", F::JsonLines, {"", "! line 1: text after the object"}},
      {"[1]\n", F::JsonLines, {"", "! line 1: the line is no JSON object"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(c.text, c.format), c.rows) << c.text;
}

}  // namespace
