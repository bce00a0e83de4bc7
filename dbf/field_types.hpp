// Each field type once. A type letter (with the width, for the types whose
// values are binary and fixed) becomes a FieldType here and nowhere else;
// callers switch on that. Its row says what a value of it is and the type
// each front gives its column before the column plan refines it (N and F by
// width and decimals):
//   letter   type        width  kind      SQL        SQLite   pandas
//   C        Text        any    Text      varchar    TEXT     str
//   V        VarText     any    Text      varchar    TEXT     str
//   N, F     Number      any    Number    numeric    NUMERIC  Float64
//   D        Date        any    Date      date       TEXT     datetime
//   L        Logical     any    Boolean   boolean    INTEGER  boolean
//   M        Memo        any    Hex       text       TEXT     str
//   G, P     BinaryMemo  any    Hex       bytea      BLOB     bytes
//   I, +     Integer     4      Number    integer    INTEGER  Int64
//   Y        Currency    8      Number    numeric    REAL     Float64
//   T, @     DateTime    8      DateTime  timestamp  TEXT     datetime
//   B, O     Double      8      Number    double     REAL     Float64
//   other    Bytes       any    Hex       bytea      BLOB     bytes
// A fixed type at another width is Bytes: its bytes say no value of it.
#pragma once

#include <cstdint>

#include "dbf/header.hpp"
#include "dbf/values.hpp"

namespace dbf {

enum class FieldType : uint8_t {
  Text,
  VarText,
  Number,
  Date,
  Logical,
  Memo,
  BinaryMemo,
  Integer,
  Currency,
  DateTime,
  Double,
  Bytes,
};

// A column's SQL type, before a dialect names it.
enum class SqlBase : uint8_t {
  Text,
  Varchar,  // width: characters
  Bytes,
  Numeric,  // width and scale; width 0: unbounded
  Integer,
  Bigint,
  Double,
  Date,
  Timestamp,
  Boolean,
};

// SQLite's; None: no declared type, each value kept as it is bound.
enum class Affinity : uint8_t { Text, Numeric, Integer, Real, Blob, None };

// A pandas column's dtype: Text is str objects, Object other Python objects.
enum class Dtype : uint8_t { Text, Int64, Float64, Datetime, Boolean, Bytes, Object };

struct TypeInfo {
  FieldType type;
  uint8_t width;  // the only width its values have; 0: any
  Kind kind;      // what its bytes decode to, when they are a value
  SqlBase sql;
  Affinity affinity;
  Dtype dtype;
};

FieldType field_type(const Field& f) noexcept;
const TypeInfo& type_info(FieldType t) noexcept;
inline const TypeInfo& type_info(const Field& f) noexcept { return type_info(field_type(f)); }

}  // namespace dbf
