#include "memo/dbv.hpp"

#include <algorithm>
#include <cstring>

#include "dbf/layout.hpp"

namespace udf::memo {

PathParts split_path(std::string_view path) noexcept {
  path = path.substr(0, path.find('\0'));
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const std::size_t drive = path.size() >= 2 && is_letter(path[0]) && path[1] == ':' ? 2 : 0;
  // One backward pass finds where the name starts and its last dot.
  std::size_t name_at = path.size();
  std::size_t dot = std::string_view::npos;
  for (; name_at > drive; --name_at) {
    const char c = path[name_at - 1];
    if (c == '\\' || c == '/') break;
    if (c == '.' && dot == std::string_view::npos) dot = name_at - 1;
  }
  PathParts parts;
  parts.drive = path.substr(0, drive);
  parts.dir = path.substr(drive, name_at - drive);
  if (dot == std::string_view::npos) {
    parts.file = path.substr(name_at);
  } else {
    parts.file = path.substr(name_at, dot - name_at);
    parts.ext = path.substr(dot);
  }
  return parts;
}

DbvPath::DbvPath(std::string_view table_path) {
  const PathParts parts = split_path(table_path);
  constexpr std::string_view kExtension = dbf::kDbvExtension;
  // drive, directory and name lie end to end at the start of the path
  const std::string_view stem =
      table_path.substr(0, parts.drive.size() + parts.dir.size() + parts.file.size());
  length_ = stem.size() + kExtension.size();
  char* to = small_;
  if (length_ >= sizeof small_) {
    large_.resize(length_);
    to = large_.data();
  }
  // An empty path's view has no data at all: copy, which takes an empty range.
  std::copy(stem.begin(), stem.end(), to);
  std::memcpy(to + stem.size(), kExtension.data(), kExtension.size());
  to[length_] = '\0';
}

}  // namespace udf::memo
