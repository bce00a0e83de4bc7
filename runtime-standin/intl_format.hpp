// Pure conversions behind the international settings, kept in a header so
// that tests can check them without a locale installed.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "udf/runtime.h"

namespace udfrt {

// A strftime date format ("%d.%m.%Y") as the runtime's picture
// ("dd.mm.yyyy"). Nothing when it holds a conversion a date picture cannot
// show (times, weekday or month names) or does not fit max_len characters.
inline std::optional<std::string> date_picture_from_strftime(std::string_view fmt,
                                                             std::size_t max_len) {
  std::string out;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i == fmt.size()) return std::nullopt;
    char conv = fmt[i];
    // Flags and the E/O modifiers change nothing a picture can express.
    while ((conv == 'E' || conv == 'O' || conv == '-' || conv == '_' || conv == '0' ||
            conv == '^' || conv == '#') &&
           i + 1 < fmt.size()) {
      conv = fmt[++i];
    }
    switch (conv) {
      case 'd':
      case 'e':
        out += "dd";
        break;
      case 'm':
        out += "mm";
        break;
      case 'Y':
        out += "yyyy";
        break;
      case 'y':
        out += "yy";
        break;
      case 'F':
        out += "yyyy-mm-dd";
        break;
      case 'D':
        out += "mm/dd/yy";
        break;
      case '%':
        out += '%';
        break;
      default:
        return std::nullopt;
    }
  }
  if (out.empty() || out.size() > max_len) return std::nullopt;
  return out;
}

// A locale's separator text as one byte: itself when it is one byte, a
// blank for a longer one (a narrow no-break space), fallback when empty.
inline char separator_byte(std::string_view text, char fallback) {
  if (text.empty()) return fallback;
  if (text.size() == 1) return text[0];
  return ' ';
}

// A locale's date picture and separators into intl: 0, or -1 with intl
// unchanged when the locale's date format has no picture.
inline int set_intl(RtIntl& intl, const std::optional<std::string>& picture,
                    std::string_view decimal, std::string_view thousands) {
  if (!picture) return -1;
  std::memset(intl.date_format, 0, sizeof intl.date_format);
  std::memcpy(intl.date_format, picture->data(), picture->size());
  intl.decimal_sep = separator_byte(decimal, '.');
  intl.thousands_sep = separator_byte(thousands, intl.thousands_sep);
  return 0;
}

}  // namespace udfrt
