// What the runtime's parts share among themselves; nothing here is exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "udf/runtime.h"
#include "udf/runtime_test.h"

namespace udfrt {

// Runs an entry point's body; a failed allocation ends in its fallback, so
// no exception leaves through the C ABI.
template <class Body, class Fallback>
auto guarded(Body&& body, Fallback&& fallback) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return fallback();
  }
}

// ---- text ----
// Without the spaces at either end.
inline std::string_view trim_blanks(std::string_view s) noexcept {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// ---- values ----
// The interned upper-case form of name; nullptr when memory runs out.
const char* intern(std::string_view name) noexcept;
RtUsual make_string(std::string_view bytes) noexcept;
// A short text for messages: the value as a user would recognise it.
std::string value_text(const RtUsual& value);

// ---- errors ----
struct Raise {
  uint32_t gencode = 0;
  const char* subsystem = "";
  const char* operation = "";
  std::string_view description;
  std::string_view arg;
  uint32_t arg_tag = RT_TAG_NIL;
  int32_t oscode = 0;
};
void raise(const Raise& what) noexcept;
// DosErrString: the text of a code the OS reported.
RtUsual error_text(int32_t code) noexcept;

// ---- settings ----
char decimal_separator() noexcept;

// ---- files ----
// The OS path as written: drive mapped, separators made '/'. 0 or errno.
int written_path(std::string_view path, std::string& out);
// Resolves a runtime path to an OS path (drive mapping, separators, case).
// Gives 0 or the errno that an open of it would meet.
int resolve_path(std::string_view path, bool must_exist, std::string& out);
// Opens a handle that only its owner may close (a table's shared handle).
// Gives RT_BAD_HANDLE and the errno in *error on failure.
RtHandle open_owned(const std::string& os_path, int* error) noexcept;
void close_owned(RtHandle handle) noexcept;

}  // namespace udfrt
