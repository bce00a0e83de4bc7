/*
 * Turns field names into SQL identifiers. identifier lowercases (ASCII) unless keep_case is set.
 * It leaves a name bare only when it is lowercase letters, digits and underscores, does not start
 * with a digit and is not in the keyword list. Otherwise it wraps the name in double quotes with
 * inner quotes doubled, and unquoted reverses that. column_names names empty fields by position,
 * makes all names unique with dbf::make_unique_names, then quotes each, collecting a note for
 * every change.
 */
#include "db/names.hpp"

#include <algorithm>
#include <iterator>

#include "dbf/ascii_case.hpp"
#include "dbf/formats.hpp"

namespace db {
namespace {

// PostgreSQL's reserved words and those SQLite will not take bare; sorted.
constexpr std::string_view kKeywords[] = {
    "abort",
    "action",
    "add",
    "all",
    "alter",
    "analyse",
    "analyze",
    "and",
    "any",
    "array",
    "as",
    "asc",
    "asymmetric",
    "attach",
    "authorization",
    "autoincrement",
    "between",
    "binary",
    "both",
    "by",
    "case",
    "cast",
    "check",
    "collate",
    "column",
    "commit",
    "concurrently",
    "conflict",
    "constraint",
    "create",
    "cross",
    "current_catalog",
    "current_date",
    "current_role",
    "current_schema",
    "current_time",
    "current_timestamp",
    "current_user",
    "default",
    "deferrable",
    "delete",
    "desc",
    "detach",
    "distinct",
    "do",
    "drop",
    "else",
    "end",
    "escape",
    "except",
    "exists",
    "false",
    "fetch",
    "filter",
    "for",
    "foreign",
    "freeze",
    "from",
    "full",
    "glob",
    "grant",
    "group",
    "having",
    "ilike",
    "in",
    "index",
    "initially",
    "inner",
    "insert",
    "intersect",
    "into",
    "is",
    "isnull",
    "join",
    "lateral",
    "leading",
    "left",
    "like",
    "limit",
    "localtime",
    "localtimestamp",
    "match",
    "natural",
    "not",
    "notnull",
    "null",
    "offset",
    "on",
    "only",
    "or",
    "order",
    "outer",
    "over",
    "overlaps",
    "placing",
    "pragma",
    "primary",
    "raise",
    "recursive",
    "references",
    "regexp",
    "reindex",
    "release",
    "rename",
    "replace",
    "returning",
    "right",
    "rollback",
    "select",
    "session_user",
    "set",
    "similar",
    "some",
    "symmetric",
    "system_user",
    "table",
    "tablesample",
    "then",
    "to",
    "trailing",
    "transaction",
    "true",
    "union",
    "unique",
    "update",
    "user",
    "using",
    "vacuum",
    "values",
    "variadic",
    "verbose",
    "when",
    "where",
    "window",
    "with",
};
// is_keyword's binary_search needs the list sorted. This check makes an entry added out of order
// break the build instead of going missing in lookups.
static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords)));

// Uppercase letters are not plain, so a case-kept name like "Total" is quoted and keeps its case.
bool plain_word(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

// The list holds only lowercase words, so the caller must lowercase first: "SELECT" is not found.
bool is_keyword(std::string_view lower) {
  return std::binary_search(std::begin(kKeywords), std::end(kKeywords), lower);
}

std::string identifier(std::string_view name, bool keep_case) {
  std::string n = keep_case ? std::string(name) : dbf::ascii_lower(name);
  // For example, "name" stays bare, while "order" becomes "order" in quotes and "2nd" becomes
  // "2nd" in quotes.
  if (plain_word(n) && !is_keyword(n)) return n;
  std::string quoted = "\"";
  for (const char c : n) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string unquoted(std::string_view id) {
  // A text shorter than two characters or not starting with a quote comes back unchanged.
  // Otherwise the last character is dropped as the closing quote.
  if (id.size() < 2 || id.front() != '"') return std::string(id);
  std::string out;
  for (std::size_t i = 1; i + 1 < id.size(); ++i) {
    out += id[i];
    // Skips the second quote of a pair, so "a""b" inside quotes yields a"b.
    if (id[i] == '"') ++i;  // a doubled quote
  }
  return out;
}

Names column_names(std::vector<std::string> names, bool keep_case) {
  Names out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) {
      // Empty names get their 1-based position, e.g. a third field gives column_3. This happens
      // before uniquing, so a clash with a real name is renamed there.
      names[i] = "column_" + std::to_string(i + 1);
      out.notes.push_back("an empty name -> " + names[i]);
    }
  }
  // make_unique_names renames in place, and each text it returns becomes a note.
  for (std::string& change : dbf::make_unique_names(names)) out.notes.push_back(std::move(change));
  for (const std::string& n : names) {
    out.sql.push_back(identifier(n, keep_case));
    // Only quoting caused by a keyword gets a note; a name quoted for case or a leading digit gets
    // none. The name is lowercased again for the lookup, so a case-kept "Order" still counts as a
    // keyword.
    if (out.sql.back().front() == '"' && is_keyword(dbf::ascii_lower(n))) {
      out.notes.push_back(n + " is a keyword: written " + out.sql.back());
    }
  }
  return out;
}

}  // namespace db
