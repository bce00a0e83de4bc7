// A table into a SQLite database: one transaction, one prepared insert,
// typed values. Into an existing file, the table is added in a transaction
// of its own (SQLite's journal keeps the file whole); a new database is
// written straight into a private file that the caller puts in place once
// whole, so neither needs journal nor sync, and memory stays small.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/rows.hpp"
#include "db/types.hpp"
#include "dbf/codepage.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// Opens SQLite the first time (db/client_library.hpp): the empty text, or
// why it cannot be, in one line.
const std::string& load_sqlite();

class SqliteWriter : public RowWriter {
 public:
  SqliteWriter(const dbf::TextDecoder& decoder, TableDef table);
  ~SqliteWriter() override;
  // Each gives the empty text, or why not (SQLite's words).
  // The database file at `path`, which exists; `fresh`: an empty file no
  // one else sees until it is whole.
  std::string open(const std::string& path, bool fresh);
  // BEGIN; the table dropped, refused when it exists already, made; the insert.
  std::string begin();
  std::string commit();
  bool row(std::span<const dbf::Value> values) override;
  // Why the last row failed.
  [[nodiscard]] const std::string& why() const { return why_; }

 private:
  std::string exec(const std::string& sql);
  std::string error() const;
  void bind(int at, const dbf::Value& v, std::size_t column);
  const dbf::TextDecoder& decoder_;
  TableDef table_;
  struct Close {
    void operator()(sqlite3* db) const noexcept;
    void operator()(sqlite3_stmt* s) const noexcept;
  };
  std::unique_ptr<sqlite3, Close> db_;
  std::unique_ptr<sqlite3_stmt, Close> insert_;
  std::vector<std::string> texts_;  // a column's text as bound
  std::string why_;
};

}  // namespace db
