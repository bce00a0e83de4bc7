/*
 * Tests the runtime's tagged value type RtUsual: how constructors choose tags, and how the rt_as_*
 * accessors read a value of any tag. It also checks how strings, symbols, arrays and error values
 * are copied and released. Owned clears its value at scope end. Values left unwrapped here are
 * scalars, symbols or pointers, or are cleared or appended by hand.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "support.hpp"

namespace {

using rttest::Owned;
using rttest::str;

// One rt_uint32 input, the tag it must get and the number it must hold.
struct HandOut {
  uint32_t value;
  uint32_t tag;
  double number;
};

class HandOutRule : public ::testing::TestWithParam<HandOut> {};

// Values up to 2147483647 fit a LONG; from 2147483648 on, the result is a FLOAT with 0 decimals
// holding the same number.
TEST_P(HandOutRule, LongUpToInt32MaxFloatAbove) {
  const HandOut& c = GetParam();
  const RtUsual u = rt_uint32(c.value);
  ASSERT_EQ(u.tag, c.tag);
  if (c.tag == RT_TAG_LONG) {
    EXPECT_EQ(u.v.l, static_cast<int32_t>(c.number));
  } else {
    EXPECT_EQ(u.v.f, c.number);
    EXPECT_EQ(u.decimals, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, HandOutRule,
                         ::testing::Values(HandOut{0, RT_TAG_LONG, 0}, HandOut{1, RT_TAG_LONG, 1},
                                           HandOut{2147483647U, RT_TAG_LONG, 2147483647.0},
                                           HandOut{2147483648U, RT_TAG_FLOAT, 2147483648.0},
                                           HandOut{4294967295U, RT_TAG_FLOAT, 4294967295.0}));

RtUsual float_of(double f, int32_t dec) { return rt_float(f, dec); }

// The expected result of each accessor for one value; an accessor that does not match the value's
// tag gives 0 or an empty string.
struct AsCase {
  const char* name;
  RtUsual value;
  int32_t as_long;
  int as_logic;
  int32_t as_date;
  intptr_t as_ptr;
  const char* as_string;
};

// Float to long truncates toward zero (-2.9 gives -2), saturates at the int32 limits, and gives 0
// for NaN. Logic 5 reads as 1, a long also reads back as the pointer-sized -42, and a symbol reads
// as an empty string.
TEST(Values, TakingAsTypeGivesOwnValueOrTheEmptyOne) {
  // Static, so its address stays valid for the whole case table.
  static int marker = 0;
  const AsCase cases[] = {
      {"nil", rt_nil(), 0, 0, 0, 0, ""},
      {"long", rt_long(-42), -42, 0, 0, -42, ""},
      {"float truncates", float_of(-2.9, 1), -2, 0, 0, 0, ""},
      {"float saturates high", float_of(1e12, 0), 2147483647, 0, 0, 0, ""},
      {"float saturates low", float_of(-1e12, 0), std::numeric_limits<int32_t>::min(), 0, 0, 0, ""},
      {"float nan", float_of(std::nan(""), 0), 0, 0, 0, 0, ""},
      {"logic true", rt_logic(5), 0, 1, 0, 0, ""},
      {"date", rt_date(20240315), 0, 0, 20240315, 0, ""},
      {"ptr", rt_ptr(&marker), 0, 0, 0, reinterpret_cast<intptr_t>(&marker), ""},
      {"symbol", rt_symbol("abc"), 0, 0, 0, 0, ""},
      {"string", rt_string("7", 1), 0, 0, 0, 0, "7"},
  };
  for (const AsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Owned v(c.value);
    EXPECT_EQ(rt_as_long(v.get()), c.as_long);
    EXPECT_EQ(rt_as_logic(v.get()), c.as_logic);
    EXPECT_EQ(rt_as_date(v.get()), c.as_date);
    EXPECT_EQ(reinterpret_cast<intptr_t>(rt_as_ptr(v.get())), c.as_ptr);
    EXPECT_EQ(str(*v), c.as_string);
  }
  // A null value reads as the empty value of each type.
  EXPECT_EQ(rt_as_long(nullptr), 0);
  EXPECT_EQ(rt_as_string(nullptr).len, 0U);
}

// The length counts the zero bytes, and a terminator follows the last byte at index len.
TEST(Values, StringsKeepZeroBytesAndAreTerminated) {
  const char bytes[] = {'a', '\0', 'b', '\0'};
  Owned s(rt_string(bytes, 4));
  ASSERT_EQ(s->tag, RT_TAG_STRING);
  ASSERT_EQ(s->v.s.len, 4U);
  EXPECT_EQ(std::memcmp(s->v.s.ptr, bytes, 4), 0);
  EXPECT_EQ(s->v.s.ptr[4], '\0');

  Owned copy(rt_copy(s.get()));
  ASSERT_EQ(copy->v.s.len, 4U);
  // A copy gets a buffer of its own.
  EXPECT_NE(copy->v.s.ptr, s->v.s.ptr);
  EXPECT_EQ(std::memcmp(copy->v.s.ptr, bytes, 4), 0);

  // An empty string has no buffer at all (ptr is null), so readers must go by len.
  Owned empty(rt_string(nullptr, 0));
  EXPECT_EQ(empty->tag, RT_TAG_STRING);
  EXPECT_EQ(empty->v.s.len, 0U);
  EXPECT_EQ(empty->v.s.ptr, nullptr);

  char* out = nullptr;
  // rt_string_alloc hands back the value together with a writable buffer of the given length,
  // whose terminator is already set.
  Owned filled(rt_string_alloc(3, &out));
  ASSERT_NE(out, nullptr);
  std::copy_n("xyz", 3, out);
  EXPECT_EQ(str(*filled), "xyz");
  EXPECT_EQ(out[3], '\0');
}

// Names are upper-cased and interned, so equal names in any case share one pointer, and rt_intern
// gives that same pointer. A null name yields NIL.
TEST(Values, SymbolsAreInternedUpperCase) {
  const RtUsual a = rt_symbol("DbInfo");
  const RtUsual b = rt_symbol("DBINFO");
  ASSERT_EQ(a.tag, RT_TAG_SYMBOL);
  EXPECT_STREQ(a.v.sym, "DBINFO");
  EXPECT_EQ(a.v.sym, b.v.sym);
  EXPECT_EQ(rt_intern("dbinfo"), a.v.sym);
  EXPECT_EQ(rt_symbol(nullptr).tag, RT_TAG_NIL);
}

// Passing -1 for decimals takes the current SetDecimal value, 4 here, while 0 is kept as given.
TEST(Values, FloatWithoutDecimalsTakesTheSetting) {
  const int32_t saved = SetDecimal(4);
  EXPECT_EQ(rt_float(1.5, -1).decimals, 4);
  EXPECT_EQ(rt_float(1.5, 0).decimals, 0);
  SetDecimal(saved);
}

// Indexes start at 1: with three items, 0 and 4 give null and item 2 is the inner array. Appending
// hands the item over, so inner is never cleared on its own; clearing outer releases it.
TEST(Values, ArraysNestAndCopyDeep) {
  Owned outer(rt_array_new());
  RtUsual inner = rt_array_new();
  rt_array_append(&inner, rt_string("deep", 4));
  rt_array_append(outer.mut(), rt_long(1));
  rt_array_append(outer.mut(), inner);
  rt_array_append(outer.mut(), rt_string("x\0y", 3));
  ASSERT_EQ(rt_array_len(outer.get()), 3U);
  EXPECT_EQ(rt_array_at(outer.get(), 0), nullptr);
  EXPECT_EQ(rt_array_at(outer.get(), 4), nullptr);

  // A copy is a value of its own: changing it leaves the original alone,
  // and it outlives the original.
  Owned copy(rt_copy(outer.get()));
  rt_array_append(copy.mut(), rt_long(4));
  EXPECT_EQ(rt_array_len(copy.get()), 4U);
  EXPECT_EQ(rt_array_len(outer.get()), 3U);
  Owned second(rt_copy(outer.get()));
  rt_clear(outer.mut());
  for (const Owned* c : {&copy, &second}) {
    const RtUsual* copied_inner = rt_array_at(c->get(), 2);
    ASSERT_NE(copied_inner, nullptr);
    const RtUsual* deep = rt_array_at(copied_inner, 1);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(str(*deep), "deep");
    // Item 3 keeps its embedded zero byte, so its length is 3.
    EXPECT_EQ(rt_array_at(c->get(), 3)->v.s.len, 3U);
  }

  // Appending to something that is not an array releases the item.
  Owned not_array(rt_long(3));
  rt_array_append(not_array.mut(), rt_string("freed", 5));
  EXPECT_EQ(rt_array_len(not_array.get()), 0U);
}

// Clearing is idempotent and accepts null.
TEST(Values, ClearMakesNilAndCopiesOfHandlesAreShallow) {
  RtUsual s = rt_string("abc", 3);
  rt_clear(&s);
  EXPECT_EQ(s.tag, RT_TAG_NIL);
  rt_clear(&s);  // NIL again: nothing to release
  rt_clear(nullptr);

  int target = 0;
  const RtUsual p = rt_ptr(&target);
  const RtUsual pc = rt_copy(&p);
  // Copying a pointer value copies only the address.
  EXPECT_EQ(pc.v.p, &target);

  RtErrorInfo info{RT_EG_ARG, "DBF", "fieldget", "bad", "12", RT_TAG_LONG, 2};
  Owned err(rt_error_new(&info));
  Owned err_copy(rt_copy(err.get()));
  const RtErrorInfo* e = rt_error_info(err_copy.get());
  ASSERT_NE(e, nullptr);
  // The copy has its own info record, and the operation comes back upper-cased as FIELDGET.
  EXPECT_NE(e, rt_error_info(err.get()));
  EXPECT_STREQ(e->operation, "FIELDGET");
  EXPECT_STREQ(e->arg, "12");
  EXPECT_EQ(e->oscode, 2);
  // A pointer value carries no error info.
  EXPECT_EQ(rt_error_info(p.tag == RT_TAG_PTR ? &pc : nullptr), nullptr);
}

}  // namespace
