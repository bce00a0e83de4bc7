#include "host/common/messages.hpp"

#include <cstdio>
#include <utility>

#include "host/common/status.hpp"

namespace udf::host {
namespace {

// The length of the well-formed UTF-8 sequence of two bytes or more that
// starts `s`, else 0.
std::size_t utf8_length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  if (c >= 0xE0 && c <= 0xEF) n = 3;
  if (c >= 0xF0 && c <= 0xF4) n = 4;
  if (n == 0 || s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
  }
  return n;
}

}  // namespace

std::string escaped(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = utf8_length(text.substr(i));
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n - 1;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

void error_line(std::string_view text) {
  std::fflush(stdout);
  const std::string line = escaped(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

namespace {
std::string& last() {
  static std::string why;
  return why;
}
}  // namespace

std::string take_last_reason() { return std::exchange(last(), {}); }

int bad_input(std::string_view file, std::string_view what) {
  last() = what;
  error_line("udf: " + std::string(file) + ": " + std::string(what));
  return kExitBadInput;
}

int usage_error(std::string_view message, std::string_view command) {
  last() = message;
  error_line("udf: " + std::string(message) + "\nTry 'udf " + std::string(command) +
             (command.empty() ? "" : " ") + "--help' for more.");
  return kExitUsage;
}

}  // namespace udf::host
