// Memo fields (M, G, P) of the table in the current work area, read by the
// DBF library from the .dbt or .fpt file beside it. A memo named but not
// read is null, with a warning on stderr naming the record and field: the
// first few of each field, then how many in all.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dbf/export.hpp"
#include "dbf/memo_file.hpp"

namespace udf::host {

class MemoFiles {
 public:
  // `table` as the user named it (for messages), its header.
  MemoFiles(std::string table, const dbf::Header& header);
  MemoFiles(const MemoFiles&) = delete;
  MemoFiles& operator=(const MemoFiles&) = delete;
  ~MemoFiles() = default;

  // The memo file's OS path, "" when there is none.
  [[nodiscard]] const std::string& path() const { return beside_.path; }
  // The value of memo field `f` (dbf::memo::is_memo_field) of a record.
  dbf::Column::Compute column(const dbf::Field& f);
  // Says how many memos of each field were not read, past the first few.
  void report() const;

 private:
  void failed(uint32_t recno, const dbf::Field& f, dbf::memo::Status why);

  std::string table_;
  dbf::memo::Beside beside_;
  std::map<std::string, uint64_t> failures_;  // by field name
};

}  // namespace udf::host
