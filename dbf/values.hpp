// A field's value as a pure function of its bytes, by the field's type:
//   C, V   text, trailing blanks and NULs removed     "Ada   " -> Ada
//   N, F   a number, as written but in JSON's form    " +.50" -> 0.50, "  " -> null
//   D      an ISO date; no date is null               "20240315" -> 2024-03-15
//   L      true or false                              "T" -> true, "?" -> null
//   I, +   a 32-bit integer                           01 00 00 00 -> 1
//   B, O   a double (B only when 8 bytes wide)        00..F0 3F -> 1
//   Y      currency, four decimals                    10 27 00.. -> 1.0000
//   T, @   date and time (Julian day, milliseconds)   -> 2024-03-15T10:20:30.250
//   other  the bytes as hex                           M "      1" -> 20202020...
// (a memo field's own bytes only point at its text: memo_file.* reads that)
// Visual FoxPro's null flags come first: a field flagged null is null
// whatever its bytes, and a V or Q value flagged shorter than its field is
// as long as its last byte says (V text then kept as stored, blanks too).
// NUL bytes pad and fill like blanks: NUL-filled N, F, D, L are null.
// Bytes that do not read as their type come back as text, so nothing is lost.
// Beside its text each value carries what its kind holds, typed, so that a
// front can take numbers, dates and truth without reading the text again.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "dbf/header.hpp"
#include "dbf/packed_date.hpp"

namespace dbf {

enum class Kind : uint8_t {
  Null,
  Text,     // bytes in the table's code page
  Number,   // a JSON number
  Boolean,  // "true" or "false"
  Date,     // ISO text
  DateTime,
  Hex,  // upper-case digits
};

// A value: its kind and text (what the writers print), and by kind:
//   Number    real; and when exact, units and scale: the value is units /
//             10^scale (N "-7.50" -> -750, 2; Y -> its units, 4; I -> the
//             integer, 0). B and O, and N or F with an exponent or more than
//             18 digits, are not exact; past a double's range real is an
//             infinity or a zero.
//   Boolean   truth
//   Date      date
//   DateTime  date, and ms: milliseconds since its midnight
// The other members keep their defaults. Null is a missing value.
struct Value {
  Kind kind = Kind::Null;
  std::string_view text{};  // into the record's bytes or the scratch string
  double real = 0;
  int64_t units = 0;
  uint8_t scale = 0;
  bool exact = false;
  bool truth = false;
  Date date{};
  uint32_t ms = 0;
  bool invalid = false;  // Null from bytes that were not blank: a D that is no date
  [[nodiscard]] bool missing() const noexcept { return kind == Kind::Null; }
};

// Decodes one field of a record (`record` starts with the deletion flag).
// `scratch` holds what the value is built in; the value lives until the
// next call with the same scratch.
Value decode(const Field& field, std::span<const uint8_t> record, std::string& scratch);

// Bit n of a record (Field::null_bit); false for -1 and past its end.
inline bool record_bit(std::span<const uint8_t> record, int32_t n) noexcept {
  const auto at = static_cast<std::size_t>(n);
  return n >= 0 && at / 8 < record.size() && ((record[at / 8] >> (at % 8)) & 1) != 0;
}
// Whether the record's null flags make the field null.
inline bool flagged_null(const Field& field, std::span<const uint8_t> record) noexcept {
  return record_bit(record, field.null_bit);
}

// A day of the Gregorian calendar in years 1 to 9999: what a date must be
// to be a Date value rather than text.
bool calendar_date(const Date& d);

// A C field of width 3 read as a packed date (dbf/packed_date.hpp): a Date
// in ISO text when it is a calendar date; null when the bytes are blank,
// NUL or decode to the empty date 0/0/0 (80 80 80); else Text, the eight
// digits that packed_to_text gives. Null too for any other width.
//   BF A0 EF -> 2024-03-15    BE C0 A1 -> 2000-01-01    80 80 80 -> null
Value decode_packed_date(const Field& field, std::span<const uint8_t> record, std::string& scratch);

// Pieces of the above, for the commands that show one kind alone.
// The bytes of x that are neither blank nor NUL, as their high bits (exact,
// no carries): clearing bit 5 leaves zero just those two.
constexpr uint64_t kept_bytes(uint64_t x) noexcept {
  constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t kBit5 = 0x2020202020202020ULL;
  const uint64_t y = x & ~kBit5;
  return (((y & kLows) + kLows) | y) & ~kLows;
}
static_assert(std::endian::native == std::endian::little, "words are read little-endian");
inline std::string_view trim_text(std::string_view b) noexcept {
  // Eight bytes a step from the end: the last that is neither blank nor NUL.
  while (b.size() >= 8) {
    uint64_t x = 0;
    std::memcpy(&x, b.data() + b.size() - 8, 8);
    const uint64_t kept = kept_bytes(x);
    if (kept != 0)
      return b.substr(0, b.size() - 8 + static_cast<std::size_t>(std::bit_width(kept)) / 8);
    b.remove_suffix(8);
  }
  while (!b.empty() && (b.back() == ' ' || b.back() == '\0')) b.remove_suffix(1);
  return b;
}
void hex_text(std::string_view bytes, std::string& out);
Value truth(bool t);  // a Boolean

}  // namespace dbf
