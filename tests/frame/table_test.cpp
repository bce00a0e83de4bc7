// The export table, the linker's list and the header agree.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "frame/exports.hpp"
#include "tests/frame/map_names.hpp"

namespace {

using udf::frame::ArgList;
using udf::frame::kExports;

TEST(ExportTable, NamesMatchTheLinkersList) {
  std::set<std::string> table;
  for (const auto& e : kExports) table.emplace(e.name);
  EXPECT_EQ(table.size(), kExports.size()) << "a name twice";
  EXPECT_EQ(table, udf::test::map_names(EXPORTS_MAP_PATH));
}

TEST(ExportTable, VariableListsRegisterUnderTheirUpperCaseNames) {
  for (const auto& e : kExports) {
    SCOPED_TRACE(std::string(e.name));
    if (e.args == ArgList::Variable) {
      std::string upper(e.name);
      for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(e.registry, upper);
      EXPECT_NE(e.dynamic, nullptr);
    } else {
      EXPECT_TRUE(e.registry.empty());
      EXPECT_EQ(e.dynamic, nullptr);
    }
  }
}

}  // namespace
