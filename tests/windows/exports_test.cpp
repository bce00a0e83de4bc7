// UDF-DLL.dll as the host application meets it: loaded with LoadLibrary,
// every export found by its plain name with GetProcAddress and called as a
// cdecl function with the argument forms of udf.h.
#include "frame/exports.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/values.hpp"
#include "udf/udf.h"

namespace {

// The export table holds names and forms, not addresses: this program
// finds every function in the DLL only.
using udf::frame::kExports;

// The loaded module; FreeLibrary when the test ends.
class Module {
 public:
  Module() : handle_(LoadLibraryA(UDF_DLL_NAME)) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module() {
    if (handle_ != nullptr) FreeLibrary(handle_);
  }
  [[nodiscard]] HMODULE get() const { return handle_; }
  template <class F>
  F fn(const char* name) const {
    // FARPROC to a typed function pointer: the host's own step.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(handle_, name)));
  }

 private:
  HMODULE handle_;
};

// The names in the module's export directory, read from its mapped image.
std::set<std::string> exported_names(HMODULE module, std::string* dll_name) {
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // IMAGE_NT_HEADERS has the bitness of this process and of every module it loads.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::set<std::string> names;
  if (dir.VirtualAddress == 0) return names;
  const auto* exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  const auto* rvas = reinterpret_cast<const DWORD*>(base + exp->AddressOfNames);
  for (DWORD i = 0; i < exp->NumberOfNames; ++i) {
    names.emplace(reinterpret_cast<const char*>(base + rvas[i]));
  }
  *dll_name = reinterpret_cast<const char*>(base + exp->Name);
  return names;
}

using udf::test::text;

RtStrView view(const std::string& s) { return {s.data(), static_cast<uint32_t>(s.size())}; }

class WindowsDll : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ours, so that nothing raised waits for a click on a message box.
    RtUsual quiet =
        rt_block([](void*, uint32_t, const RtUsual*) -> RtUsual { return rt_nil(); }, nullptr);
    RtUsual previous = rt_error_handler(&quiet);
    rt_clear(&previous);
    rt_clear(&quiet);
    ASSERT_NE(dll_.get(), nullptr)
        << "LoadLibrary(" UDF_DLL_NAME ") failed, error " << GetLastError();
  }
  void TearDown() override {
    RtUsual none = rt_nil();
    RtUsual previous = rt_error_handler(&none);
    rt_clear(&previous);
  }
  Module dll_;
};

TEST_F(WindowsDll, ExportDirectoryHoldsExactlyTheTableUndecorated) {
  std::set<std::string> expected;
  for (const auto& e : kExports) expected.emplace(e.name);
  std::string dll_name;
  EXPECT_EQ(exported_names(dll_.get(), &dll_name), expected);
  EXPECT_EQ(dll_name, UDF_DLL_NAME);
}

TEST_F(WindowsDll, EachNameResolvesAsSpeltAndNoDecoratedForm) {
  for (const auto& e : kExports) {
    const std::string name(e.name);
    SCOPED_TRACE(name);
    EXPECT_NE(GetProcAddress(dll_.get(), name.c_str()), nullptr);
    // What stdcall or an added underscore would have made of the name.
    const std::string under = "_" + name;
    const std::string at = "@" + std::to_string(4 * e.params);
    for (const std::string& decorated : {under, name + at, under + at}) {
      EXPECT_EQ(GetProcAddress(dll_.get(), decorated.c_str()), nullptr) << decorated;
    }
  }
}

using DynFn = RtUsual(UDF_CALL*)(uint32_t, const RtUsual*);
using StrFn = RtUsual(UDF_CALL*)(RtStrView);

RtUsual str(std::string_view s) { return rt_string(s.data(), static_cast<uint32_t>(s.size())); }

// A STRING result, or a LONG as its digits; the result is released.
std::string shown(RtUsual r) { return r.tag == RT_TAG_LONG ? std::to_string(r.v.l) : text(r); }

