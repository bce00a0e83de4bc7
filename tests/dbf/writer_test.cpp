// The writer against the library's own readers: each type's encoder read
// back by decode, packed dates over every value the decoder gives a
// calendar date, memo blocks of each layout read back by MemoFile and the
// DBV reader, a table's header written last, and the refusals.
#include "dbf/writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbf/dbv.hpp"
#include "dbf/encode.hpp"
#include "dbf/reader.hpp"
#include "dbf/values.hpp"

namespace {

using dbf::Misfit;

std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

dbf::Field field(char type, uint32_t width, uint32_t decimals = 0) {
  dbf::Field f;
  f.name = "F";
  f.type = type;
  f.width = width;
  f.decimals = decimals;
  f.offset = 1;
  return f;
}

// The value's bytes in a record of one field, and decode's text of them.
struct Encoded {
  Misfit misfit;
  std::string stored;
  std::string decoded;
};
Encoded encode(const dbf::Field& f, const std::function<Misfit(std::span<uint8_t>)>& put) {
  std::string record(1 + f.width, '\x55');
  record[0] = ' ';
  auto* at = reinterpret_cast<uint8_t*>(record.data()) + 1;
  const Misfit m = put({at, f.width});
  std::string scratch;
  const dbf::Value v = dbf::decode(f, bytes(record), scratch);
  return {m, record.substr(1), v.missing() ? "null" : std::string(v.text)};
}

TEST(Encode, EachTypeReadsBackAsItsValue) {
  using dbf::Date;
  struct Case {
    dbf::Field field;
    std::function<Misfit(std::span<uint8_t>)> put;
    Misfit misfit;
    std::string decoded;
  };
  const auto f = [](char t, uint32_t w, uint32_t d = 0) { return field(t, w, d); };
  const std::vector<Case> cases = {
      {f('C', 6), [](auto to) { return dbf::put_text("Ada", to); }, Misfit::None, "Ada"},
      {f('C', 3), [](auto to) { return dbf::put_text("Ada", to); }, Misfit::None, "Ada"},
      {f('C', 2), [](auto to) { return dbf::put_text("Ada", to); }, Misfit::TooWide, ""},
      {f('N', 8, 2), [f](auto to) { return dbf::put_number(-750, 2, f('N', 8, 2), to); },
       Misfit::None, "-7.50"},
      {f('N', 8, 2), [f](auto to) { return dbf::put_number(5, 0, f('N', 8, 2), to); }, Misfit::None,
       "5.00"},
      {f('N', 5, 2), [f](auto to) { return dbf::put_number(-5, 2, f('N', 5, 2), to); },
       Misfit::None, "-0.05"},
      {f('N', 4, 0), [f](auto to) { return dbf::put_number(9999, 0, f('N', 4, 0), to); },
       Misfit::None, "9999"},
      {f('N', 4, 0), [f](auto to) { return dbf::put_number(10000, 0, f('N', 4, 0), to); },
       Misfit::TooWide, ""},
      {f('N', 4, 0), [f](auto to) { return dbf::put_number(-999, 0, f('N', 4, 0), to); },
       Misfit::None, "-999"},
      {f('N', 4, 0), [f](auto to) { return dbf::put_number(-1000, 0, f('N', 4, 0), to); },
       Misfit::TooWide, ""},
      {f('N', 8, 1), [f](auto to) { return dbf::put_number(125, 2, f('N', 8, 1), to); },
       Misfit::TooWide, ""},  // never rounded
      {f('N', 20, 0), [f](auto to) { return dbf::put_number(INT64_MIN, 0, f('N', 20, 0), to); },
       Misfit::None, "-9223372036854775808"},
      {f('D', 8),
       [](auto to) {
         return dbf::put_date({2024, 2, 29}, to);
       },
       Misfit::None, "2024-02-29"},
      {f('D', 8),
       [](auto to) {
         return dbf::put_date({2023, 2, 29}, to);
       },
       Misfit::NotADate, ""},
      {f('D', 8),
       [](auto to) {
         return dbf::put_date({0, 1, 1}, to);
       },
       Misfit::NotADate, ""},
      {f('L', 1), [](auto to) { return dbf::put_logical(true, to), Misfit::None; }, Misfit::None,
       "true"},
      {f('L', 1), [](auto to) { return dbf::put_logical(false, to), Misfit::None; }, Misfit::None,
       "false"},
      {f('I', 4), [](auto to) { return dbf::put_integer(-123456, to), Misfit::None; }, Misfit::None,
       "-123456"},
      {f('B', 8), [](auto to) { return dbf::put_double(0.5, to), Misfit::None; }, Misfit::None,
       "0.5"},
      {f('Y', 8), [](auto to) { return dbf::put_currency(-12345, to), Misfit::None; }, Misfit::None,
       "-1.2345"},
      {f('T', 8),
       [](auto to) {
         return dbf::put_date_time({2024, 3, 15}, 37230250, to);
       },
       Misfit::None, "2024-03-15T10:20:30.250"},
      {f('T', 8),
       [](auto to) {
         return dbf::put_date_time({1, 1, 1}, 0, to);
       },
       Misfit::None, "0001-01-01T00:00:00"},
      {f('T', 8),
       [](auto to) {
         return dbf::put_date_time({2024, 3, 15}, 86400000, to);
       },
       Misfit::NotADate, ""},
  };
  for (const auto& c : cases) {
    const Encoded e = encode(c.field, c.put);
    EXPECT_EQ(e.misfit, c.misfit) << c.field.type << " " << c.decoded;
    if (c.misfit == Misfit::None) {
      EXPECT_EQ(e.decoded, c.decoded) << c.field.type;
    }
  }
}

TEST(Encode, BlanksReadAsNoValue) {
  for (const auto& f : {field('C', 4), field('N', 5, 1), field('D', 8), field('L', 1),
                        field('T', 8), field('M', 10)}) {
    const Encoded e = encode(f, [&f](auto to) { return dbf::put_blank(f, to), Misfit::None; });
    if (f.type == 'M') {
      EXPECT_EQ(e.stored, std::string(10, ' '));
    } else {
      EXPECT_EQ(e.decoded, f.type == 'C' ? "" : "null") << f.type;
    }
  }
}

TEST(Encode, MemoBlockNumbersReadBack) {
  struct Case {
    uint32_t block;
    uint32_t width;
    Misfit misfit;
  };
  for (const Case c :
       {Case{7, 10, Misfit::None}, Case{0, 10, Misfit::None}, Case{4294967295U, 10, Misfit::None},
        Case{123456, 4, Misfit::None}, Case{123456, 5, Misfit::TooWide}}) {
    std::string b(c.width, 'x');
    auto* at = reinterpret_cast<uint8_t*>(b.data());
    ASSERT_EQ(dbf::put_memo_block(c.block, {at, c.width}), c.misfit);
    if (c.misfit != Misfit::None) continue;
    uint32_t read = 99;
    dbf::memo::block_number(bytes(b), read);
    EXPECT_EQ(read, c.block) << c.width;
  }
}

// Every V that decodes to a calendar date encodes back to one that decodes
// to the same date; the dates the format cannot hold are refused.
TEST(PackedDate, EveryDecodedCalendarDateEncodesBack) {
  uint32_t dates = 0;
  uint8_t b[3];
  for (uint32_t v = 0; v < (1U << 24); ++v) {
    const dbf::Date d = dbf::decode_packed(v);
    if (!dbf::calendar_date(d)) continue;
    ++dates;
    ASSERT_EQ(dbf::put_packed_date(d, b), Misfit::None) << v;
    ASSERT_EQ(dbf::decode_packed(dbf::packed_number(b)), d) << v;
  }
  EXPECT_GT(dates, 4095U * 365U);  // every day of years 1 to 4095 at least once
  struct Edge {
    dbf::Date date;
    Misfit misfit;
  };
  for (const Edge e : {Edge{{1, 1, 1}, Misfit::None}, Edge{{4095, 12, 31}, Misfit::None},
                       Edge{{4096, 1, 1}, Misfit::NotADate}, Edge{{0, 1, 1}, Misfit::NotADate},
                       Edge{{2023, 2, 29}, Misfit::NotADate}, Edge{{2024, 13, 1}, Misfit::NotADate},
                       Edge{{2024, 1, 0}, Misfit::NotADate}}) {
    EXPECT_EQ(dbf::put_packed_date(e.date, b), e.misfit) << e.date.year << "-" << e.date.month;
    if (e.misfit == Misfit::None) {
      EXPECT_EQ(dbf::decode_packed(dbf::packed_number(b)), e.date);
    }
  }
  EXPECT_EQ(dbf::put_packed_date({2024, 3, 15}, b), Misfit::None);
  EXPECT_EQ(dbf::packed_number(b), 0xBFA0EFU);
}

// A table whose header is read as the reader reads it: the fields laid
// out, the header counting nothing until finish().
TEST(TableWriter, HeaderCountsRecordsOnlyWhenFinished) {
  dbf::Layout l;
  l.version = 0x30;
  l.language_driver = 0x03;
  l.updated = {2024, 3, 15};
  l.fields = {field('C', 5), field('I', 4), field('T', 8)};
  l.fields[0].name = "NAME";
  l.fields[1].name = "N";
  l.fields[1].flags = dbf::field_flags::kNullable;
  l.fields[2].name = "AT";
  dbf::lay_out(l);
  ASSERT_EQ(l.fields.size(), 4U);  // _NullFlags last
  EXPECT_EQ(l.record_size, 1U + 5 + 4 + 8 + 1);
  dbf::StringFileSink sink;
  dbf::TableWriter w(sink, dbf::header_for(l));
  std::string rec(l.record_size, ' ');
  rec.back() = '\x01';  // N is null
  ASSERT_TRUE(w.add(bytes(rec)));
  ASSERT_TRUE(w.add(bytes(rec)));
  dbf::Header h;
  ASSERT_EQ(dbf::parse_header(bytes(sink.text), sink.text.size(), h), "");
  EXPECT_EQ(h.records, 0U);  // interrupted here, the table claims nothing
  ASSERT_TRUE(w.finish());
  ASSERT_EQ(dbf::parse_header(bytes(sink.text), sink.text.size(), h), "");
  EXPECT_EQ(h.records, 2U);
  EXPECT_EQ(h.header_size, dbf::header_size_for(4) + dbf::kBacklinkBytes);
  EXPECT_EQ(h.language_driver, 0x03);
  EXPECT_EQ(sink.text.size(), h.header_size + 2 * l.record_size + 1);
  EXPECT_EQ(sink.text.back(), '\x1A');
  ASSERT_EQ(h.fields.size(), 4U);
  EXPECT_TRUE(h.fields[3].is_null_flags());
  EXPECT_EQ(h.fields[1].null_bit, l.fields[1].null_bit);
  std::string scratch;
  const auto record = bytes(sink.text).subspan(h.header_size, h.record_size);
  EXPECT_TRUE(dbf::decode(h.fields[1], record, scratch).missing());
  EXPECT_EQ(dbf::last_update(h), "2024-03-15");
}

TEST(TableWriter, RestampKeepsAllButTheDateAndIndexFlag) {
  std::string header(dbf::header_size_for(1), '\x11');
  const std::string before = header;
  dbf::restamp(header, {2031, 7, 4});
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (i >= 1 && i <= 3) continue;
    EXPECT_EQ(header[i], i == dbf::kProductionIndexAt ? '\0' : before[i]) << i;
  }
  EXPECT_EQ(header.substr(1, 3), std::string("\x83\x07\x04", 3));
}

