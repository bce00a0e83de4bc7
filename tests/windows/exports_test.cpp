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

#include "udf/udf.h"

namespace {

// The export table's names and parameter counts, copied at compile time:
// the table itself points at the functions, which this program must not
// link (it calls them in the DLL only).
struct Export {
  std::string_view name;
  uint32_t params;
};
constexpr auto kTable = [] {
  std::array<Export, udf::frame::kExports.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = {udf::frame::kExports[i].name, udf::frame::kExports[i].params};
  }
  return out;
}();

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
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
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

std::string text(RtUsual v) {
  std::string s = v.tag == RT_STRING ? std::string(v.v.s.ptr == nullptr ? "" : v.v.s.ptr, v.v.s.len)
                                     : "<tag " + std::to_string(v.tag) + ">";
  rt_clear(&v);
  return s;
}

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
  for (const auto& e : kTable) expected.emplace(e.name);
  std::string dll_name;
  EXPECT_EQ(exported_names(dll_.get(), &dll_name), expected);
  EXPECT_EQ(dll_name, UDF_DLL_NAME);
}

TEST_F(WindowsDll, EachNameResolvesAsSpeltAndNoDecoratedForm) {
  for (const auto& e : kTable) {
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

TEST_F(WindowsDll, VariableArgumentExportsAnswerAsTheHostCallsThem) {
  const struct {
    const char* name;
    std::vector<std::string> args;  // each passed as a STRING
    std::string want;               // a STRING result, or a LONG as its digits
  } cases[] = {
      {"dummy", {}, "1"},
      {"dummy", {"x", "y", "z"}, "1"},
      {"InsertUnderscore", {"  a  b "}, "a__b"},
      {"InsertUnderscore", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = dll_.fn<DynFn>(c.name);
    ASSERT_NE(f, nullptr);
    std::vector<RtUsual> argv;
    for (const auto& a : c.args)
      argv.push_back(rt_string(a.data(), static_cast<uint32_t>(a.size())));
    RtUsual r = f(static_cast<uint32_t>(argv.size()), argv.empty() ? nullptr : argv.data());
    for (auto& a : argv) rt_clear(&a);
    if (r.tag == RT_LONG) {
      EXPECT_EQ(std::to_string(r.v.l), c.want);
    } else {
      EXPECT_EQ(text(r), c.want);
    }
  }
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + c.arg + ")");
    const auto f = dll_.fn<StrFn>(c.name);
    ASSERT_NE(f, nullptr);
    RtUsual r = f(view(c.arg));
    if (r.tag == RT_LONG) {
      EXPECT_EQ(std::to_string(r.v.l), c.want);
    } else {
      EXPECT_EQ(text(r), c.want);
    }
  }
}

}  // namespace
