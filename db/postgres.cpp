#include "db/postgres.hpp"

#include <libpq-fe.h>

#include <algorithm>

namespace db {

void PostgresLoad::Finish::operator()(pg_conn* c) const noexcept { PQfinish(c); }

std::string conninfo_fault(const std::string& conninfo) {
  char* err = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &err);
  // libpq's message may quote the string, and with it a password: not shown.
  PQfreemem(err);
  if (options == nullptr) return "is no connection string libpq reads";
  bool password = false;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    password = password ||
               (std::string_view(o->keyword) == "password" && o->val != nullptr && *o->val != '\0');
  }
  PQconninfoFree(options);
  if (!password) return {};
  return "holds a password, which the process list would show: give it in PGPASSWORD, "
         "~/.pgpass or the file PGPASSFILE names";
}

PostgresLoad::PostgresLoad() = default;
PostgresLoad::~PostgresLoad() = default;

std::string PostgresLoad::error() const {
  std::string e = conn_ ? PQerrorMessage(conn_.get()) : "out of memory";
  // libpq's further lines are guesses ("This probably means ..."), tab-indented.
  e.resize(std::min(e.size(), e.find('\n')));
  while (!e.empty() && e.back() == ' ') e.pop_back();
  return e;
}

std::string PostgresLoad::name() const {
  if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) return "the PostgreSQL server";
  return std::string("PostgreSQL at ") + PQhost(conn_.get()) + ", database " + PQdb(conn_.get());
}

std::string PostgresLoad::connect(const std::string& conninfo) {
  conn_.reset(PQconnectdb(conninfo.c_str()));
  if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) return error();
  // The server's notices (a DROP IF EXISTS of no table) are no news here.
  PQsetNoticeProcessor(
      conn_.get(), [](void*, const char*) {}, nullptr);
  return {};
}

std::string PostgresLoad::exec(const std::string& sql, int expected) {
  PGresult* r = PQexec(conn_.get(), sql.c_str());
  const bool ok = PQresultStatus(r) == expected;
  PQclear(r);
  return ok ? std::string() : error();
}

std::string PostgresLoad::begin(const TableDef& t) {
  const std::string sql = "BEGIN;\n" + drop_and_create(t, Dialect::Postgres);
  if (std::string why = exec(sql, PGRES_COMMAND_OK); !why.empty()) return why;
  return exec("COPY " + copy_target(t) + " FROM STDIN (FORMAT binary)", PGRES_COPY_IN);
}

bool PostgresLoad::write(std::string_view bytes) {
  return PQputCopyData(conn_.get(), bytes.data(), static_cast<int>(bytes.size())) == 1;
}

std::string PostgresLoad::commit() {
  if (PQputCopyEnd(conn_.get(), nullptr) != 1) return error();
  PGresult* r = PQgetResult(conn_.get());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  while ((r = PQgetResult(conn_.get())) != nullptr) PQclear(r);
  if (!ok) return error();
  return exec("COMMIT", PGRES_COMMAND_OK);
}

void PostgresLoad::abort(const std::string& why) {
  PQputCopyEnd(conn_.get(), why.c_str());
  while (PGresult* r = PQgetResult(conn_.get())) PQclear(r);
  conn_.reset();  // closing rolls the transaction back
}

}  // namespace db
