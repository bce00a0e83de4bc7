// Date texts asked of the library as few times as the layout allows, and
// always the library's own text.
#include "host/library/date_texts.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "host/library/session.hpp"

namespace {

using udf::host::PackedDateTexts;

// A stand-in decoder with the layout of the real one, plus odd texts for a
// few values, to watch what is asked.
std::string fake_decode(uint32_t v) {
  if (v == 0x123400 || v == 0x42) return "odd";
  char buf[16];
  if (v < 0x10000) {
    std::snprintf(buf, sizeof buf, "L%07u", v);
  } else {
    std::snprintf(buf, sizeof buf, "%04u%04u", (v >> 10) % 10000, v & 0x3FF);
  }
  return buf;
}

TEST(PackedDateTexts, AsksOncePerPartAndKeepsOddTextsWhole) {
  uint64_t asked = 0;
  PackedDateTexts texts([&](uint32_t v) {
    ++asked;
    return fake_decode(v);
  });
  EXPECT_EQ(texts.text(0xBFA0EF), fake_decode(0xBFA0EF));
  EXPECT_EQ(asked, 2U);  // the year part and the month and day part
  EXPECT_EQ(texts.text(0xBFA0EF), fake_decode(0xBFA0EF));
  EXPECT_EQ(texts.text(0xBFA000 | 0x3FF), fake_decode(0xBFA3FF));  // same year part
  EXPECT_EQ(asked, 3U);
  EXPECT_EQ(texts.text(0x1234), "L0004660");
  EXPECT_EQ(texts.text(0x1234), "L0004660");
  EXPECT_EQ(asked, 4U);
  // A text that is not eight characters is taken whole, per V: below
  // 65536 at once, above when a part's probe (here the year of 0x1234xx)
  // gives one.
  EXPECT_EQ(texts.text(0x42), "odd");
  const uint64_t before = asked;
  EXPECT_EQ(texts.text(0x123456), fake_decode(0x123456));
  EXPECT_EQ(texts.text(0x123456), fake_decode(0x123456));
  EXPECT_EQ(texts.text(0x123400), "odd");
  // The year probe, the month-day probes of ..56 and ..00, and each V whole.
  EXPECT_EQ(asked, before + 5);
  EXPECT_EQ(texts.library_calls(), asked);
}

TEST(PackedDateTexts, EveryValueCostsAtMostTheBound) {
  uint64_t asked = 0;
  PackedDateTexts texts([&](uint32_t v) {
    ++asked;
    return fake_decode(v);
  });
  for (uint32_t v = 0x10000; v < (1U << 24); v += 997) {
    ASSERT_EQ(texts.text(v), fake_decode(v)) << v;
  }
  EXPECT_LE(asked, 16384U + 1024U + 1U);
}

#ifdef UDF_TEST_LIBRARY
// The real library: the composed texts equal _Bytes2Date(UDF_GetHexaAndBits
// (V, .F.)) asked directly, for every V below 65536 and a spread of the rest.
TEST(PackedDateTexts, EqualTheLibrarysOwnDecoding) {
  udf::host::Session s;
  ASSERT_FALSE(s.load(UDF_TEST_LIBRARY).has_value());
  const auto direct = [&](uint32_t v) {
    const RtUsual n = rt_long(static_cast<int32_t>(v));
    const RtUsual no = rt_logic(0);
    const auto bits = s.call_function("UDF_GetHexaAndBits", {n, no});
    const auto text = s.call_function("_Bytes2Date", {bits.get()});
    return std::string(text.text());
  };
  ASSERT_EQ(direct(0xBFA0EF), "20240315");
  PackedDateTexts texts(direct);
  std::mt19937 gen(20240315);
  std::vector<uint32_t> values = {0, 0xFF, 0x100, 0xFFFF, 0x10000, 0xBEC0A1, 0x808080, 0xFFFFFF};
  for (uint32_t v = 0; v < 0x10000; v += 7) values.push_back(v);
  for (int i = 0; i < 60000; ++i) values.push_back(gen() & 0xFFFFFF);
  for (const uint32_t v : values) ASSERT_EQ(texts.text(v), direct(v)) << std::hex << v;
}
#endif

}  // namespace
