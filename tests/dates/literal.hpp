// _Bytes2Date's steps done literally on text, with this library's reading of
// what they leave open: only "1" is a one bit, the flag rule looks for "0"
// exactly, a group longer than its padding keeps its last 16 or 8
// characters, and padding never cuts a number. Tests compare the fast
// decoders against it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace udf::test {

inline uint32_t literal_read_group(std::string group, std::size_t width) {
  if (group.size() < width) group.insert(0, width - group.size(), '0');
  group = group.substr(group.size() - width);
  uint32_t v = 0;
  for (const char c : group) v = v * 2 + (c == '1' ? 1 : 0);
  return v;
}

inline std::string literal_bytes2date(const std::string& t) {
  // 1.
  std::string c = t.size() >= 10 ? t.substr(9) : std::string();
  // 2.
  if (c.size() >= 7 && c[6] == '0') {
    if (c.size() >= 8) {
      c[7] = '0';
    } else {
      c += '0';
    }
  }
  // 3.
  if (c.size() >= 16) c.erase(15, 1);
  if (c.size() >= 7) c.erase(6, 1);
  const std::string& d = c;
  // 4.
  const std::string year = d.substr(0, 12);
  const std::string month = d.size() > 12 ? d.substr(12, 4) : std::string();
  const std::string day = d.size() > 16 ? d.substr(16) : std::string();
  // 5. and 6.
  char text[32];
  std::snprintf(text, sizeof text, "%04u%02u%02u", literal_read_group(year, 16),
                literal_read_group(month, 8), literal_read_group(day, 8));
  return text;
}

}  // namespace udf::test
