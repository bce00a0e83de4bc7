#include "db/types.hpp"

namespace db {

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
  // An empty list is no SQL.
  return t.columns.empty() ? t.name : t.name + " (" + column_list(t) + ")";
}

std::string create_table(const TableDef& t, Dialect d) {
  std::string out = "CREATE TABLE " + t.name + " (";
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    out.append(i == 0 ? "\n  " : ",\n  ").append(t.columns[i]).append(" ");
    if (d == Dialect::Postgres) {
      out.append(type_name(t.types[i]));
    } else if (t.affinities[i] != dbf::Affinity::None) {
      out.append(affinity_name(t.affinities[i]));
    } else {
      out.pop_back();  // no type: SQLite keeps each value as it is bound
    }
    if (i == t.key) out.append(" PRIMARY KEY");
  }
  return out + "\n);\n";
}

std::string drop_and_create(const TableDef& t, Dialect d) {
  std::string out = t.drop ? "DROP TABLE IF EXISTS " + t.name + ";\n" : "";
  return t.create ? out + create_table(t, d) : out;
}

}  // namespace db
