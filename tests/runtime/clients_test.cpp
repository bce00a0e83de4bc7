#include <vector>

#include "support.hpp"
#include "udf/runtime_test.h"

namespace {

using rttest::ErrorLog;
using rttest::Owned;
using rttest::str;

// What the last call of a registered function saw.
struct Seen {
  uint32_t argc = 0;
  std::vector<uint32_t> tags;
  std::vector<int32_t> longs;
};
Seen g_seen;

RtUsual RT_CALL two_params(uint32_t argc, const RtUsual* argv) {
  g_seen = Seen{};
  g_seen.argc = argc;
  for (uint32_t i = 0; i < argc; ++i) {
    g_seen.tags.push_back(argv[i].tag);
    g_seen.longs.push_back(rt_as_long(&argv[i]));
  }
  return rt_string("done", 4);
}

RtUsual RT_CALL no_params(uint32_t argc, const RtUsual* argv) {
  g_seen = Seen{};
  g_seen.argc = argc;
  EXPECT_EQ(argv, nullptr);
  return rt_long(1);
}

const RtDynExport kTable[] = {{"TWOPARAMS", &two_params, 2}, {"NOPARAMS", &no_params, 0}};

int32_t g_exit_code = -1;
void RT_CALL on_exit(int32_t code) { g_exit_code = code; }

class Clients : public ::testing::Test {
 protected:
  void SetUp() override { id_ = rt_client_register("TESTMOD", kTable, 2, &on_exit); }
  void TearDown() override { rt_client_unregister(id_); }
  int32_t id_ = 0;
};

TEST_F(Clients, CallPadsMissingParametersWithNilAndPassesOnlyTheDeclared) {
  ASSERT_GT(id_, 0);
  struct Case {
    const char* name;
    std::vector<RtUsual> args;
    std::vector<uint32_t> tags;
    std::vector<int32_t> longs;
  };
  const Case cases[] = {
      {"none", {}, {RT_TAG_NIL, RT_TAG_NIL}, {0, 0}},
      {"too few", {rt_long(5)}, {RT_TAG_LONG, RT_TAG_NIL}, {5, 0}},
      {"exact", {rt_long(5), rt_long(6)}, {RT_TAG_LONG, RT_TAG_LONG}, {5, 6}},
      {"too many", {rt_long(5), rt_long(6), rt_long(7)}, {RT_TAG_LONG, RT_TAG_LONG}, {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned r(rt_call("twoparams", static_cast<uint32_t>(c.args.size()),
                    c.args.empty() ? nullptr : c.args.data()));
    EXPECT_EQ(str(*r), "done");
    EXPECT_EQ(g_seen.argc, 2U);
    EXPECT_EQ(g_seen.tags, c.tags);
    EXPECT_EQ(g_seen.longs, c.longs);
  }
  const RtUsual extra[] = {rt_long(1)};
  Owned r(rt_call("NoParams", 1, extra));
  EXPECT_EQ(r->v.l, 1);
  EXPECT_EQ(g_seen.argc, 0U);
  EXPECT_EQ(rt_function_params("twoParams"), 2);
  EXPECT_EQ(rt_function_params("NOPARAMS"), 0);
}

TEST_F(Clients, UnknownNameRaisesAndGivesNil) {
  ErrorLog log;
  Owned r(rt_call("NoSuchThing", 0, nullptr));
  EXPECT_EQ(r->tag, static_cast<uint32_t>(RT_TAG_NIL));
  ASSERT_EQ(log.errors().size(), 1U);
  EXPECT_EQ(log.errors()[0].gencode, static_cast<uint32_t>(RT_EG_NOFUNC));
  EXPECT_EQ(log.errors()[0].arg, "NoSuchThing");
  EXPECT_EQ(rt_function_params("NoSuchThing"), -1);
}

TEST_F(Clients, UnregisteredFunctionsAreGoneAndExitReachesTheClient) {
  rt_client_exit(id_, 3);
  EXPECT_EQ(g_exit_code, 3);
  RtClientStats before{};
  rt_client_stats(&before);
  ASSERT_EQ(rt_client_unregister(id_), 0);
  EXPECT_EQ(rt_client_unregister(id_), -1);
  RtClientStats after{};
  rt_client_stats(&after);
  EXPECT_EQ(after.unregistrations, before.unregistrations + 1);
  EXPECT_EQ(after.clients, before.clients - 1);
  EXPECT_EQ(rt_function_params("TWOPARAMS"), -1);
  g_exit_code = -1;
  rt_client_exit(id_, 4);  // unknown id: nothing
  EXPECT_EQ(g_exit_code, -1);
}

TEST(ClientStats, CountTheLifecycle) {
  RtClientStats before{};
  rt_client_stats(&before);
  EXPECT_EQ(rt_services_start(), 0);
  const int32_t id = rt_client_register("M", kTable, 2, nullptr);
  rt_client_detached("M");
  rt_client_unregister(id);
  RtClientStats after{};
  rt_client_stats(&after);
  EXPECT_EQ(after.starts, before.starts + 1);
  EXPECT_EQ(after.registrations, before.registrations + 1);
  EXPECT_EQ(after.unregistrations, before.unregistrations + 1);
  EXPECT_EQ(after.detach_notices, before.detach_notices + 1);
  EXPECT_EQ(after.clients, before.clients);
}

RtAttachStep g_failing = RT_ATTACH_START;
std::vector<RtAttachStep> g_asked;
int RT_CALL fail_one(RtAttachStep step) {
  g_asked.push_back(step);
  return step == g_failing ? 1 : 0;
}

TEST(AttachHook, EachStepCanBeMadeToFail) {
  for (const RtAttachStep step :
       {RT_ATTACH_START, RT_ATTACH_INTERN, RT_ATTACH_REGISTER, RT_ATTACH_DECLARE}) {
    SCOPED_TRACE(step);
    g_failing = step;
    g_asked.clear();
    rt_attach_hook(&fail_one);
    const bool start_ok = rt_services_start() == 0;
    const bool intern_ok = rt_intern("abc") != nullptr;
    const int32_t id = rt_client_register("HOOKED", kTable, 2, nullptr);
    const bool declare_ok = rt_declare_record("ERROR") == 0;
    rt_attach_hook(nullptr);
    if (id > 0) rt_client_unregister(id);
    EXPECT_EQ(start_ok, step != RT_ATTACH_START);
    EXPECT_EQ(intern_ok, step != RT_ATTACH_INTERN);
    EXPECT_EQ(id > 0, step != RT_ATTACH_REGISTER);
    EXPECT_EQ(declare_ok, step != RT_ATTACH_DECLARE);
    EXPECT_EQ(g_asked, (std::vector<RtAttachStep>{RT_ATTACH_START, RT_ATTACH_INTERN,
                                                  RT_ATTACH_REGISTER, RT_ATTACH_DECLARE}));
  }
  // Without the hook every step succeeds again.
  EXPECT_EQ(rt_services_start(), 0);
  EXPECT_NE(rt_intern("abc"), nullptr);
  EXPECT_EQ(rt_declare_record("error"), 0);
}

}  // namespace
