// Runtime paths: drive letters mapped to directories, either separator, and
// names matched ignoring case where they do not exist as written, so tables
// written on a case-blind system are found on a case-sensitive one.
#if defined(_WIN32)
#include "os_win32.hpp"
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "internal.hpp"

namespace {

std::array<std::string, 26>& drive_map() {
  static auto* map = new std::array<std::string, 26>();
  return *map;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int drive_index(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' : c - 'A'; }

#if !defined(_WIN32)
bool name_exists(const std::string& os_path) {
  struct stat st {};
  return ::lstat(os_path.c_str(), &st) == 0;
}
#endif

// The OS path as written: drive mapped, separators made '/'. 0 or errno.
int os_path_as_written(std::string_view path, std::string& out) {
  if (path.empty()) return ENOENT;
  std::string_view rest = path;
  out.clear();
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    const std::string& root = drive_map()[static_cast<std::size_t>(drive_index(path[0]))];
#if defined(_WIN32)
    // A drive without a mapping is the system's own.
    if (root.empty()) {
      out = std::string(path);
      return 0;
    }
#else
    if (root.empty()) return ENOENT;
#endif
    out = root;
    if (out.back() != '/') out += '/';
    rest = path.substr(2);
    while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  }
  const std::size_t from = out.size();
  out.append(rest);
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), '\\', '/');
  if (out.empty()) return ENOENT;
  return 0;
}

#if !defined(_WIN32)
// The entry of dir whose name equals name ignoring case; the smallest such
// name when several do, so the choice does not depend on directory order.
int find_ignoring_case(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return errno;
  found.clear();
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry(e->d_name);
    if (udfrt::equal_ignoring_case(entry, name) && (found.empty() || entry < found)) found = entry;
  }
  ::closedir(d);
  return found.empty() ? ENOENT : 0;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + '/' + name;
}
#endif

}  // namespace

namespace udfrt {

int written_path(std::string_view path, std::string& out) { return os_path_as_written(path, out); }

int resolve_path(std::string_view path, bool must_exist, std::string& out) {
  std::string written;
  if (const int err = os_path_as_written(path, written); err != 0) return err;
#if defined(_WIN32)
  // Windows matches names ignoring case itself.
  if (must_exist) {
    if (const int err = win32::path_missing(written); err != 0) return err;
  }
  out = written;
  return 0;
#else
  if (name_exists(written)) {
    out = written;
    return 0;
  }
  std::vector<std::string> parts;
  std::string dir = written.front() == '/' ? "/" : "";
  std::size_t start = 0;
  while (start < written.size()) {
    std::size_t end = written.find('/', start);
    if (end == std::string::npos) end = written.size();
    if (end > start) parts.emplace_back(written.substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    const std::string exact = join(dir, part);
    if (part == "." || part == ".." || name_exists(exact)) {
      dir = exact;
      continue;
    }
    if (errno == ENOTDIR) return ENOTDIR;
    std::string found;
    const int err = find_ignoring_case(dir, part, found);
    if (err == 0) {
      dir = join(dir, found);
    } else if (err == ENOENT && last && !must_exist) {
      dir = exact;  // a new file keeps the name as written
    } else {
      return err;
    }
  }
  out = dir;
  return 0;
#endif
}

}  // namespace udfrt

extern "C" {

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
