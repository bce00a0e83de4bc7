/*
 * Reads rows from a SQLite file through a single read-only SELECT. open() prepares the query,
 * refuses anything else, and records its column names. next() then steps through it, giving each
 * value as text: NULL becomes the empty text, and a BLOB stops the read with why_ set. real_text()
 * spells doubles as plain positional digits, and select_all_from() quotes a table name into a
 * query.
 */
#include "db/sqlite_rows.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "db/sqlite.hpp"
#include "db/sqlite_api.hpp"

namespace db {

void SqliteRows::Close::operator()(sqlite3* db) const noexcept { sqlite().sqlite3_close(db); }
void SqliteRows::Close::operator()(sqlite3_stmt* s) const noexcept { sqlite().sqlite3_finalize(s); }

// The statement first: a connection closes only when its statements are gone.
SqliteRows::~SqliteRows() { query_.reset(); }

std::string SqliteRows::error() const {
  return db_ ? sqlite().sqlite3_errmsg(db_.get()) : "out of memory";
}

namespace {
// Only blanks, semicolons and comments left after the statement.
bool nothing_after(const char* tail) {
  std::string_view t = tail == nullptr ? "" : tail;
  while (!t.empty()) {
    if (t.front() == ' ' || t.front() == ';' || t.front() == '\n' || t.front() == '\r' ||
        t.front() == '\t') {
      t.remove_prefix(1);
    } else if (t.starts_with("--")) {
      const std::size_t end = t.find('\n');
      // A line comment runs to its newline, which the next pass strips as a blank, or to the end.
      t.remove_prefix(end == std::string_view::npos ? t.size() : end);
    } else if (t.starts_with("/*")) {
      const std::size_t end = t.find("*/");
      // An unclosed block comment runs to the end, so nothing follows it.
      if (end == std::string_view::npos) return true;
      t.remove_prefix(end + 2);
    } else {
      return false;
    }
  }
  return true;
}
}  // namespace

std::string SqliteRows::open(const std::string& path, const std::string& query) {
  if (const std::string& why = load_sqlite(); !why.empty()) return why;
  sqlite3* db = nullptr;
  // Read-only, and no URI: the name is a file's, never options.
  const int rc = sqlite().sqlite3_open_v2(path.c_str(), &db,
                                          SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  // Kept even on failure: SQLite can hand back a connection with an error, which error() reads and
  // which must still be closed.
  db_.reset(db);
  if (rc != SQLITE_OK) return error();
  sqlite3_stmt* s = nullptr;
  const char* tail = nullptr;
  if (sqlite().sqlite3_prepare_v2(db_.get(), query.c_str(), -1, &s, &tail) != SQLITE_OK) {
    return error();
  }
  query_.reset(s);
  // An empty or comment-only query prepares without error but gives no statement.
  if (s == nullptr) return "the query holds no statement";
  // tail points just past the first statement, so "SELECT 1; SELECT 2" is refused.
  if (!nothing_after(tail)) return "the query holds more than one statement";
  // Also refuses ATTACH, BEGIN and the like, which give no columns.
  if (sqlite().sqlite3_stmt_readonly(s) == 0 || sqlite().sqlite3_column_count(s) == 0) {
    return "the query is no single SELECT (it would change the database, or gives no rows)";
  }
  for (int i = 0; i < sqlite().sqlite3_column_count(s); ++i) {
    const char* name = sqlite().sqlite3_column_name(s, i);
    names_.emplace_back(name == nullptr ? "" : name);
  }
  return {};
}

bool SqliteRows::next(std::vector<std::string>& values) {
  sqlite3_stmt* s = query_.get();
  const int rc = sqlite().sqlite3_step(s);
  if (rc == SQLITE_DONE) return false;
  // Counted before the check, so an error names its row from 1.
  ++row_;
  if (rc != SQLITE_ROW) {
    why_ = "row " + std::to_string(row_) + ": " + error();
    return false;
  }
  // Resized, not rebuilt: the caller's strings keep their memory from row to row.
  values.resize(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const int at = static_cast<int>(i);
    std::string& v = values[i];
    switch (sqlite().sqlite3_column_type(s, at)) {
      case SQLITE_NULL:
        v.clear();
        break;
      case SQLITE_INTEGER:
        v = std::to_string(sqlite().sqlite3_column_int64(s, at));
        break;
      case SQLITE_FLOAT:
        v = real_text(sqlite().sqlite3_column_double(s, at));
        break;
      case SQLITE_BLOB:
        why_ = "row " + std::to_string(row_) + ", column " + names_[i] +
               ": a BLOB, which no field takes (cast it to text in the query)";
        return false;
      default: {
        const auto* text = sqlite().sqlite3_column_text(s, at);
        const int n = sqlite().sqlite3_column_bytes(s, at);
        // Assigned with its byte count, so a text holding NUL bytes is kept whole.
        v.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n));
      }
    }
  }
  return true;
}

std::string select_all_from(const std::string& table) {
  std::string sql = "SELECT * FROM \"";
  // Quotes inside the name are doubled: my"t becomes "my""t".
  for (const char c : table) sql += c == '"' ? std::string("\"\"") : std::string(1, c);
  return sql + "\"";
}

std::string real_text(double d) {
  // NaN and infinities give the empty text, as NULL does.
  if (!std::isfinite(d)) return {};
  // The shortest digits that read back as d ("d.ddde+X"), then placed
  // about the point: fixed notation alone would spell out every binary
  // digit of 1e30.
  std::array<char, 32> buf{};
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), d, std::chars_format::scientific);
  const std::string_view sci(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
  const std::size_t e = sci.find('e');
  std::string out;
  std::string digits;
  for (const char c : sci.substr(0, e)) {
    if (c == '-') out += c;
    if (c >= '0' && c <= '9') digits += c;
  }
  int exp = 0;
  // The exponent's '+' is skipped because from_chars reads no leading plus: "1.5e+30" gives 30.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  const int point = exp + 1;  // digits before the point
  // 1.25e-3: digits "125", point -2, so "0.00125"; 1e+30: digits "1", point 31, so 1 and thirty
  // zeros; 1.25e+0: point 1, so "1.25".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
}

}  // namespace db
