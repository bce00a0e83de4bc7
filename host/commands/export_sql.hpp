// udf export's SQL targets: a psql script (--format pgsql), a PostgreSQL
// server through libpq (-o postgresql://..., --db), a SQLite database
// (--format sqlite). The columns are export.cpp's; this adds their SQL
// names and types, the table, and where the rows go.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/rows.hpp"
#include "db/types.hpp"
#include "dbf/codepage.hpp"
#include "dbf/column_plan.hpp"
#include "dbf/formats.hpp"
#include "host/cli/command.hpp"
#include "host/cli/output.hpp"

namespace udf::host {

enum class SqlTarget : uint8_t { None, Script, Server, Sqlite };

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
};

void add_sql_options(CLI::App& app, SqlArgs& a);

// Which target --format, -o and --db ask for (None for csv, jsonl, json),
// and whether the options fit it: kGoOn, or the exit status after the
// message. A SQL target that writes itself tells the driver so.
int check_sql_target(Job& job, const std::string& format, const std::string& output, SqlArgs& a);

// The table's SQL names and types, from the plan; notes on names quoted go
// to stderr.
void plan_sql_table(const Job& job, const dbf::ColumnPlan& plan, SqlArgs& a);

struct SqlRows {
  const std::vector<dbf::Column>& columns;
  const dbf::TextDecoder& decoder;
  const dbf::Selection& records;
  std::function<void(const db::RowWriter&)> warn;  // after a load, for its counts
};

// The load: the exit status, after its message.
int run_sql(const Job& job, const SqlArgs& a, const SqlRows& rows);

}  // namespace udf::host
