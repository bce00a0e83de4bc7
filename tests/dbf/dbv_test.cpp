// DBV memo files over bytes in memory: the pointer both ways, and the block
// at an offset, or none.
#include "dbf/dbv.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <optional>
#include <string>

namespace {

using namespace std::string_literals;
using namespace dbf::dbv;

TEST(DbvPointer, StoredBytesReadBackAsTheOffset) {
  EXPECT_EQ(pointer_bytes(300), "\x2C\x01\x00\x00\x00\x00"s);
  EXPECT_EQ(pointer_bytes(0x80FF), "\x7F\x00\x00\x00\x00\x03"s);
  for (const int32_t offset :
       std::initializer_list<int32_t>{0, 1, 127, 128, 300, -0x7F7F7F80, INT32_MAX, INT32_MIN, -1}) {
    const std::string stored = pointer_bytes(offset);
    EXPECT_EQ(stored.size(), kPointerBytes);
    EXPECT_EQ(pointer_offset(stored), offset);
  }
}

std::optional<std::string> memo(const std::string& file, int32_t offset) {
  std::string out = "junk";
  if (!memo_text({reinterpret_cast<const uint8_t*>(file.data()), file.size()}, offset, out)) {
    return std::nullopt;
  }
  return out;
}

// The length word, then two unused bytes, then the text.
std::string block(int32_t length, const std::string& text) {
  std::string b(kHeadBytes, '\x7E');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((static_cast<uint32_t>(length) >> (8 * i)));
  return b + text;
}

TEST(DbvMemo, TheBlockAtAnOffsetOrNone) {
  const std::string pad(10, 'p');
  struct Case {
    const char* what;
    std::string file;
    int32_t offset;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"a block", pad + block(5, "Hello") + "tail", 10, "Hello"},
      {"zero bytes kept", pad + block(3, "a\0b"s), 10, "a\0b"s},
      {"empty", pad + block(0, ""), 10, ""s},
      {"ends early: zeros", pad + block(8, "abc"), 10, "abc\0\0\0\0\0"s},
      {"head cut short", pad + "\x02", 10, "\0\0"s},
      {"length = size", block(10, "abcd"), 0, std::nullopt},
      {"negative length", pad + block(-1, "x"), 10, std::nullopt},
      {"offset = size", pad, 10, std::nullopt},
      {"negative offset", block(1, "x"), -1, std::nullopt},
      {"empty file", "", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memo(c.file, c.offset), c.text) << c.what;
  }
}

}  // namespace
