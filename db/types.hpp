// Each column's SQL type, from its field's type, width and decimals, and
// the text of its CREATE TABLE in PostgreSQL and SQLite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dbf/field_types.hpp"
#include "dbf/header.hpp"

namespace db {

enum class Dialect : uint8_t { Postgres, Sqlite };

using Base = dbf::SqlBase;  // dbf/field_types.hpp

struct SqlType {
  Base base = Base::Text;
  uint32_t width = 0;
  uint32_t scale = 0;
  bool operator==(const SqlType&) const = default;
};

// Where a column's values come from.
enum class Origin : uint8_t {
  Field,       // the field by its type
  PackedDate,  // a three-byte packed date (--dates)
  DbvMemo,     // a DBV memo's text (--memo)
  Recno,       // the record number
  Deleted,     // the deletion flag
};

// The type of a column. `raw`: text fields keep their bytes.
SqlType sql_type(const dbf::Field* field, Origin origin, bool raw);

// The type's name in the dialect: varchar(10), numeric(8,2), REAL, ...
std::string type_name(SqlType t, Dialect d);

struct TableDef {
  std::string name;                  // an identifier (names.hpp)
  std::vector<std::string> columns;  // identifiers
  std::vector<SqlType> types;
  std::size_t key = std::numeric_limits<std::size_t>::max();  // the primary key's column
  bool drop = false;                                          // DROP TABLE IF EXISTS first
  bool create = true;                                         // CREATE TABLE
};

// "CREATE TABLE name (\n  col type,\n  ...\n);\n" in the dialect.
std::string create_table(const TableDef& t, Dialect d);
// DROP TABLE IF EXISTS and CREATE TABLE, each as `t` asks; "" for neither.
std::string drop_and_create(const TableDef& t, Dialect d);
// "col, col, ..."
std::string column_list(const TableDef& t);
// What COPY names: "name (col, ...)", or the name alone for no columns.
std::string copy_target(const TableDef& t);

}  // namespace db
