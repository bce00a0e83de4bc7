// The writer of tables against the reader: what it writes parses back as
// written, and a packed date reads back as the date it encodes.
#include "dbf/table_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf/packed_date.hpp"
#include "dbf/values.hpp"

namespace {

using namespace dbf;

std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(TableWrite, ParsesBackAsWritten) {
  const std::vector<Field> fields = {
      {"BORN", 'C', 3, 0}, {"A_LONG_NAME_CUT", 'N', 7, 2}, {"OK", 'L', 1, 0}};
  const std::vector<RecordSpec> records = {{false, {packed_date(2024, 3, 15), "  12.50", "T"}},
                                           {true, {"", "-1", "F", "ignored"}}};
  const std::string t = table_bytes(fields, records, 0x57);
  Header h;
  ASSERT_EQ(parse_header(bytes_of(t), t.size(), h), "");
  EXPECT_EQ(h.records, 2U);
  EXPECT_EQ(h.language_driver, 0x57);
  EXPECT_EQ(last_update(h), "2024-03-15");
  ASSERT_EQ(h.fields.size(), 3U);
  EXPECT_EQ(h.fields[1].name, "A_LONG_NAM");
  EXPECT_EQ(h.fields[1].decimals, 2U);
  EXPECT_EQ(h.fields[2].offset, 11U);
  EXPECT_EQ(extent(h, t.size()).implied_size + 1, t.size());  // and the end-of-file byte
  const auto second = bytes_of(t).subspan(h.header_size + h.record_size, h.record_size);
  EXPECT_EQ(second[0], kDeletedFlag);
  std::string scratch;
  EXPECT_EQ(decode(h.fields[1], second, scratch).text, "-1");
  const auto first = bytes_of(t).subspan(h.header_size, h.record_size);
  EXPECT_EQ(decode_packed_date(h.fields[0], first, scratch).text, "2024-03-15");
}

TEST(TableWrite, PackedDatesDecodeToWhatTheyEncode) {
  for (uint32_t year = 0; year < 4096; year += 7) {
    for (uint32_t month = 0; month < 16; ++month) {
      for (uint32_t day = 0; day < 32; ++day) {
        const Date d{year, month, day};
        ASSERT_EQ(decode_packed(encode_packed(d)), d) << year << "-" << month << "-" << day;
      }
    }
  }
  EXPECT_EQ(encode_packed({2024, 3, 15}), 0xBFA0EFU);
}

TEST(TableWrite, DbvBlocksAtTheirOffsets) {
  std::vector<int32_t> offsets;
  const std::string dbv = dbv_bytes({"first", "", "third"}, offsets);
  ASSERT_EQ(offsets.size(), 3U);
  std::string text;
  for (const auto& [i, want] :
       {std::pair<std::size_t, std::string>{0, "first"}, {1, ""}, {2, "third"}}) {
    ASSERT_TRUE(dbv::memo_text(bytes_of(dbv), offsets[i], text)) << i;
    EXPECT_EQ(text, want);
    EXPECT_EQ(dbv::pointer_offset(dbv::pointer_bytes(offsets[i])), offsets[i]);
  }
  EXPECT_GT(offsets[0], 0);  // no pointer is zero
}

}  // namespace
