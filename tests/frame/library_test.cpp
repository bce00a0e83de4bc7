// The library as a host sees it: loaded by path, called by exported name.
// Each test loads it afresh, so each sees the once-only initialisation anew.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "tests/frame/map_names.hpp"
#include "tests/support/values.hpp"
#include "udf/runtime_test.h"
#include "udf/udf.h"

namespace {

using DynFn = RtUsual (*)(uint32_t, const RtUsual*);
using StrFn = RtUsual (*)(RtStrView);

#if defined(_WIN32)
void* load_library() { return LoadLibraryA(UDF_DLL_PATH); }
void unload_library(void* h) { FreeLibrary(static_cast<HMODULE>(h)); }
void* find_symbol(void* h, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(h), name));
}
std::string load_error() { return "error " + std::to_string(GetLastError()); }
#else
// RTLD_NOW resolves every symbol at load, so an unresolved reference fails here rather than at a
// later call; RTLD_LOCAL keeps the library's symbols out of the global namespace.
void* load_library() { return dlopen(UDF_DLL_PATH, RTLD_NOW | RTLD_LOCAL); }
void unload_library(void* h) { dlclose(h); }
void* find_symbol(void* h, const char* name) { return dlsym(h, name); }
std::string load_error() {
  // dlerror gives null when nothing failed since its last call, which becomes the empty string.
  const char* why = dlerror();
  return why != nullptr ? why : "";
}
#endif

// Owns one load of the library; copying is deleted so each handle is released exactly once.
class Loaded {
 public:
  Loaded() : handle_(load_library()) {}
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  ~Loaded() { unload(); }
  // Safe to call early, as some tests do: the handle is nulled, so the destructor then does
  // nothing.
  void unload() {
    if (handle_ != nullptr) unload_library(handle_);
    handle_ = nullptr;
  }
  [[nodiscard]] bool ok() const { return handle_ != nullptr; }
  // Casts the exported address to the caller's function type F, which must match the export's real
  // signature; a name that is not exported gives null.
  template <class F>
  F fn(const char* name) const {
    return reinterpret_cast<F>(find_symbol(handle_, name));
  }

 private:
  void* handle_;
};

// The counters accumulate over the whole process, so tests compare a snapshot before and after
// rather than absolute values.
RtClientStats stats() {
  RtClientStats s{};
  rt_client_stats(&s);
  return s;
}

using udf::test::text;

// A host's own handler: counts what reaches it.
int g_raised = 0;
// Installed by tests as the host's error handler; each error routed to it bumps g_raised, and it
// hands back the LOGIC value rt_logic(1) to the runtime.
RtUsual RT_CALL count_errors(void* /*ctx*/, uint32_t /*argc*/, const RtUsual* /*argv*/) {
  ++g_raised;
  return rt_logic(1);
}

class LibraryTest : public ::testing::Test {
 protected:
  // Each test starts with NIL as the error handler and no attach hook. The handler that was
  // replaced comes back as a value that must be cleared. ABareRuntimeGetsTheDefaultHandler depends
  // on this NIL start.
  void SetUp() override {
    RtUsual none = rt_nil();
    RtUsual previous = rt_error_handler(&none);
    rt_clear(&previous);
    rt_attach_hook(nullptr);
  }
  void TearDown() override { rt_attach_hook(nullptr); }
};

// The two argument counts cover the null argv case and a non-empty one, and both give LONG 1.
TEST_F(LibraryTest, DummyGivesOneWhateverItIsPassed) {
  Loaded lib;
  ASSERT_TRUE(lib.ok()) << load_error();
  auto dummy = lib.fn<DynFn>("dummy");
  ASSERT_NE(dummy, nullptr);
  const RtUsual three[3] = {rt_long(1), rt_long(2), rt_long(3)};
  for (uint32_t argc : {0U, 3U}) {
    const RtUsual r = dummy(argc, argc == 0 ? nullptr : three);
    EXPECT_EQ(r.tag, RT_TAG_LONG);
    EXPECT_EQ(r.v.l, 1);
  }
}

// The export called directly with no arguments gives the empty STRING. Through rt_call the name
// matches in any case. The second argument is ignored, and " a b " comes back as "a_b".
TEST_F(LibraryTest, MissingArgumentsReadAsNil) {
  Loaded lib;
  auto insert = lib.fn<DynFn>("InsertUnderscore");
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(text(insert(0, nullptr)), "");
  // Through the registry, too: too few padded, extra not read.
  RtUsual args[2] = {rt_string(" a b ", 5), rt_long(9)};
  EXPECT_EQ(text(rt_call("INSERTUNDERSCORE", 0, nullptr)), "");
  EXPECT_EQ(text(rt_call("insertunderscore", 2, args)), "a_b");
  // Only the STRING argument is cleared here; the LONG is left as it is.
  rt_clear(&args[0]);
}

