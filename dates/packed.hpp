// Packed three-byte dates: V = b1*65536 + b2*256 + b3, bits 23 (b1 bit 7) to 0.
//
//   packed_to_text(0xBFA0EF)   -> "20240315"   (the bit-string decoder)
//   unpack_date("\xBE\xC0\xA1") -> {2016,1,1}  (the byte decoder; "20160101")
//   bits_to_date(bits of 0xBEC0A1) -> {2000,1,1}
//   atad_text(20240315)        -> " 79759685"
//
// The bit-string decoder reads year bits 11..0 from V bits 22..17 and 15..10
// (bit 15 counts as 0 when the flag, bit 16, is 0), month from bits 9, 8, 6,
// 5 and the day from bits 4..0. The byte decoder ignores bit 22, keeps bit 15
// and, when the flag is 0, clears the year bits of value 16, 8 and 1.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace udf::dates {

struct Date {
  uint32_t year = 0;
  uint32_t month = 0;
  uint32_t day = 0;
  friend constexpr bool operator==(const Date&, const Date&) = default;
};

// Year, month and day padded to 4, 2 and 2 digits: eight characters, or nine
// for a day above 99 (padding never cuts a number). Year and month of every
// decoder here fit their fields.
inline constexpr std::size_t kMaxDateText = 9;
std::size_t date_text(Date d, char out[kMaxDateText]) noexcept;

// What _Bytes2Date reads from a text of "0" and "1", for any length: texts
// shorter than 10 give 0/0/0; 16 characters give only a year. Only "1" is a
// one bit; the flag (the 16th character) counts as 0 only when it is "0".
// A day group longer than 8 characters (texts longer than 34) keeps its last
// 8, so a day is at most 255.
Date bits_to_date(std::string_view bits) noexcept;

// bits_to_date of the bit string that UDF_GetHexaAndBits gives for V as a
// whole number: 8 characters below 256, 16 below 65536, else 32.
constexpr Date decode_packed(uint32_t v) noexcept {
  if (v < 0x100U) return {};
  if (v < 0x10000U) {
    // Only V bits 6..1 reach the year; a clear bit 0 appends a zero bit.
    const uint32_t year = (v >> 1) & 0x3FU;
    return {(v & 1U) != 0 ? year : year << 1, 0, 0};
  }
  const bool flag = ((v >> 16) & 1U) != 0;
  const uint32_t low = (v >> 10) & (flag ? 0x3FU : 0x1FU);
  return {((v >> 17) & 0x3FU) << 6 | low, ((v >> 8) & 3U) << 2 | ((v >> 5) & 3U), v & 0x1FU};
}

// From 65536 on, the year lies in V bits 22..10 (bit 16 the flag) and the
// month and day in bits 9..0: the text of each half is one load from these
// (32 KiB and 4 KiB), inline, as exports read millions of dates.
extern const std::array<std::array<char, 4>, 8192> kYearTexts;
extern const std::array<std::array<char, 4>, 1024> kMonthDayTexts;
// The text of a V below 65536, whose bit string follows rules of its own.
void short_packed_to_text(uint32_t v, char out[8]) noexcept;

// The date text of decode_packed(v), exactly what
// _Bytes2Date(UDF_GetHexaAndBits(V, FALSE)) returns for V in 0..2^24-1 (and
// for any V up to 2^32-1 taken as a whole number). Always eight characters.
inline void packed_to_text(uint32_t v, char out[8]) noexcept {
  if (v < 0x10000U) {
    short_packed_to_text(v, out);
    return;
  }
  const char* year = kYearTexts[(v >> 10) & 0x1FFFU].data();
  const char* month_day = kMonthDayTexts[v & 0x3FFU].data();
  if constexpr (std::endian::native == std::endian::little) {
    // Joined in a register, one store: exports are bound by their stores.
    uint32_t y = 0;
    uint32_t md = 0;
    std::memcpy(&y, year, 4);
    std::memcpy(&md, month_day, 4);
    const uint64_t text = uint64_t{md} << 32 | y;
    std::memcpy(out, &text, 8);
  } else {
    std::memcpy(out, year, 4);
    std::memcpy(out + 4, month_day, 4);
  }
}

// V of three bytes, the first the most significant.
constexpr uint32_t packed_number(const unsigned char* b) noexcept {
  return uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
}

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
