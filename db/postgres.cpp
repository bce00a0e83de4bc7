#include "db/postgres.hpp"

#include <algorithm>

#include "db/libpq_api.hpp"

namespace db {

void PostgresLoad::Finish::operator()(pg_conn* c) const noexcept { libpq().PQfinish(c); }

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
  std::string e = conn_ ? libpq().PQerrorMessage(conn_.get()) : "out of memory";
  // libpq's further lines are guesses ("This probably means ..."), tab-indented.
  e.resize(std::min(e.size(), e.find('\n')));
  while (!e.empty() && e.back() == ' ') e.pop_back();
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
  return exec("COPY " + copy_target(t) + " FROM STDIN (FORMAT binary)", PGRES_COPY_IN);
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
  return exec("COMMIT", PGRES_COMMAND_OK);
}

void PostgresLoad::abort(const std::string& why) {
  libpq().PQputCopyEnd(conn_.get(), why.c_str());
  while (PGresult* r = libpq().PQgetResult(conn_.get())) libpq().PQclear(r);
  conn_.reset();  // closing rolls the transaction back
}

}  // namespace db
