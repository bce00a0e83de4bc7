#include "db/copy_binary.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(CopyBinary, DaysFrom2000) {
  EXPECT_EQ(db::days_from_2000({2000, 1, 1}), 0);
  EXPECT_EQ(db::days_from_2000({1999, 12, 31}), -1);
  EXPECT_EQ(db::days_from_2000({2000, 3, 1}), 60);  // past a leap day
  EXPECT_EQ(db::days_from_2000({2024, 3, 15}), 8840);
  EXPECT_EQ(db::days_from_2000({1, 1, 1}), -730119);
}

// numeric's binary form: digit count, weight, sign, display scale, then
// base-10000 digits, each a big-endian int16.
std::vector<int> numeric(std::string_view text) {
  std::string out;
  if (!db::append_numeric(text, out)) return {};
  std::vector<int> words;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
    words.push_back(static_cast<int16_t>((static_cast<uint8_t>(out[i]) << 8) |
                                         static_cast<uint8_t>(out[i + 1])));
  }
  return words;
}

TEST(CopyBinary, NumericDigits) {
  struct Case {
    const char* text;
    std::vector<int> words;
  };
  const Case cases[] = {
      {"12.50", {2, 0, 0, 2, 12, 5000}},
      {"-0.00012", {2, -1, 0x4000, 5, 1, 2000}},
      {"0.00", {0, 0, 0, 2}},
      {"-0", {0, 0, 0, 0}},
      {"123456789", {3, 2, 0, 0, 1, 2345, 6789}},
      {"10000", {1, 1, 0, 0, 1}},
      {"1.5E3", {1, 0, 0, 0, 1500}},
      {"2.5e-5", {1, -2, 0, 6, 2500}},
      {"+7", {1, 0, 0, 0, 7}},
      {"abc", {}},
      {"1.2.3", {}},
      {"", {}},
      {"1e", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(numeric(c.text), c.words) << c.text;
}

// An exact number's units and scale give the bytes its text gives.
TEST(CopyBinary, NumericFromUnitsAsFromText) {
  struct Case {
    int64_t units;
    uint8_t scale;
    const char* text;
  };
  const Case cases[] = {
      {1250, 2, "12.50"},
      {-12, 5, "-0.00012"},
      {0, 2, "0.00"},
      {123456789, 0, "123456789"},
      {10000, 0, "10000"},
      {5, 8, "0.00000005"},
      {-123456, 4, "-12.3456"},
      {100000000, 3, "100000.000"},
      {999'999'999'999'999, 1, "99999999999999.9"},
      {1'000'000'000'000'001, 1, "100000000000000.1"},
      {INT64_MAX, 4, "922337203685477.5807"},
      {INT64_MIN, 0, "-9223372036854775808"},
      {-1'000'000'000'000'000'001, 18, "-1.000000000000000001"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(db::append_numeric(c.units, c.scale, out)) << c.text;
    std::string expected;
    ASSERT_TRUE(db::append_numeric(c.text, expected)) << c.text;
    EXPECT_EQ(out, expected) << c.text;
  }
}

}  // namespace
