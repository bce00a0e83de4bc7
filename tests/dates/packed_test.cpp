#include "dates/packed.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "hex/render.hpp"
#include "tests/dates/byte_examples.hpp"
#include "tests/dates/literal.hpp"
#include "tests/hex/literal.hpp"

namespace {

using udf::dates::Date;

std::string text_of(Date d) {
  char out[udf::dates::kMaxDateText];
  return {out, udf::dates::date_text(d, out)};
}

std::string packed_text(uint32_t v) {
  char out[8];
  udf::dates::packed_to_text(v, out);
  return {out, 8};
}

// The bit string the renderer gives for V as a whole number.
std::string fast_bits(uint32_t v) {
  const auto p = udf::hex::whole_pattern(v);
  std::string bits(udf::hex::rendered_size(p, false), '?');
  udf::hex::render(p, false, bits.data());
  return bits;
}

uint32_t packed_value(std::string_view bytes) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    v = v << 8 | (i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0U);
  }
  return v;
}

std::string unpack_text(std::string_view bytes) {
  if (udf::dates::is_unpack_empty(bytes)) return std::string(udf::dates::kUnpackEmptyText);
  return text_of(udf::dates::unpack_date(bytes));
}

// Three bytes through both decoders; the bit-string decoder is checked on
// every path that produces its text.
TEST(DatesPacked, BothDecodersOnByteExamples) {
  for (const auto& c : udf::test::kByteExamples) {
    const uint32_t v = packed_value(c.bytes);
    SCOPED_TRACE(testing::Message() << "V=" << v);
    const std::string bits = udf::test::literal_whole(v, false);
    EXPECT_EQ(udf::test::literal_bytes2date(bits), c.from_bits);
    EXPECT_EQ(text_of(udf::dates::bits_to_date(bits)), c.from_bits);
    EXPECT_EQ(text_of(udf::dates::decode_packed(v)), c.from_bits);
    EXPECT_EQ(packed_text(v), c.from_bits);
    EXPECT_EQ(unpack_text(c.bytes), c.from_bytes);
  }
}

TEST(DatesPacked, UnpackOfShortAndLongStrings) {
  const struct {
    std::string_view bytes;
    const char* text;
  } cases[] = {
      {"", "00000000"},
      {"AB", "00160800"},  // as if a zero byte followed
      {"\x80\x80", "00320000"},
      {"\x80\x80\x80\x41", "0000/00/00"},
      {"\xBF\xA0\xEFxyz", "20240315"},
  };
  for (const auto& c : cases) EXPECT_EQ(unpack_text(c.bytes), c.text) << c.bytes;
}

// Anchors for each length class of the bit string, from the steps worked by
// hand; the literal steps must give them too.
TEST(DatesPacked, BitStringsOfEveryLengthClass) {
  const std::string full = "00000000101111111010000011101111";  // BF A0 EF
  const struct {
    std::string bits;
    const char* text;
  } cases[] = {
      {"", "00000000"},
      {"101010101", "00000000"},
      {"0000000001", "00010000"},
      {"000000000110011", "00510000"},
      {"0000000001100110", "01020000"},  // a "0" flag doubles the year
      {"0000000001100111", "00510000"},
      {full.substr(0, 17), "00630000"},
      {full.substr(0, 20), "05060000"},
      {full.substr(0, 22), "20240000"},
      {full.substr(0, 26), "20240100"},
      {full.substr(0, 31), "20240307"},
      {full, "20240315"},
      // beyond 32: a day group of up to 8 characters, then its last 8
      {full + "1", "20240331"},
      {full + "111", "202403127"},
      {full + "11111111", "202403255"},
      // only "1" is a one; the flag rule wants "0" itself
      {"xxxxxxxxx1x1x1x1x1x1x1x1x1x1x1x1", "27090621"},
      {"000000000111111x1111111111111111", "40951531"},
      {"0000000001111110111111111111111x", "40631530"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(udf::test::literal_bytes2date(c.bits), c.text) << c.bits;
    EXPECT_EQ(text_of(udf::dates::bits_to_date(c.bits)), c.text) << c.bits;
  }
}

TEST(DatesPacked, FastDecodeAgreesWithLiteralStepsOnAnyText) {
  std::mt19937 rng(11);
  const std::array<char, 4> alphabet = {'0', '1', '1', 'x'};
  for (int i = 0; i < 50000; ++i) {
    const auto len = static_cast<std::size_t>(rng() % 49);
    std::string bits(len, '0');
    for (char& ch : bits) ch = alphabet[rng() % alphabet.size()];
    ASSERT_EQ(text_of(udf::dates::bits_to_date(bits)), udf::test::literal_bytes2date(bits)) << bits;
  }
}

// The data model's bit table, row by row: V bit -> field and its bit. Each
// byte's share of the fields is worked out once per byte value, so that all
// 2^24 values can be checked in a debug build.
class TableDecoder {
 public:
  TableDecoder() {
    struct Row {
      int v_bit;
      int field_shift;  // year at 16, month at 8, day at 0
      int field_bit;
    };
    static const std::array<Row, 21> kRows = {{
        {22, 16, 11}, {21, 16, 10}, {20, 16, 9}, {19, 16, 8}, {18, 16, 7}, {17, 16, 6}, {15, 16, 5},
        {14, 16, 4},  {13, 16, 3},  {12, 16, 2}, {11, 16, 1}, {10, 16, 0}, {9, 8, 3},   {8, 8, 2},
        {6, 8, 1},    {5, 8, 0},    {4, 0, 4},   {3, 0, 3},   {2, 0, 2},   {1, 0, 1},   {0, 0, 0},
    }};
    for (uint32_t pos = 0; pos < 3; ++pos) {
      for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t v = b << (8 * pos);
        for (const auto& r : kRows) {
          shares_[pos][b] |= ((v >> r.v_bit) & 1U) << (r.field_shift + r.field_bit);
        }
      }
    }
  }

  // year << 16 | month << 8 | day. Year bit 5 (V bit 15) counts only when the
  // flag, V bit 16, is set.
  [[nodiscard]] uint32_t decode(uint32_t v) const {
    uint32_t f = shares_[0][v & 0xFFU] | shares_[1][(v >> 8) & 0xFFU] | shares_[2][v >> 16];
    if (((v >> 16) & 1U) == 0) f &= ~(1U << (16 + 5));
    return f;
  }

 private:
  std::array<std::array<uint32_t, 256>, 3> shares_{};
};

