// udf export's SQL targets: a psql script (--format pgsql), a PostgreSQL
// server through libpq (-o postgresql://..., --db), a SQLite database
// (--format sqlite), a script for the mariadb client (--format mysql) or a
// MariaDB or MySQL server through libmariadb (-o mysql://...; those in
// export_mysql.cpp). The columns are export.cpp's; this adds their SQL
// names and types, the table, and where the rows go.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/mysql.hpp"
#include "db/mysql_url.hpp"
#include "db/rows.hpp"
#include "db/types.hpp"
#include "dbf/codepage.hpp"
#include "dbf/column_plan.hpp"
#include "dbf/formats.hpp"
#include "host/cli/command.hpp"
#include "host/cli/output.hpp"

namespace udf::host {

enum class SqlTarget : uint8_t { None, Script, Server, Sqlite, MysqlScript, MysqlServer };

struct SqlArgs {
  std::string table;  // --table; the table file's name when empty
  bool drop = false;
  bool no_create = false;
  std::string if_exists;  // --if-exists: fail (when empty), replace, append, truncate, upsert
  std::vector<std::string> keys;  // --key: the primary key's fields
  std::string schema;             // --schema
  bool create_schema = false;
  bool keep_case = false;
  std::string conninfo;  // --db, or -o when it is a postgresql:// URI
  std::string numeric;   // --numeric: exact (when empty), declared or double
  // What the checks found, for the run.
  SqlTarget target = SqlTarget::None;
  std::string path;    // --format sqlite: the database file
  bool fresh = false;  // --format sqlite: none there yet, made beside it
  db::TableDef def;
  // MariaDB's: the server, the table, the N and F columns whose DECIMAL
  // takes the digits of their stored texts.
  db::MysqlUrl mysql_url;
  db::MysqlTable mysql;
  std::vector<std::size_t> digit_columns;
};

void add_sql_options(CLI::App& app, SqlArgs& a);

// --format as given, or (when not) as the target names it: pgsql for -o
// postgresql://... or --db, sqlite for -o FILE.db, .sqlite or .sqlite3, else
// csv. kGoOn, or a usage error for a --format the target contradicts.
int choose_format(std::string& format, const std::string& output, const SqlArgs& a);

// Which target --format, -o and --db ask for (None for csv, jsonl, json),
// and whether the options fit it: kGoOn, or the exit status after the
// message. A SQL target that writes itself tells the driver so.
int check_sql_target(Job& job, const std::string& format, const std::string& output, SqlArgs& a);

// How the plan should make the SQL columns: N and F by --numeric, and a
// PostgreSQL table's own column names taken.
void sql_plan_options(const SqlArgs& a, dbf::PlanOptions& options);

// The table's SQL names and types, from the plan; notes on names quoted go
// to stderr. kGoOn, or the exit status after the message (a name PostgreSQL
// would shorten).
int plan_sql_table(const Job& job, const dbf::ColumnPlan& plan, SqlArgs& a);

struct SqlRows {
  const std::vector<dbf::Column>& columns;
  const dbf::TextDecoder& decoder;
  const dbf::Selection& records;
  bool strict;  // stop at the first value not written as the table holds it
  ProgressShown progress;
  std::function<void(const db::RowWriter&)> warn;  // after a load, for its counts
};

// --strict's error: the record and column of the first value not written
// as the table holds it.
// The columns of --key's fields (the record number by default, when it is
// a column); why not, for a name that is no column's.
std::string plan_keys(const dbf::ColumnPlan& plan, const std::vector<std::string>& names,
                      std::vector<std::size_t>& keys);
int strict_refusal(const Job& job, const std::string& column, uint32_t recno);
// The same for a load that stopped there: its column from the writer's counts.
int refused_load(const Job& job, const SqlArgs& a, const db::RowWriter& w, uint32_t recno);

// The table's selected records through `writer`, with a progress bar.
db::LoadResult load_table_rows(const Job& job, const SqlRows& rows, db::RowWriter& writer);
// A script's rows through `writer` into the output, then `finish` (its
// tail): the exit status, after its message.
int write_script(const Job& job, const SqlArgs& a, const SqlRows& rows, db::RowWriter& writer,
                 const std::function<bool()>& finish);

// The load: the exit status, after its message.
int run_sql(const Job& job, const SqlArgs& a, const SqlRows& rows);

// MariaDB's parts of the above (export_mysql.cpp).
int check_mysql_target(Job& job, const std::string& output, SqlArgs& a);
int plan_mysql_table(const Job& job, const dbf::ColumnPlan& plan, SqlArgs& a);
int run_mysql(const Job& job, const SqlArgs& a, const SqlRows& rows);

}  // namespace udf::host
