// A table straight into a PostgreSQL server through libpq: one transaction
// (BEGIN, DROP and CREATE as the options say, a binary COPY, COMMIT), so a
// load that fails leaves the database as it was.
#pragma once

#include <memory>
#include <string>

#include "db/types.hpp"
#include "dbf/formats.hpp"

struct pg_conn;
struct pg_result;

namespace db {

// Opens libpq the first time (db/client_library.hpp): the empty text, or
// why it cannot be, in one line.
const std::string& load_libpq();

// Why a connection string may not be used (one line that quotes none of
// it), or the empty text: it must parse, and hold no password, which the
// process list would show.
std::string conninfo_fault(const std::string& conninfo);

class PostgresLoad : public dbf::Sink {
 public:
  PostgresLoad();
  PostgresLoad(const PostgresLoad&) = delete;
  PostgresLoad& operator=(const PostgresLoad&) = delete;
  ~PostgresLoad() override;
  // Each gives the empty text, or why not (the server's words).
  std::string connect(const std::string& conninfo);
  // The connection's client encoding is UTF-8.
  // BEGIN, the table (one there, with --no-create: its columns and types
  // checked), and COPY ... FROM STDIN in the binary format.
  std::string begin(const TableDef& table);
  // The COPY's data.
  bool write(std::string_view bytes) override;
  // Ends the COPY, moves an upsert's rows from its staging table, commits.
  std::string commit();
  // Ends the COPY as failed: the transaction rolls back.
  void abort(const std::string& why);
  // The server, as messages name it: "PostgreSQL at HOST, database DB".
  [[nodiscard]] std::string name() const;
  [[nodiscard]] std::string error() const;

 private:
  std::string exec(const std::string& sql, int expected);
  std::string check_table(const TableDef& t);
  struct Finish {
    void operator()(pg_conn* c) const noexcept;
  };
  struct Clear {
    void operator()(pg_result* r) const noexcept;
  };
  std::unique_ptr<pg_conn, Finish> conn_;
  std::string after_copy_;  // before COMMIT: an upsert's insert from its staging table
};

}  // namespace db
