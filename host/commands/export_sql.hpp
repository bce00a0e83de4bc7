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
  bool keep_case = false;
  std::string conninfo;  // --db, or -o when it is a postgresql:// URI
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

// Which target --format, -o and --db ask for (None for csv, jsonl, json),
// and whether the options fit it: kGoOn, or the exit status after the
// message. A SQL target that writes itself tells the driver so.
int check_sql_target(Job& job, const std::string& format, const std::string& output, SqlArgs& a);

// The table's SQL names and types, from the plan; notes on names quoted go
// to stderr. kGoOn, or the exit status after the message.
int plan_sql_table(const Job& job, const dbf::ColumnPlan& plan, SqlArgs& a);

struct SqlRows {
  const std::vector<dbf::Column>& columns;
  const dbf::TextDecoder& decoder;
  const dbf::Selection& records;
  std::function<void(const db::RowWriter&)> warn;  // after a load, for its counts
};

// The table's selected records through `writer`, with a progress bar.
db::LoadResult load_table_rows(const Job& job, const SqlRows& rows, db::RowWriter& writer);

// The load: the exit status, after its message.
int run_sql(const Job& job, const SqlArgs& a, const SqlRows& rows);

// MariaDB's parts of the above (export_mysql.cpp).
int check_mysql_target(Job& job, const std::string& output, SqlArgs& a);
int plan_mysql_table(const Job& job, const dbf::ColumnPlan& plan, SqlArgs& a);
int run_mysql(const Job& job, const SqlArgs& a, const SqlRows& rows);

}  // namespace udf::host
