#include "db/mysql_url.hpp"

#include <algorithm>
#include <charconv>

namespace db {
namespace {

constexpr std::string_view kSchemes[] = {"mysql://", "mariadb://"};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoded; false for a % not followed by two hex digits.
bool unescape(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // A % needs two more characters. For "ab%4" (size 4), i is 2 and i + 2 >= 4, so it is refused
    // before reading past the end.
    if (i + 2 >= in.size()) return false;
    const int hi = hex_value(in[i + 1]);
    const int lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    // Two hex digits make one byte, e.g. "%41" gives 4*16+1 = 65.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

constexpr const char* kPassword =
    "holds a password, which the process list would show: give it in ~/.my.cnf (the "
    "[client] group) or MYSQL_PWD";

// HOST[:PORT] into `out`: the empty text or why not.
std::string host_and_port(std::string_view hp, MysqlUrl& out) {
  // The last colon marks a port only when no ] follows it. "[::1]" keeps its colons as the host,
  // while "[::1]:3307" gives port 3307 and host ::1.
  const std::size_t colon = hp.rfind(':');
  if (colon != std::string_view::npos && hp.find(']', colon) == std::string_view::npos) {
    const std::string_view digits = hp.substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // Refuses empty digits, trailing characters, 0 and anything past 65535 (from_chars also fails
    // on overflow). For example, "h:80x" fails at end and "h:0" on zero.
    if (ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) {
      return "has a port that is no number from 1 to 65535";
    }
    out.port = static_cast<uint16_t>(port);
    hp = hp.substr(0, colon);
  }
  // Brackets are removed only as a pair enclosing the whole host.
  if (hp.size() >= 2 && hp.front() == '[' && hp.back() == ']') hp = hp.substr(1, hp.size() - 2);
  return unescape(hp, out.host) ? "" : "has a % that is no %XX";
}

// ?key=value&... into `out`: the empty text or why not.
std::string options(std::string_view query, MysqlUrl& out) {
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    // The min keeps the last pair, which has no & after it, from stepping past the end. A pair
    // without = gives the whole pair as key and an empty value.
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    const std::string_view key = pair.substr(0, pair.find('='));
    const std::string_view value = pair.substr(std::min(pair.size(), key.size() + 1));
    if (key == "password") return kPassword;
    // Neither echoed: a mistyped key may hold what it must not.
    if (key != "socket") return "has an option other than socket=";
    // unescape clears out.socket first, so a later socket= replaces an earlier one.
    if (!unescape(value, out.socket)) return "has a % that is no %XX";
  }
  return {};
}

}  // namespace

bool names_mysql(std::string_view target) {
  for (const std::string_view s : kSchemes) {
    // Only the scheme is checked here; parse_mysql_url judges the rest.
    if (target.starts_with(s)) return true;
  }
  return false;
}

std::string parse_mysql_url(std::string_view url, MysqlUrl& out) {
  // Reset first, so no field from an earlier parse survives a URL that leaves it out.
  out = {};
  for (const std::string_view s : kSchemes) {
    if (url.starts_with(s)) url.remove_prefix(s.size());
  }
  const std::size_t question = url.find('?');
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : url.substr(question + 1);
  // The query is cut off before the / is looked for, so the / in ?socket=/run/... never splits off
  // the database.
  url = url.substr(0, question);
  const std::size_t slash = url.find('/');
  if (slash == std::string_view::npos) return "names no database: mysql://USER@HOST/DB";
  std::string_view authority = url.substr(0, slash);
  // The last @ ends the user, so "a@b@h/db" gives user "a@b".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    // Any colon in the user part is read as USER:PASS and refused, even with an empty password.
    if (user.find(':') != std::string_view::npos) return kPassword;
    if (!unescape(user, out.user)) return "has a % that is no %XX";
    authority.remove_prefix(at + 1);
  }
  if (std::string why = host_and_port(authority, out); !why.empty()) return why;
  // The database is the whole rest of the path, decoded first. A decoded / is then refused, e.g.
  // "/a%2Fb".
  if (!unescape(url.substr(slash + 1), out.database)) return "has a % that is no %XX";
  if (out.database.empty()) return "names no database: mysql://USER@HOST/DB";
  if (out.database.find('/') != std::string::npos) return "names a database with a / in it";
  return options(query, out);
}

}  // namespace db
