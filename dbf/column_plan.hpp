// A table's columns, planned once from the header, the options and what is
// beside the table: each column's name (repeats renamed once), where its
// values come from, and the type each front gives it. The fronts (CSV and
// JSON, the SQL writers, the Python reader) take this plan and print or
// raise what it reports; none of them derives a type or a name again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/codepage.hpp"
#include "dbf/field_types.hpp"
#include "dbf/header.hpp"

namespace dbf {

// Where a column's values come from.
enum class ColumnSource : uint8_t {
  Field,       // the field by its type
  PackedDate,  // a three-byte packed date (--dates)
  DbvMemo,     // a DBV memo's text (--memo)
  Recno,       // the record number
  Deleted,     // the deletion flag
};

// What SQL type an N or F field becomes:
//   Exact     numeric without bounds: never rounds, never overflows
//   Declared  integer or bigint by width without decimals, else numeric(w,d);
//             a value wider than declared is NULL, counted
//   Double    double precision
enum class NumericMode : uint8_t { Exact, Declared, Double };

struct SqlType {
  SqlBase base = SqlBase::Text;
  uint32_t width = 0;
  uint32_t scale = 0;
  bool operator==(const SqlType&) const = default;
};

struct PlannedColumn {
  std::string name;              // UTF-8, unique ignoring ASCII case
  const Field* field = nullptr;  // null for Recno and Deleted
  ColumnSource source = ColumnSource::Field;
  SqlType sql;
  Affinity affinity = Affinity::Text;
  Dtype dtype = Dtype::Text;
  bool keep_invalid = false;  // what is no value of its type: as text
};

struct PlanOptions {
  bool recno = false;    // the record number first
  bool deleted = false;  // then the deletion flag, as _deleted
  bool raw = false;      // text fields keep their bytes
  // Fields whose bytes may be no value of their type (N, F, D, L, T) keep
  // such bytes as text, in a text column.
  bool keep_invalid = false;
  NumericMode numeric = NumericMode::Exact;
  // Names the target keeps for itself: a field of one is renamed too.
  std::span<const std::string_view> reserved{};
};

struct ColumnPlan {
  std::vector<PlannedColumn> columns;
  std::vector<std::string> renamed;  // "X -> X_2", each name changed
};

// The plan of `fields` (in their order), `dates` of them read as packed
// dates and `memos` as DBV memos; names decoded by `decoder`.
ColumnPlan plan_columns(std::span<const Field* const> fields, std::span<const Field* const> dates,
                        std::span<const Field* const> memos, const TextDecoder& decoder,
                        const PlanOptions& options);

// The types of one column: its field's (by `source`), as the options ask.
PlannedColumn plan_column(const Field* field, ColumnSource source, const PlanOptions& options);

// One line for all the names the plan changed ("" for none).
std::string renamed_note(const ColumnPlan& plan);

}  // namespace dbf
