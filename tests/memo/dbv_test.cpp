// The pure side of DBV memos: pointer decoding, path splitting and the
// block logic over an in-memory file that counts its accesses.
#include "memo/dbv.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
using udf::memo::DbvPath;
using udf::memo::pointer_offset;
using udf::memo::split_path;

TEST(PointerOffset, DecodesSevenBitBytesWithTopBitsInByteSix) {
  struct Case {
    std::string stored;
    int32_t offset;
  };
  const Case cases[] = {
      {"\x2C\x01\x00\x00\x00\x00"s, 300},
      {"\xAC\x81\x80\x80\x80\x00"s, 300},  // stored bit 7 ignored
      {"\x2C\x01\x00\x00\x00\x01"s, 428},  // bit 0 of byte 6 is bit 7 of byte 1
      {"\x2C\x01\x00\x00\x7F\x10"s, 300},  // byte 5 and bit 4 of byte 6 unused
      {"\x00\x00\x00\x00\x00\x08"s, INT32_MIN},
      {"\x7F\x7F\x7F\x7F\x7F\x07"s, INT32_MAX},
      {"\x2C\x01"s, 300},                          // short: zero-padded
      {""s, 0},                                    //
      {"\x2C\x01\x00\x00\x00\x00\xFF\xFF"s, 300},  // bytes after six unread
      {"      "s, 0x20202020},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pointer_offset(c.stored), c.offset) << testing::PrintToString(c.stored);
  }
}

TEST(IsBlank, EmptyAndBlankPointersHaveNoMemo) {
  EXPECT_TRUE(udf::memo::is_blank(""));
  EXPECT_TRUE(udf::memo::is_blank("      "));
  EXPECT_TRUE(udf::memo::is_blank(" \t\r\n"));
  EXPECT_FALSE(udf::memo::is_blank("     \x01"));
  EXPECT_FALSE(udf::memo::is_blank("\0\0\0\0\0\0"s));  // a pointer to offset 0
}

TEST(SplitPath, SplitsAndConcatenatesBack) {
  struct Case {
    std::string path;
    std::string_view drive, dir, file, ext;
  };
  const Case cases[] = {
      {"C:\\X\\Y.TXT", "C:", "\\X\\", "Y", ".TXT"},
      {"Y", "", "", "Y", ""},
      {"", "", "", "", ""},
      {"C:\\DATA\\CUST.DBF", "C:", "\\DATA\\", "CUST", ".DBF"},
      {"A.B.DBF", "", "", "A.B", ".DBF"},
      {"c:relative.dbf", "c:", "", "relative", ".dbf"},
      {"/tmp/t/table.dbf", "", "/tmp/t/", "table", ".dbf"},
      {"C:/a\\b/c", "C:", "/a\\b/", "c", ""},
      {"\\\\server\\share\\f.x", "", "\\\\server\\share\\", "f", ".x"},
      {"C:\\dir.d\\name", "C:", "\\dir.d\\", "name", ""},  // a dot in the directory
      {".profile", "", "", "", ".profile"},
      {"1:\\x", "", "1:\\", "x", ""},  // only a letter makes a drive
      {"C:", "C:", "", "", ""},
      {"C:\\X\\Y.TXT\0garbage.ext"s, "C:", "\\X\\", "Y", ".TXT"},  // up to the zero byte
  };
  for (const auto& c : cases) {
    const auto p = split_path(c.path);
    EXPECT_EQ(p.drive, c.drive) << c.path;
    EXPECT_EQ(p.dir, c.dir) << c.path;
    EXPECT_EQ(p.file, c.file) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
    EXPECT_EQ(std::string(p.drive) + std::string(p.dir) + std::string(p.file) + std::string(p.ext),
              c.path.substr(0, c.path.find('\0')));
  }
}

TEST(SplitPath, KeepsPartsLongerThanTheHostsBuffersWhole) {
  const std::string dir = "\\" + std::string(300, 'd') + "\\";
  const std::string file(286, 'f');
  const std::string ext = "." + std::string(9, 'e');
  const std::string path = "C:" + dir + file + ext;  // 600 characters
  ASSERT_EQ(path.size(), 600u);
  const auto p = split_path(path);
  EXPECT_EQ(p.drive, "C:");
  EXPECT_EQ(p.dir, dir);
  EXPECT_EQ(p.file, file);
  EXPECT_EQ(p.ext, ext);
}

