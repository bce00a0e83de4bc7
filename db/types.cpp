#include "db/types.hpp"

namespace db {
namespace {

// N and F without decimals: the widest integer a width of digits holds.
SqlType whole_number(uint32_t width) {
  if (width <= 9) return {Base::Integer};
  if (width <= 18) return {Base::Bigint};
  return {Base::Numeric, width, 0};
}

SqlType number(const dbf::Field& f) {
  if (f.decimals == 0) return whole_number(f.width);
  // numeric(w,d) needs d <= w; a header that says otherwise gets no bounds.
  if (f.decimals >= f.width) return {Base::Numeric, 0, f.decimals};
  return {Base::Numeric, f.width, f.decimals};
}

SqlType of_field(const dbf::Field& f, bool raw) {
  const dbf::TypeInfo& t = dbf::type_info(f);
  switch (t.type) {
    case dbf::FieldType::Text:
    case dbf::FieldType::VarText:
      return raw ? SqlType{Base::Bytes} : SqlType{Base::Varchar, f.width};
    case dbf::FieldType::Number:
      return number(f);
    case dbf::FieldType::Currency:
      return {Base::Numeric, 19, 4};
    default:
      return {t.sql};
  }
}

std::string postgres_name(SqlType t) {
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

std::string sqlite_name(SqlType t) {
  switch (t.base) {
    case Base::Bytes:
      return "BLOB";
    case Base::Numeric:
      return t.scale > 0 ? "REAL" : "INTEGER";
    case Base::Integer:
    case Base::Bigint:
    case Base::Boolean:
      return "INTEGER";
    case Base::Double:
      return "REAL";
    default:  // text, and dates as ISO text
      return "TEXT";
  }
}

}  // namespace

SqlType sql_type(const dbf::Field* field, Origin origin, bool raw) {
  switch (origin) {
    case Origin::PackedDate:
      return {Base::Date};
    case Origin::DbvMemo:
      return {Base::Text};
    case Origin::Recno:
      return {Base::Integer};
    case Origin::Deleted:
      return {Base::Boolean};
    default:
      return field != nullptr ? of_field(*field, raw) : SqlType{Base::Text};
  }
}

std::string type_name(SqlType t, Dialect d) {
  return d == Dialect::Postgres ? postgres_name(t) : sqlite_name(t);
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
    out.append(type_name(t.types[i], d));
    if (i == t.key) out.append(" PRIMARY KEY");
  }
  return out + "\n);\n";
}

std::string drop_and_create(const TableDef& t, Dialect d) {
  std::string out = t.drop ? "DROP TABLE IF EXISTS " + t.name + ";\n" : "";
  return t.create ? out + create_table(t, d) : out;
}

}  // namespace db
