#include "dbf/column_plan.hpp"

#include <algorithm>

#include "dbf/formats.hpp"

namespace dbf {
namespace {

// N and F: the SQL type by the mode, the SQLite affinity that holds their
// values as they are written, the dtype that never rounds a whole number.
void plan_number(const Field& f, NumericMode mode, PlannedColumn& c) {
  const bool whole = f.decimals == 0;
  c.dtype = !whole ? Dtype::Float64 : f.width <= 18 ? Dtype::Int64 : Dtype::Object;
  switch (mode) {
    case NumericMode::Double:
      c.sql = {SqlBase::Double};
      c.affinity = Affinity::Real;
      return;
    case NumericMode::Declared:
      c.affinity = whole ? Affinity::Integer : Affinity::Real;
      if (whole) {
        c.sql = f.width <= 9    ? SqlType{SqlBase::Integer}
                : f.width <= 18 ? SqlType{SqlBase::Bigint}
                                : SqlType{SqlBase::Numeric, f.width, 0};
      } else {
        // numeric(w,d) needs d <= w; a header that says otherwise gets no bounds.
        c.sql = f.decimals >= f.width ? SqlType{SqlBase::Numeric, 0, f.decimals}
                                      : SqlType{SqlBase::Numeric, f.width, f.decimals};
      }
      return;
    case NumericMode::Exact:
      c.sql = {SqlBase::Numeric};
      // INTEGER holds 18 digits, REAL 15 significant ones. SQLite's NUMERIC
      // would turn a wider number's text into a REAL that rounds it: such
      // columns take no type, and a number past both keeps its text.
      c.affinity = whole && f.width <= 18    ? Affinity::Integer
                   : !whole && f.width <= 15 ? Affinity::Real
                                             : Affinity::None;
      return;
  }
}

void plan_field(const Field& f, const PlanOptions& o, PlannedColumn& c) {
  const TypeInfo& t = type_info(f);
  c.sql = {t.sql};
  c.affinity = t.affinity;
  c.dtype = t.dtype;
  switch (t.type) {
    case FieldType::Text:
    case FieldType::VarText:
      if (o.raw) {
        c.sql = {SqlBase::Bytes};
        c.affinity = Affinity::Blob;
        c.dtype = Dtype::Bytes;
      } else {
        c.sql.width = f.width;
      }
      return;
    case FieldType::Number:
    case FieldType::Date:
    case FieldType::Logical:
    case FieldType::DateTime:
      if (o.keep_invalid) {
        c.sql = {SqlBase::Text}, c.affinity = Affinity::Text, c.dtype = Dtype::Object;
        c.keep_invalid = true;
      } else if (t.type == FieldType::Number) {
        plan_number(f, o.numeric, c);
      }
      return;
    case FieldType::Currency:
      c.sql = {SqlBase::Numeric, 19, 4};
      return;
    default:
      return;
  }
}

}  // namespace

PlannedColumn plan_column(const Field* field, ColumnSource source, const PlanOptions& options) {
  PlannedColumn c;
  c.field = field;
  c.source = source;
  switch (source) {
    case ColumnSource::PackedDate:
      c.sql = {SqlBase::Date}, c.affinity = Affinity::Text, c.dtype = Dtype::Datetime;
      break;
    case ColumnSource::DbvMemo:
      c.sql = {SqlBase::Text}, c.affinity = Affinity::Text, c.dtype = Dtype::Text;
      break;
    case ColumnSource::Recno:
      c.sql = {SqlBase::Integer}, c.affinity = Affinity::Integer, c.dtype = Dtype::Int64;
      break;
    case ColumnSource::Deleted:
      c.sql = {SqlBase::Boolean}, c.affinity = Affinity::Integer, c.dtype = Dtype::Boolean;
      break;
    case ColumnSource::Field:
      if (field != nullptr) plan_field(*field, options, c);
      break;
  }
  return c;
}

ColumnPlan plan_columns(std::span<const Field* const> fields, std::span<const Field* const> dates,
                        std::span<const Field* const> memos, const TextDecoder& decoder,
                        const PlanOptions& options) {
  const auto named = [](std::span<const Field* const> list, const Field* f) {
    return std::find(list.begin(), list.end(), f) != list.end();
  };
  ColumnPlan plan;
  const auto lead = [&](ColumnSource source, const char* name) {
    plan.columns.push_back(plan_column(nullptr, source, options));
    plan.columns.back().name = name;
  };
  if (options.recno) lead(ColumnSource::Recno, "recno");
  if (options.deleted) lead(ColumnSource::Deleted, "_deleted");
  for (const Field* f : fields) {
    const ColumnSource source = named(dates, f)   ? ColumnSource::PackedDate
                                : named(memos, f) ? ColumnSource::DbvMemo
                                                  : ColumnSource::Field;
    plan.columns.push_back(plan_column(f, source, options));
    append_field_name(decoder, f->name, plan.columns.back().name);
  }
  std::vector<std::string> names;
  for (const PlannedColumn& c : plan.columns) names.push_back(c.name);
  plan.renamed = make_unique_names(names, options.reserved);
  for (std::size_t i = 0; i < names.size(); ++i) plan.columns[i].name = std::move(names[i]);
  return plan;
}

std::string renamed_note(const ColumnPlan& plan) {
  if (plan.renamed.empty()) return {};
  std::string out = "column names taken, renamed: ";
  for (std::size_t i = 0; i < plan.renamed.size(); ++i) {
    out.append(i == 0 ? "" : ", ").append(plan.renamed[i]);
  }
  return out;
}

}  // namespace dbf