TEST(DbvPath, ReplacesTheExtensionWithUpperCaseDbv) {
  EXPECT_EQ(DbvPath("C:\\DATA\\CUST.DBF").view(), "C:\\DATA\\CUST.DBV");
  EXPECT_EQ(DbvPath("A.B.DBF").view(), "A.B.DBV");
  EXPECT_EQ(DbvPath("/tmp/t/cust.dbf").view(), "/tmp/t/cust.DBV");
  EXPECT_EQ(DbvPath("C:\\DATA\\CUST").view(), "C:\\DATA\\CUST.DBV");
  EXPECT_EQ(DbvPath("").view(), ".DBV");
  // Names around and far past the length held inline come out whole.
  for (const std::size_t stem : {258u, 259u, 260u, 600u}) {
    std::string table(stem - 4, 'D');
    table.replace(0, 3, "C:\\").back() = '\\';
    table += "CUST.DBF";
    std::string want = table;
    want.replace(want.size() - 3, 3, "DBV");
    ASSERT_EQ(want.size(), stem + 4);
    const DbvPath name(table);
    EXPECT_EQ(name.view(), want);
    EXPECT_STREQ(name.c_str(), want.c_str());
  }
}

// A file held in memory that counts what the block logic asks of it.
struct MemFile {
  std::string bytes;
  int sizes = 0;
  int reads = 0;
  int past_end = 0;  // reads that asked for bytes the file does not hold
  int64_t size() {
    ++sizes;
    return static_cast<int64_t>(bytes.size());
  }
  uint32_t read(void* to, uint32_t count, int64_t at) {
    ++reads;
    if (at + count > static_cast<int64_t>(bytes.size())) ++past_end;
    if (at >= static_cast<int64_t>(bytes.size())) return 0;
    const auto n = std::min<std::size_t>(count, bytes.size() - static_cast<std::size_t>(at));
    bytes.copy(static_cast<char*>(to), n, static_cast<std::size_t>(at));
    return static_cast<uint32_t>(n);
  }
};

std::string block(int32_t length, std::string_view text) {
  std::string b(6, '\x7E');  // the two skipped bytes are not zero
  for (int i = 0; i < 4; ++i)
    b[i] = static_cast<char>((static_cast<uint32_t>(length) >> (8 * i)) & 0xFF);
  return b.append(text);
}

// The memo at `offset`, or nothing; a read text is filled from 0xAA first
// so that bytes the reader fails to set show up.
std::optional<std::string> memo_at(MemFile& f, int32_t offset) {
  unsigned char peek[udf::memo::kPeekBytes];
  udf::memo::MemoBlock block{};
  if (!udf::memo::locate_memo(f, offset, peek, block)) return std::nullopt;
  std::string text(block.length, '\xAA');
  udf::memo::read_memo(f, block, peek, text.data());
  return text;
}

TEST(MemoBlock, ReadsTheBlockOrNothingWithinOneSizeQueryAndTwoReads) {
  const std::string pad(300, 'p');
  const std::string big(10000, 'b');  // more than the first read takes
  struct Case {
    const char* what;
    std::string file;
    int64_t offset;
    std::optional<std::string> memo;
    int reads;
  };
  const Case cases[] = {
      {"text at 300", pad + block(5, "Hello") + "tail", 300, "Hello", 1},
      {"zero bytes kept", pad + block(5, "a\0b\0c"s), 300, "a\0b\0c"s, 1},
      {"length 0", pad + block(0, "x"), 300, ""s, 1},
      {"runs past the end", pad + block(200, "abc"), 300, "abc" + std::string(197, '\0'), 1},
      {"length = size - 1", block(9, "abcd"), 0, "abcd" + std::string(5, '\0'), 1},
      {"length = size", block(10, "abcd"), 0, std::nullopt, 1},
      {"negative length", pad + block(-5, "Hello"), 300, std::nullopt, 1},
      {"offset = size", pad, 300, std::nullopt, 0},
      {"offset = size - 1", pad + "\x01", 300, std::string(1, '\0'), 1},  // head 01 00 00 00
      {"negative offset", pad + block(5, "Hello"), -1, std::nullopt, 0},
      {"longer than the first read", pad + block(10000, big) + "tail", 300, big, 2},
      {"longer, past the end", std::string(12000, 'p') + block(10000, big.substr(0, 5000)), 12000,
       big.substr(0, 5000) + std::string(5000, '\0'), 2},
      {"longer, ends with the first read",
       std::string(2000, 'p') + block(5000, big.substr(0, 4090)), 2000,
       big.substr(0, 4090) + std::string(910, '\0'), 1},
  };
  for (const auto& c : cases) {
    MemFile f{c.file};
    const auto memo = memo_at(f, static_cast<int32_t>(c.offset));
    ASSERT_EQ(memo.has_value(), c.memo.has_value()) << c.what;
    if (memo) {
      EXPECT_EQ(memo->size(), c.memo->size()) << c.what;
      EXPECT_TRUE(*memo == *c.memo) << c.what;
    }
    EXPECT_LE(f.sizes, 1) << c.what;
    EXPECT_EQ(f.reads, c.reads) << c.what;
    EXPECT_EQ(f.past_end, 0) << c.what;
  }
}

}  // namespace
