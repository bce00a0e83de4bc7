#include "dbf/values.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dbf {
namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t le64(const uint8_t* p) { return uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view strip(std::string_view s, bool (*drop)(char)) {
  while (!s.empty() && drop(s.front())) s.remove_prefix(1);
  while (!s.empty() && drop(s.back())) s.remove_suffix(1);
  return s;
}

// Appends the digits of s without leading zeros (one zero when all are).
void digits_of(std::string_view s, std::string& out) {
  std::size_t i = 0;
  while (i + 1 < s.size() && s[i] == '0') ++i;
  out.append(s.substr(i));
}

std::size_t digit_run(std::string_view s, std::size_t at) {
  std::size_t end = at;
  while (end < s.size() && is_digit(s[end])) ++end;
  return end;
}

void double_text(double d, std::string& out) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  out.assign(buf, r.ptr);
}

Value fixed_width(const Field& f, std::string_view b, std::string& s) {
  switch (f.type) {
    case 'I':
    case '+': {
      const auto v = static_cast<int32_t>(le32(reinterpret_cast<const uint8_t*>(b.data())));
      s = std::to_string(v);
      return {Kind::Number, s};
    }
    case 'Y':
      currency_text(static_cast<int64_t>(le64(reinterpret_cast<const uint8_t*>(b.data()))), s);
      return {Kind::Number, s};
    case 'T':
    case '@': {
      if (strip(b, is_space).empty()) return {};
      const auto* p = reinterpret_cast<const uint8_t*>(b.data());
      if (le32(p) == 0) return {};
      if (julian_date_time(le32(p), le32(p + 4), s)) return {Kind::DateTime, s};
      break;
    }
    default: {  // B, O
      double d = 0;
      std::memcpy(&d, b.data(), sizeof d);
      if (!std::isfinite(d)) return {};
      double_text(d, s);
      return {Kind::Number, s};
    }
  }
  hex_text(b, s);
  return {Kind::Hex, s};
}

Value logical(std::string_view b) {
  if (b.size() == 1) {
    switch (b[0]) {
      case 'T':
      case 't':
      case 'Y':
      case 'y':
        return {Kind::Boolean, "true"};
      case 'F':
      case 'f':
      case 'N':
      case 'n':
        return {Kind::Boolean, "false"};
      case '?':
      case ' ':
        return {};
      default:
        break;
    }
  }
  return {Kind::Text, b};
}

constexpr bool fixed_type(const Field& f) {
  switch (f.type) {
    case 'I':
    case '+':
      return f.width == 4;
    case 'Y':
    case 'T':
    case '@':
    case 'O':
    case 'B':
      return f.width == 8;
    default:
      return false;
  }
}

}  // namespace

bool number_text(std::string_view b, std::string& out) {
  out.clear();
  b = strip(strip(b, is_space), [](char c) { return c == '*'; });
  std::size_t at = 0;
  if (!b.empty() && (b[0] == '-' || b[0] == '+')) {
    if (b[0] == '-') out += '-';
    ++at;
  }
  const std::size_t int_end = digit_run(b, at);
  std::size_t end = int_end;
  std::size_t frac_end = int_end;
  if (end < b.size() && (b[end] == '.' || b[end] == ',')) frac_end = digit_run(b, end + 1);
  if (int_end == at && frac_end <= int_end + 1) return false;  // no digit at all
  if (int_end == at) out += '0';
  digits_of(b.substr(at, int_end - at), out);
  if (frac_end > int_end + 1) out.append(".").append(b.substr(int_end + 1, frac_end - int_end - 1));
  end = frac_end == int_end ? int_end : frac_end;
  if (end < b.size() && (b[end] == 'e' || b[end] == 'E')) {
    std::size_t e = end + 1;
    if (e < b.size() && (b[e] == '-' || b[e] == '+')) ++e;
    const std::size_t e_end = digit_run(b, e);
    if (e_end == e) return false;
    out.append("e").append(b.substr(end + 1, e_end - end - 1));
    end = e_end;
  }
  return end == b.size();
}

bool iso_date(std::string_view b, std::string& out) {
  if (b.size() != 8) return false;
  for (const char c : b) {
    if (!is_digit(c)) return false;
  }
  const auto num = [b](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (b[i] - '0');
    return v;
  };
  const int y = num(0, 4);
  const int m = num(4, 2);
  const int d = num(6, 2);
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || (m == 2 && d == 29 && !leap)) {
    return false;
  }
  out.assign(b.substr(0, 4)).append("-").append(b.substr(4, 2)).append("-").append(b.substr(6, 2));
  return true;
}

bool julian_date_time(uint32_t day, uint32_t msec, std::string& out) {
  // Days from 1970-01-01 to the civil date (H. Hinnant's civil_from_days).
  const int64_t z = int64_t{day} - 2440588 + int64_t{msec / 86400000} + 719468;
  const uint32_t ms = msec % 86400000;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<uint32_t>(z - era * 146097);
  const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint32_t mp = (5 * doy + 2) / 153;
  const uint32_t d = doy - (153 * mp + 2) / 5 + 1;
  const uint32_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
  if (y < 1 || y > 9999) return false;
  char buf[40];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u", static_cast<int>(y), m, d,
                        ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
  if (ms % 1000 != 0) n += std::snprintf(buf + n, sizeof buf - n, ".%03u", ms % 1000);
  out.assign(buf, static_cast<std::size_t>(n));
  return true;
}

void currency_text(int64_t units, std::string& out) {
  const uint64_t mag = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%s%llu.%04u", units < 0 ? "-" : "",
                              static_cast<unsigned long long>(mag / 10000),
                              static_cast<unsigned>(mag % 10000));
  out.assign(buf, static_cast<std::size_t>(n));
}

void hex_text(std::string_view b, std::string& out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.resize(b.size() * 2);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    out[2 * i] = kDigits[c >> 4];
    out[2 * i + 1] = kDigits[c & 15];
  }
}

Value decode(const Field& f, std::span<const uint8_t> record, std::string& s) {
  if (std::size_t{f.offset} + f.width > record.size()) return {};
  const std::string_view b(reinterpret_cast<const char*>(record.data()) + f.offset, f.width);
  if (fixed_type(f)) return fixed_width(f, b, s);
  switch (f.type) {
    case 'C':
    case 'V':
      return {Kind::Text, trim_text(b)};
    case 'N':
    case 'F':
      if (number_text(b, s)) return {Kind::Number, s};
      // Blanks or the stars of an overflow: no value.
      if (strip(b, [](char c) { return c == '*' || is_space(c); }).empty()) return {};
      return {Kind::Text, strip(b, is_space)};
    case 'D':
      if (iso_date(b, s)) return {Kind::Date, s};
      return strip(b, [](char c) { return c == ' ' || c == '0'; }).empty()
                 ? Value{}
                 : Value{Kind::Text, trim_text(b)};
    case 'L':
      return logical(b);
    default:
      hex_text(b, s);
      return {Kind::Hex, s};
  }
}

}  // namespace dbf
