// Packed three-byte dates, as the application stores them in C fields of
// width 3: V = b1*65536 + b2*256 + b3, bits 23 (b1 bit 7) to 0. Year bits
// 11..6 in V bits 22..17, the flag in bit 16, year bits 5..0 in 15..10 (bit
// 15 counts as 0 when the flag is 0), month bits 3..2 in 9..8 and 1..0 in
// 6..5, the day in 4..0.
//
//   packed_to_text(0xBFA0EF)   -> "20240315"
//   decode_packed(0xBEC0A1)    -> {2000,1,1}
//   encode_packed({2024,3,15}) -> 0xBFA0EF
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dbf {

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

// The date in V. Below 65536 it is what the bit-string decoder reads from
// V's text as a whole number (8 characters below 256, else 16).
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

// The V the application stores for a date (year below 4096, month below
// 16, day below 32), which decode_packed reads back: the flag set, and bits
// 23 and 7, which no decoder reads, set as well.
constexpr uint32_t encode_packed(Date d) noexcept {
  return 0x800080U | ((d.year >> 6) & 0x3FU) << 17 | 1U << 16 | (d.year & 0x3FU) << 10 |
         ((d.month >> 2) & 3U) << 8 | (d.month & 3U) << 5 | (d.day & 0x1FU);
}

}  // namespace dbf
