#include "hex/render.hpp"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <random>
#include <string>

#include "hex/digits.hpp"
#include "tests/hex/literal.hpp"
#include "tests/hex/number_cases.hpp"

namespace {

using udf::hex::Pattern;

std::string show(Pattern p, bool hexa) {
  std::string out(udf::hex::rendered_size(p, hexa), '?');
  udf::hex::render(p, hexa, out.data());
  return out;
}

Pattern pattern_of(const udf::test::NumberCase& c) {
  return c.is_long ? udf::hex::whole_pattern(static_cast<int32_t>(c.value))
                   : udf::hex::float_pattern(c.value, c.decimals);
}

TEST(HexRender, NumberTable) {
  for (const auto& c : udf::test::number_cases()) {
    SCOPED_TRACE(testing::Message()
                 << (c.is_long ? "LONG " : "FLOAT ") << c.value << " dec " << c.decimals);
    const Pattern p = pattern_of(c);
    EXPECT_EQ(show(p, true), c.hex);
    EXPECT_EQ(show(p, false), udf::test::hex_to_bits(c.hex));
  }
}

TEST(HexRender, BitStringsAsWritten) {
  EXPECT_EQ(show(udf::hex::whole_pattern(-1), false), "1111111111111111");
  EXPECT_EQ(show(udf::hex::whole_pattern(65536), false), "00000000000000010000000000000000");
  EXPECT_EQ(show(udf::hex::float_pattern(1e39, 0), false),
            "0100100000000111100000101000011111110100100111000100101000011101");
}

// Every value near a class edge, and a spread of others, against the steps
// done on text.
TEST(HexRender, WholeNumbersMatchLiteralSteps) {
  std::vector<int64_t> values;
  for (const int64_t edge :
       {-2147483648LL, -32769LL, -32768LL, -129LL, -128LL, 0LL, 255LL, 256LL, 32767LL, 32768LL,
        65535LL, 65536LL, 2147483647LL, 2147483648LL, 4294967295LL}) {
    for (int64_t d = -3; d <= 3; ++d) {
      if (edge + d >= -2147483648LL && edge + d <= 4294967295LL) values.push_back(edge + d);
    }
  }
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int64_t> any(-2147483648LL, 4294967295LL);
  for (int i = 0; i < 5000; ++i) values.push_back(any(rng));
  for (const int64_t v : values) {
    for (const bool hexa : {true, false}) {
      ASSERT_EQ(show(udf::hex::whole_pattern(v), hexa), udf::test::literal_whole(v, hexa))
          << v << (hexa ? " hex" : " bits");
    }
    // A FLOAT without decimals shows the same as a LONG of its value.
    ASSERT_EQ(udf::hex::float_pattern(static_cast<double>(v), 0), udf::hex::whole_pattern(v)) << v;
  }
}

TEST(HexRender, StringsByteByByte) {
  const std::string ab = "AB";
  std::string hex(4, '?');
  std::string bits(16, '?');
  udf::hex::bytes_to_hex(ab, hex.data());
  udf::hex::bytes_to_bits(ab, bits.data());
  EXPECT_EQ(hex, "4142");
  EXPECT_EQ(bits, "0100000101000010");

  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  hex.assign(512, '?');
  bits.assign(2048, '?');
  udf::hex::bytes_to_hex(all, hex.data());
  udf::hex::bytes_to_bits(all, bits.data());
  for (int b = 0; b < 256; ++b) {
    const auto i = static_cast<std::size_t>(b);
    ASSERT_EQ(udf::hex::hex2dec(std::string_view(hex).substr(2 * i, 2)), b);
    ASSERT_EQ(bits.substr(8 * i, 8), std::bitset<8>(i).to_string()) << b;
  }
}

}  // namespace
