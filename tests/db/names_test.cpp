#include "db/names.hpp"

#include <gtest/gtest.h>

#include "db/types.hpp"

namespace {

TEST(Identifier, FoldsAndQuotesOnlyWhereNeeded) {
  struct Case {
    const char* name;
    bool keep_case;
    const char* sql;
  };
  const Case cases[] = {
      {"NAME", false, "name"},       {"NAME", true, "\"NAME\""},
      {"name", true, "name"},        {"_X1", false, "_x1"},
      {"ORDER", false, "\"order\""}, {"user", false, "\"user\""},
      {"2ND", false, "\"2nd\""},     {"A B", false, "\"a b\""},
      {"Q\"X", false, "\"q\"\"x\""}, {"M\xC3\x9C", false, "\"m\xC3\x9C\""},
      {"", false, "\"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(db::identifier(c.name, c.keep_case), c.sql) << c.name << " " << c.keep_case;
  }
}

TEST(ColumnNames, RepeatsAndKeywordsAreSaid) {
  const db::Names n = db::column_names({"ID", "Name", "NAME", "SELECT", "", "NAME_2"}, false);
  EXPECT_EQ(n.sql,
            (std::vector<std::string>{"id", "name", "name_3", "\"select\"", "column_5", "name_2"}));
  EXPECT_EQ(n.notes, (std::vector<std::string>{"an empty name -> column_5", "NAME -> NAME_3",
                                               "SELECT is a keyword: written \"select\""}));
}

// Each column's type as the plan gives it, named in both dialects.
TEST(SqlType, EachFieldTypeInBothDialects) {
  struct Case {
    char type;
    uint32_t width;
    uint32_t decimals;
    dbf::ColumnSource source;
    bool raw;
    dbf::NumericMode numeric;
    const char* postgres;
    const char* sqlite;
  };
  using S = dbf::ColumnSource;
  constexpr auto kDeclared = dbf::NumericMode::Declared;
  constexpr auto kExact = dbf::NumericMode::Exact;
  constexpr auto kDouble = dbf::NumericMode::Double;
  const Case cases[] = {
      {'C', 12, 0, S::Field, false, kExact, "varchar(12)", "TEXT"},
      {'C', 12, 0, S::Field, true, kExact, "bytea", "BLOB"},
      {'V', 30, 0, S::Field, false, kExact, "varchar(30)", "TEXT"},
      {'N', 8, 2, S::Field, false, kDeclared, "numeric(8,2)", "REAL"},
      {'F', 20, 5, S::Field, false, kDeclared, "numeric(20,5)", "REAL"},
      {'N', 3, 3, S::Field, false, kDeclared, "numeric", "REAL"},
      {'N', 9, 0, S::Field, false, kDeclared, "integer", "INTEGER"},
      {'N', 10, 0, S::Field, false, kDeclared, "bigint", "INTEGER"},
      {'N', 18, 0, S::Field, false, kDeclared, "bigint", "INTEGER"},
      {'N', 19, 0, S::Field, false, kDeclared, "numeric(19)", "INTEGER"},
      {'N', 8, 2, S::Field, false, kExact, "numeric", "REAL"},
      {'N', 15, 7, S::Field, false, kExact, "numeric", "REAL"},
      {'N', 16, 7, S::Field, false, kExact, "numeric", ""},
      {'N', 18, 0, S::Field, false, kExact, "numeric", "INTEGER"},
      {'N', 19, 0, S::Field, false, kExact, "numeric", ""},
      {'F', 20, 5, S::Field, false, kDouble, "double precision", "REAL"},
      {'D', 8, 0, S::Field, false, kExact, "date", "TEXT"},
      {'C', 3, 0, S::PackedDate, false, kExact, "date", "TEXT"},
      {'T', 8, 0, S::Field, false, kExact, "timestamp", "TEXT"},
      {'@', 8, 0, S::Field, false, kExact, "timestamp", "TEXT"},
      {'L', 1, 0, S::Field, false, kExact, "boolean", "INTEGER"},
      {'I', 4, 0, S::Field, false, kExact, "integer", "INTEGER"},
      {'+', 4, 0, S::Field, false, kExact, "integer", "INTEGER"},
      {'I', 2, 0, S::Field, false, kExact, "bytea", "BLOB"},
      {'B', 8, 0, S::Field, false, kExact, "double precision", "REAL"},
      {'O', 8, 0, S::Field, false, kExact, "double precision", "REAL"},
      {'Y', 8, 4, S::Field, false, kDouble, "numeric(19,4)", "REAL"},
      {'M', 10, 0, S::Field, false, kExact, "text", "TEXT"},
      {'C', 10, 0, S::DbvMemo, false, kExact, "text", "TEXT"},
      {'G', 10, 0, S::Field, false, kExact, "bytea", "BLOB"},
      {'P', 4, 0, S::Field, false, kExact, "bytea", "BLOB"},
      {'Q', 10, 0, S::Field, false, kExact, "bytea", "BLOB"},
      {'C', 1, 0, S::Recno, false, kExact, "integer", "INTEGER"},
      {'C', 1, 0, S::Deleted, false, kExact, "boolean", "INTEGER"},
  };
  for (const Case& c : cases) {
    dbf::Field f;
    f.type = c.type, f.width = c.width, f.decimals = c.decimals;
    const dbf::PlanOptions o{.raw = c.raw, .numeric = c.numeric};
    const dbf::PlannedColumn p = dbf::plan_column(&f, c.source, o);
    EXPECT_EQ(db::type_name(p.sql), c.postgres) << c.type << c.width << "." << c.decimals;
    EXPECT_EQ(db::affinity_name(p.affinity), c.sqlite) << c.type << c.width << "." << c.decimals;
  }
}

TEST(CreateTable, KeyAndTypesInTheDialect) {
  db::TableDef t;
  t.name = "\"order\"";
  t.columns = {"recno", "name"};
  t.types = {{db::Base::Integer}, {db::Base::Varchar, 10}};
  t.affinities = {dbf::Affinity::Integer, dbf::Affinity::Text};
  t.keys = {0};
  EXPECT_EQ(db::create_table(t, db::Dialect::Postgres),
            "CREATE TABLE \"order\" (\n  recno integer PRIMARY KEY,\n  name varchar(10)\n);\n");
  EXPECT_EQ(db::create_table(t, db::Dialect::Sqlite),
            "CREATE TABLE \"order\" (\n  recno INTEGER PRIMARY KEY,\n  name TEXT\n);\n");
}

// The statements before a load, as the options ask, and what COPY names:
// a table of no columns takes no list.
TEST(CreateTable, DropCreateAndCopyTarget) {
  db::TableDef t;
  t.name = "t";
  t.columns = {"a"};
  t.types = {{db::Base::Integer}};
  t.affinities = {dbf::Affinity::Integer};
  const std::string create = "CREATE TABLE t (\n  a integer\n);\n";
  EXPECT_EQ(db::drop_and_create(t, db::Dialect::Postgres), create);
  t.drop = true;
  EXPECT_EQ(db::drop_and_create(t, db::Dialect::Postgres), "DROP TABLE IF EXISTS t;\n" + create);
  t.create = false;
  EXPECT_EQ(db::drop_and_create(t, db::Dialect::Sqlite), "DROP TABLE IF EXISTS t;\n");
  t.drop = false;
  EXPECT_EQ(db::drop_and_create(t, db::Dialect::Sqlite), "");
  t.columns = {"a", "\"b c\""};
  EXPECT_EQ(db::copy_target(t), "t (a, \"b c\")");
  t.columns.clear();
  EXPECT_EQ(db::copy_target(t), "t");
}

}  // namespace

// What a table there meets, as the statements before the rows say it.
TEST(CreateTable, WhatATableThereMeets) {
  struct Case {
    bool keep;
    bool empty;
    bool schema;
    db::Dialect dialect;
    const char* sql;
  };
  using D = db::Dialect;
  const Case cases[] = {
      {true, false, false, D::Postgres, "CREATE TABLE IF NOT EXISTS t (\n  a integer\n);\n"},
      {true, true, false, D::Postgres,
       "CREATE TABLE IF NOT EXISTS t (\n  a integer\n);\nTRUNCATE t;\n"},
      {true, true, false, D::Sqlite,
       "CREATE TABLE IF NOT EXISTS t (\n  a INTEGER\n);\nDELETE FROM t;\n"},
      {false, false, true, D::Postgres,
       "CREATE SCHEMA IF NOT EXISTS s;\nCREATE TABLE s.t (\n  a integer\n);\n"},
  };
  for (const Case& c : cases) {
    db::TableDef t;
    t.name = c.schema ? "s.t" : "t";
    t.schema = c.schema ? "s" : "";
    t.create_schema = c.schema;
    t.columns = {"a"};
    t.types = {{db::Base::Integer}};
    t.affinities = {dbf::Affinity::Integer};
    t.keep = c.keep, t.empty = c.empty;
    EXPECT_EQ(db::drop_and_create(t, c.dialect), c.sql);
  }
}

// A key of two columns, and the upsert's statements in both dialects.
TEST(CreateTable, KeysAndUpsert) {
  db::TableDef t;
  t.name = "t";
  t.columns = {"a", "b", "c"};
  t.types = {{db::Base::Integer}, {db::Base::Integer}, {db::Base::Text}};
  t.affinities = {dbf::Affinity::Integer, dbf::Affinity::Integer, dbf::Affinity::Text};
  t.keys = {0, 1};
  t.keep = t.upsert = true;
  EXPECT_EQ(db::drop_and_create(t, db::Dialect::Postgres),
            "CREATE TABLE IF NOT EXISTS t (\n  a integer,\n  b integer,\n  c text,\n"
            "  PRIMARY KEY (a, b)\n);\nCREATE TEMP TABLE udf_staging (LIKE t) ON COMMIT DROP;\n");
  EXPECT_EQ(db::copy_target(t), "udf_staging (a, b, c)");
  EXPECT_EQ(db::upsert_from_staging(t),
            "INSERT INTO t (a, b, c) SELECT a, b, c FROM udf_staging ON CONFLICT (a, b) DO "
            "UPDATE SET c = excluded.c;\n");
  t.keys = {0, 1, 2};
  EXPECT_EQ(db::on_conflict(t), " ON CONFLICT (a, b, c) DO NOTHING");
}
