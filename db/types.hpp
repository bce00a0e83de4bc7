// Each column's SQL type, from its field's type, width and decimals, and
// the text of its CREATE TABLE in PostgreSQL and SQLite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/column_plan.hpp"

namespace db {

enum class Dialect : uint8_t { Postgres, Sqlite };

using Base = dbf::SqlBase;     // dbf/field_types.hpp
using SqlType = dbf::SqlType;  // dbf/column_plan.hpp

// The type's name in PostgreSQL: varchar(10), numeric(8,2), ...
std::string type_name(SqlType t);
// The affinity's name in SQLite: TEXT, NUMERIC, INTEGER, REAL, BLOB.
std::string_view affinity_name(dbf::Affinity a);

// Whether a column of the catalog's type `typname` (pg_type) takes our
// type as binary COPY sends it: text or varchar for text, numeric of any
// precision for numeric, else the same type (integer is not bigint).
bool takes(std::string_view typname, SqlType ours);

// PostgreSQL's limit on names (table and column), in bytes.
inline constexpr std::size_t kPostgresNameBytes = 63;
// PostgreSQL's system columns, which no table's own column may be named.
std::span<const std::string_view> postgres_system_columns();

struct TableDef {
  std::string name;                  // an identifier (names.hpp)
  std::vector<std::string> columns;  // identifiers
  std::vector<SqlType> types;
  std::vector<dbf::Affinity> affinities;  // SQLite's, a column each
  std::vector<std::size_t> keys;          // the primary key's columns
  bool drop = false;                      // DROP TABLE IF EXISTS first
  bool create = true;                     // CREATE TABLE
  bool keep = false;   // a table there stays and takes the rows (CREATE TABLE IF NOT EXISTS)
  bool empty = false;  // its rows removed first, in the same transaction
  std::string schema;  // PostgreSQL: an identifier, then part of `name`; empty for none
  bool create_schema = false;  // CREATE SCHEMA IF NOT EXISTS first
  // Rows of a key there update it: through a staging table in PostgreSQL,
  // ON CONFLICT in SQLite's insert.
  bool upsert = false;
};

// "CREATE TABLE name (\n  col type,\n  ...\n);\n" in the dialect.
std::string create_table(const TableDef& t, Dialect d);
// CREATE SCHEMA, DROP TABLE, CREATE TABLE and the removal of its rows
// (TRUNCATE; DELETE in SQLite), each as `t` asks; "" for none.
std::string drop_and_create(const TableDef& t, Dialect d);
// "col, col, ..."
std::string column_list(const TableDef& t);
// " ON CONFLICT (key, ...) DO UPDATE SET col = excluded.col, ..." (DO
// NOTHING when every column is a key).
std::string on_conflict(const TableDef& t);
// PostgreSQL's upsert: the staging table's rows into the table.
std::string upsert_from_staging(const TableDef& t);
// What COPY names: "name (col, ...)", or the name alone for no columns;
// the staging table for an upsert.
std::string copy_target(const TableDef& t);

}  // namespace db
