// Runtime paths: drive letters mapped to directories, either separator, and
// names matched ignoring case where they do not exist as written, so tables
// written on a case-blind system are found on a case-sensitive one.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "internal.hpp"
#include "os.hpp"

namespace {

// Holds 26 slots, one per letter from A to Z, where an empty slot means the letter has no mapping.
// The array is created with new and never deleted, so it stays usable until the process ends.
std::array<std::string, 26>& drive_map() {
  static auto* map = new std::array<std::string, 26>();
  return *map;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Gives a usable index only for a character that is_letter accepts; 'c' and 'C' both give 2.
int drive_index(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' : c - 'A'; }

// The OS path as written: drive mapped, separators made '/'. 0 or errno.
int os_path_as_written(std::string_view path, std::string& out) {
  if (path.empty()) return ENOENT;
  std::string_view rest = path;
  out.clear();
  // For example, with C mapped to "/data", the path "C:\db\a.dbf" becomes "/data/" plus
  // "db\a.dbf". The separators right after "C:" are dropped so they do not double the slash added
  // to the root.
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    const std::string& root = drive_map()[static_cast<std::size_t>(drive_index(path[0]))];
    // The system decides what an unmapped letter means, and its result is returned as it is,
    // without the separator change below.
    if (root.empty()) return udfrt::os::unmapped_drive(path, out);
    out = root;
    if (out.back() != '/') out += '/';
    rest = path.substr(2);
    while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  }
  const std::size_t from = out.size();
  out.append(rest);
  // Only the part taken from the path has its backslashes turned into '/'; the mapped directory
  // stays as it was given.
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '\\', '/');
  if (out.empty()) return ENOENT;
  return 0;
}

}  // namespace

namespace udfrt {

int written_path(std::string_view path, std::string& out) { return os_path_as_written(path, out); }

// Maps the drive and separators first, then lets the system resolve the name. Either step's error
// code is returned unchanged.
int resolve_path(std::string_view path, bool must_exist, std::string& out) {
  std::string written;
  if (const int err = os_path_as_written(path, written); err != 0) return err;
  return os::resolve_written(written, must_exist, out);
}

}  // namespace udfrt

extern "C" {

// Returns -1 for a character that is not a letter or for an empty directory, and a null directory
// removes the mapping. Trailing slashes are trimmed down to one character, so "/data//" is stored
// as "/data" and "/" stays "/".
int rt_map_drive(char letter, const char* directory) {
  if (!is_letter(letter)) return -1;
  std::string& slot = drive_map()[static_cast<std::size_t>(drive_index(letter))];
  if (directory == nullptr) {
    slot.clear();
    return 0;
  }
  if (*directory == '\0') return -1;
  return udfrt::guarded(
      [&] {
        slot = directory;
        while (slot.size() > 1 && slot.back() == '/') slot.pop_back();
        return 0;
      },
      [] { return -1; });
}

// The result comes from rt_alloc and belongs to the caller, who frees it with rt_free. Every
// failure, including a failed allocation, gives null with no code.
char* rt_resolve_path(const char* path, int must_exist) {
  if (path == nullptr) return nullptr;
  return udfrt::guarded(
      [&]() -> char* {
        std::string os;
        if (udfrt::resolve_path(path, must_exist != 0, os) != 0) return nullptr;
        auto* copy = static_cast<char*>(rt_alloc(os.size() + 1));
        if (copy != nullptr) std::memcpy(copy, os.c_str(), os.size() + 1);
        return copy;
      },
      []() -> char* { return nullptr; });
}

}  // extern "C"
