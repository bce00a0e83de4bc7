// Numbers and what UDF_GetHexaAndBits shows for them in hex; the bit string
// is the same digits, four bits each. Shared by the rendering tests and the
// export tests.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "hex/render.hpp"

namespace udf::test {

struct NumberCase {
  bool is_long;  // LONG, else FLOAT
  double value;
  int decimals;  // FLOAT only
  const char* hex;
};

inline std::string hex_to_bits(const std::string& hex) {
  std::string bits;
  for (const char c : hex) {
    const int d = c <= '9' ? c - '0' : c - 'A' + 10;
    for (int b = 3; b >= 0; --b) bits += ((d >> b) & 1) != 0 ? '1' : '0';
  }
  return bits;
}

inline std::vector<NumberCase> number_cases() {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double b4 = udf::hex::kSingleBound;
  const double b8 = udf::hex::kDoubleBound;
  return {
      // width classes, each boundary from both sides
      {true, 0, 0, "00"},
      {true, 5, 0, "05"},
      {true, 255, 0, "FF"},
      {true, 256, 0, "0100"},
      {true, -1, 0, "FFFF"},
      {true, -5, 0, "FFFB"},
      {true, -128, 0, "FF80"},
      {true, -129, 0, "FF7F"},
      {true, 32767, 0, "7FFF"},
      {true, 32768, 0, "8000"},
      {true, -32768, 0, "8000"},
      {true, -32769, 0, "FFFF7FFF"},
      {true, 40000, 0, "9C40"},
      {true, 65535, 0, "FFFF"},
      {true, 65536, 0, "00010000"},
      {true, 1193046, 0, "00123456"},
      {true, 2147483647, 0, "7FFFFFFF"},
      {true, -2147483648.0, 0, "80000000"},
      {false, 2147483648.0, 0, "80000000"},
      {false, 3000000000.0, 0, "B2D05E00"},
      {false, 4294967295.0, 0, "FFFFFFFF"},
      {false, 4294967296.0, 0, "4F800000"},
      {false, -2147483648.0, 0, "80000000"},
      {false, -2147483649.0, 0, "CF000000"},
      {false, 5000000000.0, 0, "4F9502F9"},
      // one value, carried three ways
      {false, 255, 0, "FF"},
      {false, 255, 1, "437F0000"},
      {false, -1, 0, "FFFF"},
      {false, -1, 2, "BF800000"},
      {false, 3000000000.0, 2, "4F32D05E"},
      {false, 0, 0, "00"},
      {false, 0, 2, "00000000"},
      {false, -0.0, 0, "00"},
      {false, -0.0, 1, "80000000"},
      {false, 2.0, 1, "40000000"},
      // no decimals but a fraction: classed by value, truncated toward zero
      {false, 2.7, 0, "02"},
      {false, -2.7, 0, "FFFE"},
      {false, 255.5, 0, "00FF"},
      {false, -0.5, 0, "00"},
      {false, -0.6, 0, "00"},
      {false, -1.5, 0, "FFFF"},
      {false, -128.5, 0, "FF80"},
      {false, 65536.5, 0, "00010000"},
      {false, 4294967295.5, 0, "4F800000"},
      // floating classes and their bounds
      {false, 1.5, 1, "3FC00000"},
      {false, -1.5, 1, "BFC00000"},
      {false, 0.1, 1, "3DCCCCCD"},
      {false, 1e-300, 3, "00000000"},
      {false, b4, 2, "7F7FC99E"},
      {false, -b4, 2, "FF7FC99E"},
      {false, std::nextafter(b4, kInf), 2, "47EFF933C0000001"},
      {false, std::nextafter(-b4, -kInf), 2, "C7EFF933C0000001"},
      {false, 3.4e38, 0, "47EFF933C78CDFAD"},
      {false, 1e39, 0, "48078287F49C4A1D"},
      {false, b8, 0, "7FEE42D130773B76"},
      {false, -b8, 0, "FFEE42D130773B76"},
      {false, std::nextafter(b8, kInf), 0, ""},
      {false, 1.75e308, 0, ""},
      {false, -1.75e308, 0, ""},
      {false, kInf, 0, ""},
      {false, -kInf, 2, ""},
      {false, std::numeric_limits<double>::quiet_NaN(), 0, ""},
      {false, std::numeric_limits<double>::quiet_NaN(), 2, ""},
  };
}

}  // namespace udf::test
