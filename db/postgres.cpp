#include "db/postgres.hpp"

#include <algorithm>

#include "db/libpq_api.hpp"
#include "db/names.hpp"

namespace db {

void PostgresLoad::Finish::operator()(pg_conn* c) const noexcept { libpq().PQfinish(c); }
void PostgresLoad::Clear::operator()(pg_result* r) const noexcept { libpq().PQclear(r); }

std::string conninfo_fault(const std::string& conninfo) {
  if (const std::string& why = load_libpq(); !why.empty()) return why;
  char* err = nullptr;
  PQconninfoOption* options = libpq().PQconninfoParse(conninfo.c_str(), &err);
  // libpq's message may quote the string, and with it a password: not shown.
  libpq().PQfreemem(err);
  if (options == nullptr) return "is no connection string libpq reads";
  bool password = false;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    password = password ||
               (std::string_view(o->keyword) == "password" && o->val != nullptr && *o->val != '\0');
  }
  libpq().PQconninfoFree(options);
  if (!password) return {};
  return "holds a password, which the process list would show: give it in PGPASSWORD, "
         "~/.pgpass or the file PGPASSFILE names";
}

PostgresLoad::PostgresLoad() = default;
PostgresLoad::~PostgresLoad() = default;

std::string PostgresLoad::error() const {
  const std::string all = conn_ ? libpq().PQerrorMessage(conn_.get()) : "out of memory";
  // libpq's further lines are guesses ("This probably means ..."), tab-indented;
  // the server's CONTEXT line says where in a COPY ("COPY t, line 3, column name").
  std::string e = all.substr(0, all.find('\n'));
  while (!e.empty() && e.back() == ' ') e.pop_back();
  if (const std::size_t at = all.find("\nCONTEXT:  "); at != std::string::npos) {
    const std::size_t from = at + 11;
    e += " (" + all.substr(from, all.find('\n', from) - from) + ")";
  }
  return e;
}

std::string PostgresLoad::name() const {
  if (!conn_ || libpq().PQstatus(conn_.get()) != CONNECTION_OK) return "the PostgreSQL server";
  return std::string("PostgreSQL at ") + libpq().PQhost(conn_.get()) + ", database " +
         libpq().PQdb(conn_.get());
}

std::string PostgresLoad::connect(const std::string& conninfo) {
  if (const std::string& why = load_libpq(); !why.empty()) return why;
  conn_.reset(libpq().PQconnectdb(conninfo.c_str()));
  if (!conn_ || libpq().PQstatus(conn_.get()) != CONNECTION_OK) return error();
  // We send UTF-8 whatever PGCLIENTENCODING or the locale say: the server
  // converts it into the database's encoding, or refuses what it lacks.
  if (libpq().PQsetClientEncoding(conn_.get(), "UTF8") != 0) return error();
  // The server's notices (a DROP IF EXISTS of no table) are no news here.
  libpq().PQsetNoticeProcessor(
      conn_.get(), [](void*, const char*) {}, nullptr);
  return {};
}

std::string PostgresLoad::exec(const std::string& sql, int expected) {
  PGresult* r = libpq().PQexec(conn_.get(), sql.c_str());
  const bool ok = libpq().PQresultStatus(r) == expected;
  libpq().PQclear(r);
  return ok ? std::string() : error();
}

std::string PostgresLoad::begin(const TableDef& t) {
  const std::string sql = "BEGIN;\n" + drop_and_create(t, Dialect::Postgres);
  if (std::string why = exec(sql, PGRES_COMMAND_OK); !why.empty()) return why;
  if (!t.create || t.keep) {
    if (std::string why = check_table(t); !why.empty()) return why;
  }
  after_copy_ = t.upsert ? upsert_from_staging(t) : std::string();
  return exec("COPY " + copy_target(t) + " FROM STDIN (FORMAT binary)", PGRES_COPY_IN);
}

// A table there, loaded into: each of our columns must be one of its own,
// of a type that takes what binary COPY sends, before any row goes.
std::string PostgresLoad::check_table(const TableDef& t) {
  const char* sql =
      "SELECT a.attname, t.typname, format_type(a.atttypid, a.atttypmod)"
      " FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid"
      " WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped";
  const char* name = t.name.c_str();
  const std::unique_ptr<PGresult, Clear> r(
      libpq().PQexecParams(conn_.get(), sql, 1, nullptr, &name, nullptr, nullptr, 0));
  if (libpq().PQresultStatus(r.get()) != PGRES_TUPLES_OK) return error();
  const int rows = libpq().PQntuples(r.get());
  if (rows == 0) return "no table " + t.name + " is there to load into (--no-create)";
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const std::string ours = unquoted(t.columns[i]);
    int row = 0;
    while (row < rows && ours != libpq().PQgetvalue(r.get(), row, 0)) ++row;
    if (row == rows) return t.name + " has no column " + t.columns[i] + "; nothing loaded";
    if (!takes(libpq().PQgetvalue(r.get(), row, 1), t.types[i])) {
      return "column " + t.columns[i] + " of " + t.name + " is " +
             libpq().PQgetvalue(r.get(), row, 2) + ", ours " + type_name(t.types[i]) +
             "; nothing loaded";
    }
  }
  return {};
}

bool PostgresLoad::write(std::string_view bytes) {
  return libpq().PQputCopyData(conn_.get(), bytes.data(), static_cast<int>(bytes.size())) == 1;
}

std::string PostgresLoad::commit() {
  if (libpq().PQputCopyEnd(conn_.get(), nullptr) != 1) return error();
  PGresult* r = libpq().PQgetResult(conn_.get());
  const bool ok = libpq().PQresultStatus(r) == PGRES_COMMAND_OK;
  libpq().PQclear(r);
  while ((r = libpq().PQgetResult(conn_.get())) != nullptr) libpq().PQclear(r);
  if (!ok) return error();
  if (!after_copy_.empty()) {
    if (std::string why = exec(after_copy_, PGRES_COMMAND_OK); !why.empty()) return why;
  }
  return exec("COMMIT", PGRES_COMMAND_OK);
}

void PostgresLoad::abort(const std::string& why) {
  libpq().PQputCopyEnd(conn_.get(), why.c_str());
  while (PGresult* r = libpq().PQgetResult(conn_.get())) libpq().PQclear(r);
  conn_.reset();  // closing rolls the transaction back
}

}  // namespace db
