// The whole-number steps of UDF_GetHexaAndBits done literally, on text: the
// eight hex digits of the 32-bit word, each looked up in the digit-to-bits
// table, then the tail that the width class keeps. Slow on purpose; tests
// compare the fast rendering against it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace udf::test {

inline std::string literal_whole(int64_t v, bool hexa) {
  static const std::array<std::pair<std::string, std::string>, 16> kDigitBits = {{
      {"0", "0000"},
      {"1", "0001"},
      {"2", "0010"},
      {"3", "0011"},
      {"4", "0100"},
      {"5", "0101"},
      {"6", "0110"},
      {"7", "0111"},
      {"8", "1000"},
      {"9", "1001"},
      {"A", "1010"},
      {"B", "1011"},
      {"C", "1100"},
      {"D", "1101"},
      {"E", "1110"},
      {"F", "1111"},
  }};
  struct Class {
    int64_t lo, hi;
    int digits, bits;
  };
  static const std::array<Class, 5> kClasses = {{
      {-128, 255, 2, 8},
      {-32768, 32767, 4, 16},
      {0, 65535, 4, 16},
      {-2147483648LL, 2147483647LL, 8, 32},
      {0, 4294967295LL, 8, 32},
  }};
  char hex8[9];
  std::snprintf(hex8, sizeof hex8, "%08X", static_cast<unsigned>(static_cast<uint32_t>(v)));
  std::string bits32;
  for (const char digit : std::string(hex8)) {
    for (const auto& [key, bits] : kDigitBits) {
      if (key == std::string(1, digit)) bits32 += bits;
    }
  }
  for (const auto& c : kClasses) {
    if (v < c.lo || v > c.hi) continue;
    const bool negative_byte = c.lo == -128 && v < 0;
    const auto keep_digits = static_cast<std::size_t>(negative_byte ? 4 : c.digits);
    const auto keep_bits = static_cast<std::size_t>(negative_byte ? 16 : c.bits);
    return hexa ? std::string(hex8).substr(8 - keep_digits) : bits32.substr(32 - keep_bits);
  }
  return {};
}

}  // namespace udf::test
