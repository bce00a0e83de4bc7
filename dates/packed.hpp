// Packed three-byte dates: V = b1*65536 + b2*256 + b3, bits 23 (b1 bit 7) to 0.
//
//   packed_to_text(0xBFA0EF)   -> "20240315"   (the bit-string decoder)
//   unpack_date("\xBE\xC0\xA1") -> {2016,1,1}  (the byte decoder; "20160101")
//   bits_to_date(bits of 0xBEC0A1) -> {2000,1,1}
//   atad_text(20240315)        -> " 79759685"
//
// The bit-string decoder reads the layout of dbf/packed_date.hpp. The byte
// decoder ignores bit 22, keeps bit 15 and, when the flag is 0, clears the
// year bits of value 16, 8 and 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dbf/packed_date.hpp"

namespace udf::dates {

// The codec the table library owns, under the names this family uses.
using dbf::Date;
using dbf::date_text;
using dbf::decode_packed;
using dbf::kMaxDateText;
using dbf::packed_number;
using dbf::packed_to_text;

// What _Bytes2Date reads from a text of "0" and "1", for any length: texts
// shorter than 10 give 0/0/0; 16 characters give only a year. Only "1" is a
// one bit; the flag (the 16th character) counts as 0 only when it is "0".
// A day group longer than 8 characters (texts longer than 34) keeps its last
// 8, so a day is at most 255.
Date bits_to_date(std::string_view bits) noexcept;

// UnPackDate: the empty-date marker is a text that begins with 80 80 80.
constexpr bool is_unpack_empty(std::string_view s) noexcept {
  return s.size() >= 3 && s.substr(0, 3) == "\x80\x80\x80";
}
inline constexpr std::string_view kUnpackEmptyText = "0000/00/00";

// UnPackDate's arithmetic on the first three bytes (missing bytes are 0).
constexpr Date unpack_date(std::string_view s) noexcept {
  unsigned char b[3] = {};
  for (std::size_t i = 0; i < 3 && i < s.size(); ++i) b[i] = static_cast<unsigned char>(s[i]);
  const uint32_t v = packed_number(b);
  uint32_t y = v >> 10;
  if ((y & 0x40U) == 0) y &= ~25U;
  return {(y & 0x3FU) + 64 * ((y >> 7) & 0x1FU), ((v >> 8) & 3U) * 4 + ((v >> 5) & 3U), v & 0x1FU};
}

// ATAD: 100000000 - N right-aligned in nine characters. A date number whose
// difference needs more room (not a real date) is written in full, with its
// sign: up to 11 characters.
inline constexpr std::size_t kMaxAtadText = 11;
std::size_t atad_text(int32_t yyyymmdd, char out[kMaxAtadText]) noexcept;

}  // namespace udf::dates