// Both orders are run, with __VODLLClassInit either before or after the first export call. Two
// export calls and one explicit init must still add exactly one registration and one start.
// Loading by itself must register nothing. Unloading must undo that single registration and send
// one detach notice.
TEST_F(LibraryTest, InitialisationRunsOnceWhicheverComesFirst) {
  for (const bool class_init_first : {false, true}) {
    SCOPED_TRACE(class_init_first ? "__VODLLClassInit first" : "export first");
    const RtClientStats before = stats();
    Loaded lib;
    EXPECT_EQ(stats().registrations, before.registrations) << "loading asks nothing";
    auto init = lib.fn<void (*)()>("__VODLLClassInit");
    auto dummy = lib.fn<DynFn>("dummy");
    if (class_init_first) init();
    dummy(0, nullptr);
    dummy(0, nullptr);
    init();
    EXPECT_EQ(stats().registrations, before.registrations + 1);
    EXPECT_EQ(stats().starts, before.starts + 1);
    // DUMMY takes 0 parameters and INSERTUNDERSCORE takes 1. These counts show that both names
    // were declared to the registry.
    EXPECT_EQ(rt_function_params("DUMMY"), 0);
    EXPECT_EQ(rt_function_params("INSERTUNDERSCORE"), 1);
    lib.unload();
    const RtClientStats after = stats();
    EXPECT_EQ(after.unregistrations, before.unregistrations + 1);
    EXPECT_EQ(after.detach_notices, before.detach_notices + 1);
    EXPECT_EQ(after.clients, before.clients);
  }
}

// Initialisation is triggered only by the first call, so a library that is loaded and unloaded
// unused leaves every counter as it was.
TEST_F(LibraryTest, UnloadingWithoutACallTellsTheRuntimeNothing) {
  const RtClientStats before = stats();
  {
    Loaded lib;
    ASSERT_TRUE(lib.ok());
  }
  const RtClientStats after = stats();
  EXPECT_EQ(after.starts, before.starts);
  EXPECT_EQ(after.detach_notices, before.detach_notices);
  EXPECT_EQ(after.unregistrations, before.unregistrations);
}

// Which steps the hook saw, and which one it fails.
int g_fail_step = 0;
// Being a std::set, this holds the steps in ascending order. Its smallest and largest entries show
// where the attempt began and where it stopped.
std::set<int> g_seen;
// Records each step it is shown. Returning 1 makes that step fail, but only at g_fail_step; every
// other step gets 0.
int RT_CALL fail_at(RtAttachStep step) {
  g_seen.insert(step);
  return step == g_fail_step ? 1 : 0;
}

// Each step from RT_ATTACH_START to RT_ATTACH_DECLARE is failed in turn, which relies on the steps
// being consecutive integers. Whichever step fails, dummy still answers 1. No later step runs.
// Later calls and explicit init never retry, and no error handler is installed. A detach notice is
// still sent on unload.
TEST_F(LibraryTest, AFailedStepEndsTheAttemptForGoodAndCallsStillWork) {
  for (int step = RT_ATTACH_START; step <= RT_ATTACH_DECLARE; ++step) {
    SCOPED_TRACE("failing step " + std::to_string(step));
    g_fail_step = step;
    g_seen.clear();
    rt_attach_hook(&fail_at);
    const RtClientStats before = stats();
    Loaded lib;
    auto dummy = lib.fn<DynFn>("dummy");
    const RtUsual r = dummy(0, nullptr);
    EXPECT_EQ(r.v.l, 1);
    // The largest step seen equals the failed one only if steps run in increasing order and stop
    // at the failure.
    EXPECT_EQ(*g_seen.rbegin(), step) << "no step after the failed one";
    EXPECT_EQ(*g_seen.begin(), RT_ATTACH_START);
    g_seen.clear();
    dummy(0, nullptr);
    lib.fn<void (*)()>("__VODLLClassInit")();
    EXPECT_TRUE(g_seen.empty()) << "a failed attempt is not repeated";
    // Registered only when the failure came after registration.
    EXPECT_EQ(stats().clients, before.clients + (step > RT_ATTACH_REGISTER ? 1 : 0));
    // No handler was installed by a failed attempt.
    RtUsual h = rt_error_handler(nullptr);
    EXPECT_EQ(h.tag, RT_TAG_NIL);
    rt_clear(&h);
    lib.unload();
    EXPECT_EQ(stats().detach_notices, before.detach_notices + 1);
    EXPECT_EQ(stats().clients, before.clients);
  }
}

