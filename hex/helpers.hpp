// Hex string helpers, byte-exact and allocation-free where it matters.
//   UDF_Char2Hex("A")              -> "41"      UDF_Char2Hex(00 FF) -> "00FF"
//   UDF_GetReversedString("abc")   -> "cba"
//   UDF_Hex2Dec("ff") -> 255   UDF_Hex2Dec("G1") -> -15   UDF_Hex2Dec("A") -> 159
#pragma once

#include <cstdint>
#include <string_view>

namespace udf::hex {

inline constexpr char kDigits[] = "0123456789ABCDEF";

// Writes 2 * in.size() upper-case digits to out.
inline void to_hex(std::string_view in, char* out) noexcept {
  for (const char c : in) {
    const auto b = static_cast<unsigned char>(c);
    *out++ = kDigits[b >> 4];
    *out++ = kDigits[b & 0x0F];
  }
}

// The value of one hex digit, either case; -1 for anything else.
constexpr int digit_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// d1 * 16 + d2 of the first two characters. A missing character counts as
// not found (-1), like any character outside the alphabet: "A" gives 159
// and the empty string -17.
constexpr int32_t hex2dec(std::string_view s) noexcept {
  const int d1 = s.size() > 0 ? digit_value(s[0]) : -1;
  const int d2 = s.size() > 1 ? digit_value(s[1]) : -1;
  return d1 * 16 + d2;
}

}  // namespace udf::hex
