// A table opened for Python: the options checked against its header before
// any record is read, its code page and memo files, and records read into
// DataFrames a range at a time.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/codepage.hpp"
#include "dbf/table_file.hpp"
#include "python/cached_source.hpp"
#include "python/columns.hpp"

namespace udfdll {

struct Options {
  std::optional<std::vector<std::string>> columns;
  std::vector<std::string> dates;
  std::vector<std::string> memos;
  std::string deleted = "skip";
  std::string encoding;  // "" chooses as udf does; "raw" keeps bytes
  std::optional<int64_t> start;
  std::optional<int64_t> stop;
  bool recno = false;
  py::object categories;  // None, "auto" or a list of names
  std::string currency = "float";
};

// The named path, opened and checked; raises OSError or ValueError.
dbf::TableFile open_or_raise(const std::string& path);

class TableReader {
 public:
  TableReader(const std::string& path, const Options& options);
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;
  ~TableReader();
  // Records [first, last) of the file, counted from 0, as a DataFrame.
  py::object read(uint32_t first, uint32_t last);
  // The records the options select: [begin, end).
  [[nodiscard]] uint32_t begin() const { return begin_; }
  [[nodiscard]] uint32_t end() const { return end_; }

 private:
  struct Column;
  void plan(const Options& o);
  void open_memo_files(const std::vector<const dbf::Field*>& shown,
                       const std::vector<const dbf::Field*>& dbv_fields);
  void warn_counts(const Column& c, uint64_t rows) const;
  dbf::TableFile table_;
  std::optional<dbf::TextDecoder> text_;
  std::optional<dbf::TextDecoder> names_;
  dbf::memo::Beside memos_;
  std::unique_ptr<dbf::StdioSource> dbv_;
  std::unique_ptr<CachedSource> dbv_cache_;
  Shared shared_;
  std::vector<Column> columns_;
  dbf::Deleted deleted_ = dbf::Deleted::Skip;
  bool recno_ = false;
  uint32_t begin_ = 0;
  uint32_t end_ = 0;
};

}  // namespace udfdll
