// The loop of a load: the selected records, each column's value, one row
// writer (a COPY script, a binary COPY stream, SQLite's inserts).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/types.hpp"
#include "dbf/export.hpp"
#include "dbf/formats.hpp"
#include "dbf/reader.hpp"
#include "dbf/values.hpp"

namespace db {

class RowWriter {
 public:
  explicit RowWriter(std::size_t columns)
      : invalid_(columns, 0), undecoded_(columns, 0), nul_(columns, 0) {}
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;
  virtual ~RowWriter() = default;
  // One record's values, a column each; false stops the load.
  virtual bool row(std::span<const dbf::Value> values) = 0;
  // Per column, values missing for bytes that were not blank (a date that
  // is none, text in a number field): written as NULL.
  [[nodiscard]] const std::vector<uint64_t>& invalid() const { return invalid_; }
  // Per column, texts that held bytes the code page lacks (as U+FFFD).
  [[nodiscard]] const std::vector<uint64_t>& undecoded() const { return undecoded_; }
  // Per column, texts that held NUL bytes, which PostgreSQL's text cannot:
  // left out.
  [[nodiscard]] const std::vector<uint64_t>& nul() const { return nul_; }
  // How many values so far were written otherwise than the table holds them.
  [[nodiscard]] uint64_t changed() const { return changed_; }

 protected:
  // Whether v fits a column of type t; a misfit is counted and goes as NULL.
  bool fits(const dbf::Value& v, SqlType t, std::size_t column);
  void count_undecoded(std::size_t column) { ++undecoded_[column], ++changed_; }
  void count_nul(std::size_t column) { ++nul_[column], ++changed_; }

 private:
  std::vector<uint64_t> invalid_;
  std::vector<uint64_t> undecoded_;
  std::vector<uint64_t> nul_;
  uint64_t changed_ = 0;
};

using LoadResult = dbf::ExportResult;

// Each selected record's columns through `writer`. `progress`, when set,
// hears the number of the record reached now and then. `strict` stops at the
// first value not written as the table holds it (LoadResult::refused).
LoadResult load_rows(dbf::Source& source, const dbf::Header& header, uint32_t whole_records,
                     const dbf::Selection& selection, const std::vector<dbf::Column>& columns,
                     RowWriter& writer, const std::function<void(uint32_t)>& progress = {},
                     bool strict = false);

// A number as a whole one that int64 holds exactly ("12", "12.00",
// "1.5e10"); none for a fraction, or past int64 or a double's exact range.
std::optional<int64_t> whole_number(const dbf::Value& v);
// Whether a double keeps every digit of the number: 15 significant at most.
bool double_keeps(const dbf::Value& v);
// Whether a number fits a column of type t (integer, bigint, numeric(w,d),
// double precision): its whole digits within the bounds, finite.
bool number_fits(const dbf::Value& v, SqlType t);

// Hex digits (either case) as bytes, appended.
void append_unhexed(std::string_view hex, std::string& out);

}  // namespace db
