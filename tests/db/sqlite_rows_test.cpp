#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#if defined(UDF_HAVE_SQLITE)
#include "db/sqlite_rows.hpp"

namespace db {
namespace {

TEST(SqliteRows, RealsAsTheirShortestTextWithoutExponent) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {12.25, "12.25"},
      {0.0, "0"},
      {123456.0, "123456"},
      {1.5e-5, "0.000015"},
      {1e-12, "0.000000000001"},
      {1e30, "1000000000000000000000000000000"},
      {-1.25e20, "-125000000000000000000"},
      {2.0 / 3.0, "0.6666666666666666"},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {std::numeric_limits<double>::infinity(), ""},
  };
  for (const auto& c : cases) {
    const std::string text = real_text(c.value);
    EXPECT_EQ(text, c.text) << c.value;
    if (!text.empty()) {
      EXPECT_EQ(std::strtod(text.c_str(), nullptr), c.value) << text;
    }
  }
}

TEST(SqliteRows, ATableNameIsQuotedNeverSpliced) {
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"items", R"(SELECT * FROM "items")"},
      {R"(odd "name")", R"(SELECT * FROM "odd ""name""")"},
      {"t; DROP TABLE t", R"(SELECT * FROM "t; DROP TABLE t")"},
  };
  for (const auto& c : cases) EXPECT_EQ(select_all_from(c.name), c.sql) << c.name;
}

}  // namespace
}  // namespace db
#endif
