// Field values as pure functions of their bytes, type by type.
#include "dbf/values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dbf;

std::string le(uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string dbl(double d) {
  uint64_t v = 0;
  std::memcpy(&v, &d, sizeof v);
  return le(v, 8);
}
// Julian day of 2024-03-15 is 2460385.
std::string stamp(uint32_t day, uint32_t msec) { return le(day, 4) + le(msec, 4); }

TEST(TableValues, EachTypeAsDbfreadReadsIt) {
  struct Case {  // NOLINT(clang-analyzer-optin.performance.Padding): a table of cases
    char type;
    std::string bytes;
    Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {'C', "Ada   ", Kind::Text, "Ada"},
      {'C', std::string("x\0\0 ", 4), Kind::Text, "x"},
      {'C', "  ", Kind::Text, ""},
      {'V', "v ", Kind::Text, "v"},
      {'N', "   42", Kind::Number, "42"},
      {'N', "  -7.50", Kind::Number, "-7.50"},
      {'N', " +.5", Kind::Number, "0.5"},
      {'N', "-.25", Kind::Number, "-0.25"},
      {'N', "007", Kind::Number, "7"},
      {'N', "5.", Kind::Number, "5"},
      {'N', "1,5", Kind::Number, "1.5"},
      {'N', "1.5E+3", Kind::Number, "1.5e+3"},
      {'N', "12345678901234567890", Kind::Number, "12345678901234567890"},
      {'N', "     ", Kind::Null, ""},
      {'N', "*****", Kind::Null, ""},
      {'N', " 1 2 ", Kind::Text, "1 2"},
      {'N', " - ", Kind::Text, "-"},
      {'F', " 3.25", Kind::Number, "3.25"},
      {'D', "20240315", Kind::Date, "2024-03-15"},
      {'D', "20000229", Kind::Date, "2000-02-29"},
      {'D', "        ", Kind::Null, ""},
      {'D', "00000000", Kind::Null, ""},
      {'D', "19000229", Kind::Null, ""},  // no date: missing, counted by the caller
      {'D', "2024-3-1", Kind::Null, ""},
      {'D', "20231345", Kind::Null, ""},
      {'D', "2024 3 1", Kind::Null, ""},
      {'D', std::string(8, '\0'), Kind::Null, ""},
      {'N', std::string(5, '\0'), Kind::Null, ""},
      {'N', std::string("143986.610000000\0\0\0", 19), Kind::Number, "143986.610000000"},
      {'N', std::string("\0\0 42", 5), Kind::Number, "42"},
      {'F', std::string(4, '\0'), Kind::Null, ""},
      {'L', std::string(1, '\0'), Kind::Null, ""},
      {'L', "T", Kind::Boolean, "true"},
      {'L', "y", Kind::Boolean, "true"},
      {'L', "F", Kind::Boolean, "false"},
      {'L', "n", Kind::Boolean, "false"},
      {'L', "?", Kind::Null, ""},
      {'L', " ", Kind::Null, ""},
      {'L', "X", Kind::Text, "X"},
      {'I', le(1, 4), Kind::Number, "1"},
      {'I', le(0xFFFFFFFF, 4), Kind::Number, "-1"},
      {'I', le(0x80000000, 4), Kind::Number, "-2147483648"},
      {'+', le(7, 4), Kind::Number, "7"},
      {'B', dbl(1.0), Kind::Number, "1"},
      {'B', dbl(-0.125), Kind::Number, "-0.125"},
      {'O', dbl(1e300), Kind::Number, "1e+300"},
      {'B', "0000000001", Kind::Hex, "30303030303030303031"},  // dBASE IV: a memo block
      {'Y', le(12345678, 8), Kind::Number, "1234.5678"},
      {'Y', le(static_cast<uint64_t>(-1), 8), Kind::Number, "-0.0001"},
      {'Y', le(0x8000000000000000ULL, 8), Kind::Number, "-922337203685477.5808"},
      {'Y', le(0, 8), Kind::Number, "0.0000"},
      {'T', stamp(2460385, 37230250), Kind::DateTime, "2024-03-15T10:20:30.250"},
      {'T', stamp(2460385, 0), Kind::DateTime, "2024-03-15T00:00:00"},
      {'T', stamp(2460385, 86400000), Kind::DateTime, "2024-03-16T00:00:00"},
      {'T', stamp(1721426, 0), Kind::DateTime, "0001-01-01T00:00:00"},
      {'@', stamp(2440588, 1000), Kind::DateTime, "1970-01-01T00:00:01"},
      {'T', stamp(0, 2), Kind::Null, ""},
      {'T', "        ", Kind::Null, ""},
      {'T', stamp(1, 0), Kind::Hex, "0100000000000000"},
      {'M', "        12", Kind::Hex, "20202020202020203132"},
      {'G', le(5, 4), Kind::Hex, "05000000"},
      {'0', std::string(1, '\x03'), Kind::Hex, "03"},
      {'I', "123", Kind::Hex, "313233"},  // not four bytes wide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " " + c.text);
    Field f;
    f.type = c.type;
    f.width = static_cast<uint32_t>(c.bytes.size());
    f.offset = 1;
    const std::string record = " " + c.bytes;
    std::string scratch;
    const Value v =
        decode(f, {reinterpret_cast<const uint8_t*>(record.data()), record.size()}, scratch);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(std::string(v.text), c.text);
  }
}

Value decoded(char type, const std::string& bytes, std::string& scratch, bool level7 = false) {
  Field f;
  f.type = type;
  f.level7 = level7;
  f.width = static_cast<uint32_t>(bytes.size());
  f.offset = 1;
  static std::string record;  // the value's text may point into it
  record = " " + bytes;
  return decode(f, {reinterpret_cast<const uint8_t*>(record.data()), record.size()}, scratch);
}

// Numbers: the double always; units and scale where the value is exact in
// them, so that a front need not read the text again.
TEST(TableValues, NumbersTyped) {
  struct Case {  // NOLINT(clang-analyzer-optin.performance.Padding): a table of cases
    char type;
    std::string bytes;
    double real;
    bool exact;
    int64_t units;
    uint8_t scale;
  };
  const Case cases[] = {
      {'N', "   42", 42, true, 42, 0},
      {'N', "  -7.50", -7.5, true, -750, 2},
      {'N', " +.5", 0.5, true, 5, 1},
      {'N', "0.05", 0.05, true, 5, 2},
      {'N', "1,5", 1.5, true, 15, 1},
      {'N', "-0.1", -0.1, true, -1, 1},
      {'N', "999999999999999999", 999999999999999999.0, true, 999999999999999999, 0},
      {'N', "9007199254740993", 9007199254740993.0, true, 9007199254740993, 0},
      {'N', "0.000000000000000001", 1e-18, true, 1, 18},
      {'N', "0.0000000000000000001", 1e-19, false, 0, 0},
      {'N', "12345678901234567890", 12345678901234567890.0, false, 0, 0},
      {'N', "1.5E+3", 1500, false, 0, 0},
      {'N', "-1E999", -HUGE_VAL, false, 0, 0},
      {'N', "1E-999", 0, false, 0, 0},
      {'F', " 3.25", 3.25, true, 325, 2},
      {'I', le(0xFFFFFFFF, 4), -1, true, -1, 0},
      {'+', le(7, 4), 7, true, 7, 0},
      {'Y', le(12345678, 8), 1234.5678, true, 12345678, 4},
      {'Y', le(0x8000000000000000ULL, 8), -922337203685477.5808, true, INT64_MIN, 4},
      {'B', dbl(-0.125), -0.125, false, 0, 0},
      {'O', dbl(1e300), 1e300, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " " + c.bytes);
    std::string scratch;
    const Value v = decoded(c.type, c.bytes, scratch);
    ASSERT_EQ(v.kind, Kind::Number);
    EXPECT_EQ(v.real, c.real);
    EXPECT_EQ(v.exact, c.exact);
    EXPECT_EQ(v.units, c.units);
    EXPECT_EQ(v.scale, c.scale);
  }
}

TEST(TableValues, DatesTruthAndMissingTyped) {
  std::string scratch;
  Value v = decoded('D', "20000229", scratch);
  EXPECT_EQ(v.date, (Date{2000, 2, 29}));
  v = decoded('T', stamp(2460385, 37230250), scratch);
  EXPECT_EQ(v.date, (Date{2024, 3, 15}));
  EXPECT_EQ(v.ms, 37230250U);
  v = decoded('@', stamp(2460385, 86400001), scratch);  // a day's milliseconds carry over
  EXPECT_EQ(v.date, (Date{2024, 3, 16}));
  EXPECT_EQ(v.ms, 1U);
  EXPECT_TRUE(decoded('L', "y", scratch).truth);
  EXPECT_FALSE(decoded('L', "N", scratch).truth);
  for (const auto& [type, bytes] : {std::pair<char, std::string>{'N', "  "},
                                    {'D', "00000000"},
                                    {'L', "?"},
                                    {'T', "        "},
                                    {'B', dbl(NAN)}}) {
    EXPECT_TRUE(decoded(type, bytes, scratch).missing()) << type << bytes;
  }
  EXPECT_FALSE(decoded('C', "  ", scratch).missing());  // empty text is a value
  // Missing dates say whether their bytes were blank or something else.
  EXPECT_TRUE(decoded('D', "20231345", scratch).invalid);
  EXPECT_FALSE(decoded('D', "        ", scratch).invalid);
  EXPECT_FALSE(decoded('D', std::string(8, '\0'), scratch).invalid);
}

// Level-7 binary fields: big-endian, the sign bit flipped (a negative
// double's other bits inverted too); the bytes written out by hand.
TEST(TableValues, Level7Binaries) {
  struct Case {
    char type;
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {'I', std::string("\x80\x00\x00\x01", 4), "1"},
      {'I', std::string("\x7F\xFF\xFF\xFF", 4), "-1"},
      {'+', std::string("\x80\x00\x01\x00", 4), "256"},
      {'O', std::string("\xBF\xF8\x00\x00\x00\x00\x00\x00", 8), "1.5"},
      {'O', std::string("\x3F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8), "-2"},
      // 63846094830250 ms since 0001-01-01
      {'@', std::string("\xC2\xCD\x08\xA9\xE6\xBD\x55\x00", 8), "2024-03-15T10:20:30.250"},
  };
  std::string scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Value v = decoded(c.type, c.bytes, scratch, true);
    EXPECT_EQ(std::string(v.text), c.text);
  }
  EXPECT_TRUE(decoded('@', std::string(8, '\0'), scratch, true).missing());
  // The same bytes in another table are little-endian.
  EXPECT_EQ(std::string(decoded('I', std::string("\x01\x00\x00\x00", 4), scratch).text), "1");
}

// A C field of three bytes read as a packed date.
TEST(TableValues, PackedDates) {
  struct Case {  // NOLINT(clang-analyzer-optin.performance.Padding): a table of cases
    std::string bytes;
    Kind kind;
    std::string text;
    Date date;
  };
  const Case cases[] = {
      {"\xBF\xA0\xEF", Kind::Date, "2024-03-15", {2024, 3, 15}},
      {"\xBE\xC0\xA1", Kind::Date, "2000-01-01", {2000, 1, 1}},
      {"\x80\x80\x80", Kind::Null, "", {}},  // the empty date
      {"   ", Kind::Null, "", {}},
      {std::string(3, '\0'), Kind::Null, "", {}},
      {"\xBF\xA3\xAF", Kind::Text, "20241315", {}},  // month 13
      {"\xBF\xA0\xE0", Kind::Text, "20240300", {}},  // day 0
  };
  Field f;
  f.width = 3;
  f.offset = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string record = " " + c.bytes;
    std::string scratch;
    const Value v = decode_packed_date(
        f, {reinterpret_cast<const uint8_t*>(record.data()), record.size()}, scratch);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(std::string(v.text), c.text);
    EXPECT_EQ(v.date, c.date);
  }
  f.width = 4;
  const std::vector<uint8_t> wide = {' ', 0xBF, 0xA0, 0xEF, ' '};
  std::string scratch;
  EXPECT_TRUE(decode_packed_date(f, wide, scratch).missing());
}

TEST(TableValues, FieldPastTheRecordIsNull) {
  Field f;
  f.type = 'C';
  f.width = 4;
  f.offset = 3;
  const std::vector<uint8_t> record = {' ', 'a', 'b', 'c'};
  std::string scratch;
  EXPECT_EQ(decode(f, record, scratch).kind, Kind::Null);
}

// Text keeps everything up to its last byte that is neither blank nor NUL:
// each byte value at each place of a padded field, whatever pads it.
TEST(TableValues, TextTrimsBlanksAndNulsOnly) {
  for (std::size_t width = 1; width <= 20; ++width) {
    for (const char pad : {' ', '\0'}) {
      for (std::size_t at = 0; at < width; ++at) {
        for (int b = 0; b < 256; ++b) {
          std::string field(width, pad);
          field[at / 2] = pad == ' ' ? '\0' : ' ';  // the other padding before it
          field[at] = static_cast<char>(b);
          const bool kept = b != ' ' && b != 0;
          const std::size_t want = kept ? at + 1 : 0;
          ASSERT_EQ(trim_text(field).size(), want) << width << " " << at << " " << b;
        }
      }
    }
  }
}

}  // namespace
