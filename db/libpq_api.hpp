// libpq's functions as db/postgres.cpp uses them, from libpq.so.5 opened at
// run time (db/client_library.hpp).
#pragma once

#include <libpq-fe.h>

// clang-format off
#define DB_LIBPQ_FUNCTIONS(X)  \
  X(PQclear)                   \
  X(PQconnectdb)               \
  X(PQconninfoFree)            \
  X(PQconninfoParse)           \
  X(PQdb)                      \
  X(PQerrorMessage)            \
  X(PQexec)                    \
  X(PQexecParams)              \
  X(PQfinish)                  \
  X(PQfreemem)                 \
  X(PQgetResult)               \
  X(PQgetvalue)                \
  X(PQhost)                    \
  X(PQntuples)                 \
  X(PQputCopyData)             \
  X(PQputCopyEnd)              \
  X(PQresultStatus)            \
  X(PQsetClientEncoding)       \
  X(PQsetNoticeProcessor)      \
  X(PQstatus)
// clang-format on

namespace db {

struct Libpq {
#define DB_SLOT(f) decltype(&::f) f = nullptr;
  DB_LIBPQ_FUNCTIONS(DB_SLOT)
#undef DB_SLOT
};

// Its functions, once load_libpq (db/postgres.hpp) has given the empty text.
const Libpq& libpq();

}  // namespace db
