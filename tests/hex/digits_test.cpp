/*
 * These tests check the two hex digit helpers directly. bytes_to_hex writes two upper-case digits
 * per input byte into a buffer the caller sizes. hex2dec computes 16 times the first digit plus
 * the second. A character outside the hex alphabet, or a missing character, counts as the digit
 * -1.
 */
#include "hex/digits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "hex/render.hpp"

namespace {

TEST(HexDigits, BytesToHexTwoUpperCaseDigitsPerByte) {
  const struct {
    std::string_view in;
    std::string_view hex;
  } cases[] = {
      {"A", "41"},
      {std::string_view("\x00\xFF", 2), "00FF"},
      {"a\n", "610A"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The buffer is exactly twice the input's length and is pre-filled with '?', so any position
    // left unwritten shows in the comparison.
    std::string out(2 * c.in.size(), '?');
    udf::hex::bytes_to_hex(c.in, out.data());
    EXPECT_EQ(out, c.hex);
  }
}

TEST(HexDigits, Hex2DecFormulaOnFirstTwoCharacters) {
  const struct {
    std::string_view in;
    int32_t value;
  } cases[] = {
      {"FF", 255},
      {"ff", 255},
      {"0A", 10},
      {"A0", 160},
      {"7F3", 127},
      {"00", 0},
      // outside the alphabet a digit is -1
      {"G1", -15},
      {"1G", 15},
      {"GG", -17},
      {" F", -1},
      {"-1", -15},
      // a missing character is not found either
      {"A", 159},
      {"", -17},
  };
  // For example, "G1" gives -1*16+1 = -15. "A" gives 10*16-1 = 159, and "" gives -1*16-1 = -17.
  for (const auto& c : cases) EXPECT_EQ(udf::hex::hex2dec(c.in), c.value) << '"' << c.in << '"';
}

}  // namespace
