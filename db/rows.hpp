// The loop of a load: the selected records, each column's value, one row
// writer (a COPY script, a binary COPY stream, SQLite's inserts).
#pragma once

#include <cstdint>
#include <functional>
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
  explicit RowWriter(std::size_t columns) : invalid_(columns, 0), undecoded_(columns, 0) {}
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

 protected:
  // Whether v fits a column of type t; a misfit is counted and goes as NULL.
  bool fits(const dbf::Value& v, SqlType t, std::size_t column);
  void count_undecoded(std::size_t column) { ++undecoded_[column]; }

 private:
  std::vector<uint64_t> invalid_;
  std::vector<uint64_t> undecoded_;
};

using LoadResult = dbf::ExportResult;

// Each selected record's columns through `writer`. `progress`, when set,
// hears the number of the record reached now and then.
LoadResult load_rows(dbf::Source& source, const dbf::Header& header, uint32_t whole_records,
                     const dbf::Selection& selection, const std::vector<dbf::Column>& columns,
                     RowWriter& writer, const std::function<void(uint32_t)>& progress = {});

// Hex digits (either case) as bytes, appended.
void append_unhexed(std::string_view hex, std::string& out);

}  // namespace db
