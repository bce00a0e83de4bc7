// libmariadb's functions as db/mysql_load.cpp uses them, from
// libmariadb.so.3 opened at run time (db/client_library.hpp).
#pragma once

#include <mysql.h>

// clang-format off
#define DB_MARIADB_FUNCTIONS(X) \
  X(mysql_close)                \
  X(mysql_error)                \
  X(mysql_fetch_row)            \
  X(mysql_free_result)          \
  X(mysql_init)                 \
  X(mysql_num_fields)           \
  X(mysql_options)              \
  X(mysql_real_connect)         \
  X(mysql_real_query)           \
  X(mysql_store_result)
// clang-format on

namespace db {

struct Mariadb {
#define DB_SLOT(f) decltype(&::f) f = nullptr;
  DB_MARIADB_FUNCTIONS(DB_SLOT)
#undef DB_SLOT
};

// Its functions, once load_mariadb (db/mysql_load.hpp) has given the empty text.
const Mariadb& mariadb();

}  // namespace db
