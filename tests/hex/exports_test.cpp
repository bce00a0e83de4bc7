// UDF_GetHexaAndBits and the hex string helpers, as the exports give them.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "runtime/rt.hpp"
#include "tests/hex/literal.hpp"
#include "tests/hex/number_cases.hpp"
#include "tests/support/values.hpp"
#include "udf/udf.h"

namespace {

using udf::rt::Value;

using udf::test::text;

Value string_value(const std::string& s) {
  return Value(rt_string(s.data(), static_cast<uint32_t>(s.size())));
}

// The view points into s without copying it, so s must outlive every use of it.
RtStrView view(const std::string& s) { return {s.data(), static_cast<uint32_t>(s.size())}; }

struct Settings {
  int32_t decimals, digits, fixed;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// Each setter returns the current value. The tests pass -1 to read that value, and they expect it
// to be left unchanged, since they read repeatedly and compare with kOdd.
Settings settings_now() { return {SetDecimal(-1), SetDigit(-1), SetDigitFixed(-1)}; }

// Settings the functions would never choose, so that one left changed shows.
class HexExports : public testing::Test {
 protected:
  // The setters return their previous values, and these are saved so that TearDown can restore
  // them in the same order.
  void SetUp() override { saved_ = {SetDecimal(5), SetDigit(7), SetDigitFixed(1)}; }
  void TearDown() override {
    SetDecimal(saved_.decimals);
    SetDigit(saved_.digits);
    SetDigitFixed(saved_.fixed);
  }
  static constexpr Settings kOdd{5, 7, 1};

