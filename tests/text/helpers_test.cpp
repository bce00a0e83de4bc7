// The text helpers, as the exports give them.
#include <gtest/gtest.h>

#include <string>

#include "runtime/rt.hpp"
#include "tests/support/values.hpp"
#include "udf/udf.h"

namespace {

using udf::test::text;

TEST(InsertUnderscore, TrimsSpacesAndReplacesEachInnerOne) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"  a  b ", "a__b"},
      {"a\tb", "a\tb"},
      {" a_b ", "a_b"},
      {"\ta b\t", "\ta_b\t"},
      {std::string("a\0 b", 4), std::string("a\0_b", 4)},
  };
  for (const auto& c : cases) {
    udf::rt::Value arg(rt_string(c.in.data(), static_cast<uint32_t>(c.in.size())));
    EXPECT_EQ(text(InsertUnderscore(1, arg.ptr())), c.out) << "'" << c.in << "'";
  }
  // A value that is not a string reads as the empty string.
  const RtUsual n = rt_long(5);
  EXPECT_EQ(text(InsertUnderscore(1, &n)), "");
}

TEST(Dummy, IsAlwaysOne) {
  const RtUsual args[2] = {rt_long(7), rt_nil()};
  EXPECT_EQ(dummy(0, nullptr).v.l, 1);
  EXPECT_EQ(dummy(2, args).v.l, 1);
}

}  // namespace
