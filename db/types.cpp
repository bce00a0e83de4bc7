#include "db/types.hpp"

#include <algorithm>

namespace db {
namespace {

// Where an upsert's rows go first, in PostgreSQL.
constexpr std::string_view kStaging = "udf_staging";

// "col, col" of the columns at `at`.
std::string listed(const TableDef& t, const std::vector<std::size_t>& at) {
  std::string out;
  for (const std::size_t i : at) out.append(out.empty() ? "" : ", ").append(t.columns[i]);
  return out;
}

}  // namespace

std::string type_name(SqlType t) {
  switch (t.base) {
    case Base::Varchar:
      return "varchar(" + std::to_string(t.width) + ")";
    case Base::Bytes:
      return "bytea";
    case Base::Numeric:
      if (t.width == 0) return "numeric";
      return "numeric(" + std::to_string(t.width) +
             (t.scale > 0 ? "," + std::to_string(t.scale) : std::string()) + ")";
    case Base::Integer:
      return "integer";
    case Base::Bigint:
      return "bigint";
    case Base::Double:
      return "double precision";
    case Base::Date:
      return "date";
    case Base::Timestamp:
      return "timestamp";
    case Base::Boolean:
      return "boolean";
    default:
      return "text";
  }
}

bool takes(std::string_view typname, SqlType ours) {
  switch (ours.base) {
    case Base::Text:
    case Base::Varchar:
      return typname == "text" || typname == "varchar";
    case Base::Bytes:
      return typname == "bytea";
    case Base::Numeric:
      return typname == "numeric";
    case Base::Integer:
      return typname == "int4";
    case Base::Bigint:
      return typname == "int8";
    case Base::Double:
      return typname == "float8";
    case Base::Date:
      return typname == "date";
    case Base::Timestamp:
      return typname == "timestamp";
    case Base::Boolean:
      return typname == "bool";
  }
  return false;
}

std::span<const std::string_view> postgres_system_columns() {
  static constexpr std::string_view kNames[] = {"xmin", "xmax",     "cmin", "cmax",
                                                "ctid", "tableoid", "oid"};
  return kNames;
}

std::string_view affinity_name(dbf::Affinity a) {
  switch (a) {
    case dbf::Affinity::Numeric:
      return "NUMERIC";
    case dbf::Affinity::Integer:
      return "INTEGER";
    case dbf::Affinity::Real:
      return "REAL";
    case dbf::Affinity::Blob:
      return "BLOB";
    case dbf::Affinity::None:
      return "";
    default:
      return "TEXT";
  }
}

std::string column_list(const TableDef& t) {
  std::string out;
  for (const std::string& c : t.columns) out.append(out.empty() ? "" : ", ").append(c);
  return out;
}

std::string copy_target(const TableDef& t) {
  const std::string name = t.upsert ? std::string(kStaging) : t.name;
  // An empty list is no SQL.
  return t.columns.empty() ? name : name + " (" + column_list(t) + ")";
}

std::string on_conflict(const TableDef& t) {
  std::string set;
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    if (std::find(t.keys.begin(), t.keys.end(), i) != t.keys.end()) continue;
    set.append(set.empty() ? "" : ", ").append(t.columns[i] + " = excluded." + t.columns[i]);
  }
  return " ON CONFLICT (" + listed(t, t.keys) + ") " +
         (set.empty() ? "DO NOTHING" : "DO UPDATE SET " + set);
}

std::string upsert_from_staging(const TableDef& t) {
  return "INSERT INTO " + t.name + " (" + column_list(t) + ") SELECT " + column_list(t) + " FROM " +
         std::string(kStaging) + on_conflict(t) + ";\n";
}

std::string create_table(const TableDef& t, Dialect d) {
  std::string out = (t.keep ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ") + t.name + " (";
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    out.append(i == 0 ? "\n  " : ",\n  ").append(t.columns[i]).append(" ");
    if (d == Dialect::Postgres) {
      out.append(type_name(t.types[i]));
    } else if (t.affinities[i] != dbf::Affinity::None) {
      out.append(affinity_name(t.affinities[i]));
    } else {
      out.pop_back();  // no type: SQLite keeps each value as it is bound
    }
    if (t.keys.size() == 1 && i == t.keys[0]) out.append(" PRIMARY KEY");
  }
  if (t.keys.size() > 1) out.append(",\n  PRIMARY KEY (" + listed(t, t.keys) + ")");
  return out + "\n);\n";
}

std::string drop_and_create(const TableDef& t, Dialect d) {
  std::string out = t.create_schema ? "CREATE SCHEMA IF NOT EXISTS " + t.schema + ";\n" : "";
  if (t.drop) out += "DROP TABLE IF EXISTS " + t.name + ";\n";
  if (t.create) out += create_table(t, d);
  if (t.empty) out += (d == Dialect::Postgres ? "TRUNCATE " : "DELETE FROM ") + t.name + ";\n";
  if (t.upsert && d == Dialect::Postgres) {
    out +=
        "CREATE TEMP TABLE " + std::string(kStaging) + " (LIKE " + t.name + ") ON COMMIT DROP;\n";
  }
  return out;
}

}  // namespace db
