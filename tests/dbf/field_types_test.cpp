// The field-type table: each letter and width to its type, and each type's
// row agreeing with what its values decode to.
#include "dbf/field_types.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dbf/values.hpp"

namespace {

using dbf::FieldType;

dbf::Field field(char type, uint32_t width) {
  dbf::Field f;
  f.type = type;
  f.width = width;
  f.offset = 1;
  return f;
}

TEST(FieldTypes, LetterAndWidthToType) {
  struct Case {
    char letter;
    uint32_t width;
    FieldType type;
  };
  const Case cases[] = {
      {'C', 10, FieldType::Text},       {'V', 4, FieldType::VarText},
      {'N', 5, FieldType::Number},      {'F', 20, FieldType::Number},
      {'D', 8, FieldType::Date},        {'L', 1, FieldType::Logical},
      {'M', 10, FieldType::Memo},       {'M', 4, FieldType::Memo},
      {'G', 10, FieldType::BinaryMemo}, {'P', 4, FieldType::BinaryMemo},
      {'I', 4, FieldType::Integer},     {'+', 4, FieldType::Integer},
      {'I', 8, FieldType::Bytes},       {'Y', 8, FieldType::Currency},
      {'Y', 4, FieldType::Bytes},       {'T', 8, FieldType::DateTime},
      {'@', 8, FieldType::DateTime},    {'T', 14, FieldType::Bytes},
      {'B', 8, FieldType::Double},      {'O', 8, FieldType::Double},
      {'B', 10, FieldType::Bytes},      {'Q', 8, FieldType::Bytes},
      {'0', 1, FieldType::Bytes},       {'c', 10, FieldType::Bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + " " + std::to_string(c.width));
    const dbf::Field f = field(c.letter, c.width);
    EXPECT_EQ(dbf::field_type(f), c.type);
    EXPECT_EQ(dbf::type_info(f).type, c.type);
  }
}

// A value of each type decodes to the kind its row names, so a front that
// plans by the row gets what the decoder gives.
TEST(FieldTypes, RowKindIsWhatItsValuesDecodeTo) {
  struct Case {
    char letter;
    std::string bytes;
  };
  const Case cases[] = {
      {'C', "Ada "},
      {'V', "v "},
      {'N', " 4.5"},
      {'D', "20240315"},
      {'L', "T"},
      {'M', "         1"},
      {'G', "         1"},
      {'I', std::string("\x01\0\0\0", 4)},
      {'Y', std::string("\x10\x27\0\0\0\0\0\0", 8)},
      {'T', std::string("\x61\x8B\x25\0\0\0\0\0", 8)},
      {'B', std::string("\0\0\0\0\0\0\xF0\x3F", 8)},
      {'X', "ab"},
  };
  std::vector<FieldType> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    const dbf::Field f = field(c.letter, static_cast<uint32_t>(c.bytes.size()));
    const std::string record = " " + c.bytes;
    std::string scratch;
    const dbf::Value v =
        dbf::decode(f, {reinterpret_cast<const uint8_t*>(record.data()), record.size()}, scratch);
    EXPECT_EQ(v.kind, dbf::type_info(f).kind);
    seen.push_back(dbf::field_type(f));
  }
  for (int t = 0; t <= static_cast<int>(FieldType::Bytes); ++t) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), static_cast<FieldType>(t)), seen.end())
        << "no case for type " << t;
  }
}

}  // namespace
