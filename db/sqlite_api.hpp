// SQLite's functions as db/sqlite.cpp and db/sqlite_rows.cpp use them, from
// libsqlite3.so.0 opened at run time (db/client_library.hpp).
#pragma once

#include <sqlite3.h>

// clang-format off
#define DB_SQLITE_FUNCTIONS(X) \
  X(sqlite3_bind_blob64)       \
  X(sqlite3_bind_double)       \
  X(sqlite3_bind_int)          \
  X(sqlite3_bind_int64)        \
  X(sqlite3_bind_null)         \
  X(sqlite3_bind_text64)       \
  X(sqlite3_close)             \
  X(sqlite3_column_bytes)      \
  X(sqlite3_column_count)      \
  X(sqlite3_column_double)     \
  X(sqlite3_column_int64)      \
  X(sqlite3_column_name)       \
  X(sqlite3_column_text)       \
  X(sqlite3_column_type)       \
  X(sqlite3_errmsg)            \
  X(sqlite3_exec)              \
  X(sqlite3_finalize)          \
  X(sqlite3_open_v2)           \
  X(sqlite3_prepare_v2)        \
  X(sqlite3_reset)             \
  X(sqlite3_step)              \
  X(sqlite3_stmt_readonly)
// clang-format on

namespace db {

struct Sqlite {
#define DB_SLOT(f) decltype(&::f) f = nullptr;
  DB_SQLITE_FUNCTIONS(DB_SLOT)
#undef DB_SLOT
};

// Its functions, once load_sqlite (db/sqlite.hpp) has given the empty text.
const Sqlite& sqlite();

}  // namespace db
