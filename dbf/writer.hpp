// Tables and memo files written as a stream, the inverse of reader.hpp and
// memo_file.hpp. Records go out as they come; the record count, the header
// and the end-of-file byte go last, so that a write cut short never leaves a
// table (or memo file) that claims more than it holds: until then the
// header counts no records (and the memo file no blocks).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/formats.hpp"
#include "dbf/header.hpp"
#include "dbf/memo_file.hpp"
#include "dbf/packed_date.hpp"

namespace dbf {

// Where a table or memo file is written: appended to, and its start
// rewritten once at the end.
class FileSink : public Sink {
 public:
  virtual bool write_at(uint64_t offset, std::string_view bytes) = 0;
};

// A file in memory, for tests and samples.
class StringFileSink : public FileSink {
 public:
  bool write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  bool write_at(uint64_t offset, std::string_view bytes) override;
  std::string text;
};

// The dialects tables are written in: their version bytes, the field types
// each holds, their memo file.
enum class WriteDialect : uint8_t { Dbase3, Dbase4, FoxPro, VisualFoxPro };
struct DialectRow {
  WriteDialect dialect;
  std::string_view word;  // as --dialect names it
  uint8_t plain;          // the version byte without memo fields
  uint8_t with_memo;      // ... and with them
  std::string_view types;
  memo::Format memo;
};
const DialectRow& dialect_row(WriteDialect d) noexcept;
std::optional<WriteDialect> dialect_named(std::string_view word) noexcept;
// The words --dialect takes, in the order of WriteDialect.
std::vector<std::string> dialect_words();
// The dialect a version byte was written by; nullopt for the others
// (FoxBASE, dBASE 7, SQL tables).
std::optional<WriteDialect> dialect_of(uint8_t version) noexcept;
// The version byte a table of these fields is written with.
uint8_t version_for(WriteDialect d, std::span<const Field> fields) noexcept;

// A new table's layout: its fields (offsets, null-flag bits and the
// hidden _NullFlags field of Visual FoxPro are filled in by lay_out).
struct Layout {
  uint8_t version = 0;
  uint8_t language_driver = 0;
  Date updated{};  // the last update
  std::vector<Field> fields;
  uint32_t record_size = 1;
};
// Offsets, the record size and, in Visual FoxPro, one null-flag bit for
// each nullable field in a _NullFlags field appended last.
void lay_out(Layout& l);
// The header of that layout, counting no records: descriptors, terminator,
// and in Visual FoxPro the 263-byte backlink area.
std::string header_for(const Layout& l);
inline constexpr std::size_t kBacklinkBytes = 263;

// An existing header's bytes made the header of a copy: its last update
// `today`, the production-index flag cleared (index files are not copied).
inline constexpr std::size_t kProductionIndexAt = 28;
void restamp(std::string& header, Date today);

// Records into a table: the header counting none first, then the records,
// then the end-of-file byte; finish() puts the header's count in last.
class TableWriter {
 public:
  TableWriter(FileSink& out, std::string header);
  bool add(std::span<const uint8_t> record);
  bool finish();
  [[nodiscard]] uint32_t records() const { return records_; }

 private:
  FileSink& out_;
  std::string header_;
  uint32_t records_ = 0;
  bool ok_;
};

// A .dbt or .fpt memo file written block by block; the header's next free
// block is written last.
class MemoWriter {
 public:
  // dBASE III and IV blocks of 512 bytes; FoxPro ones of `block_size`.
  MemoWriter(FileSink& out, memo::Format format, uint32_t block_size = 64);
  // A memo's block number; 0 when the write failed. `binary` writes a
  // FoxPro object block rather than text.
  uint32_t add(std::string_view memo, bool binary = false);
  bool finish();
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  FileSink& out_;
  memo::Format format_;
  uint32_t block_size_;
  uint32_t next_;  // the next free block
  bool ok_;
};

// A DBV file: blocks of length, two unused bytes and text, at offsets that
// the six-byte pointers (dbv::pointer_bytes) hold.
class DbvWriter {
 public:
  explicit DbvWriter(Sink& out);
  // The block's offset, or -1 when the write failed or the file would pass
  // what a pointer holds.
  int32_t add(std::string_view memo);

 private:
  Sink& out_;
  int64_t size_;
  bool ok_;
};

}  // namespace dbf
