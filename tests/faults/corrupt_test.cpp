// Valid tables and DBV files with one structural value corrupted at a time:
// the table is refused through the error handler, or every field of every
// record reads and the readers give what their steps give on those bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/memo/table_env.hpp"
#include "tests/text/literal_export.hpp"
#include "udf/runtime_test.h"
#include "udf/udf.h"

namespace {

using testenv::str;
using testenv::text_of;
using udf::rt::Value;

void put_le(std::string& bytes, std::size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// `count` bytes of `bytes` from `at`, zero bytes where the file has none.
std::string bytes_at(const std::string& bytes, int64_t at, std::size_t count) {
  std::string out(count, '\0');
  for (std::size_t i = 0; i < count; ++i) {
    const int64_t p = at + static_cast<int64_t>(i);
    if (p >= 0 && p < static_cast<int64_t>(bytes.size()))
      out[i] = bytes[static_cast<std::size_t>(p)];
  }
  return out;
}

// A change of `width` bytes at `at` to `value`.
struct Corruption {
  const char* what;
  std::size_t at;
  uint64_t value;
  int width;
};

class Corrupt : public testing::Test {
 protected:
  void SetUp() override { __VODLLClassInit(); }
  void TearDown() override {
    DbCloseAll();
    SetAnsi(0);
  }

  // UnPack3Bytes2Date's steps on the file's bytes, for the current record.
  static std::string literal_date(const std::string& file, const std::string& field) {
    const Value fields(DbStruct());
    const int64_t header = rt_as_long(Value(DbInfo(RT_DBI_HEADERSIZE)).ptr());
    const int64_t record = rt_as_long(Value(DbRecordInfo(RT_DBRI_RECSIZE)).ptr());
    const uint32_t recno = RecNo();
    const uint32_t pos = FieldPos(field.data(), static_cast<uint32_t>(field.size()));
    if (pos < 1) return "";  // the first field reads like any other
    int64_t at = header + record * (recno > 1 ? recno - 1 : 0) + 1;
    for (uint32_t i = 1; i < pos; ++i)
      at += rt_as_long(rt_array_at(rt_array_at(fields.ptr(), i), 3));
    const std::string b = bytes_at(file, at, 3);
    return reference::bit_string_date(
        dbf::packed_number(reinterpret_cast<const unsigned char*>(b.data())));
  }

  // Opens the corrupted table: refused with an error raised, or read whole.
  void check_table(const std::string& bytes, const std::string& where) {
    const std::string path = dir_ / "t.dbf";
    testenv::write_file(path, bytes);
    const uint32_t handles = rt_open_handles();
    const std::size_t fds = testenv::open_fds();
    testenv::ErrorLog errors;
    const uint32_t area = DbUseArea(path.c_str(), "T");
    if (area == 0) {
      EXPECT_EQ(errors.operations, std::vector<std::string>{"DBUSEAREA"}) << where;
      EXPECT_EQ(rt_open_handles(), handles) << where;
      EXPECT_EQ(testenv::open_fds(), fds) << where;
      return;
    }
    ++opened_;
    const Value fields(DbStruct());
    const uint32_t count = rt_array_len(fields.ptr());
    const uint32_t records = RecCount();
    // Every record there is, capped for huge counts, and the ones past the end.
    std::vector<uint32_t> recnos = {0, records, records + 1, UINT32_MAX};
    for (uint32_t r = 1; r <= std::min<uint32_t>(records, 8); ++r) recnos.push_back(r);
    for (const uint32_t r : recnos) {
      DbGoto(r);
      for (uint32_t f = 1; f <= count; ++f) {
        const Value value(FieldGet(f));
        const std::string name(udf::rt::as_string(rt_array_at(rt_array_at(fields.ptr(), f), 1)));
        const Value field(str(name));
        EXPECT_EQ(text_of(UnPack3Bytes2Date(1, field.ptr())), literal_date(bytes, name))
            << where << " record " << r << " " << name;
      }
    }
    EXPECT_TRUE(errors.operations.empty()) << where;
    DbCloseArea();
    EXPECT_EQ(rt_open_handles(), handles) << where;
    EXPECT_EQ(testenv::open_fds(), fds) << where;
  }

  testenv::ScratchDir dir_;
  int opened_ = 0;
};

// packed_dates.dbf: 3 records of 22 bytes after a 193-byte header, 260 bytes
// in all; five descriptors from byte 32, the terminator at 192.
TEST_F(Corrupt, TableHeadersAreRefusedOrReadWithinTheFile) {
  const std::string valid = testenv::read_file(testenv::fixture("packed_dates.dbf"));
  ASSERT_EQ(valid.size(), 260u);
  const uint64_t size = valid.size();
  std::vector<Corruption> cases = {
      {"record count", 4, 0, 4},
      {"record count", 4, 4, 4},
      {"record count", 4, 0x7FFFFFFF, 4},
      {"record count", 4, 0xFFFFFFFF, 4},
      {"header size", 8, 0, 2},
      {"header size", 8, 32, 2},
      {"header size", 8, 33, 2},
      {"header size", 8, 192, 2},
      {"header size", 8, 194, 2},
      {"header size", 8, size - 1, 2},
      {"header size", 8, size, 2},
      {"header size", 8, size + 1, 2},
      {"header size", 8, 0xFFFF, 2},
      {"record size", 10, 0, 2},
      {"record size", 10, 1, 2},
      {"record size", 10, 21, 2},
      {"record size", 10, 23, 2},
      {"record size", 10, 0xFFFF, 2},
      {"terminator", 192, ' ', 1},
      {"terminator", 192, 0, 1},
      {"field count: terminator early", 32 + 2 * 32, 0x0D, 1},
      {"field count: terminator first", 32, 0x0D, 1},
      {"field type N", 32 + 32 + 11, 'N', 1},
      {"field type D", 32 + 32 + 11, 'D', 1},
      {"field type L", 32 + 32 + 11, 'L', 1},
      {"field decimals", 32 + 32 + 17, 255, 1},
  };
  for (std::size_t f = 0; f < 5; ++f) {
    for (const uint64_t width : {0, 1, 2, 255}) {
      cases.push_back({"field width", 32 + 32 * f + 16, width, 1});
    }
  }
  for (const auto& c : cases) {
    std::string bytes = valid;
    put_le(bytes, c.at, c.value, c.width);
    check_table(bytes, std::string(c.what) + " = " + std::to_string(c.value));
  }
  // Cut short: inside the header, right after it, inside a record.
  for (const std::size_t cut : {0, 31, 32, 100, 192, 193, 200, 259}) {
    check_table(valid.substr(0, cut), "cut at " + std::to_string(cut));
  }
  EXPECT_GT(opened_, 0);  // some corruptions leave a table that reads
}

// The stored six bytes of a memo pointer for an offset.
std::string pointer_bytes(int32_t offset) {
  const auto o = static_cast<uint32_t>(offset);
  std::string p(6, '\0');
  for (int k = 0; k < 4; ++k) {
    const uint32_t b = (o >> (8 * k)) & 0xFF;
    p[static_cast<std::size_t>(k)] = static_cast<char>(b & 0x7F);
    p[5] = static_cast<char>(static_cast<unsigned char>(p[5]) | ((b >> 7) << k));
  }
  return p;
}

// The memo reader's steps on a DBV file's bytes, zero bytes past its end.
std::string literal_memo(const std::string& dbv, int64_t offset) {
  const auto size = static_cast<int64_t>(dbv.size());
  if (offset < 0 || offset >= size) return "";
  const std::string head = bytes_at(dbv, offset, 6);
  int32_t length = 0;
  for (int i = 3; i >= 0; --i) {
    length = static_cast<int32_t>(static_cast<uint32_t>(length) << 8 |
                                  static_cast<unsigned char>(head[static_cast<std::size_t>(i)]));
  }
  if (length < 0 || length >= size) return "";  // a negative length: no memo
  return bytes_at(dbv, offset + 6, static_cast<std::size_t>(length));
}

// memo_ansi.dbf: header 129, records of 20 bytes, MEMO (C6) at byte 9 of a
// record; its DBV file holds a memo "Hello" at 300.
TEST_F(Corrupt, MemoPointersAndLengthWordsGiveTheStepsResult) {
  std::string table = testenv::read_file(testenv::fixture("memo_ansi.dbf"));
  constexpr std::size_t kPointerAt = 129 + 9;  // record 1
  std::string dbv(300, 'x');
  dbv += std::string("\x05\0\0\0~~Hello", 11) + std::string(89, 'y');
  const auto size = static_cast<int32_t>(dbv.size());

  struct Case {
    const char* what;
    std::string pointer;
    int64_t length;  // written at 300; INT64_MIN: left as it is
  };
  const Case cases[] = {
      {"length 0", pointer_bytes(300), 0},
      {"length -1", pointer_bytes(300), -1},
      {"length INT32_MIN", pointer_bytes(300), INT32_MIN},
      {"length = file size", pointer_bytes(300), size},
      {"length just below the file size", pointer_bytes(300), size - 1},
      {"length INT32_MAX", pointer_bytes(300), INT32_MAX},
      {"offset INT32_MIN", pointer_bytes(INT32_MIN), INT64_MIN},
      {"offset -1", pointer_bytes(-1), INT64_MIN},
      {"offset just below the file size", pointer_bytes(size - 1), INT64_MIN},
      {"offset in the last head", pointer_bytes(size - 4), INT64_MIN},
      {"offset = file size", pointer_bytes(size), INT64_MIN},
      {"offset INT32_MAX", pointer_bytes(INT32_MAX), INT64_MIN},
      {"pointer all FF", std::string(6, '\xFF'), INT64_MIN},
      {"pointer all 7F", std::string(6, '\x7F'), INT64_MIN},
      {"pointer of zero bytes", std::string(6, '\0'), INT64_MIN},
  };
  for (const auto& c : cases) {
    std::string t = table;
    t.replace(kPointerAt, 6, c.pointer);
    std::string d = dbv;
    if (c.length != INT64_MIN) put_le(d, 300, static_cast<uint64_t>(c.length), 4);
    testenv::write_file(dir_ / "m.dbf", t);
    testenv::write_file(dir_ / "M.DBV", d);
    const uint32_t handles = rt_open_handles();
    const std::size_t fds = testenv::open_fds();
    ASSERT_EQ(DbUseArea((dir_ / "m.dbf").c_str(), "M"), 1u) << c.what;

    const Value pointer(FieldGet(2));
    const int32_t offset = rt_as_long(Value(DBVConvertPointer(rt_as_string(pointer.ptr()))).ptr());
    const Value field(str("MEMO"));
    const std::string got = text_of(ReadDBVFromPointer2Memo(1, field.ptr()));
    EXPECT_EQ(got.size(), literal_memo(d, offset).size()) << c.what;
    EXPECT_TRUE(got == literal_memo(d, offset)) << c.what;
    EXPECT_EQ(SetAnsi(-1), 1) << c.what;
    DbCloseArea();
    EXPECT_EQ(rt_open_handles(), handles) << c.what;
    EXPECT_EQ(testenv::open_fds(), fds) << c.what;
  }
}

}  // namespace
