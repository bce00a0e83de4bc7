#include "host/shell/literal.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dbf/ascii_case.hpp"
#include "dbf/values.hpp"
#include "host/common/ascii.hpp"

namespace udf::host {
namespace {

bool is_name(std::string_view s) {
  return !s.empty() && is_name_start(s[0]) && std::all_of(s.begin(), s.end(), is_name_char);
}

bool is_calendar_date(int year, int month, int day) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day < 29 || leap;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string format_float(double d, int decimals);

ParseResult fail(std::string message) {
  ParseResult r;
  r.error = std::move(message);
  return r;
}

ParseResult ok(RtUsual v) {
  ParseResult r;
  r.value = v;
  return r;
}

// The literal as format_float writes its exact value: no '+', no leading
// zeros before the point.
std::string normal_form(std::string_view t) {
  std::string out;
  if (t[0] == '-') out += '-';
  if (t[0] == '-' || t[0] == '+') t.remove_prefix(1);
  const std::size_t lead = t.find_first_not_of('0');
  t.remove_prefix(std::min(lead, t.size()));
  if (t.empty() || t[0] == '.') out += '0';
  out.append(t);
  return out;
}

// Why the number read is not the one written, or nothing: past a double's
// range, too small for one, or with more digits than one keeps (written
// without an exponent, the number prints as its exact value, so any
// difference shows).
std::string inexact(const std::string& text, double d, int decimals, bool exponent) {
  const std::string read = format_float(d, decimals);
  if (std::isinf(d)) return text + " is beyond the range of a number: read as " + read;
  if (d == 0) {
    const bool zero = text.find_first_of("123456789") == std::string::npos ||
                      (exponent && text.find_first_of("123456789") > text.find_first_of("eE"));
    return zero ? std::string() : text + " is too small for a number: read as 0";
  }
  if (!exponent && read != normal_form(text)) {
    return text + " has more digits than a number keeps: read as " + read;
  }
  return {};
}

ParseResult parse_number(std::string_view t) {
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  std::size_t int_digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  bool point = false;
  if (i < t.size() && t[i] == '.') {
    point = true;
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++frac_digits;
  }
  bool exponent = false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    exponent = true;
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return fail("an exponent needs digits");
  }
  if (i != t.size() || int_digits + frac_digits == 0) return fail("not a number");

  const std::string text(t);
  if (!point && !exponent) {
    long long n = 0;
    const auto [end, ec] =
        std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), text.data() + text.size(), n);
    if (ec == std::errc{} && end == text.data() + text.size() && n >= INT32_MIN && n <= INT32_MAX) {
      return ok(rt_long(static_cast<int32_t>(n)));
    }
  }
  errno = 0;
  const double d = std::strtod(text.c_str(), nullptr);
  // Values past the double's range are real inputs (an infinity) the
  // functions must handle, so they are kept, with a word that they are not
  // what was written.
  const int decimals = (point && !exponent) ? static_cast<int>(frac_digits) : 0;
  ParseResult r = ok(rt_float(d, decimals));
  r.warning = inexact(text, d, decimals, exponent);
  return r;
}

ParseResult parse_quoted(std::string_view t) {
  const char q = t[0];
  if (t.size() < 2 || t.back() != q) return fail("a string needs its closing quote");
  const auto body = t.substr(1, t.size() - 2);
  return ok(rt_string(body.data(), static_cast<uint32_t>(body.size())));
}

// The bytes of an even run of hex digits.
ParseResult parse_hex_digits(std::string_view body) {
  if (body.size() % 2 != 0) return fail("x\"...\" needs an even number of hex digits");
  std::string bytes;
  bytes.reserve(body.size() / 2);
  for (std::size_t i = 0; i < body.size(); i += 2) {
    const int hi = hex_value(body[i]);
    const int lo = hex_value(body[i + 1]);
    if (hi < 0 || lo < 0) return fail("x\"...\" takes only hex digits 0-9, A-F");
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return ok(rt_string(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

ParseResult parse_hex_string(std::string_view t) {
  if (t.size() < 3 || t.back() != '"') return fail("x\"...\" needs its closing quote");
  return parse_hex_digits(t.substr(2, t.size() - 3));
}

ParseResult parse_date(std::string_view t) {
  const auto digits = t.substr(2);
  if (digits.size() != 8) return fail("a date is 0dYYYYMMDD, eight digits");
  int32_t n = 0;
  for (const char c : digits) {
    if (!is_digit(c)) return fail("a date is 0dYYYYMMDD, eight digits");
    n = n * 10 + (c - '0');
  }
  if (n != 0 && !is_calendar_date(n / 10000, n / 100 % 100, n % 100)) {
    return fail("not a calendar date (0d00000000 is the empty date)");
  }
  return ok(rt_date(n));
}

// The shape of a number: [+-]digits[.digits][e[+-]digits], digits on at
// least one side of the point.
bool number_shaped(std::string_view t) {
  std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    const std::size_t from = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    if (i == from) return false;
  }
  return i == t.size();
}

bool date_shaped(std::string_view t) {
  if (t.size() != 10 || t[0] != '0' || (t[1] != 'd' && t[1] != 'D')) return false;
  for (std::size_t i = 2; i < t.size(); ++i) {
    if (!is_digit(t[i])) return false;
  }
  return true;
}

bool printable(const RtUsual& v) {
  for (uint32_t i = 0; i < v.v.s.len; ++i) {
    const auto c = static_cast<unsigned char>(v.v.s.ptr[i]);
    if (c < 0x20 || c > 0x7E || c == '"') return false;
  }
  return true;
}

// "..." when every byte is printable and none a quote, else x"...".
std::string format_string(const RtUsual& v) {
  if (printable(v)) {
    std::string out;
    out.reserve(v.v.s.len + 2);
    out += '"';
    out.append(v.v.s.ptr == nullptr ? "" : v.v.s.ptr, v.v.s.len);
    out += '"';
    return out;
  }
  std::string hex;
  dbf::hex_text({v.v.s.ptr, v.v.s.len}, hex);
  return "x\"" + hex + "\"";
}

std::string format_float(double d, int decimals) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
  const int places = decimals < 0 ? 0 : decimals;
  const int n = std::snprintf(nullptr, 0, "%.*f", places, d);
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, "%.*f", places, d);
  // "-0" would read back as the whole number 0: print it as that.
  if (out == "-0") return "0";
  return out;
}

}  // namespace

