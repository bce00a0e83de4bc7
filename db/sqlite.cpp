#include "db/sqlite.hpp"

#include <algorithm>

#include "db/sqlite_api.hpp"

namespace db {

void SqliteWriter::Close::operator()(sqlite3* db) const noexcept { sqlite().sqlite3_close(db); }
void SqliteWriter::Close::operator()(sqlite3_stmt* s) const noexcept {
  sqlite().sqlite3_finalize(s);
}

SqliteWriter::SqliteWriter(const dbf::TextDecoder& decoder, TableDef table)
    : RowWriter(table.columns.size()),
      decoder_(decoder),
      table_(std::move(table)),
      texts_(table_.columns.size()) {}

// Statement first: a connection closes only when its statements are gone;
// an open transaction rolls back as it closes.
SqliteWriter::~SqliteWriter() { insert_.reset(); }

std::string SqliteWriter::error() const {
  return db_ ? sqlite().sqlite3_errmsg(db_.get()) : "out of memory";
}

std::string SqliteWriter::open(const std::string& path, bool fresh) {
  if (const std::string& why = load_sqlite(); !why.empty()) return why;
  sqlite3* db = nullptr;
  // One thread: no locks around each call.
  const int rc = sqlite().sqlite3_open_v2(path.c_str(), &db,
                                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  db_.reset(db);
  if (rc != SQLITE_OK) return error();
  // A private file is thrown away whole on failure: a journal would only
  // double the writes, and a sync wait for nothing.
  return fresh ? exec(
                     "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;"
                     " PRAGMA locking_mode = EXCLUSIVE")
               : std::string();
}

std::string SqliteWriter::exec(const std::string& sql) {
  return sqlite().sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK
             ? std::string()
             : error();
}

std::string SqliteWriter::begin() {
  // Also what tells a file that is no database.
  if (std::string why = exec("BEGIN IMMEDIATE"); !why.empty()) return why;
  if (table_.create && !table_.drop && !table_.keep) {
    sqlite3_stmt* probe = nullptr;
    const std::string sql = "SELECT 1 FROM " + table_.name + " LIMIT 0";
    const bool exists =
        sqlite().sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &probe, nullptr) == SQLITE_OK;
    sqlite().sqlite3_finalize(probe);
    if (exists) return "a table " + table_.name + " is there already (--drop replaces it)";
  }
  if (std::string why = exec(drop_and_create(table_, Dialect::Sqlite)); !why.empty()) return why;
  std::string sql = "INSERT INTO " + table_.name + " (" + column_list(table_) + ") VALUES (";
  for (std::size_t i = 0; i < table_.columns.size(); ++i) sql += i == 0 ? "?" : ", ?";
  sqlite3_stmt* insert = nullptr;
  sql += table_.upsert ? ")" + on_conflict(table_) : ")";
  const int rc = sqlite().sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &insert, nullptr);
  insert_.reset(insert);
  return rc == SQLITE_OK ? std::string() : error();
}

// Bound without a copy: the row's values and texts_ live until the step.
void SqliteWriter::bind(int at, const dbf::Value& v, std::size_t column) {
  sqlite3_stmt* s = insert_.get();
  std::string& text = texts_[column];
  const SqlType t = table_.types[column];
  if (!fits(v, t, column)) {
    sqlite().sqlite3_bind_null(s, at);
  } else if (t.base == Base::Text && v.kind != dbf::Kind::Text) {
    // A column of text (--invalid text) holds every value as its text.
    sqlite().sqlite3_bind_text64(s, at, v.text.data(), v.text.size(), SQLITE_STATIC, SQLITE_UTF8);
  } else if (v.kind == dbf::Kind::Number) {
    // A number past both INTEGER and REAL keeps its text, in a column
    // without a type (dbf/column_plan.cpp).
    if (v.exact && v.scale == 0) {
      sqlite().sqlite3_bind_int64(s, at, v.units);
    } else if (double_keeps(v) || table_.affinities[column] != dbf::Affinity::None) {
      sqlite().sqlite3_bind_double(s, at, v.real);
    } else {
      sqlite().sqlite3_bind_text64(s, at, v.text.data(), v.text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
  } else if (v.kind == dbf::Kind::Boolean) {
    sqlite().sqlite3_bind_int(s, at, v.truth ? 1 : 0);
  } else if (t.base == Base::Bytes) {
    std::string_view bytes = v.text;
    if (v.kind == dbf::Kind::Hex) {
      text.clear();
      append_unhexed(v.text, text);
      bytes = text;
    }
    sqlite().sqlite3_bind_blob64(s, at, bytes.data(), bytes.size(), SQLITE_STATIC);
  } else {
    std::string_view utf8 = v.text;
    if (v.kind == dbf::Kind::Text) {
      text.clear();
      if (decoder_.append(v.text, text) > 0) count_undecoded(column);
      utf8 = text;
    } else if (v.kind == dbf::Kind::DateTime) {
      // ISO's space between date and time, as SQLite's date functions write it.
      text = v.text;
      std::replace(text.begin(), text.end(), 'T', ' ');
      utf8 = text;
    }
    sqlite().sqlite3_bind_text64(s, at, utf8.data(), utf8.size(), SQLITE_STATIC, SQLITE_UTF8);
  }
}

bool SqliteWriter::row(std::span<const dbf::Value> values) {
  for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i + 1), values[i], i);
  const int rc = sqlite().sqlite3_step(insert_.get());
  sqlite().sqlite3_reset(insert_.get());
  if (rc == SQLITE_DONE) return true;
  why_ = error();
  return false;
}

std::string SqliteWriter::commit() {
  insert_.reset();
  return exec("COMMIT");
}

}  // namespace db
