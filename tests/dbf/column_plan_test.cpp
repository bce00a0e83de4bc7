// The column plan: names made unique once (a target's own names too), each
// column's source, and the one note that lists every name changed.
#include "dbf/column_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

dbf::Field field(const char* name, char type, uint32_t width, uint32_t decimals = 0) {
  dbf::Field f;
  f.name = name, f.type = type, f.width = width, f.decimals = decimals;
  return f;
}

TEST(ColumnPlan, NamesSourcesAndOneNote) {
  const std::vector<dbf::Field> fields = {field("ID", 'N', 5),    field("XMIN", 'C', 4),
                                          field("id", 'C', 3),    field("BORN", 'C', 3),
                                          field("NOTE", 'C', 10), field("Id_2", 'D', 8)};
  std::vector<const dbf::Field*> shown;
  for (const dbf::Field& f : fields) shown.push_back(&f);
  const std::vector<const dbf::Field*> dates = {&fields[3]};
  const std::vector<const dbf::Field*> memos = {&fields[4]};
  const std::string_view reserved[] = {"xmin", "ctid"};
  const dbf::TextDecoder decoder = dbf::TextDecoder::raw();
  const dbf::PlanOptions o{.recno = true, .deleted = true, .reserved = reserved};
  const dbf::ColumnPlan plan = dbf::plan_columns(shown, dates, memos, decoder, o);

  using S = dbf::ColumnSource;
  struct Want {
    const char* name;
    S source;
    const dbf::Field* field;
  };
  const Want want[] = {
      {"recno", S::Recno, nullptr},     {"_deleted", S::Deleted, nullptr},
      {"ID", S::Field, &fields[0]},     {"XMIN_2", S::Field, &fields[1]},
      {"id_3", S::Field, &fields[2]},   {"BORN", S::PackedDate, &fields[3]},
      {"NOTE", S::DbvMemo, &fields[4]}, {"Id_2", S::Field, &fields[5]},
  };
  ASSERT_EQ(plan.columns.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(plan.columns[i].name, want[i].name);
    EXPECT_EQ(plan.columns[i].source, want[i].source);
    EXPECT_EQ(plan.columns[i].field, want[i].field);
  }
  EXPECT_EQ(dbf::renamed_note(plan), "column names taken, renamed: XMIN -> XMIN_2, id -> id_3");
  EXPECT_EQ(dbf::renamed_note(dbf::plan_columns(shown, {}, {}, decoder, {})),
            "column names taken, renamed: id -> id_3");
}

// The dtype a Python column of each number field gets: whole numbers of up
// to 18 digits as Int64, wider ones as Python ints, never through float64.
TEST(ColumnPlan, NumberDtypesNeverRoundWholeNumbers) {
  struct Case {
    uint32_t width;
    uint32_t decimals;
    dbf::Dtype dtype;
  };
  const Case cases[] = {
      {9, 0, dbf::Dtype::Int64},   {18, 0, dbf::Dtype::Int64},   {19, 0, dbf::Dtype::Object},
      {20, 0, dbf::Dtype::Object}, {10, 2, dbf::Dtype::Float64},
  };
  for (const Case& c : cases) {
    const dbf::Field f = field("N", 'N', c.width, c.decimals);
    EXPECT_EQ(dbf::plan_column(&f, dbf::ColumnSource::Field, {}).dtype, c.dtype) << c.width;
  }
}

}  // namespace
