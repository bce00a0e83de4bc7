/*
 * Opens a database client shared library at run time and fills a table of its function pointers by
 * name. Each loader is compiled in only when its UDF_HAVE_ macro is defined, and keeps its result
 * in a function-local static. So the library is opened and resolved at most once per process, and
 * later calls return the same text. The empty text means every listed function was found. Each
 * accessor returns its table, which is complete only after its loader has returned the empty text.
 */
#include "db/client_library.hpp"

#include <dlfcn.h>

#if defined(UDF_HAVE_LIBPQ)
#include "db/libpq_api.hpp"
#endif
#if defined(UDF_HAVE_SQLITE)
#include "db/sqlite_api.hpp"
#endif
#if defined(UDF_HAVE_MARIADB)
#include "db/mariadb_api.hpp"
#endif

namespace db {

void* open_client_library(const char* soname, std::string& why) {
  // RTLD_NOW binds every symbol when the library opens, so a broken library fails here rather than
  // at a first call. RTLD_LOCAL keeps its symbols out of the global namespace.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    // dlerror can return null, so the soname gives a message of its own.
    why = error != nullptr ? error : std::string(soname) + " could not be opened";
  }
  return library;
}

void* client_symbol(void* library, const char* name) { return dlsym(library, name); }

namespace {

// Opens `soname` and lets `fill` take its functions: the empty text, or why
// not.
template <class Fill>
std::string load_client(const char* what, const char* soname, Fill fill) {
  std::string why;
  void* library = open_client_library(soname, why);
  if (library == nullptr) return std::string("the ") + what + " library cannot be loaded: " + why;
  // The lambda's bool is not used here: a missing function shows only as the text that resolve put
  // in why.
  fill(library, soname, why);
  return why;
}

// Each function of a list in turn, until one is missing.
#define DB_RESOLVE(f) resolve(library, soname, #f, table.f, why)&&

}  // namespace

#if defined(UDF_HAVE_LIBPQ)
namespace {
Libpq pq_functions;
}  // namespace

const std::string& load_libpq() {
  // A function-local static is set up once, even with several threads calling; every later call
  // returns that first result.
  static const std::string why = load_client(
      "PostgreSQL client", "libpq.so.5", [](void* library, const char* soname, std::string& why) {
        Libpq& table = pq_functions;
        // The expansion is resolve(...) && resolve(...) && ... true. The && chain stops at the
        // first missing function, leaving the later slots null, and the final true closes the last
        // &&.
        return DB_LIBPQ_FUNCTIONS(DB_RESOLVE) true;
      });
  return why;
}

const Libpq& libpq() { return pq_functions; }
#endif

#if defined(UDF_HAVE_SQLITE)
namespace {
Sqlite sqlite_functions;
}  // namespace

const std::string& load_sqlite() {
  static const std::string why = load_client(
      "SQLite", "libsqlite3.so.0", [](void* library, const char* soname, std::string& why) {
        Sqlite& table = sqlite_functions;
        return DB_SQLITE_FUNCTIONS(DB_RESOLVE) true;
      });
  return why;
}

const Sqlite& sqlite() { return sqlite_functions; }
#endif

#if defined(UDF_HAVE_MARIADB)
namespace {
Mariadb mariadb_functions;
}  // namespace

const std::string& load_mariadb() {
  static const std::string why = load_client(
      "MariaDB client", "libmariadb.so.3", [](void* library, const char* soname, std::string& why) {
        Mariadb& table = mariadb_functions;
        return DB_MARIADB_FUNCTIONS(DB_RESOLVE) true;
      });
  return why;
}

const Mariadb& mariadb() { return mariadb_functions; }
#endif

}  // namespace db
