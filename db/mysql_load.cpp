/*
 * Loads rows straight into a server over one connection. connect opens it in utf8mb4, and begin
 * checks the target through information_schema and sends the head. The inherited row() sends each
 * full INSERT batch through send(), and commit flushes the last batch and sends the tail. Each
 * step stops at the first statement that fails and returns the server's message from error().
 * conn_ owns the connection and Close ends it when the load is destroyed or connect runs again.
 */
#include "db/mysql_load.hpp"

#include <cstdlib>

#include "db/mariadb_api.hpp"

namespace db {

// unique_ptr calls its deleter only for a non-null handle, so mysql_close is never handed null
// from here.
void MysqlLoad::Close::operator()(st_mysql* c) const noexcept { mariadb().mysql_close(c); }

// Base classes are built before members, so MysqlRows reads table.def before the move into table_
// takes it.
MysqlLoad::MysqlLoad(const dbf::TextDecoder& decoder, MysqlTable table)
    : MysqlRows(decoder, table.def), table_(std::move(table)) {}

MysqlLoad::~MysqlLoad() = default;

std::string MysqlLoad::error() const {
  // A null conn_ means mysql_init failed and there is no handle to ask for a message; that failure
  // is reported as out of memory.
  if (!conn_) return "out of memory";
  return mariadb().mysql_error(conn_.get());
}

std::string MysqlLoad::connect(const MysqlUrl& url) {
  // Every mariadb() call below needs the library loaded; load_mariadb opens it only the first
  // time.
  if (const std::string& why = load_mariadb(); !why.empty()) return why;
  // reset closes any connection from an earlier call before the new handle takes its place.
  conn_.reset(mariadb().mysql_init(nullptr));
  if (!conn_) return error();
  const auto& m = mariadb();
  // The [client] group of the option files: a password kept there.
  m.mysql_options(conn_.get(), MYSQL_READ_DEFAULT_GROUP, "client");
  m.mysql_options(conn_.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
  std::string socket = url.socket;
  const bool local = url.host.empty() || url.host == "localhost";
  // Only a local target with no ?socket= takes MYSQL_UNIX_PORT: host "" or "localhost" can use it,
  // while host "db1" never does.
  if (const char* env = std::getenv("MYSQL_UNIX_PORT"); socket.empty() && local && env != nullptr) {
    socket = env;
  }
  // Empty fields go in as null so the client library uses its defaults. The password is always
  // null and comes from the [client] group read above.
  const auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  if (m.mysql_real_connect(conn_.get(), text(url.host), text(url.user), nullptr,
                           url.database.c_str(), url.port, text(socket), 0) == nullptr) {
    return error();
  }
  // The label prefers the host, then the socket path, then localhost. For example, an empty host
  // with socket /tmp/s gives "MariaDB at /tmp/s, database DB".
  name_ = "MariaDB at " + (url.host.empty() ? socket.empty() ? "localhost" : socket : url.host) +
          ", database " + url.database;
  return {};
}

bool MysqlLoad::send(std::string_view statement) {
  // The explicit length lets a string_view that is not NUL-terminated go out as it is.
  return mariadb().mysql_real_query(conn_.get(), statement.data(), statement.size()) == 0;
}

// A NULL cell becomes "", so NULL and empty text look the same to the caller. A statement with no
// result set counts as a failure.
bool MysqlLoad::rows_of(const std::string& sql, std::vector<std::vector<std::string>>& out) {
  const auto& m = mariadb();
  if (!send(sql)) return false;
  MYSQL_RES* result = m.mysql_store_result(conn_.get());
  if (result == nullptr) return false;
  const unsigned columns = m.mysql_num_fields(result);
  while (MYSQL_ROW row = m.mysql_fetch_row(result)) {
    out.emplace_back();
    for (unsigned i = 0; i < columns; ++i) out.back().emplace_back(row[i] ? row[i] : "");
  }
  m.mysql_free_result(result);
  return true;
}

std::string MysqlLoad::check_target() {
  std::string name;
  append_mysql_string(table_.name, name);
  std::vector<std::vector<std::string>> rows;
  // The table name goes in as an escaped string literal, and the lookup is limited to the current
  // database (DATABASE()), with columns in table order.
  if (!rows_of("SELECT COLUMN_NAME, DATA_TYPE, COLUMN_TYPE FROM information_schema.COLUMNS "
               "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = " +
                   name + " ORDER BY ORDINAL_POSITION",
               rows)) {
    return error();
  }
  // Any column row means a table of that name exists. Replace skips this check, and a target for
  // the other modes is judged by its columns.
  if (table_.mode == MysqlMode::Create && !rows.empty()) {
    return "there is a table " + table_.name +
           " already: --drop replaces it, --no-create loads into it";
  }
  if (!into_existing(table_.mode)) return {};
  std::vector<MysqlColumn> found;
  found.reserve(rows.size());
  // Each row holds exactly the three selected columns, in the SELECT's order.
  for (auto& r : rows) found.push_back({std::move(r[0]), std::move(r[1]), std::move(r[2])});
  if (std::string why = mysql_columns_fault(table_, found); !why.empty()) {
    return why + "; nothing loaded";
  }
  return {};
}

std::string MysqlLoad::begin() {
  // The check comes first, so a refused target sends no head and creates nothing.
  if (std::string why = check_target(); !why.empty()) return why;
  for (const std::string& s : mysql_head(table_)) {
    if (!send(s)) return error();
  }
  return {};
}

std::string MysqlLoad::commit() {
  // The tail copies the temporary table into the target, so the last partial batch must reach it
  // first.
  if (!flush()) return error();
  for (const std::string& s : mysql_tail(table_)) {
    if (!send(s)) return error();
  }
  return {};
}

}  // namespace db
