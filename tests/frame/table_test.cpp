// The export list, the linker's list written from it, the header's
// prototypes and their comments, and the runtime's registry all agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "frame/exports.hpp"
#include "tests/frame/map_names.hpp"

namespace {

using udf::frame::kExports;

// Putting the names into a set drops duplicates, so a size smaller than the table means a name is
// listed twice.
TEST(ExportTable, NamesMatchTheLinkersList) {
  std::set<std::string> table;
  for (const auto& e : kExports) table.emplace(e.name);
  EXPECT_EQ(table.size(), kExports.size()) << "a name twice";
  EXPECT_EQ(table, udf::test::map_names(EXPORTS_MAP_PATH));
}

// What udf.h says of one export in the comment above its prototype:
// "(a, @b) -> TYPE ...", "nothing" for a function that returns nothing.
struct Declared {
  uint32_t params = 0;
  uint32_t outputs = 0;  // parameters marked '@'
  std::string result;
};

std::map<std::string, Declared> declared_in_header() {
  std::ifstream in(UDF_HEADER_PATH);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  static const std::regex kPrototype(
      R"(/\* \(([^)]*)\) -> ([A-Za-z]+)(?:[^*]|\*(?!/))*\*/\s*UDF_API \w+ UDF_CALL (\w+)\()");
  std::map<std::string, Declared> out;
  for (std::sregex_iterator it(text.begin(), text.end(), kPrototype), end; it != end; ++it) {
    const std::string args = (*it)[1];
    Declared d;
    d.result = (*it)[2];
    if (!args.empty()) {
      d.params = 1 + static_cast<uint32_t>(std::count(args.begin(), args.end(), ','));
    }
    d.outputs = static_cast<uint32_t>(std::count(args.begin(), args.end(), '@'));
    out.emplace((*it)[3], d);
  }
  return out;
}

// Maps an export to the word its header comment should carry. "?" can never match the regex's
// letters-only result, so an unmapped tag always fails the comparison.
const char* result_word(const udf::frame::ExportInfo& e) {
  if (!e.form.returns) return "nothing";
  switch (e.result) {
    case RT_TAG_LONG:
      return "LONG";
    case RT_TAG_STRING:
      return "STRING";
    case RT_TAG_NIL:
      return "NIL";
    default:
      return "?";
  }
}

TEST(ExportTable, EachPrototypeOfTheHeaderIsListedAsItsCommentSays) {
  const auto declared = declared_in_header();
  // A prototype without a matching comment is not captured, so the count falls short.
  EXPECT_EQ(declared.size(), kExports.size()) << "a prototype without its \"(...) -> \" comment";
  for (const auto& e : kExports) {
    const std::string name(e.name);
    SCOPED_TRACE(name);
    const auto it = declared.find(name);
    ASSERT_NE(it, declared.end());
    EXPECT_EQ(it->second.params, e.params);
    EXPECT_EQ(it->second.outputs, e.outputs());
    EXPECT_EQ(it->second.result, result_word(e));
  }
}

// After registration, each export's name is looked up in upper case. Exports with a variable
// argument list report their parameter count; every other export reports -1.
TEST(ExportTable, VariableListsAndOnlyTheyAreRegisteredUnderUpperCaseNames) {
  __VODLLClassInit();
  for (const auto& e : kExports) {
    std::string upper(e.name);
    // Casting through unsigned char keeps std::toupper defined for bytes above 127.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SCOPED_TRACE(upper);
    EXPECT_EQ(rt_function_params(upper.c_str()),
              e.form.variable ? static_cast<int32_t>(e.params) : -1);
  }
}

}  // namespace
