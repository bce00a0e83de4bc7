// DBV memo files: the six-byte memo pointer, the split of a table path into
// the name of the DBV file beside it, and the reading of one memo block.
//   pointer_offset(2C 01 00 00 00 00) -> 300    (AC 81 80 80 80 00 too)
//   pointer_offset(00 00 00 00 00 08) -> -2147483648 (no memo)
//   split_path("C:\\X\\Y.TXT")        -> "C:", "\\X\\", "Y", ".TXT"
//   dbv_path("C:\\DATA\\CUST.DBF")    -> "C:\\DATA\\CUST.DBV"
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace udf::memo {

// The block offset a stored pointer holds. Bytes 1-5 keep seven bits each;
// byte 6 carries their top bits. A pointer shorter than six bytes reads as
// if zero bytes followed it; bytes after the sixth are not read.
int32_t pointer_offset(std::string_view stored) noexcept;

// A pointer field without a memo is empty or blank (spaces, tabs, CR, LF).
bool is_blank(std::string_view value) noexcept;

// The four parts of a path, each a view into it; concatenated they give the
// path back up to its first zero byte. The drive is a letter and a colon;
// '\' and '/' both separate directories; the extension runs from the last
// dot of the name on. The parts are views, so no part has a length limit.
struct PathParts {
  std::string_view drive;
  std::string_view dir;
  std::string_view file;
  std::string_view ext;
};
PathParts split_path(std::string_view path) noexcept;

// The DBV file of a table: drive, directory and name of its path, ".DBV".
std::string dbv_path(std::string_view table_path);

// Where the text of a memo block lies: `length` bytes from `at`.
struct MemoSpan {
  int64_t at;
  uint32_t length;
};

// The memo block at `offset` of a DBV file: one size query, one read of the
// block's 6-byte head, then the caller reads the text. File needs
//   int64_t size();                                    // -1 when unknown
//   uint32_t read(void* to, uint32_t count, int64_t at); // bytes delivered
// Gives false when there is no memo: offset negative or not below the
// size, length word negative or not below the size. Bytes of the head the
// file does not hold read as zero; the text starts after what was read.
template <class File>
bool locate_memo(File& file, int32_t offset, MemoSpan& span) {
  if (offset < 0) return false;
  const int64_t size = file.size();
  if (offset >= size) return false;
  unsigned char head[6] = {};
  const uint32_t got = file.read(head, sizeof head, offset);
  const auto length = static_cast<int32_t>(uint32_t{head[0]} | uint32_t{head[1]} << 8 |
                                           uint32_t{head[2]} << 16 | uint32_t{head[3]} << 24);
  if (length < 0 || length >= size) return false;
  span = {offset + static_cast<int64_t>(got), static_cast<uint32_t>(length)};
  return true;
}

// Reads the text of a located memo into `to` (span.length bytes); what the
// file does not hold stays zero bytes, never uninitialised memory.
template <class File>
void read_memo(File& file, const MemoSpan& span, char* to) {
  if (span.length == 0) return;
  const uint32_t got = file.read(to, span.length, span.at);
  if (got < span.length) std::memset(to + got, 0, span.length - got);
}

}  // namespace udf::memo
