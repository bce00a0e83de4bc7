// Visual FoxPro's null flags: which bit is whose, the values they make
// null or shorter, the writers and memo columns that honour them; and the
// deletion flag as a column.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dbf/export.hpp"

namespace {

using namespace dbf;
const std::string kFixtures = UDF_FIXTURE_DIR;

struct Descriptor {
  const char* name;
  char type;
  uint8_t width;
  uint8_t flags;
};

// A table of the given descriptors (flags at byte 18) and whole records.
std::vector<uint8_t> table(uint8_t version, const std::vector<Descriptor>& fields,
                           const std::vector<std::string>& records) {
  std::vector<uint8_t> t(32, 0);
  t[0] = version;
  t[4] = static_cast<uint8_t>(records.size());
  const std::size_t header = 32 + 32 * fields.size() + 1;
  std::size_t record = 1;
  for (const Descriptor& f : fields) {
    std::vector<uint8_t> d(32, 0);
    std::memcpy(d.data(), f.name, std::strlen(f.name));
    d[11] = static_cast<uint8_t>(f.type);
    d[16] = f.width;
    d[18] = f.flags;
    t.insert(t.end(), d.begin(), d.end());
    record += f.width;
  }
  t.push_back(0x0D);
  t[8] = static_cast<uint8_t>(header);
  t[9] = static_cast<uint8_t>(header >> 8);
  t[10] = static_cast<uint8_t>(record);
  for (const std::string& r : records) {
    EXPECT_EQ(r.size(), record) << r;
    t.insert(t.end(), r.begin(), r.end());
  }
  return t;
}

// A and N may be null, K may not; V a varchar that may be null, Q a
// varbinary that may not. Records: flag, A(4) K(2) V(6) Q(4) N(3), flags(1).
std::vector<Descriptor> mixed(uint8_t flags_width = 1) {
  return {{"A", 'C', 4, 0x02}, {"K", 'C', 2, 0},    {"V", 'V', 6, 0x02},
          {"Q", 'Q', 4, 0x04}, {"N", 'N', 3, 0x02}, {"_NullFlags", '0', flags_width, 0x05}};
}
const std::string kQ("\x01\x02\x00\x02", 4);
std::string record(const std::string& v, const std::string& q, char flags) {
  return " ab  k " + v + q + " 12" + std::string(1, flags);
}

Header parsed(const std::vector<uint8_t>& t) {
  Header h;
  EXPECT_EQ(parse_header(t, t.size(), h), "");
  return h;
}

std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(NullFlags, EachFieldsBitsInFieldOrder) {
  const Header h = parsed(table(0x30, mixed(), {}));
  constexpr int32_t kFirst = 20 * 8;  // the flags' field sits at offset 20
  struct Bits {
    int32_t null_bit, length_bit;
  };
  const Bits want[] = {{kFirst, -1},     {-1, -1},         {kFirst + 2, kFirst + 1},
                       {-1, kFirst + 3}, {kFirst + 4, -1}, {-1, -1}};
  ASSERT_EQ(h.fields.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(h.fields[i].name);
    EXPECT_EQ(h.fields[i].null_bit, want[i].null_bit);
    EXPECT_EQ(h.fields[i].length_bit, want[i].length_bit);
  }
  EXPECT_TRUE(h.fields[5].is_null_flags());
  EXPECT_EQ(field_note(h.fields[5]), "null flags");
  EXPECT_EQ(field_note(h.fields[0]), "nullable");
  EXPECT_EQ(field_note(h.fields[1]), "");

  // Elsewhere byte 18 is reserved: no flags, no bits. Nor bits past the
  // flags' width.
  for (const Header& other :
       {parsed(table(0x03, mixed(), {})), parsed(table(0x30, mixed(0), {}))}) {
    for (const Field& f : other.fields) {
      SCOPED_TRACE(f.name);
      EXPECT_FALSE(f.flagged());
    }
  }
  EXPECT_FALSE(parsed(table(0x03, mixed(), {})).fields[5].is_null_flags());
}

std::string shown(const Value& v) { return v.missing() ? "NIL" : std::string(v.text); }

TEST(NullFlags, ValuesNullOrAsLongAsTheLastByteSays) {
  const Header h = parsed(table(0x30, mixed(), {}));
  struct Case {
    std::string v, q;
    char flags;
    const char *a, *want_v, *want_q, *n;
  };
  const Case cases[] = {
      {"abc   ", kQ, 0x00, "ab", "abc   ", "01020002", "12"},
      {"abc   ", kQ, 0x01, "NIL", "abc   ", "01020002", "12"},
      {std::string("xy\0\0\0\x02", 6), kQ, 0x02, "ab", "xy", "01020002", "12"},
      {"a     ", kQ, 0x02, "ab", "a    ", "01020002", "12"},  // 32 says 5 at most
      {"abc   ", kQ, 0x06, "ab", "NIL", "01020002", "12"},
      {"abc   ", kQ, 0x08, "ab", "abc   ", "0102", "12"},
      {"abc   ", kQ, 0x10, "ab", "abc   ", "01020002", "NIL"},
      {"abc   ", kQ, 0x1F, "NIL", "NIL", "0102", "NIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.flags));
    const std::string r = record(c.v, c.q, c.flags);
    std::string s;
    EXPECT_EQ(shown(decode(h.fields[0], bytes(r), s)), c.a);
    EXPECT_EQ(shown(decode(h.fields[1], bytes(r), s)), "k");
    EXPECT_EQ(shown(decode(h.fields[2], bytes(r), s)), c.want_v);
    EXPECT_EQ(shown(decode(h.fields[3], bytes(r), s)), c.want_q);
    EXPECT_EQ(shown(decode(h.fields[4], bytes(r), s)), c.n);
  }
}

std::vector<std::string> names_of(const std::vector<Column>& columns) {
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const Column& c : columns) names.push_back(c.name);
  return names;
}

std::string written(Format format, const std::vector<Column>& columns,
                    const std::vector<std::string>& records) {
  StringSink sink;
  const TextDecoder raw = TextDecoder::raw();
  RecordWriter w(format, sink, raw, names_of(columns));
  uint32_t recno = 0;
  for (const std::string& r : records) w.record(columns, ++recno, bytes(r));
  EXPECT_TRUE(w.finish());
  return sink.text;
}

TEST(NullFlags, WritersLeaveOutTheFlagsAndWriteNulls) {
  const Header h = parsed(table(0x30, mixed(), {}));
  const std::vector<Column> columns = field_columns(h, TextDecoder::raw());
  const std::vector<std::string> records = {record("abc   ", kQ, 0x00), record("abc   ", kQ, 0x1F)};
  EXPECT_EQ(written(Format::Csv, columns, records),
            "A,K,V,Q,N\r\nab,k,abc   ,01020002,12\r\n,k,,0102,\r\n");
  EXPECT_EQ(written(Format::JsonLines, columns, records),
            "{\"A\":\"ab\",\"K\":\"k\",\"V\":\"abc   \",\"Q\":\"01020002\",\"N\":12}\n"
            "{\"A\":null,\"K\":\"k\",\"V\":null,\"Q\":\"0102\",\"N\":null}\n");
}

// A field right after the deletion flag.
Field first_field(char type, uint32_t width, int32_t null_bit = -1) {
  Field f;
  f.type = type;
  f.width = width;
  f.offset = 1;
  f.null_bit = null_bit;
  return f;
}

TEST(NullFlags, AMemoFlaggedNullIsNotLookedFor) {
  const Field f = first_field('M', 4, 5 * 8);
  int failures = 0;
  Column::Compute memo =
      memo_column(nullptr, f, [&failures](uint32_t, const Field&, memo::Status) { ++failures; });
  std::string s;
  EXPECT_TRUE(memo(1, bytes(std::string(" \x05\0\0\0\x01", 6)), s).missing());
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(memo(2, bytes(std::string(" \x05\0\0\0\x00", 6)), s).missing());
  EXPECT_EQ(failures, 1);  // no memo file: named, not read
}

TEST(NullFlags, FixtureOfAnIndependentWriter) {
  StdioSource src(kFixtures + "/table_vfp_nulls.dbf");
  const int64_t size = src.size();
  ASSERT_GT(size, 0);
  Header h;
  ASSERT_EQ(read_header(src, static_cast<uint64_t>(size), h), "");
  std::vector<Column> columns = field_columns(h, TextDecoder::raw());
  memo::Beside memos = memo::open_beside(kFixtures + "/table_vfp_nulls.dbf", h.version);
  ASSERT_NE(memos.file, nullptr);
  columns[6].compute = memo_column(memos.file.get(), *columns[6].field, {});
  columns[6].field = nullptr;
  StringSink sink;
  const TextDecoder raw = TextDecoder::raw();
  RecordWriter w(Format::JsonLines, sink, raw, names_of(columns));
  const ExportResult r =
      export_records(src, h, h.records, {Deleted::All, 1, UINT32_MAX}, columns, w);
  ASSERT_TRUE(r.read_ok && r.write_ok);
  // dbfread leaves the flags alone (it gives "", 0, 0.0 where these are
  // null), so the values are stated here.
  EXPECT_EQ(sink.text,
            "{\"NAME\":\"Ann\",\"QTY\":1.50,\"BORN\":\"2000-01-02\",\"OK\":true,\"CNT\":7,"
            "\"PRICE\":2.2500,\"NOTE\":\"a memo\",\"DBL\":0.5,\"STAMP\":\"2024-03-15T10:20:30\","
            "\"KEEP\":\"k1\"}\n"
            "{\"NAME\":null,\"QTY\":null,\"BORN\":null,\"OK\":null,\"CNT\":null,\"PRICE\":null,"
            "\"NOTE\":null,\"DBL\":null,\"STAMP\":null,\"KEEP\":\"k2\"}\n"
            "{\"NAME\":\"\",\"QTY\":0.00,\"BORN\":null,\"OK\":false,\"CNT\":0,\"PRICE\":0.0000,"
            "\"NOTE\":\"\",\"DBL\":0,\"STAMP\":null,\"KEEP\":\"\"}\n"
            "{\"NAME\":\"Dee\",\"QTY\":2.00,\"BORN\":\"1999-12-31\",\"OK\":null,\"CNT\":3,"
            "\"PRICE\":1.0000,\"NOTE\":null,\"DBL\":null,\"STAMP\":null,\"KEEP\":\"k4\"}\n");
}

TEST(DeletionColumn, TrueForADeletedRecordInEachFormat) {
  const Field k = first_field('C', 1);
  std::vector<Column> columns(2);
  columns[0].name = "_deleted";
  columns[0].deleted = true;
  columns[1].name = "K";
  columns[1].field = &k;
  const std::vector<std::string> records = {" a", "*b"};
  EXPECT_EQ(written(Format::Csv, columns, records), "_deleted,K\r\nfalse,a\r\ntrue,b\r\n");
  EXPECT_EQ(written(Format::JsonLines, columns, records),
            "{\"_deleted\":false,\"K\":\"a\"}\n{\"_deleted\":true,\"K\":\"b\"}\n");
  EXPECT_EQ(written(Format::Json, columns, records),
            "[\n{\"_deleted\":false,\"K\":\"a\"},\n{\"_deleted\":true,\"K\":\"b\"}\n]\n");
}

}  // namespace
