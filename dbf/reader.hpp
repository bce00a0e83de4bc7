// One streaming record reader for whole-table work: large positioned reads
// of whole records into one buffer, reused; memory stays the same whatever
// the table's size, and no record costs a system call of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/block.hpp"
#include "dbf/header.hpp"

namespace dbf {

// Where the table's bytes come from.
class Source {
 public:
  virtual ~Source() = default;
  // Reads up to n bytes at offset into `to`: the count read (less at the
  // end of the file), or -1 when the read failed.
  virtual int64_t read_at(uint64_t offset, void* to, std::size_t n) = 0;
};

// The bytes of a table in memory.
class MemorySource : public Source {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  int64_t read_at(uint64_t offset, void* to, std::size_t n) override;

 private:
  std::span<const uint8_t> bytes_;
};

// A file opened by path through the C library.
class StdioSource : public Source {
 public:
  explicit StdioSource(const std::string& path);
  [[nodiscard]] bool ok() const { return file_ != nullptr; }
  // The file's size, or -1.
  [[nodiscard]] int64_t size();
  int64_t read_at(uint64_t offset, void* to, std::size_t n) override;

 private:
  struct Close {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Close> file_;
};

// Reads the header of a table: the reason it is no table, or the empty text.
std::string read_header(Source& source, uint64_t file_size, Header& out);

// mend_header on the bytes of the source: the first records and the last
// byte. A read that fails leaves the header as it was.
Mended mend_header(Source& source, uint64_t file_size, Header& h);

// The files beside a table with its name and one of `extensions` (upper
// case, with the dot), in any case; sorted.
std::vector<std::string> files_beside(const std::string& table_path,
                                      std::span<const std::string_view> extensions);
// The memo files beside a table (kMemoExtensions, in any case), sorted.
std::vector<std::string> memo_files_beside(const std::string& table_path);

enum class Deleted : uint8_t { Skip, Only, All };

// Which records a run reads: numbers from 1, both ends included.
struct Selection {
  Deleted deleted = Deleted::All;
  uint32_t from = 1;
  uint32_t to = std::numeric_limits<uint32_t>::max();
};

class RecordReader {
 public:
  // Reads records `from` to min(`to`, whole_records) of the table. Each
  // block is followed in memory by `overread` more bytes of the file (zero
  // past its end), for readers that run on past a record as the library does.
  RecordReader(Source& source, const Header& header, uint32_t whole_records, uint32_t from,
               uint32_t to, std::size_t block_bytes = Block::preferred_bytes(),
               std::size_t overread = 0);
  // The next block of whole records; empty at the end, or when a read
  // failed (then failed() is true).
  std::span<const uint8_t> next();
  // The number of the first record of the block that next() gave.
  [[nodiscard]] uint32_t first_recno() const { return first_; }
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  Source& source_;
  uint64_t header_size_;
  uint32_t record_size_;
  uint32_t next_;  // the record the next block starts with
  uint32_t last_;
  uint32_t first_ = 0;
  uint32_t per_block_;
  std::size_t overread_;
  Block block_;
  bool failed_ = false;
};

inline bool is_deleted(std::span<const uint8_t> record) {
  return !record.empty() && record[0] == kDeletedFlag;
}

// Calls fn(recno, record bytes) for each selected record, in order; false
// when a read failed. fn gives false to stop early.
template <class Fn>
bool for_each_record(Source& source, const Header& header, uint32_t whole_records,
                     const Selection& sel, Fn&& fn, std::size_t overread = 0) {
  RecordReader reader(source, header, whole_records, sel.from, sel.to, Block::preferred_bytes(),
                      overread);
  const std::size_t size = header.record_size;
  for (auto block = reader.next(); !block.empty(); block = reader.next()) {
    uint32_t recno = reader.first_recno();
    for (std::size_t at = 0; at < block.size(); at += size, ++recno) {
      const auto record = block.subspan(at, size);
      const bool deleted = is_deleted(record);
      if ((sel.deleted == Deleted::Skip && deleted) || (sel.deleted == Deleted::Only && !deleted)) {
        continue;
      }
      if (!fn(recno, record)) return true;
    }
  }
  return !reader.failed();
}

}  // namespace dbf
