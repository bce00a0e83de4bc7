/*
 * Turns a field's type letter and width into one FieldType and gives each FieldType one row of
 * fixed facts: its width, the kind its bytes decode to, and its SQL, SQLite and pandas column
 * types. field_type decides the type from the letter, then checks the width the row requires.
 * type_info indexes the rows by the enum's value, which the compile-time check keeps in step with
 * the enum.
 */
#include "dbf/field_types.hpp"

#include <array>

namespace dbf {
namespace {

using enum FieldType;

// Rows sit at their FieldType's numeric value, and width 0 means any width is accepted.
constexpr std::array<TypeInfo, 12> kTypes{{
    {Text, 0, Kind::Text, SqlBase::Varchar, Affinity::Text, Dtype::Text},
    {VarText, 0, Kind::Text, SqlBase::Varchar, Affinity::Text, Dtype::Text},
    {Number, 0, Kind::Number, SqlBase::Numeric, Affinity::Numeric, Dtype::Float64},
    {Date, 0, Kind::Date, SqlBase::Date, Affinity::Text, Dtype::Datetime},
    {Logical, 0, Kind::Boolean, SqlBase::Boolean, Affinity::Integer, Dtype::Boolean},
    {Memo, 0, Kind::Hex, SqlBase::Text, Affinity::Text, Dtype::Text},
    {BinaryMemo, 0, Kind::Hex, SqlBase::Bytes, Affinity::Blob, Dtype::Bytes},
    {Integer, 4, Kind::Number, SqlBase::Integer, Affinity::Integer, Dtype::Int64},
    {Currency, 8, Kind::Number, SqlBase::Numeric, Affinity::Real, Dtype::Float64},
    {DateTime, 8, Kind::DateTime, SqlBase::Timestamp, Affinity::Text, Dtype::Datetime},
    {Double, 8, Kind::Number, SqlBase::Double, Affinity::Real, Dtype::Float64},
    {Bytes, 0, Kind::Hex, SqlBase::Bytes, Affinity::Blob, Dtype::Bytes},
}};

constexpr FieldType of_letter(char c) noexcept {
  switch (c) {
    case 'C':
      return Text;
    case 'V':
      return VarText;
    case 'N':
    case 'F':
      return Number;
    case 'D':
      return Date;
    case 'L':
      return Logical;
    case 'M':
      return Memo;
    case 'G':
    case 'P':
      return BinaryMemo;
    case 'I':
    case '+':
      return Integer;
    case 'Y':
      return Currency;
    case 'T':
    case '@':
      return DateTime;
    case 'B':
    case 'O':
      return Double;
    // Any letter not listed, including a lowercase one, is read as raw bytes.
    default:
      return Bytes;
  }
}

// Fails the build if a row is moved or an enum member is placed out of step with its row.
constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < kTypes.size(); ++i) {
    if (static_cast<std::size_t>(kTypes[i].type) != i) return false;
  }
  return true;
}
static_assert(rows_in_order(), "a row per FieldType, in the enum's order");

}  // namespace

FieldType field_type(const Field& f) noexcept {
  const FieldType t = of_letter(f.type);
  const uint8_t width = kTypes[static_cast<std::size_t>(t)].width;
  // Width 0 rows accept any width. For example, 'I' at width 4 is Integer, 'I' at width 2 is
  // Bytes, and 'C' at any width is Text.
  return width == 0 || f.width == width ? t : Bytes;
}

const TypeInfo& type_info(FieldType t) noexcept { return kTypes[static_cast<std::size_t>(t)]; }

}  // namespace dbf