TEST_F(WindowsDll, VariableArgumentExportsAnswerAsTheHostCallsThem) {
  struct Case {
    const char* name;
    std::vector<RtUsual> args;  // released after the call
    std::string want;
  };
  std::vector<Case> cases;
  cases.push_back({"dummy", {}, "1"});
  cases.push_back({"dummy", {str("x"), str("y"), str("z")}, "1"});
  cases.push_back({"InsertUnderscore", {str("  a  b ")}, "a__b"});
  cases.push_back({"InsertUnderscore", {}, ""});
  cases.push_back({"_Bytes2Date", {str("00000000101111111010000011101111")}, "20240315"});
  cases.push_back({"UnPackDate", {str("\xBE\xC0\xA1")}, "20160101"});
  cases.push_back({"ATAD", {rt_date(20240315)}, " 79759685"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = dll_.fn<DynFn>(c.name);
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      EXPECT_EQ(
          shown(f(static_cast<uint32_t>(c.args.size()), c.args.empty() ? nullptr : c.args.data())),
          c.want);
    }
    for (auto& a : c.args) rt_clear(&a);
  }
  // Registered with the runtime by the first call, under upper-case names.
  RtUsual packed = str("\xBF\xA0\xEF");
  EXPECT_EQ(text(rt_call("UNPACKDATE", 1, &packed)), "20240315");
  rt_clear(&packed);
}

TEST_F(WindowsDll, UsualAndLogicExportAnswersAsTheHostCallsIt) {
  using HexFn = RtUsual(UDF_CALL*)(const RtUsual*, int);
  const auto f = dll_.fn<HexFn>("UDF_GetHexaAndBits");
  ASSERT_NE(f, nullptr);
  const struct {
    RtUsual value;
    int hexa;
    const char* want;
  } cases[] = {
      {rt_long(1193046), 0, "00000000000100100011010001010110"},
      {rt_long(1193046), 1, "00123456"},
      {rt_long(-1), 1, "FFFF"},  // negatives take at least 16 bits
      {rt_logic(1), 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(f(&c.value, c.hexa)), c.want) << c.value.v.l << (c.hexa != 0 ? " hex" : " bits");
  }
  RtUsual ab = str("AB");
  EXPECT_EQ(text(f(&ab, 1)), "4142");
  rt_clear(&ab);
}

TEST_F(WindowsDll, StringExportsAnswerAsTheHostCallsThem) {
  const struct {
    const char* name;
    std::string arg;
    std::string want;  // a STRING result, or a LONG as its digits
  } cases[] = {
      {"UDF_Char2Hex", std::string("\x00\xFF\x41", 3), "00FF41"},
      {"UDF_Char2Hex", "", ""},
      {"UDF_GetReversedString", "abc", "cba"},
      {"UDF_Hex2Dec", "ff", "255"},
      {"UDF_Hex2Dec", "G1", "-15"},
      {"DBVConvertPointer", std::string("\x2C\x01\x00\x00\x00\x01", 6), "428"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + c.arg + ")");
    const auto f = dll_.fn<StrFn>(c.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(shown(f(view(c.arg))), c.want);
  }
}

TEST_F(WindowsDll, MySplitPathFillsTheHostsFourVariables) {
  using SplitFn = RtUsual(UDF_CALL*)(RtStrView, RtUsual*, RtUsual*, RtUsual*, RtUsual*);
  const auto f = dll_.fn<SplitFn>("MySplitPath");
  ASSERT_NE(f, nullptr);
  // The variables hold something already: the call replaces it.
  RtUsual out[4] = {str("old"), rt_long(7), rt_nil(), str("x")};
  const std::string path = "C:\\DATA\\CUST.DBF";
  const RtUsual r = f(view(path), &out[0], &out[1], &out[2], &out[3]);
  EXPECT_EQ(r.tag, RT_TAG_NIL);
  const char* want[4] = {"C:", "\\DATA\\", "CUST", ".DBF"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(text(out[i]), want[i]) << i;
}

}  // namespace
