// The database client libraries (libpq, SQLite) are opened the first time a
// load needs one, not linked: linked, libpq and the dozen libraries it
// brings add about 12 ms to the start of every udf run, whatever it does.
// Each library's functions are a table of pointers, filled by name.
#pragma once

#include <string>

namespace db {

// Opens `soname` for the rest of the process (its functions stay in use
// until exit), or null with `why` set.
void* open_client_library(const char* soname, std::string& why);
// The address of `name` in `library`, or null.
void* client_symbol(void* library, const char* name);

// Fills `fn` from `name`; false, with `why` set, when the library lacks it.
template <class Fn>
bool resolve(void* library, const char* soname, const char* name, Fn& fn, std::string& why) {
  fn = reinterpret_cast<Fn>(client_symbol(library, name));
  if (fn == nullptr) why = std::string(soname) + " has no " + name;
  return fn != nullptr;
}

}  // namespace db
