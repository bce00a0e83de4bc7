#include "memo/dbv.hpp"

#include <algorithm>

namespace udf::memo {

int32_t pointer_offset(std::string_view stored) noexcept {
  unsigned char p[6] = {};
  std::copy_n(stored.begin(), std::min<std::size_t>(stored.size(), 6), p);
  uint32_t offset = 0;
  // Only bytes 1-4 make the offset; byte 5 and the top bits of byte 6 are
  // carried in the pointer but never used.
  for (int k = 0; k < 4; ++k) {
    const uint32_t byte = (p[k] & 0x7Fu) | (((p[5] >> k) & 1u) << 7);
    offset |= byte << (8 * k);
  }
  return static_cast<int32_t>(offset);
}

bool is_blank(std::string_view value) noexcept {
  return value.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

PathParts split_path(std::string_view path) noexcept {
  path = path.substr(0, path.find('\0'));
  PathParts parts;
  std::size_t pos = 0;
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    parts.drive = path.substr(0, 2);
    pos = 2;
  }
  const std::size_t last_sep = path.find_last_of("\\/");
  if (last_sep != std::string_view::npos && last_sep >= pos) {
    parts.dir = path.substr(pos, last_sep + 1 - pos);
    pos = last_sep + 1;
  }
  const std::string_view name = path.substr(pos);
  const std::size_t dot = name.rfind('.');
  parts.file = name.substr(0, dot);
  if (dot != std::string_view::npos) parts.ext = name.substr(dot);
  return parts;
}

std::string dbv_path(std::string_view table_path) {
  const PathParts parts = split_path(table_path);
  std::string name;
  name.reserve(parts.drive.size() + parts.dir.size() + parts.file.size() + 4);
  name.append(parts.drive).append(parts.dir).append(parts.file).append(".DBV");
  return name;
}

}  // namespace udf::memo
