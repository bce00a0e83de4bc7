// Rows read from a SQLite database, one at a time, for making tables of
// them: each row the UTF-8 text of each column, as dbf/text_rows.hpp gives
// CSV's, so that types are inferred and values parsed in one place.
//   INTEGER  its decimal text          REAL  its shortest exact text, fixed
//   TEXT     as stored                 NULL  ""
//   BLOB     refused, naming the column and row (no text stands for bytes)
// The database is opened read-only, and the query must be one statement
// that changes nothing: an import never writes to its source.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class SqliteRows {
 public:
  SqliteRows() = default;
  ~SqliteRows();
  SqliteRows(const SqliteRows&) = delete;
  SqliteRows& operator=(const SqliteRows&) = delete;
  // The query prepared on the database at `path`: the empty text, or why
  // not (SQLite's words, or that the query is more than one statement or
  // would change something).
  std::string open(const std::string& path, const std::string& query);
  [[nodiscard]] const std::vector<std::string>& names() const { return names_; }
  // The next row into `values`; false at the end or on a fault (why()).
  bool next(std::vector<std::string>& values);
  [[nodiscard]] const std::string& why() const { return why_; }
  // The row last read, from 1.
  [[nodiscard]] uint64_t row() const { return row_; }

 private:
  std::string error() const;
  struct Close {
    void operator()(sqlite3* db) const noexcept;
    void operator()(sqlite3_stmt* s) const noexcept;
  };
  std::unique_ptr<sqlite3, Close> db_;
  std::unique_ptr<sqlite3_stmt, Close> query_;
  std::vector<std::string> names_;
  std::string why_;
  uint64_t row_ = 0;
};

// `SELECT * FROM "name"`: the name quoted as an identifier ('"' doubled),
// never read as SQL.
std::string select_all_from(const std::string& table);

// A REAL's text: the shortest that reads back as the same double, without
// an exponent ("0.1", "-2.5", "100000000000000000000"); "" for NaN and the
// infinities, which no field holds.
std::string real_text(double d);

}  // namespace db
