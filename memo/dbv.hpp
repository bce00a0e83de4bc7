// DBV memo files: the six-byte memo pointer, the split of a table path into
// the name of the DBV file beside it, and the reading of one memo block.
//   pointer_offset(2C 01 00 00 00 00) -> 300    (AC 81 80 80 80 00 too)
//   pointer_offset(00 00 00 00 00 08) -> -2147483648 (no memo)
//   split_path("C:\\X\\Y.TXT")        -> "C:", "\\X\\", "Y", ".TXT"
//   DbvPath("C:\\DATA\\CUST.DBF")     -> "C:\\DATA\\CUST.DBV"
#pragma once

#include <algorithm>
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
// Held inline for paths of usual length, so naming the file allocates
// nothing on the memo read's path.
class DbvPath {
 public:
  explicit DbvPath(std::string_view table_path);
  DbvPath(const DbvPath&) = delete;
  DbvPath& operator=(const DbvPath&) = delete;
  ~DbvPath() = default;
  [[nodiscard]] const char* c_str() const noexcept {
    return large_.empty() ? small_ : large_.c_str();
  }
  [[nodiscard]] std::string_view view() const noexcept { return {c_str(), length_}; }

 private:
  char small_[264];
  std::string large_;
  std::size_t length_ = 0;
};

// The first read of a block takes its 6-byte head and the start of its
// text together, so a memo up to this size costs one read.
inline constexpr std::size_t kPeekBytes = 4096;
inline constexpr std::size_t kHeadBytes = 6;

// A located memo block: `length` bytes of text from `text_at`, the first
// `peeked` of them already read (after the head, in the peek buffer).
struct MemoBlock {
  int64_t size;  // of the file
  int64_t text_at;
  uint32_t length;
  uint32_t peeked;
};

// The memo block at `offset` of a DBV file: one size query and one read.
// File needs
//   int64_t size();                                      // -1 when unknown
//   uint32_t read(void* to, uint32_t count, int64_t at);  // bytes delivered
// Gives false when there is no memo: offset negative or not below the
// size, length word negative or not below the size. Bytes of the head the
// file does not hold read as zero; the text starts after what was read of
// the head. No read asks for bytes past the end of the file.
template <class File>
bool locate_memo(File& file, int32_t offset, unsigned char (&peek)[kPeekBytes], MemoBlock& block) {
  if (offset < 0) return false;
  const int64_t size = file.size();
  if (offset >= size) return false;
  std::memset(peek, 0, kHeadBytes);
  const auto wanted = static_cast<uint32_t>(std::min<int64_t>(kPeekBytes, size - offset));
  const uint32_t got = file.read(peek, wanted, offset);
  const auto length = static_cast<int32_t>(uint32_t{peek[0]} | uint32_t{peek[1]} << 8 |
                                           uint32_t{peek[2]} << 16 | uint32_t{peek[3]} << 24);
  if (length < 0 || length >= size) return false;
  const uint32_t head = std::min<uint32_t>(got, kHeadBytes);
  const uint32_t peeked = std::min<uint32_t>(got - head, static_cast<uint32_t>(length));
  block = {size, offset + int64_t{head}, static_cast<uint32_t>(length), peeked};
  return true;
}

// The text of a located memo into `to` (block.length bytes): what the peek
// holds, then one read for the rest, if any; what the file does not hold
// is zero bytes, never uninitialised memory.
template <class File>
void read_memo(File& file, const MemoBlock& block, const unsigned char (&peek)[kPeekBytes],
               char* to) {
  if (block.length == 0) return;
  std::memcpy(to, peek + kHeadBytes, block.peeked);
  uint32_t done = block.peeked;
  const int64_t rest_at = block.text_at + done;
  const auto stored = static_cast<uint32_t>(
      std::clamp<int64_t>(block.size - rest_at, 0, int64_t{block.length} - done));
  if (stored > 0) done += file.read(to + done, stored, rest_at);
  if (done < block.length) std::memset(to + done, 0, block.length - done);
}

}  // namespace udf::memo
