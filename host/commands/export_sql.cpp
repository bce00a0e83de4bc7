/*
 * Checks the SQL options of udf export, picks the format from -o and --db, turns the column plan
 * into a table definition and sends the rows to a psql script, a SQLite file, a PostgreSQL server
 * or the MariaDB functions. The calls run in order through one SqlArgs: choose_format, then
 * check_sql_target, which sets target, path, fresh and conninfo, then sql_plan_options and
 * plan_sql_table, which fills def, then run_sql, which dispatches on target. Every load goes
 * through load_table_rows. Under --strict, refused_load turns a stopped load into a message that
 * names the record and the column.
 */
#include "host/commands/export_sql.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "db/copy_text.hpp"
#include "db/names.hpp"
#include "dbf/ascii_case.hpp"
#include "host/cli/output.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/library/runtime_errors.hpp"
#include "host/library/table_source.hpp"
#include "host/os/os.hpp"
#if defined(UDF_HAVE_SQLITE)
#include "db/sqlite.hpp"
#endif
#if defined(UDF_HAVE_LIBPQ)
#include "db/copy_binary.hpp"
#include "db/postgres.hpp"
#include "db/send_ahead.hpp"
#endif

namespace udf::host {
namespace {

namespace fs = std::filesystem;

bool names_server(const std::string& output) {
  return output.starts_with("postgresql://") || output.starts_with("postgres://");
}

// Options of the SQL targets given to another: a usage error, else kGoOn.
int options_fit(const std::string& format, const SqlArgs& a) {
  // Only these three formats take the SQL options; csv, jsonl and json take none of them.
  const bool sql = format == "pgsql" || format == "sqlite" || format == "mysql";
  // --create-schema is not in this list: the check further down refuses it when no --schema is
  // given.
  if (!sql &&
      (!a.table.empty() || a.drop || a.no_create || a.keep_case || !a.conninfo.empty() ||
       !a.numeric.empty() || !a.if_exists.empty() || !a.schema.empty() || !a.keys.empty())) {
    return usage_error(
        "--table, --drop, --no-create, --if-exists, --key, --schema, --keep-case, --numeric and "
        "--db are for --format pgsql, sqlite and mysql",
        "export");
  }
  // Upsert updates rows by key, so a key must be named here; the key is never taken from the
  // record number by default.
  if (a.if_exists == "upsert" && a.keys.empty()) {
    return usage_error("--if-exists upsert updates rows by key: name it with --key", "export");
  }
  if (a.drop && a.no_create) {
    return usage_error("--drop removes the table that --no-create loads into: give one", "export");
  }
  // --drop means the same as --if-exists replace, so the two can be given together, but --drop
  // with any other mode is refused.
  if (a.drop && !a.if_exists.empty() && a.if_exists != "replace") {
    return usage_error("--drop is --if-exists replace: give one", "export");
  }
  // An empty --if-exists, which means fail, passes here, so --no-create given alone is accepted.
  if (a.no_create && (a.if_exists == "fail" || a.if_exists == "replace")) {
    return usage_error("--no-create loads into a table there: --if-exists append or truncate",
                       "export");
  }
  if ((format == "sqlite" || format == "mysql") && !a.schema.empty()) {
    return usage_error("--schema names a PostgreSQL schema: --format pgsql", "export");
  }
  if (a.create_schema && a.schema.empty()) {
    return usage_error("--create-schema creates the schema --schema names: name it", "export");
  }
  if ((format == "sqlite" || format == "mysql") && !a.conninfo.empty()) {
    return usage_error("--db names a PostgreSQL server: --format pgsql", "export");
  }
  return kGoOn;
}

#if defined(UDF_HAVE_SQLITE)
// A SQLite database that exists is written in place, never over an input
// nor anything but a regular file; a new one through the safe output, by
// the name it has while private.
int sqlite_path(Job& job, const std::string& output, SqlArgs& a) {
  // A database cannot be written to standard output, so "-" and an empty -o are refused.
  if (output.empty() || output == "-") {
    return usage_error("--format sqlite writes a database file: name it with -o FILE.db", "export");
  }
  a.path = output;
  // Tells the driver that this target opens and writes its own file.
  job.writes_itself = true;
  std::error_code ec;
  // The error_code overload does not throw: a missing path gives a status that fs::exists reports
  // false for, so the database is fresh.
  const fs::file_status st = fs::status(output, ec);
  a.fresh = !fs::exists(st);
  if (a.fresh) return kGoOn;
  // A directory, a device or a pipe is refused before SQLite opens it.
  if (!fs::is_regular_file(st)) return bad_input(output, "is no regular file: no database here");
  // When the output's identity is not known, the test below refuses no input.
  const auto id = os::file_identity(output);
  for (const std::string& in : job.inputs) {
    if (id && os::file_identity(in) == id) {
      return bad_input(output, "is an input of this command; nothing written");
    }
  }
  return kGoOn;
}
#endif

}  // namespace

// Worked case: "--format csv -o t.db" names sqlite, so it gives "-o t.db names a SQLite database,
// and --format csv another format: give one".
int choose_format(std::string& format, const std::string& output, const SqlArgs& a) {
  const std::string ext = fs::path(output).extension().string();
  std::string named;
  // A server is checked first, so "--db ... -o x.db" names pgsql. The extension test is
  // case-sensitive, so ".DB" names nothing.
  if (names_server(output) || !a.conninfo.empty()) {
    named = "pgsql";
  } else if (db::names_mysql(output)) {
    named = "mysql";
  } else if (ext == ".db" || ext == ".sqlite" || ext == ".sqlite3") {
    named = "sqlite";
  }
  if (format.empty()) {
    // With no --format, "-o out.sqlite3" gives sqlite and "-o out.txt" gives csv.
    format = named.empty() ? "csv" : named;
    return kGoOn;
  }
  // A given --format stands when the output names no database kind, or names the same one.
  if (named.empty() || named == format) return kGoOn;
  // The message points at --db when it was given, since that option decided the kind, and at -o
  // otherwise.
  const std::string target = a.conninfo.empty() ? "-o " + output : std::string("--db");
  const char* kind = named == "pgsql" ? "PostgreSQL" : named == "mysql" ? "MariaDB" : "SQLite";
  return usage_error(target + " names a " + kind + " database, and --format " + format +
                         " another format: give one",
                     "export");
}

void add_sql_options(CLI::App& app, SqlArgs& a) {
  app.add_option("--table", a.table, "pgsql, sqlite, mysql: the table's name (default: the file's)")
      ->type_name("NAME");
  app.add_flag("--drop", a.drop, "pgsql, sqlite, mysql: drop a table of that name first");
  app.add_flag("--no-create", a.no_create, "pgsql, sqlite, mysql: load into a table that exists");
  // IsMember limits the values to these five; left empty, the option means fail.
  app.add_option("--if-exists", a.if_exists,
                 "pgsql, sqlite, mysql: a table of that name there: fail (the default), replace "
                 "it (as --drop), append the rows, truncate it first, or upsert by --key")
      ->check(CLI::IsMember({"fail", "replace", "append", "truncate", "upsert"}))
      ->type_name("WHICH");
  // The delimiter splits "--key a,b" into two keys, kept in the order given.
  app.add_option("--key", a.keys, "pgsql, sqlite, mysql: the primary key's fields (a new table's)")
      ->delimiter(',')
      ->type_name("F,...");
  app.add_option("--schema", a.schema, "pgsql: the table in this schema")->type_name("NAME");
  app.add_flag("--create-schema", a.create_schema, "pgsql: create the --schema when missing");
  app.add_flag("--keep-case", a.keep_case,
               "pgsql, sqlite, mysql: column names as written, not lower case");
  // Left empty, the option means exact, as sql_plan_options maps it.
  app.add_option("--numeric", a.numeric,
                 "pgsql, sqlite, mysql: N and F as exact numeric (the default), declared "
                 "numeric(w,d)/integer/bigint, or double")
      ->check(CLI::IsMember({"exact", "declared", "double"}))
      ->type_name("WHICH");
  app.add_option("--db", a.conninfo, "pgsql: load into this PostgreSQL server (libpq's CONNINFO)")
      ->type_name("CONNINFO");
}

int check_sql_target([[maybe_unused]] Job& job, const std::string& format,
                     const std::string& output, SqlArgs& a) {
  // Option conflicts are refused before any library is loaded or any file is looked at.
  if (const int s = options_fit(format, a); s != kGoOn) return s;
  if (format == "mysql") return check_mysql_target(job, output, a);
  if (format == "sqlite") {
#if defined(UDF_HAVE_SQLITE)
    // The target is set before the library and path checks, but a failure in them stops the export
    // anyway.
    a.target = SqlTarget::Sqlite;
    // A non-empty reason from db::load_sqlite stops the export before the output is looked at.
    if (const std::string& why = db::load_sqlite(); !why.empty()) return bad_input("export", why);
    return sqlite_path(job, output, a);
#else
    return usage_error(
        "--format sqlite is not in this build (no SQLite library): --format pgsql "
        "writes a script",
        "export");
#endif
  }
  // Formats other than the SQL ones leave target at None and go on.
  if (format != "pgsql") return kGoOn;
  a.target = SqlTarget::Script;
  // pgsql with no server named writes a script to the output.
  if (!names_server(output) && a.conninfo.empty()) return kGoOn;
#if defined(UDF_HAVE_LIBPQ)
  if (names_server(output) && !a.conninfo.empty()) {
    return usage_error("-o postgresql://... and --db both name a server: give one", "export");
  }
  // A URI given as -o serves as the connection string from here on.
  if (a.conninfo.empty()) a.conninfo = output;
  if (const std::string& why = db::load_libpq(); !why.empty()) return bad_input("export", why);
  // Never quoted: it may hold what it must not.
  if (std::string why = db::conninfo_fault(a.conninfo); !why.empty()) {
    return bad_input("the connection string", why);
  }
  // Server is set only after the library and the connection string pass their checks.
  a.target = SqlTarget::Server;
  job.writes_itself = true;
  return kGoOn;
#else
  return usage_error(
      "loading into a server is not in this build (no libpq): without --db and "
      "postgresql://, --format pgsql writes a script for psql",
      "export");
#endif
}

std::string plan_keys(const dbf::ColumnPlan& plan, const std::vector<std::string>& names,
                      std::vector<std::size_t>& keys) {
  // A record-number column matches the name "recno" in any case; a field column matches its
  // field's name in any case; a column with neither never matches.
  const auto is = [](const dbf::PlannedColumn& c, const std::string& name) {
    return c.source == dbf::ColumnSource::Recno
               ? dbf::ascii_lower(name) == "recno"
               : c.field != nullptr && dbf::ascii_lower(c.field->name) == dbf::ascii_lower(name);
  };
  // For each name the first matching column is taken. Example: "--key id" over the columns RECNO
  // and ID gives keys {1}. A name given twice adds its index twice.
  for (const std::string& name : names) {
    std::size_t i = 0;
    while (i < plan.columns.size() && !is(plan.columns[i], name)) ++i;
    // On a miss, the indices already pushed for earlier names stay in keys.
    if (i == plan.columns.size()) return "--key " + name + ": no column of that field";
    keys.push_back(i);
  }
  // With no --key, every record-number column becomes the key, and a plan without one leaves keys
  // empty.
  for (std::size_t i = 0; names.empty() && i < plan.columns.size(); ++i) {
    if (plan.columns[i].source == dbf::ColumnSource::Recno) keys.push_back(i);
  }
  return {};
}

int strict_refusal(const Job& job, const std::string& column, uint32_t recno) {
  // Example: record 7 and column price give "record 7, column price: a value not written…"; an
  // empty column leaves out the column part.
  return bad_input(job.table, "record " + std::to_string(recno) +
                                  (column.empty() ? "" : ", column " + column) +
                                  ": a value not written as the table holds it (--strict); "
                                  "nothing written");
}

void sql_plan_options(const SqlArgs& a, dbf::PlanOptions& options) {
  // An empty or unknown --numeric maps to Exact.
  options.numeric = a.numeric == "declared" ? dbf::NumericMode::Declared
                    : a.numeric == "double" ? dbf::NumericMode::Double
                                            : dbf::NumericMode::Exact;
  // Only the PostgreSQL targets get the reserved system column names; SQLite gets none.
  if (a.target == SqlTarget::Script || a.target == SqlTarget::Server) {
    options.reserved = db::postgres_system_columns();
  }
}

int plan_sql_table(const Job& job, const dbf::ColumnPlan& plan, SqlArgs& a) {
  if (a.target == SqlTarget::MysqlScript || a.target == SqlTarget::MysqlServer) {
    // MariaDB's table is planned by its own function, and def is left as it was.
    return plan_mysql_table(job, plan, a);
  }
  db::TableDef& t = a.def;
  // The default name is the table file's stem, so "data/Shop.dbf" gives "Shop" before identifier
  // applies --keep-case.
  const std::string table = a.table.empty() ? fs::path(job.table).stem().string() : a.table;
  t.name = db::identifier(table, a.keep_case);
  std::vector<std::string> names;
  // The names go through column_names together, so it can see clashes between them; their SQL
  // forms keep the plan's order.
  for (const dbf::PlannedColumn& c : plan.columns) names.push_back(c.name);
  db::Names sql = db::column_names(std::move(names), a.keep_case);
  for (const std::string& note : sql.notes) error_line("udf: note: " + job.table + ": " + note);
  t.columns = std::move(sql.sql);
  // types and affinities run parallel to columns, index by index.
  for (std::size_t i = 0; i < plan.columns.size(); ++i) {
    t.types.push_back(plan.columns[i].sql);
    t.affinities.push_back(plan.columns[i].affinity);
  }
  if (std::string why = plan_keys(plan, a.keys, t.keys); !why.empty()) {
    return bad_input(job.table, why);
  }
  // options_fit has already refused --drop with any mode but replace, so --drop can stand in for
  // the mode here.
  const std::string mode = a.drop ? "replace" : a.if_exists;
  t.drop = mode == "replace";
  t.create = !a.no_create;
  // keep holds only while creating. Example: append alone gives create=true and keep=true; append
  // with --no-create gives create=false and keep=false.
  t.keep = t.create && (mode == "append" || mode == "truncate" || mode == "upsert");
  t.upsert = mode == "upsert";
  t.empty = mode == "truncate";
  std::vector<std::string> all = {t.name};
  if (!a.schema.empty()) {
    t.schema = db::identifier(a.schema, a.keep_case);
    t.create_schema = a.create_schema;
    // From here on the name is schema-qualified, but all holds the two parts apart for the length
    // check.
    t.name = t.schema + "." + t.name;
    all.push_back(t.schema);
  }
  // The byte limit below applies only to PostgreSQL; SQLite and the script writers pass.
  if (a.target != SqlTarget::Script && a.target != SqlTarget::Server) return kGoOn;
  // The server would shorten a longer name, and so load or drop another.
  all.insert(all.end(), t.columns.begin(), t.columns.end());
  for (const std::string& id : all) {
    // The length is counted on the unquoted name, in bytes, so a name of multibyte characters can
    // go over with fewer characters.
    if (const std::string n = db::unquoted(id); n.size() > db::kPostgresNameBytes) {
      return bad_input(job.table, "the name " + id + " is " + std::to_string(n.size()) +
                                      " bytes long, and PostgreSQL's hold " +
                                      std::to_string(db::kPostgresNameBytes) +
                                      " at most: give a shorter one");
    }
  }
  return kGoOn;
}

namespace {

int run_script(const Job& job, const SqlArgs& a, const SqlRows& rows) {
  // The COPY script goes to the job's output through a sink; the writer's finish writes the
  // script's tail.
  OutputSink sink(*job.out);
  db::CopyScriptWriter writer(sink, rows.decoder, a.def);
  return write_script(job, a, rows, writer, [&writer] { return writer.finish(); });
}

#if defined(UDF_HAVE_SQLITE)
// The table into the database at `path`; `fresh`: a private new file.
int load_sqlite(const Job& job, const SqlArgs& a, const SqlRows& rows, const std::string& path) {
  db::SqliteWriter writer(rows.decoder, a.def);
  // open, begin, load and commit come in that order; any failure returns before commit, so nothing
  // is committed.
  if (std::string why = writer.open(path, a.fresh); !why.empty()) return bad_input(a.path, why);
  if (std::string why = writer.begin(); !why.empty()) return bad_input(a.path, why);
  const db::LoadResult r = load_table_rows(job, rows, writer);
  if (!r.read_ok) return read_failed(job.table);
  // A --strict refusal is checked before write_ok, so its message, which names the record and
  // column, wins over the writer's.
  if (r.refused != 0) return refused_load(job, a, writer, r.refused);
  if (!r.write_ok) return bad_input(a.path, writer.why());
  if (std::string why = writer.commit(); !why.empty()) return bad_input(a.path, why);
  // Warnings about counts are printed only after a successful commit.
  rows.warn(writer);
  return kExitOk;
}

// Into the file in place, or (new) into a file beside it that takes its
// place once whole and closed.
int run_sqlite(const Job& job, const SqlArgs& a, const SqlRows& rows) {
  // A table with no fields and no --recno has no columns, and SQLite cannot create a table with no
  // column.
  if (a.def.columns.empty()) {
    return bad_input(job.table,
                     "has no fields, and a SQLite table needs a column: --recno gives one");
  }
  // An existing database is loaded in place; the table definition decides whether it is dropped,
  // created or appended to.
  if (!a.fresh) return load_sqlite(job, a, rows, a.path);
  // A new database is built under the temporary name of the output, and the named file is
  // committed only after a load that returns kExitOk.
  Output out(a.path);
  if (std::string why = out.open_named(job.inputs); !why.empty()) return bad_input(a.path, why);
  const int status = load_sqlite(job, a, rows, out.temp_name());
  if (status == kExitOk && !out.commit()) return bad_input(a.path, out.why());
  return status;
}
#endif

#if defined(UDF_HAVE_LIBPQ)
// The server's error with the record its "COPY t, line N" names: the Nth
// of the records loaded.
std::string with_record(const Job& job, const dbf::Selection& records, const std::string& why) {
  // The number after ", line " is parsed; digits that fail to parse give 0, and the message comes
  // back unchanged.
  const std::size_t at = why.find(", line ");
  if (at == std::string::npos) return why;
  const uint64_t line = std::strtoull(why.c_str() + at + 7, nullptr, 10);
  uint64_t n = 0;
  uint32_t found = 0;
  RuntimeSource source(job.stream.handle);
  // Walks the same selected records the load sent and counts them. found holds the record number
  // of the last one seen, and the callback returns false once the count reaches line.
  dbf::for_each_record(source, job.stream.header, job.stream.whole_records, records,
                       [&](uint32_t recno, std::span<const uint8_t>) {
                         found = recno;
                         return ++n < line;
                       });
  // When the count does not end exactly at line, for example when fewer records were selected, the
  // server's text is returned as it was.
  if (n != line || line == 0) return why;
  const std::size_t end = why.back() == ')' ? why.size() - 1 : why.size();
  return why.substr(0, end) + ", record " + std::to_string(found) + why.substr(end);
}

// Straight into the server, binary COPY, one transaction: a read that fails
// or a value the column cannot hold rolls it all back.
int run_server(const Job& job, const SqlArgs& a, const SqlRows& rows) {
  db::PostgresLoad server;
  if (std::string why = server.connect(a.conninfo); !why.empty()) {
    return bad_input(server.name(), why);
  }
  if (std::string why = server.begin(a.def); !why.empty()) return bad_input(server.name(), why);
  // The rows made here while the thread sends the last block to the server.
  db::SendAhead ahead(server);
  db::CopyBinaryWriter writer(ahead, rows.decoder, a.def);
  const db::LoadResult r = load_table_rows(job, rows, writer);
  // finish is called only when the read and every write succeeded.
  const bool made = r.read_ok && r.write_ok && writer.finish();
  // ahead.finish runs first, whether or not the load succeeded, so the sending side is always
  // wound up before the result is checked.
  if (!ahead.finish(made) || !made) {
    const std::string why = !r.read_ok ? "the table could not be read" : writer.why();
    // The server's name and last error are kept before abort, and the message after it uses them.
    const std::string name = server.name();
    const std::string error = server.error();
    server.abort(why.empty() ? "udf export stopped" : why);
    if (!r.read_ok) return read_failed(job.table);
    if (r.refused != 0) return refused_load(job, a, writer, r.refused);
    // With no writer reason, the server's own error is reported.
    return bad_input(name, why.empty() ? error : why + "; nothing loaded");
  }
  // The load is checked only at commit, so some refusals surface here; with_record adds the record
  // that the server's line number points to.
  if (std::string why = server.commit(); !why.empty()) {
    return bad_input(server.name(), with_record(job, rows.records, why) + "; nothing loaded");
  }
  rows.warn(writer);
  // Example: 1 record gives "1 record loaded into shop (…)"; any other count gives "records".
  std::printf("%s\n", (std::to_string(r.records) + " record" + (r.records == 1 ? "" : "s") +
                       " loaded into " + a.def.name + " (" + server.name() + ")")
                          .c_str());
  return kExitOk;
}
#endif

}  // namespace

int write_script(const Job& job, const SqlArgs& a, const SqlRows& rows, db::RowWriter& writer,
                 const std::function<bool()>& finish) {
  // Failures are reported in this order: a read failure, then a --strict refusal, then a write
  // failure, and finish is not called when a write failed.
  const db::LoadResult r = load_table_rows(job, rows, writer);
  if (!r.read_ok) return read_failed(job.table);
  if (r.refused != 0) return refused_load(job, a, writer, r.refused);
  if (!r.write_ok || !finish()) return bad_input(job.out->name(), job.out->why());
  rows.warn(writer);
  return kExitOk;
}

db::LoadResult load_table_rows(const Job& job, const SqlRows& rows, db::RowWriter& writer) {
  RuntimeSource source(job.stream.handle);
  // The bar is sized by the table's whole record count and moved by each loaded record's number.
  Progress progress("udf export " + fs::path(job.table).filename().string(),
                    job.stream.whole_records, 200000, rows.progress);
  return db::load_rows(
      source, job.stream.header, job.stream.whole_records, rows.records, rows.columns, writer,
      [&progress](uint32_t recno) { progress.update(recno); }, rows.strict);
}

// Picks the first column whose invalid, undecoded or NUL counts are nonzero. The loop stops at the
// last column, so the last one is named when none has a count. Example: counts 0, 0 and 2 name the
// third column.
int refused_load(const Job& job, const SqlArgs& a, const db::RowWriter& w, uint32_t recno) {
  const std::vector<std::string>& names = a.def.columns;
  std::size_t i = 0;
  while (i + 1 < names.size() && w.invalid()[i] + w.undecoded()[i] + w.nul()[i] == 0) ++i;
  // With no columns, the message names no column.
  return strict_refusal(job, names.empty() ? "" : names[i], recno);
}

int run_sql(const Job& job, const SqlArgs& a, const SqlRows& rows) {
  // a.target must have been set by check_sql_target and a.def by plan_sql_table. The default case
  // takes Script, and so does any target this build has no case for.
  switch (a.target) {
#if defined(UDF_HAVE_SQLITE)
    case SqlTarget::Sqlite:
      return run_sqlite(job, a, rows);
#endif
#if defined(UDF_HAVE_LIBPQ)
    case SqlTarget::Server:
      return run_server(job, a, rows);
#endif
    case SqlTarget::MysqlScript:
    case SqlTarget::MysqlServer:
      return run_mysql(job, a, rows);
    default:
      return run_script(job, a, rows);
  }
}

}  // namespace udf::host