TEST(Dialects, NamesVersionsAndTypes) {
  struct Case {
    std::string_view word;
    uint8_t plain;
    uint8_t memo;
  };
  for (const Case c : {Case{"dbase3", 0x03, 0x83}, Case{"dbase4", 0x03, 0x8B},
                       Case{"foxpro", 0x03, 0xF5}, Case{"vfp", 0x30, 0x30}}) {
    const auto d = dbf::dialect_named(c.word);
    ASSERT_TRUE(d) << c.word;
    const std::vector<dbf::Field> plain{field('C', 1)};
    const std::vector<dbf::Field> memo{field('C', 1), field('M', 10)};
    EXPECT_EQ(dbf::version_for(*d, plain), c.plain);
    EXPECT_EQ(dbf::version_for(*d, memo), c.memo);
    EXPECT_EQ(dbf::dialect_of(c.memo), d);
  }
  EXPECT_FALSE(dbf::dialect_named("dbase7"));
  EXPECT_FALSE(dbf::dialect_of(0x8C));
}

// Memos of each layout and size read back by the library's readers.
TEST(MemoWriter, EveryLayoutReadsBack) {
  const std::vector<std::string> memos = {
      "", "x", std::string(511, 'a'), std::string(512, 'b'), std::string(100000, 'c'), "last"};
  for (const auto format :
       {dbf::memo::Format::Dbase3, dbf::memo::Format::Dbase4, dbf::memo::Format::FoxPro}) {
    dbf::StringFileSink sink;
    dbf::MemoWriter w(sink, format);
    std::vector<uint32_t> blocks;
    for (const auto& m : memos) blocks.push_back(w.add(m));
    ASSERT_TRUE(w.finish());
    dbf::MemorySource source(bytes(sink.text));
    dbf::memo::MemoFile file(source, sink.text.size(), format);
    for (std::size_t i = 0; i < memos.size(); ++i) {
      std::string out;
      ASSERT_GT(blocks[i], 0U);
      EXPECT_EQ(file.read(blocks[i], 'M', out), dbf::memo::Status::Text);
      EXPECT_EQ(out, memos[i]) << static_cast<int>(format) << " memo " << i;
    }
    // The header names the next free block: the file's end.
    const auto* h = reinterpret_cast<const uint8_t*>(sink.text.data());
    const uint32_t next = format == dbf::memo::Format::FoxPro
                              ? uint32_t{h[0]} << 24 | uint32_t{h[1]} << 16 | h[2] << 8 | h[3]
                              : uint32_t{h[3]} << 24 | uint32_t{h[2]} << 16 | h[1] << 8 | h[0];
    EXPECT_EQ(uint64_t{next} * file.block_size(), sink.text.size());
  }
}

