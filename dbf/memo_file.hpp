// Memo files of dBASE III and IV (.dbt) and FoxPro (.fpt): an M, G or P
// field of the table names a block of the file beside it.
//   dBASE III  512-byte blocks; the text runs to the first 0x1A
//   dBASE IV   block size at header bytes 20-21 (LE, 512 if 0); a block is
//              FF FF 08 00, its length (LE, counting these 8 bytes), the text
//   FoxPro     block size at header bytes 6-7 (BE); a block is its type
//              (BE: 0 picture, 1 text, 2 object) and length (BE), the bytes
// The field holds the block number as ASCII digits (10 bytes, blank: none),
// or in Visual FoxPro's 4-byte fields as a binary little-endian number (0:
// none). Every read is bounded by the file's end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/header.hpp"
#include "dbf/reader.hpp"

namespace dbf::memo {

enum class Format : uint8_t { Dbase3, Dbase4, FoxPro };

// The format of the memo file named `file_name` beside a table of `version`.
Format format_of(std::string_view file_name, uint8_t version);
// Whether the field's value lives in a memo file.
bool is_memo_field(const Field& field) noexcept;

enum class Status : uint8_t {
  Text,           // the memo, in the table's code page
  Binary,         // a picture, object or OLE block: bytes
  None,           // the field names no memo
  BadPointer,     // the field is neither digits nor blank
  PastEnd,        // the block starts at or past the file's end
  LengthPastEnd,  // the block's length runs past the file's end
  ReadFailed,
  NoFile,  // a block is named, but no memo file is beside the table
};
// Why a memo is missing, for warnings ("the block is past the end of the file").
std::string_view status_text(Status s) noexcept;

// The block number a memo field's bytes hold, in `block`: Status::None,
// BadPointer, or Text when there is one.
Status block_number(std::span<const uint8_t> field_bytes, uint32_t& block) noexcept;

class MemoFile {
 public:
  // Reads the header (the block size) from `source`, `size` bytes long.
  MemoFile(Source& source, uint64_t size, Format format);
  // The memo of block `block` into `out` (bytes, unconverted), for a field
  // of `type`: Text or Binary, else why there is none (out empty).
  Status read(uint32_t block, char type, std::string& out);
  // The same for the block a field of `type` names by `field_bytes`.
  Status read_field(std::span<const uint8_t> field_bytes, char type, std::string& out);
  [[nodiscard]] uint32_t block_size() const { return block_size_; }

 private:
  Status read_to_eof_mark(uint64_t at, std::string& out);
  Status read_counted(uint64_t at, uint64_t length, std::string& out);
  // Up to `n` bytes (at most a window's) at `at`, fewer only at the file's
  // end; valid until the next call. nullopt: the read failed.
  std::optional<std::string_view> bytes_at(uint64_t at, std::size_t n);

  Source& source_;
  uint64_t size_;
  Format format_;
  uint32_t block_size_ = 512;
  // Memos are read one window at a time, not one read each: a table's
  // memos mostly follow each other in the file.
  std::vector<char> window_;
  uint64_t window_at_ = 0;
  std::size_t window_bytes_ = 0;  // read into it
};

// The memo file beside a table, open; `file` is null when there is none.
struct Beside {
  std::string path;  // "" when there is none
  std::unique_ptr<StdioSource> source;
  std::unique_ptr<MemoFile> file;
};
// The .dbt or .fpt file beside the table at `table_path`, opened.
Beside open_beside(const std::string& table_path, uint8_t version);

}  // namespace dbf::memo
