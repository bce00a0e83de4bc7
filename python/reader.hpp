// A table opened for Python: the options checked against its header before
// any record is read, its code page and memo files, and records read into
// DataFrames a range at a time, the GIL released while they are decoded.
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
#include "python/sources.hpp"

namespace udfdll {

// The options as the package checked them (udfdll/_options.py).
struct Options {
  std::optional<std::vector<std::string>> columns;
  std::vector<std::string> dates;
  std::vector<std::string> memos;
  std::string deleted = "skip";
  std::string encoding;  // "" chooses as udf does; "raw" keeps bytes
  bool strict_text = false;
  std::optional<int64_t> start;
  std::optional<int64_t> stop;
  bool recno = false;
  py::object categories;  // None, "auto" or a list of (name, CategoricalDtype or None)
  bool decimal_currency = false;
  bool dates_as_objects = false;
  bool invalid_text = false;
  bool raise_errors = false;
  bool ignore_missing_memo = false;
};

Options options_of(const py::dict& d);

// The table in `o`, opened and checked; raises OSError or ValueError.
dbf::TableFile open_or_raise(Opened& o);

class TableReader {
 public:
  // `memo`: the memo file Python named, where it named one.
  TableReader(Opened table, std::optional<Opened> memo, const Options& options);
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;
  ~TableReader();
  // Records [first, last) of the file, counted from 0, as a DataFrame of
  // at most `limit` rows, its RangeIndex starting at `row0`.
  py::object read(uint32_t first, uint32_t last, int64_t row0, std::optional<int64_t> limit);
  // The records the options select: [begin, end).
  [[nodiscard]] uint32_t begin() const { return begin_; }
  [[nodiscard]] uint32_t end() const { return end_; }
  // The record after the last one the last read() looked at.
  [[nodiscard]] uint32_t read_to() const { return read_to_; }
  // The files let go; read() after it raises ValueError.
  void close();

 private:
  struct Column;
  void plan(const Options& o);
  void open_memo_files(const std::vector<const dbf::Field*>& shown,
                       const std::vector<const dbf::Field*>& dbv_fields);
  void missing_memo(const std::string& what);
  void report(const Column& c, uint64_t rows) const;
  py::object categories_of(const dbf::Field& f);
  Options options_;
  Opened opened_;
  std::optional<Opened> memo_given_;
  dbf::TableFile table_;
  std::optional<dbf::TextDecoder> text_;
  std::optional<dbf::TextDecoder> names_;
  std::string code_page_;
  dbf::memo::Beside memos_;
  std::unique_ptr<dbf::memo::MemoFile> memo_file_;
  std::optional<Opened> dbv_;
  std::unique_ptr<CachedSource> dbv_cache_;
  Shared shared_;
  std::vector<Column> columns_;
  dbf::Deleted deleted_ = dbf::Deleted::Skip;
  uint32_t begin_ = 0;
  uint32_t end_ = 0;
  uint32_t read_to_ = 0;
  bool closed_ = false;
};

}  // namespace udfdll
