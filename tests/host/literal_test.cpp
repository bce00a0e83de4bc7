// The literal syntax of `udf call`: what each form parses to, and that a
// result prints as the literal that reads back as it.
#include "host/shell/literal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace {

using udf::host::format_literal;
using udf::host::parse_literal;

struct Case {
  const char* text;
  uint32_t tag;
  const char* printed;  // how the value prints back
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

class LiteralRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(LiteralRoundTrip, ParsesToItsTypeAndPrintsBack) {
  const Case& c = GetParam();
  auto r = parse_literal(c.text);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value.tag, c.tag);
  EXPECT_EQ(format_literal(r.value), c.printed);
  rt_clear(&r.value);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LiteralRoundTrip,
    ::testing::Values(Case{"NIL", RT_TAG_NIL, "NIL"}, Case{"Nil", RT_TAG_NIL, "NIL"},
                      Case{".T.", RT_TAG_LOGIC, ".T."}, Case{".t.", RT_TAG_LOGIC, ".T."},
                      Case{".F.", RT_TAG_LOGIC, ".F."}, Case{"42", RT_TAG_LONG, "42"},
                      Case{"-7", RT_TAG_LONG, "-7"}, Case{"2147483647", RT_TAG_LONG, "2147483647"},
                      Case{"-2147483648", RT_TAG_LONG, "-2147483648"},
                      Case{"3000000000", RT_TAG_FLOAT, "3000000000"},
                      Case{"-2147483649", RT_TAG_FLOAT, "-2147483649"},
                      Case{"2.0", RT_TAG_FLOAT, "2.0"}, Case{"0.00", RT_TAG_FLOAT, "0.00"},
                      Case{"-1.5", RT_TAG_FLOAT, "-1.5"}, Case{"1e3", RT_TAG_FLOAT, "1000"},
                      Case{"\"AB\"", RT_TAG_STRING, "\"AB\""},
                      Case{"'a b'", RT_TAG_STRING, "\"a b\""}, Case{"\"\"", RT_TAG_STRING, "\"\""},
                      Case{"x\"BFA0EF\"", RT_TAG_STRING, "x\"BFA0EF\""},
                      Case{"x\"4142\"", RT_TAG_STRING, "\"AB\""},
                      Case{"'say \"hi\"'", RT_TAG_STRING, "x\"7361792022686922\""},
                      Case{"0d20240315", RT_TAG_DATE, "0d20240315"},
                      Case{"0d00000000", RT_TAG_DATE, "0d00000000"},
                      Case{"#cust", RT_TAG_SYMBOL, "#CUST"}));

TEST(Literal, ExponentsCarryNoDecimalsAndKeepTheirValue) {
  for (const char* t : {"1e39", "-1.75e308", "1.5E2"}) {
    auto r = parse_literal(t);
    ASSERT_TRUE(r.ok()) << t;
    EXPECT_EQ(r.value.tag, RT_TAG_FLOAT);
    EXPECT_EQ(r.value.decimals, 0);
    EXPECT_EQ(r.value.v.f, std::stod(t));
  }
  auto big = parse_literal("1e999");
  ASSERT_TRUE(big.ok());
  EXPECT_TRUE(std::isinf(big.value.v.f));
}

// A number that is not the one written is kept, with a word on how it
// reads; one that is exact (however it prints) has none.
TEST(Literal, InexactNumbersSaySo) {
  struct Warn {
    const char* text;
    const char* says;  // nullptr: no warning
  };
  const Warn cases[] = {
      {"1e400", "beyond the range of a number: read as Infinity"},
      {"-1e400", "read as -Infinity"},
      {"1e-400", "too small for a number: read as 0"},
      {"12345678901234567890123", "has more digits than a number keeps: read as 1234567890123456"},
      {"9007199254740993", "read as 9007199254740992"},
      {"0.10000000000000000001", "has more digits"},
      {"1e39", nullptr},
      {"-1.75e308", nullptr},
      {"0e999", nullptr},
      {"+007.50", nullptr},
      {"-0.0", nullptr},
      {"3000000000", nullptr},
      {"9007199254740992", nullptr},
  };
  for (const auto& c : cases) {
    auto r = parse_literal(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    if (c.says == nullptr) {
      EXPECT_EQ(r.warning, "") << c.text;
    } else {
      EXPECT_NE(r.warning.find(c.says), std::string::npos) << c.text << ": " << r.warning;
    }
  }
}

TEST(Literal, BadInputSaysWhatIsWrong) {
  for (const char* t : {"", "\"open", "x\"ABC\"", "x\"ZZ\"", "0d2024", "0d20241399", "0d20240230",
                        "0d20230229", "0d20240431", "1e", "abc", "#", "1.2.3"}) {
    auto r = parse_literal(t);
    EXPECT_FALSE(r.ok()) << "'" << t << "' parsed";
    rt_clear(&r.value);
  }
}

TEST(Argument, BareWordsAreStringsAndBareHexIsBytes) {
  const struct {
    const char* in;
    const char* printed;
  } cases[] = {{"G1", "\"G1\""},
               {"  a b ", "\"  a b \""},
               {"x00FF", "x\"00FF\""},
               {"xABC", "\"xABC\""},
               {"BORN", "\"BORN\""},
               {"12", "12"},
               {".T.", ".T."},
               {"0A", "\"0A\""},
               {"1.2.3", "\"1.2.3\""},
               {"0d2024", "\"0d2024\""},
               {"1e", "\"1e\""},
               {"1E5", "100000"},
               {"0d20240229", "0d20240229"},
               {".5", "0.5"}};
  for (const auto& c : cases) {
    auto r = udf::host::parse_argument(c.in);
    ASSERT_TRUE(r.ok()) << c.in << ": " << r.error;
    EXPECT_EQ(format_literal(r.value), c.printed);
    rt_clear(&r.value);
  }
  // A word of a literal's form must be a good one.
  for (const char* bad : {"x\"ABC\"", "0d20241301", "0d20240230", "\"open", "'x", "#"}) {
    auto r = udf::host::parse_argument(bad);
    EXPECT_FALSE(r.ok()) << bad;
    rt_clear(&r.value);
  }
}

TEST(Literal, ZeroBytesSurviveTheRoundTrip) {
  auto r = parse_literal("x\"00FF00\"");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value.v.s.len, 3U);
  EXPECT_EQ(format_literal(r.value), "x\"00FF00\"");
  rt_clear(&r.value);
}

}  // namespace
