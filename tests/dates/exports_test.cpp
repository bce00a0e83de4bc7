// _Bytes2Date, UnPackDate and ATAD, as the exports and the runtime's
// registry give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dates/packed.hpp"
#include "runtime/rt.hpp"
#include "tests/dates/byte_examples.hpp"
#include "tests/support/values.hpp"
#include "udf/udf.h"

namespace {

using udf::rt::Value;

using udf::test::text;

// The Value owns the STRING and clears it at the end of its scope.
Value string_value(std::string_view s) {
  return Value(rt_string(s.data(), static_cast<uint32_t>(s.size())));
}

uint32_t packed_value(std::string_view bytes) {
  // The first byte ends up highest, e.g. bytes 01 02 03 give 0x010203.
  uint32_t v = 0;
  for (const char c : bytes) v = v << 8 | static_cast<uint8_t>(c);
  return v;
}

// The path the table readers take: three bytes -> LONG -> bits -> date text.
std::string bytes_to_date_text(uint32_t v) {
  // Every 24-bit value fits in an int32 LONG, so the cast never turns one negative.
  const Value number(rt_long(static_cast<int32_t>(v)));
  // UDF_GetHexaAndBits turns the LONG into the bit-string text that _Bytes2Date then reads.
  const Value bits(UDF_GetHexaAndBits(number.ptr(), 0));
  return text(_Bytes2Date(1, bits.ptr()));
}

TEST(DatesExports, ByteExamplesThroughBothDecoders) {
  for (const auto& c : udf::test::kByteExamples) {
    // The bit path goes through the LONG built from the bytes, while UnPackDate gets the same
    // three bytes as a STRING.
    EXPECT_EQ(bytes_to_date_text(packed_value(c.bytes)), c.from_bits);
    const Value packed = string_value(c.bytes);
    EXPECT_EQ(text(UnPackDate(1, packed.ptr())), c.from_bytes);
  }
}

// The export chain and the shared packed_to_text agree across the 24-bit
// range, first byte zero included.
TEST(DatesExports, ChainMatchesPackedToText) {
  // The edges of each byte boundary, plus a stride of 997 across all 2^24 values.
  std::vector<uint32_t> values = {0, 255, 256, 65535, 65536, 0xFFFFFF};
  for (uint32_t v = 0; v < (1U << 24); v += 997) values.push_back(v);
  for (const uint32_t v : values) {
    // packed_to_text writes exactly eight characters with no terminator, hence the explicit
    // length.
    char want[8];
    udf::dates::packed_to_text(v, want);
    ASSERT_EQ(bytes_to_date_text(v), std::string(want, 8)) << v;
  }
}

TEST(DatesExports, ArgumentsTakenAsTheirTypes) {
  const Value nil(rt_nil());
  const Value number(rt_long(5));
  const Value date(rt_date(20240315));
  const Value empty_date(rt_date(0));
  const Value bits = string_value("00000000101111111010000011101111");
  // A missing, NIL or non-STRING argument gives the all-zero text rather than an error.
  EXPECT_EQ(text(_Bytes2Date(0, nullptr)), "00000000");
  EXPECT_EQ(text(_Bytes2Date(1, nil.ptr())), "00000000");
  EXPECT_EQ(text(UnPackDate(0, nullptr)), "00000000");
  EXPECT_EQ(text(UnPackDate(1, number.ptr())), "00000000");
  EXPECT_EQ(text(ATAD(1, date.ptr())), " 79759685");
  // ATAD gives the same text for date 0 and for a missing argument.
  EXPECT_EQ(text(ATAD(1, empty_date.ptr())), "100000000");
  EXPECT_EQ(text(ATAD(0, nullptr)), "100000000");
  // Arguments past the declared one are not read.
  const RtUsual two[] = {bits.get(), nil.get()};
  EXPECT_EQ(text(_Bytes2Date(2, two)), "20240315");
}

TEST(DatesExports, RegisteredUnderUpperCaseNames) {
  // Registers the exports. rt_call then reaches them through mixed-case names, so the lookup
  // ignores case.
  __VODLLClassInit();
  for (const char* name : {"_BYTES2DATE", "UNPACKDATE", "ATAD"}) {
    EXPECT_EQ(rt_function_params(name), 1) << name;
  }
  const Value bits = string_value("00000000101111101100000010100001");
  EXPECT_EQ(text(rt_call("_BYTES2DATE", 1, bits.ptr())), "20000101");
  const Value packed = string_value("\xBE\xC0\xA1");
  EXPECT_EQ(text(rt_call("UnPackDate", 1, packed.ptr())), "20160101");
  const Value date(rt_date(19991231));
  EXPECT_EQ(text(rt_call("atad", 1, date.ptr())), " 80008769");
}

}  // namespace
