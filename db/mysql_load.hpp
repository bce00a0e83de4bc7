// A table straight into a MariaDB or MySQL server through libmariadb: the
// statements db/mysql.hpp makes, sent one by one on one connection in
// utf8mb4. A load that fails closes the connection, and with it goes the
// temporary table: the database stays as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/mysql.hpp"
#include "db/mysql_url.hpp"

struct st_mysql;

namespace db {

// Opens libmariadb the first time (db/client_library.hpp): the empty text,
// or why it cannot be, in one line.
const std::string& load_mariadb();

class MysqlLoad : public MysqlRows {
 public:
  MysqlLoad(const dbf::TextDecoder& decoder, MysqlTable table);
  ~MysqlLoad() override;
  // Each gives the empty text, or why not (the server's words).
  // The server; with no socket in the URL nor host, MYSQL_UNIX_PORT's.
  std::string connect(const MysqlUrl& url);
  // The target checked against the mode (a new table's name free, an
  // existing one's columns ours), then the head.
  std::string begin();
  // The last rows and the tail.
  std::string commit();
  // The server, as messages name it: "MariaDB at HOST, database DB".
  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] std::string error() const;

 protected:
  bool send(std::string_view statement) override;

 private:
  std::string check_target();
  // The rows of a query of text columns; false on an error.
  bool rows_of(const std::string& sql, std::vector<std::vector<std::string>>& out);
  struct Close {
    void operator()(st_mysql* c) const noexcept;
  };
  MysqlTable table_;
  std::unique_ptr<st_mysql, Close> conn_;
  std::string name_ = "the MariaDB server";
};

}  // namespace db
