// Every export that promises a STRING gives one when memory runs out: the
// empty STRING, never NIL; MySplitPath's outputs likewise.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/exports.hpp"
#include "runtime/rt.hpp"
#include "udf/runtime_test.h"
#include "udf/udf.h"

namespace {

using udf::rt::Value;

// Serves as the allocation hook: its nonzero answer makes the runtime's allocation fail, whatever
// the requested size.
int RT_CALL refuse(size_t /*size*/) { return 1; }

// While it lives, every allocation of the runtime fails.
class NoMemory {
 public:
  // The hook is removed in the destructor, so only calls made inside the object's scope are
  // starved.
  NoMemory() { rt_alloc_hook(&refuse); }
  NoMemory(const NoMemory&) = delete;
  NoMemory& operator=(const NoMemory&) = delete;
  ~NoMemory() { rt_alloc_hook(nullptr); }
};

Value str(std::string_view s) {
  return Value(rt_string(s.data(), static_cast<uint32_t>(s.size())));
}

class StringResults : public testing::Test {
 protected:
  // Registers the exports, then opens the packed-dates fixture under the alias DATES for the
  // table-reading exports. TearDown closes every area again.
  void SetUp() override {
    __VODLLClassInit();
    const auto table = std::filesystem::path(UDF_FIXTURES) / "packed_dates.dbf";
    ASSERT_NE(DbUseArea(table.string().c_str(), "DATES"), 0U);
  }
  void TearDown() override { DbCloseAll(); }
};

// The STRING results of one call: the result, and any outputs.
using Call = std::function<std::vector<RtUsual>()>;

TEST_F(StringResults, AreTheEmptyStringWhenMemoryRunsOut) {
  const Value spaced = str(" a b ");
  const Value abc = str("abc");
  const Value bits = str("00000000101111111010000011101111");
  const Value packed = str("\xBE\xC0\xA1");
  const Value date(rt_date(20240315));
  const Value born = str("BORN");
  const Value number(rt_long(1));
  // A field name followed by NIL, the argument pair that both table-reading exports are given
  // here.
  const RtUsual field_of_current[] = {born.get(), rt_nil()};
  const Value path = str("C:\\X\\Y.TXT");
  const auto one = [](RtUsual r) { return std::vector<RtUsual>{r}; };
  // One case per export that promises a STRING. Each case returns every STRING the call produces.
  const std::map<std::string, Call> calls = {
      {"InsertUnderscore", [&] { return one(InsertUnderscore(1, spaced.ptr())); }},
      {"UDF_GetReversedString",
       [&] { return one(UDF_GetReversedString(rt_as_string(abc.ptr()))); }},
      {"UDF_Char2Hex", [&] { return one(UDF_Char2Hex(rt_as_string(abc.ptr()))); }},
      {"UDF_GetHexaAndBits", [&] { return one(UDF_GetHexaAndBits(number.ptr(), 1)); }},
      {"_Bytes2Date", [&] { return one(_Bytes2Date(1, bits.ptr())); }},
      {"UnPackDate", [&] { return one(UnPackDate(1, packed.ptr())); }},
      {"ATAD", [&] { return one(ATAD(1, date.ptr())); }},
      {"UnPack3Bytes2Date", [&] { return one(UnPack3Bytes2Date(2, field_of_current)); }},
      // No DBV beside the table: the file-error text.
      {"ReadDBVFromPointer2Memo",
       [&] { return one(ReadDBVFromPointer2Memo(2, field_of_current)); }},
      {"MySplitPath",
       [&] {
         // Four output slots. Wrapping the return value in nil means only the outputs are checked.
         std::vector<RtUsual> out(4);
         Value nil(MySplitPath(rt_as_string(path.ptr()), &out[0], &out[1], &out[2], &out[3]));
         return out;
       }},
  };
  // An export is promised when it returns a STRING or has any output parameter. The names of the
  // cases must match this set exactly, so a new such export fails until a case is added.
  std::set<std::string> promised;
  for (const auto& e : udf::frame::kExports) {
    if (e.result == RT_TAG_STRING || e.outputs() > 0) promised.emplace(e.name);
  }
  std::set<std::string> covered;
  for (const auto& [name, call] : calls) covered.insert(name);
  EXPECT_EQ(covered, promised) << "an export that promises a STRING without a case here";

  // Each call first runs normally and must give non-empty STRINGs. That way, an empty result under
  // starvation can only come from the refused allocation.
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    for (RtUsual r : call()) {
      const Value owned(r);
      EXPECT_EQ(owned.tag(), RT_TAG_STRING);
      EXPECT_GT(udf::rt::as_string(owned.ptr()).size(), 0U) << "a case that needs no memory";
    }
    std::vector<RtUsual> starved;
    {
      // The starved results are checked only after the hook is removed, so the checks can allocate
      // normally.
      const NoMemory none;
      starved = call();
    }
    for (RtUsual r : starved) {
      const Value owned(r);
      EXPECT_EQ(owned.tag(), RT_TAG_STRING);
      EXPECT_EQ(owned.get().v.s.len, 0U);
    }
  }
}

}  // namespace