ParseResult parse_literal(std::string_view t) {
  if (t.empty()) return fail("an empty argument");
  if (dbf::same_ascii_letters(t, "NIL")) return ok(rt_nil());
  if (dbf::same_ascii_letters(t, ".T.")) return ok(rt_logic(1));
  if (dbf::same_ascii_letters(t, ".F.")) return ok(rt_logic(0));
  if (t[0] == '"' || t[0] == '\'') return parse_quoted(t);
  if ((t[0] == 'x' || t[0] == 'X') && t.size() >= 2 && t[1] == '"') return parse_hex_string(t);
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'd' || t[1] == 'D')) return parse_date(t);
  if (t[0] == '#') {
    if (!is_name(t.substr(1))) return fail("#NAME needs a name of letters, digits and _");
    const std::string name(t.substr(1));
    RtUsual sym = rt_symbol(name.c_str());
    if (sym.tag != RT_TAG_SYMBOL) return fail("the runtime could not intern the symbol");
    return ok(sym);
  }
  if (is_digit(t[0]) || t[0] == '-' || t[0] == '+' || t[0] == '.') return parse_number(t);
  return fail("not a literal");
}

ParseResult parse_argument(std::string_view t) {
  if (t.size() >= 3 && (t[0] == 'x' || t[0] == 'X') && t.size() % 2 == 1) {
    bool hex = true;
    for (std::size_t i = 1; i < t.size(); ++i) hex = hex && hex_value(t[i]) >= 0;
    if (hex) return parse_hex_digits(t.substr(1));
  }
  const bool quoted = !t.empty() && (t[0] == '"' || t[0] == '\'' || t[0] == '#' ||
                                     ((t[0] == 'x' || t[0] == 'X') && t.size() > 1 && t[1] == '"'));
  const bool keyword = dbf::same_ascii_letters(t, "NIL") || dbf::same_ascii_letters(t, ".T.") ||
                       dbf::same_ascii_letters(t, ".F.");
  if (quoted || keyword || number_shaped(t) || date_shaped(t)) return parse_literal(t);
  return ok(rt_string(t.data(), static_cast<uint32_t>(t.size())));
}

std::string format_literal(const RtUsual& v) {
  switch (v.tag) {
    case RT_TAG_NIL:
      return "NIL";
    case RT_TAG_LONG:
      return std::to_string(v.v.l);
    case RT_TAG_FLOAT:
      return format_float(v.v.f, v.decimals);
    case RT_TAG_LOGIC:
      return v.v.l != 0 ? ".T." : ".F.";
    case RT_TAG_DATE: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0d%08d", static_cast<int>(v.v.l));
      return buf;
    }
    case RT_TAG_STRING:
      return format_string(v);
    case RT_TAG_SYMBOL:
      return std::string("#") + (v.v.sym != nullptr ? v.v.sym : "");
    case RT_TAG_ARRAY: {
      std::string out = "{";
      const uint32_t n = rt_array_len(&v);
      for (uint32_t i = 1; i <= n; ++i) {
        if (i > 1) out += ", ";
        out += format_literal(*rt_array_at(&v, i));
      }
      return out + "}";
    }
    case RT_TAG_OBJECT: {
      const RtErrorInfo* e = rt_error_info(&v);
      if (e == nullptr) return "<object>";
      return std::string("<error ") + e->operation + ": " + e->description + ">";
    }
    case RT_TAG_CODEBLOCK:
      return "<codeblock>";
    case RT_TAG_PTR: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "<ptr %p>", v.v.p);
      return buf;
    }
    default:
      return "<tag " + std::to_string(v.tag) + ">";
  }
}

std::string_view literal_forms() {
  return "NIL, .T., .F., 42, -7, 2.0, 0.00, 1e39, \"text\", 'text', x\"BFA0EF\", "
         "0d20240315, 0d00000000, #NAME";
}

std::string_view literal_rules() {
  return R"(Literals, the same in udf call and in the shell:
  NIL  .T.  .F.               nothing, true, false (any case)
  42  -7  3000000000          a number; one past 32 bits becomes a float
  2.0  0.00  1e39  -1.5e3     a float; its decimals are those written after
                              the point, none with an exponent
  0d20240315  0d00000000      a calendar date (0dYYYYMMDD), or the empty date
  "text"  'text'              a string as it is between the quotes
  x"BFA0EF"                   a string of these bytes (pairs of hex digits)
  #NAME                       a symbol
On the command line, where the shell has eaten the quotes, a word of none of
these forms is the string of itself (G1, 0A, BORN), and x followed by pairs of
hex digits (x00FF) is those bytes. A word that has a number's or a date's form
is one: quote 1E5 or 0d20241301 to pass them as text.)";
}

}  // namespace udf::host