// The host installs count_errors and custom date and separator settings before the library's first
// call. Afterwards all three settings read back unchanged. An unknown alias passed to DbSelectArea
// returns 0 and reaches the host's handler exactly once.
TEST_F(LibraryTest, TheHostsHandlerAndSettingsAreLeftAsTheyAre) {
  RtUsual mine = rt_block(&count_errors, nullptr);
  RtUsual none = rt_error_handler(&mine);
  rt_clear(&none);
  RtIntl custom{};
  std::snprintf(custom.date_format, sizeof custom.date_format, "%s", "dd.mm.yyyy");
  custom.decimal_sep = ',';
  custom.thousands_sep = '.';
  rt_intl_set(&custom);

  Loaded lib;
  lib.fn<DynFn>("dummy")(0, nullptr);

  RtIntl now{};
  rt_intl_get(&now);
  EXPECT_STREQ(now.date_format, "dd.mm.yyyy");
  EXPECT_EQ(now.decimal_sep, ',');
  EXPECT_EQ(now.thousands_sep, '.');
  // Still ours: an error reaches our counter.
  g_raised = 0;
  RtUsual bogus = rt_symbol("NOSUCHALIAS");
  EXPECT_EQ(DbSelectArea(&bogus), 0);
  EXPECT_EQ(g_raised, 1);
  rt_clear(&mine);
}

// The host's handler returns instead of stopping the export. Each of the two exports then gives
// the empty STRING, leaves the selected area as it was, and raises once, making g_raised 2.
TEST_F(LibraryTest, AnExportGoesOnWithTheFallbackWhenTheHostsHandlerReturns) {
  RtUsual mine = rt_block(&count_errors, nullptr);
  RtUsual none = rt_error_handler(&mine);
  rt_clear(&none);
  Loaded lib;
  const uint32_t before = rt_select();
  g_raised = 0;
  const RtUsual args[2] = {rt_string("BORN", 4), rt_symbol("NOSUCHALIAS")};
  for (const char* name : {"UnPack3Bytes2Date", "ReadDBVFromPointer2Memo"}) {
    SCOPED_TRACE(name);
    auto fn = lib.fn<DynFn>(name);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(text(fn(2, args)), "");
    EXPECT_EQ(rt_select(), before);
  }
  EXPECT_EQ(g_raised, 2);
  // args is const, so its STRING is copied into a mutable value in order to clear it.
  RtUsual born = args[0];
  rt_clear(&born);
  rt_clear(&mine);
}

// Because SetUp left the handler NIL, the library's first call installs its own handler, a code
// block.
TEST_F(LibraryTest, ABareRuntimeGetsTheDefaultHandler) {
  Loaded lib;
  lib.fn<DynFn>("dummy")(0, nullptr);
  RtUsual h = rt_error_handler(nullptr);
  EXPECT_EQ(h.tag, RT_TAG_CODEBLOCK);
  rt_clear(&h);
}

// EXPECT_EXIT runs the block in a child process. The exit code must be the 7 given to
// rt_client_exit. Exit code 99 marks the case where the client id was not found, so the match
// fails.
TEST_F(LibraryTest, TheExitRoutineEndsRegistrationThenTheProcess) {
  EXPECT_EXIT(
      {
        Loaded lib;
        lib.fn<DynFn>("dummy")(0, nullptr);
        const int32_t id = rt_client_id("UDF-DLL");
        if (id == 0) std::_Exit(99);
        rt_client_exit(id, 7);
      },
      ::testing::ExitedWithCode(7), "");
}

// The dynamic symbol table's defined names, as reported by nm, must equal the version script's
// global names, each tagged with the library's version node.
TEST_F(LibraryTest, OnlyTheExportsLeaveTheLibrary) {
#if defined(_WIN32)
  GTEST_SKIP() << "no nm for a DLL; tests/windows reads its export directory";
#endif
  // Each export in the library's version node: nm prints NAME@@NODE.
  std::set<std::string> expected;
  for (const std::string& name : udf::test::map_names(EXPORTS_MAP_PATH)) {
    // The suffix is joined by string-literal concatenation, so UDF_DLL_VERSION_NODE must expand to
    // a string literal.
    expected.insert(name + "@@" UDF_DLL_VERSION_NODE);
  }
  ASSERT_FALSE(expected.empty());
  std::set<std::string> found;
  const std::string cmd = std::string("nm -D --defined-only '") + UDF_DLL_PATH + "'";
  // pclose is the deleter, so the pipe is closed however the test ends.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  char line[512];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    // An nm line reads "address type name". The type letter sits just before the last space, and
    // the name follows it.
    const auto last = l.find_last_of(' ');
    const std::string type = l.substr(last - 1, 1);
    // These letters are nm's codes for defined text, data, bss, weak, read-only and weak-object
    // symbols. Lines of any other type are ignored.
    if (type == "T" || type == "D" || type == "B" || type == "W" || type == "R" || type == "V") {
      found.insert(l.substr(last + 1));
    }
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
