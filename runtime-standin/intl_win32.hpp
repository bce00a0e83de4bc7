// Windows' short date pattern as the runtime's date picture, kept pure so
// that it is checked on every build, not only under Windows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace udfrt {

// "M/d/yyyy" -> "mm/dd/yyyy", "dd.MM.yy" -> "dd.mm.yy", "yyyy'-'MM'-'dd"
// -> "yyyy-mm-dd". Nothing when the pattern names a weekday or month (ddd,
// MMM), an era (g), holds no field at all, or does not fit max_len.
inline std::optional<std::string> date_picture_from_windows(std::string_view pattern,
                                                            std::size_t max_len) {
  std::string out;
  bool fields = false;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\'' && i + 1 < pattern.size() && pattern[i + 1] == '\'') {
      out += '\'';  // '' is one quote, inside quoted text or out of it
      i += 2;
      continue;
    }
    if (c == '\'') {
      ++i;
      while (i < pattern.size()) {
        if (pattern[i] == '\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          break;
        }
        out += pattern[i++];
      }
      if (i == pattern.size()) return std::nullopt;  // unterminated
      ++i;
      continue;
    }
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    switch (c) {
      case 'd':
      case 'M':
        if (run > 2) return std::nullopt;
        out += c == 'd' ? "dd" : "mm";
        fields = true;
        break;
      case 'y':
        out += run <= 2 ? "yy" : "yyyy";
        fields = true;
        break;
      case 'g':
        return std::nullopt;
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  if (!fields || out.size() > max_len) return std::nullopt;
  return out;
}

}  // namespace udfrt
