// Hex digits: the alphabet, and UDF_Hex2Dec's reading of two of them.
//   hex2dec("ff") -> 255   hex2dec("G1") -> -15   hex2dec("A") -> 159
#pragma once

#include <cstdint>
#include <string_view>

namespace udf::hex {

inline constexpr char kDigits[] = "0123456789ABCDEF";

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
