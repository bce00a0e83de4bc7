// udf export into MariaDB or MySQL: the script for the mariadb client
// (--format mysql) and the direct load (-o mysql://... or mariadb://...).
#include <cstdio>
#include <filesystem>

#include "dbf/ascii_case.hpp"
#include "host/cli/output.hpp"
#include "host/commands/export_sql.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/library/runtime_errors.hpp"
#include "host/library/table_source.hpp"
#if defined(UDF_HAVE_MARIADB)
#include "db/mysql_load.hpp"
#endif

namespace udf::host {
namespace {

namespace fs = std::filesystem;

// MariaDB's append, truncate and upsert load into a table that is there
// (its columns checked first): a missing one is refused, not made.
db::MysqlMode mode_of(const SqlArgs& a) {
  const std::string& m = a.if_exists;
  if (a.drop || m == "replace") return db::MysqlMode::Replace;
  if (m == "truncate") return db::MysqlMode::Truncate;
  if (m == "upsert") return db::MysqlMode::Upsert;
  return a.no_create || m == "append" ? db::MysqlMode::Append : db::MysqlMode::Create;
}

// Each N and F column's DECIMAL from its header and the digits of its
// texts, a pass over the table of its own; then VARCHARs as LONGTEXT where
// a row of them would not fit. False when the table could not be read.
bool finish_types(const Job& job, const SqlArgs& a, const SqlRows& rows, db::MysqlTable& t) {
  if (!a.digit_columns.empty()) {
    std::vector<dbf::Column> numbers;
    for (const std::size_t i : a.digit_columns) numbers.push_back(rows.columns[i]);
    std::vector<db::Digits> seen;
    RuntimeSource source(job.stream.handle);
    if (!db::scan_digits(source, job.stream.header, job.stream.whole_records, rows.records, numbers,
                         seen)) {
      return false;
    }
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      std::string note;
      t.def.types[a.digit_columns[k]] = db::mysql_decimal(*numbers[k].field, seen[k], note);
      if (!note.empty()) {
        error_line("udf: warning: " + job.table + ": " + numbers[k].field->name + " " + note);
      }
    }
  }
  db::fit_row(t.def.types);
  return true;
}

int run_script(const Job& job, const SqlArgs& a, const db::MysqlTable& t, const SqlRows& rows) {
  OutputSink sink(*job.out);
  db::MysqlScriptWriter writer(sink, rows.decoder, t);
  return write_script(job, a, rows, writer, [&writer] { return writer.finish(); });
}

#if defined(UDF_HAVE_MARIADB)
// Straight into the server; a failure closes the connection, which drops
// the temporary table: nothing of the load stays.
int run_server(const Job& job, const SqlArgs& a, const db::MysqlTable& t, const SqlRows& rows) {
  db::MysqlLoad server(rows.decoder, t);
  if (std::string why = server.connect(a.mysql_url); !why.empty()) {
    return bad_input(server.name(), why);
  }
  if (std::string why = server.begin(); !why.empty()) return bad_input(server.name(), why);
  const db::LoadResult r = load_table_rows(job, rows, server);
  if (!r.read_ok) return read_failed(job.table);
  if (r.refused != 0) return refused_load(job, a, server, r.refused);
  if (!r.write_ok) return bad_input(server.name(), server.error() + "; nothing loaded");
  if (std::string why = server.commit(); !why.empty()) {
    return bad_input(server.name(), why + "; nothing loaded");
  }
  rows.warn(server);
  std::printf("%s\n", (std::to_string(r.records) + " record" + (r.records == 1 ? "" : "s") +
                       " loaded into " + t.name + " (" + server.name() + ")")
                          .c_str());
  return kExitOk;
}
#endif

}  // namespace

int check_mysql_target([[maybe_unused]] Job& job, const std::string& output, SqlArgs& a) {
  a.target = SqlTarget::MysqlScript;
  if (!db::names_mysql(output)) return kGoOn;
#if defined(UDF_HAVE_MARIADB)
  // Never quoted: it may hold what it must not.
  if (std::string why = db::parse_mysql_url(output, a.mysql_url); !why.empty()) {
    return bad_input("the MariaDB URL", why);
  }
  if (const std::string& why = db::load_mariadb(); !why.empty()) return bad_input("export", why);
  a.target = SqlTarget::MysqlServer;
  job.writes_itself = true;
  return kGoOn;
#else
  return usage_error(
      "loading into a server is not in this build (no libmariadb): without -o mysql://, "
      "--format mysql writes a script for the mariadb client",
      "export");
#endif
}

int plan_mysql_table(const Job& job, const dbf::ColumnPlan& plan, SqlArgs& a) {
  db::MysqlTable& t = a.mysql;
  t.name = a.table.empty() ? fs::path(job.table).stem().string() : a.table;
  if (!a.keep_case) t.name = dbf::ascii_lower(t.name);
  if (std::string why = db::mysql_name_fault(t.name); !why.empty()) {
    return bad_input(job.table, "the table's name " + why);
  }
  t.def.name = db::mysql_quote(t.name);
  for (std::size_t i = 0; i < plan.columns.size(); ++i) {
    const dbf::PlannedColumn& c = plan.columns[i];
    std::string name = a.keep_case ? c.name : dbf::ascii_lower(c.name);
    if (std::string why = db::mysql_name_fault(name); !why.empty()) {
      return bad_input(job.table, "the column name " + name.append(" ") + why);
    }
    t.def.columns.push_back(db::mysql_quote(name));
    t.columns.push_back(std::move(name));
    t.def.types.push_back(c.sql);
    // Exact (the default): DECIMAL as wide as the texts; else the plan's.
    const bool exact = a.numeric.empty() || a.numeric == "exact";
    if (exact && db::needs_digits(c)) a.digit_columns.push_back(i);
  }
  if (t.columns.empty()) {
    return bad_input(job.table,
                     "has no fields, and a MariaDB table needs a column: --recno gives one");
  }
  if (std::string why = plan_keys(plan, a.keys, t.def.keys); !why.empty()) {
    return bad_input(job.table, why);
  }
  t.mode = mode_of(a);
  a.def.columns = t.columns;  // the names the load's warnings give
  return kGoOn;
}

int run_mysql(const Job& job, const SqlArgs& a, const SqlRows& rows) {
  db::MysqlTable t = a.mysql;
  if (!finish_types(job, a, rows, t)) return read_failed(job.table);
#if defined(UDF_HAVE_MARIADB)
  if (a.target == SqlTarget::MysqlServer) return run_server(job, a, t, rows);
#endif
  return run_script(job, a, t, rows);
}

}  // namespace udf::host