// The text TableDecoder's fields should give, pieced from texts that
// snprintf wrote once for every year and every two-digit number.
class ExpectedText {
 public:
  ExpectedText() {
    char buf[8];
    for (uint32_t y = 0; y < years_.size(); ++y) {
      std::snprintf(buf, sizeof buf, "%04u", y);
      std::memcpy(years_[y].data(), buf, 4);
    }
    for (uint32_t n = 0; n < pairs_.size(); ++n) {
      std::snprintf(buf, sizeof buf, "%02u", n);
      std::memcpy(pairs_[n].data(), buf, 2);
    }
  }

  [[nodiscard]] uint64_t of(uint32_t fields) const {
    std::array<char, 8> t{};
    std::memcpy(t.data(), years_[fields >> 16].data(), 4);
    std::memcpy(t.data() + 4, pairs_[(fields >> 8) & 0xFFU].data(), 2);
    std::memcpy(t.data() + 6, pairs_[fields & 0xFFU].data(), 2);
    uint64_t packed = 0;
    std::memcpy(&packed, t.data(), 8);
    return packed;
  }

 private:
  std::array<std::array<char, 4>, 4096> years_{};
  std::array<std::array<char, 2>, 100> pairs_{};
};

// packed_to_text is the shared contract: checked over every V with a first
// byte set against the bit table, and over every V with a zero first byte
// and a spread of the rest against the literal steps (too slow for all 2^24
// in a debug build).
TEST(DatesPacked, PackedToTextOverAllValues) {
  const TableDecoder table;
  const ExpectedText expected;
  uint32_t mismatches = 0;
  uint32_t first_bad = 0;
  for (uint32_t v = 0x10000U; v < (1U << 24); ++v) {
    char out[8];
    udf::dates::packed_to_text(v, out);
    uint64_t got = 0;
    std::memcpy(&got, out, 8);
    if (got != expected.of(table.decode(v)) && mismatches++ == 0) first_bad = v;
  }
  EXPECT_EQ(mismatches, 0U) << "first at V=" << first_bad;
}

TEST(DatesPacked, PackedToTextMatchesLiteralSteps) {
  std::mt19937 rng(3);
  for (uint32_t i = 0; i < 0x10000U + 10000U; ++i) {
    const uint32_t v = i < 0x10000U ? i : rng() & 0xFFFFFFU;
    const std::string bits = udf::test::literal_whole(v, false);
    ASSERT_EQ(packed_text(v), udf::test::literal_bytes2date(bits)) << v;
    ASSERT_EQ(fast_bits(v), bits) << v;
  }
}

// The renderer's bit string and the fast text decoder, over a stride of V
// that meets every byte value in each position.
TEST(DatesPacked, RenderedBitsDecodeLikePackedToText) {
  for (uint32_t v = 0; v < (1U << 24); v += 61) {
    ASSERT_EQ(udf::dates::bits_to_date(fast_bits(v)), udf::dates::decode_packed(v)) << v;
  }
}

TEST(DatesPacked, AtadDescendingKey) {
  const struct {
    int32_t date;
    const char* text;
  } cases[] = {
      {20240315, " 79759685"},
      {19991231, " 80008769"},
      {0, "100000000"},
      {99991231, "     8769"},
      {1, " 99999999"},
      // not dates: written in full rather than cut
      {100000001, "       -1"},
      {-5, "100000005"},
      {INT32_MIN, "2247483648"},
      {INT32_MAX, "-2047483647"},
  };
  for (const auto& c : cases) {
    char out[udf::dates::kMaxAtadText];
    EXPECT_EQ(std::string(out, udf::dates::atad_text(c.date, out)), c.text) << c.date;
  }
}

}  // namespace
