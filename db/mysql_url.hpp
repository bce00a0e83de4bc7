// Where a direct load into MariaDB or MySQL goes, from a URL:
//   mysql://USER@HOST[:PORT]/DB    mariadb://... the same
//   mysql://USER@/DB?socket=/run/mysqld/mysqld.sock
// A password is never taken from it: the process list would show it (the
// client's option files and MYSQL_PWD keep it out).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace db {

struct MysqlUrl {
  std::string user;   // empty: the client's default
  std::string host;   // empty: this machine, through a socket
  uint16_t port = 0;  // 0: the default
  std::string database;
  std::string socket;  // ?socket=
  bool operator==(const MysqlUrl&) const = default;
};

// Whether `target` is such a URL (by its scheme).
bool names_mysql(std::string_view target);

// The empty text, with `out` filled; or why `url` cannot be used, in one
// line that quotes none of it.
std::string parse_mysql_url(std::string_view url, MysqlUrl& out);

}  // namespace db