TEST(DbvWriter, BlocksReadBackThroughPointers) {
  const std::vector<std::string> memos = {
      "", "x", std::string(511, 'a'), std::string(512, 'b'), std::string(100000, 'c'), "Hello"};
  dbf::StringFileSink sink;
  dbf::DbvWriter w(sink);
  std::vector<std::string> pointers;
  for (const auto& m : memos) pointers.push_back(dbf::dbv::pointer_bytes(w.add(m)));
  for (std::size_t i = 0; i < memos.size(); ++i) {
    std::string out = "stale";
    const int32_t at = dbf::dbv::pointer_offset(pointers[i]);
    EXPECT_GT(at, 0);
    EXPECT_TRUE(dbf::dbv::memo_text(bytes(sink.text), at, out)) << i;
    EXPECT_EQ(out, memos[i]) << i;
  }
}

TEST(TextEncoder, CodePagesOfOneByteAndUtf8) {
  struct Case {
    std::string_view code_page;
    std::string utf8;
    std::string stored;
    std::size_t lacked;
  };
  const std::vector<Case> cases = {
      {"1252", "M\xC3\xBCller \xE2\x82\xAC", "M\xFCller \x80", 0},
      {"850", "M\xC3\xBCller", "M\x81ller", 0},
      {"850", "\xE2\x82\xAC 5", "? 5", 1},         // no euro sign in 850
      {"1251", "\xD0\x96 \xC3\xBC", "\xC6 ?", 1},  // Cyrillic, but no u-umlaut
      {"utf-8", "\xC3\xBC\xE2\x82\xAC", "\xC3\xBC\xE2\x82\xAC", 0},
      {"1252", "bad \xC3", "bad ?", 1},  // cut UTF-8
  };
  for (const auto& c : cases) {
    const auto e = dbf::TextEncoder::open(c.code_page);
    ASSERT_TRUE(e) << c.code_page;
    std::string out;
    EXPECT_EQ(e->append(c.utf8, out), c.lacked) << c.code_page;
    EXPECT_EQ(out, c.stored) << c.code_page;
  }
  // From one page to another a byte at a time, as the text would go.
  const auto to1252 = dbf::TextEncoder::open("1252");
  const auto from850 = dbf::TextDecoder::open("850");
  std::array<int16_t, 256> table{};
  ASSERT_TRUE(to1252 && from850 && to1252->translation(*from850, table));
  EXPECT_EQ(table['A'], 'A');
  EXPECT_EQ(table[0x81], 0xFC);  // u-umlaut
  EXPECT_EQ(table[0xB0], -1);    // a shade block, which 1252 lacks
  const auto utf8 = dbf::TextEncoder::open("utf-8");
  EXPECT_FALSE(utf8->translation(*from850, table));
  EXPECT_FALSE(dbf::TextEncoder::open("932"));  // characters of two bytes
  EXPECT_FALSE(dbf::TextEncoder::open("no such page"));
  EXPECT_EQ(dbf::driver_for(1252), 0x03);
  EXPECT_EQ(dbf::driver_for(850), 0x02);
  EXPECT_EQ(dbf::driver_for(65001), 0);
  EXPECT_EQ(dbf::cpg_text(65001), "UTF-8");
  EXPECT_EQ(dbf::cpg_text(1251), "1251");
}

}  // namespace