 private:
  Settings saved_{};
};

// The steps as written: the display text from the runtime (integer digits
// 100, fixed), the helper exports for the floating bytes. For comparison
// only.
std::string literal_hexa_and_bits(const RtUsual& u, bool hexa) {
  if (u.tag == RT_TAG_STRING) {
    const std::string hex = text(UDF_Char2Hex(rt_as_string(&u)));
    return hexa ? hex : udf::test::hex_to_bits(hex);
  }
  if (u.tag != RT_TAG_LONG && u.tag != RT_TAG_FLOAT) return "";
  const int32_t digits = SetDigit(100);
  const int32_t fixed = SetDigitFixed(1);
  const std::string shown = text(NTrim(&u));
  const double v = u.tag == RT_TAG_LONG ? u.v.l : u.v.f;
  std::string result;
  if (shown.find('.') == std::string::npos && v >= -2147483648.0 && v <= 4294967295.0) {
    // literal_whole takes the sign from the value; here it comes from the text.
    const auto whole = static_cast<int64_t>(v);
    const bool negative = shown.find('-') != std::string::npos;
    result = udf::test::literal_whole(whole, hexa);
    // A value whose display carries '-' but truncates to 0 through 255 is rewritten by subtracting
    // 65536. For example, a whole part of 5 becomes -65531.
    if (negative && whole >= 0 && whole <= 255) {
      result = udf::test::literal_whole(whole - 65536, hexa);
    }
  } else {
    std::string bytes;
    // Within kSingleBound a value uses its 4 float bytes, and within kDoubleBound its 8 double
    // bytes. Beyond both bounds, result stays empty.
    if (v >= -udf::hex::kSingleBound && v <= udf::hex::kSingleBound) {
      const auto f = static_cast<float>(v);
      bytes.assign(reinterpret_cast<const char*>(&f), sizeof f);
    } else if (v >= -udf::hex::kDoubleBound && v <= udf::hex::kDoubleBound) {
      bytes.assign(reinterpret_cast<const char*>(&v), sizeof v);
    }
    if (!bytes.empty()) {
      // The bytes are reversed before conversion, so the last byte in memory comes first in the
      // hex.
      const Value reversed(UDF_GetReversedString(view(bytes)));
      const std::string hex = text(UDF_Char2Hex(rt_as_string(reversed.ptr())));
      result = hexa ? hex : udf::test::hex_to_bits(hex);
    }
  }
  SetDigit(digits);
  SetDigitFixed(fixed);
  return result;
}

// For each number case, the hex form must equal the table's expected hex. The bits form must equal
// that hex expanded to bits. Both calls must leave the odd settings in place.
TEST_F(HexExports, NumbersAsLongOrFloat) {
  for (const auto& c : udf::test::number_cases()) {
    SCOPED_TRACE(testing::Message()
                 << (c.is_long ? "LONG " : "FLOAT ") << c.value << " dec " << c.decimals);
    const Value arg(c.is_long ? rt_long(static_cast<int32_t>(c.value))
                              : rt_float(c.value, c.decimals));
    EXPECT_EQ(text(UDF_GetHexaAndBits(arg.ptr(), 1)), c.hex);
    EXPECT_EQ(settings_now(), kOdd);
    EXPECT_EQ(text(UDF_GetHexaAndBits(arg.ptr(), 0)), udf::test::hex_to_bits(c.hex));
    EXPECT_EQ(settings_now(), kOdd);
  }
}

// The export works from tag, decimal places and value; the display text
// must lead to the same result. A FLOAT with a fraction but no decimal
// places is the implementer's to show (the number table covers it), so it
// is left out here.
TEST_F(HexExports, AgreesWithTheStepsOnTheDisplayText) {
  std::vector<Value> values;
  for (const auto& c : udf::test::number_cases()) {
    // A FLOAT with a fraction and no decimal places is skipped, as the comment above explains.
    if (!c.is_long && c.decimals == 0 && c.value != std::trunc(c.value)) continue;
    values.emplace_back(c.is_long ? rt_long(static_cast<int32_t>(c.value))
                                  : rt_float(c.value, c.decimals));
  }
  // The fixed seed makes the random values the same on every run.
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int32_t> any_long(INT32_MIN, INT32_MAX);
  // The exponents from -40 to 310 reach beyond both the float and the double range. At the top
  // end, std::pow overflows to infinity.
  std::uniform_real_distribution<double> exponent(-40, 310);
  for (int i = 0; i < 3000; ++i) {
    // The random shift of 0 to 31 bits spreads LONGs over every magnitude, not only near the
    // limits.
    values.emplace_back(rt_long(any_long(rng) >> (rng() % 32)));
    const double magnitude = std::pow(10.0, exponent(rng));
    const double v = (rng() % 2 != 0 ? -1 : 1) * magnitude;
    const auto decimals = static_cast<int32_t>(rng() % 4);
    // With 0 decimals the value is truncated, so such FLOATs carry no fraction and stay in this
    // comparison.
    values.emplace_back(rt_float(decimals == 0 ? std::trunc(v) : v, decimals));
    values.emplace_back(rt_float(std::trunc(v / 1e30), 0));
  }
  values.emplace_back(rt_string("AB\0\xFF", 4));
  for (const auto& value : values) {
    for (const int hexa : {1, 0}) {
      // ASSERT stops at the first mismatch, so a single failing value is reported instead of
      // thousands.
      ASSERT_EQ(text(UDF_GetHexaAndBits(value.ptr(), hexa)),
                literal_hexa_and_bits(value.get(), hexa != 0))
          << "tag " << value.tag() << " value " << value.get().v.f << " dec "
          << value.get().decimals;
    }
  }
  EXPECT_EQ(settings_now(), kOdd);
}

// Each string is converted byte by byte. The hexa flag is checked with 1, 2 and 0, since any
// nonzero value selects hex.
TEST_F(HexExports, StringsByteByByte) {
  const struct {
    std::string in, hex, bits;
  } cases[] = {
      {"AB", "4142", "0100000101000010"},
      {"", "", ""},
      {std::string("\0\xFF", 2), "00FF", "0000000011111111"},
  };
  for (const auto& c : cases) {
    const Value arg = string_value(c.in);
    EXPECT_EQ(text(UDF_GetHexaAndBits(arg.ptr(), 1)), c.hex);
    EXPECT_EQ(text(UDF_GetHexaAndBits(arg.ptr(), 2)), c.hex);  // any nonzero is TRUE
    EXPECT_EQ(text(UDF_GetHexaAndBits(arg.ptr(), 0)), c.bits);
    EXPECT_EQ(settings_now(), kOdd);
  }
}

// Each of these values, and a null pointer, must give the empty STRING for both flag values,
// without touching the settings.
TEST_F(HexExports, OtherTypesGiveTheEmptyString) {
  RtErrorInfo info{};
  info.subsystem = "RUNTIME";
  info.operation = "TEST";
  info.description = "";
  info.arg = "";
  Value values[] = {
      Value(rt_nil()),      Value(rt_date(20240315)),   Value(rt_date(0)),
      Value(rt_logic(1)),   Value(rt_array_new()),      Value(rt_symbol("abc")),
      Value(rt_ptr(&info)), Value(rt_error_new(&info)),
  };
  for (const auto& v : values) {
    for (const int hexa : {0, 1}) {
      EXPECT_EQ(text(UDF_GetHexaAndBits(v.ptr(), hexa)), "") << "tag " << v.tag();
    }
  }
  EXPECT_EQ(text(UDF_GetHexaAndBits(nullptr, 1)), "");
  EXPECT_EQ(settings_now(), kOdd);
}

TEST_F(HexExports, Char2HexKeepsTheDecimalSetting) {
  const struct {
    std::string in, hex;
  } cases[] = {{"A", "41"}, {std::string("\0\xFF", 2), "00FF"}, {"a\n", "610A"}, {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(text(UDF_Char2Hex(view(c.in))), c.hex);
    EXPECT_EQ(settings_now(), kOdd);
  }
}

TEST_F(HexExports, ReversedString) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"abc", "cba"}, {"x", "x"}, {"", ""}, {std::string("\0\xFF", 2), std::string("\xFF\0", 2)}};
  for (const auto& c : cases) EXPECT_EQ(text(UDF_GetReversedString(view(c.in))), c.out);
}

// The result is hex2dec's formula wrapped as a LONG. For example, "GG" gives -1*16-1 = -17.
TEST_F(HexExports, Hex2DecGivesALong) {
  const struct {
    std::string in;
    int32_t value;
  } cases[] = {{"FF", 255}, {"ff", 255}, {"7F3", 127}, {"G1", -15}, {"GG", -17}, {"A", 159}};
  for (const auto& c : cases) {
    const Value result(UDF_Hex2Dec(view(c.in)));
    EXPECT_EQ(result.tag(), RT_TAG_LONG);
    EXPECT_EQ(result.get().v.l, c.value) << c.in;
  }
  // A null view of length 0 behaves like the empty string, giving -17.
  const RtStrView none{nullptr, 0};
  EXPECT_EQ(Value(UDF_Hex2Dec(none)).get().v.l, -17);
}

}  // namespace
