// DBV memo files, the application's own: a C field of six bytes in the
// table holds a pointer to a block of the .DBV file beside it; the block is
// the text's length (four bytes, little-endian), two unused bytes, the text.
//   pointer_offset(2C 01 00 00 00 00) -> 300    (AC 81 80 80 80 00 too)
//   pointer_offset(00 00 00 00 00 08) -> -2147483648 (no memo)
//   pointer_bytes(300)                -> 2C 01 00 00 00 00
//   memo_text(file, 300, out)         -> true, out = the block's text
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace dbf::dbv {

inline constexpr std::size_t kPointerBytes = 6;
inline constexpr std::size_t kHeadBytes = 6;  // the length and two unused bytes

// The block offset a stored pointer holds. Bytes 1-5 keep seven bits each;
// byte 6 carries their top bits. A pointer shorter than six bytes reads as
// if zero bytes followed it; bytes after the sixth are not read.
int32_t pointer_offset(std::string_view stored) noexcept;
// The six bytes stored for `offset`: seven bits of each of its four bytes
// (and a zero fifth) in bytes 1 to 5, their top bits in byte 6.
std::string pointer_bytes(int32_t offset);

// A pointer field without a memo is empty or blank (spaces, tabs, CR, LF).
bool is_blank(std::string_view value) noexcept;

// The text length a block's head gives (its first four bytes), or -1 when
// it names no memo: negative, or not below the file's size.
constexpr int64_t text_length(const unsigned char* head, int64_t file_size) noexcept {
  const auto length = static_cast<int32_t>(uint32_t{head[0]} | uint32_t{head[1]} << 8 |
                                           uint32_t{head[2]} << 16 | uint32_t{head[3]} << 24);
  return length < 0 || length >= file_size ? -1 : length;
}

// The memo at `offset` of a DBV file held in memory: false when there is
// none (offset negative or not below the size, or no length as above);
// else its text in `out`, zero bytes where the file ends first.
bool memo_text(std::span<const uint8_t> file, int32_t offset, std::string& out);

// The same on a file read in place, in at most one size query and two
// reads. The first read of a block takes its head and the start of its
// text together, so a memo up to this size costs one read.
inline constexpr std::size_t kPeekBytes = 4096;

// A located memo block: `length` bytes of text from `text_at`, the first
// `peeked` of them already read (after the head, in the peek buffer).
struct MemoBlock {
  int64_t size;  // of the file
  int64_t text_at;
  uint32_t length;
  uint32_t peeked;
};

// The memo block at `offset`: one size query and one read. File needs
//   int64_t size();                                      // -1 when unknown
//   uint32_t read(void* to, uint32_t count, int64_t at);  // bytes delivered
// Gives false when there is no memo. Bytes of the head the file does not
// hold read as zero; the text starts after what was read of the head. No
// read asks for bytes past the end of the file.
template <class File>
bool locate_memo(File& file, int32_t offset, unsigned char (&peek)[kPeekBytes], MemoBlock& block) {
  if (offset < 0) return false;
  const int64_t size = file.size();
  if (offset >= size) return false;
  std::memset(peek, 0, kHeadBytes);
  const auto wanted = static_cast<uint32_t>(std::min<int64_t>(kPeekBytes, size - offset));
  const uint32_t got = file.read(peek, wanted, offset);
  const int64_t length = text_length(peek, size);
  if (length < 0) return false;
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

}  // namespace dbf::dbv
