#include "support.hpp"

namespace {

using rttest::ErrorLog;
using rttest::Owned;

RtErrorInfo sample(const char* op) {
  return RtErrorInfo{RT_EG_NOALIAS, "DBF",         op, "No work area has that alias",
                     "cust",        RT_TAG_STRING, 0};
}

TEST(Errors, HandlerReceivesTheRecordAsItsOneArgument) {
  ErrorLog log;
  const RtErrorInfo info = sample("dbSelectArea");
  rt_raise(&info);
  ASSERT_EQ(log.errors().size(), 1U);
  const auto& e = log.errors()[0];
  EXPECT_EQ(e.gencode, static_cast<uint32_t>(RT_EG_NOALIAS));
  EXPECT_EQ(e.subsystem, "DBF");
  EXPECT_EQ(e.operation, "DBSELECTAREA");
  EXPECT_EQ(e.arg, "cust");
  EXPECT_EQ(e.arg_tag, static_cast<uint32_t>(RT_TAG_STRING));
}

TEST(Errors, InstallingGivesBackThePreviousAndNullOnlyQueries) {
  Owned before(rt_error_handler(nullptr));
  {
    ErrorLog outer;
    Owned current(rt_error_handler(nullptr));
    EXPECT_EQ(current->tag, static_cast<uint32_t>(RT_TAG_CODEBLOCK));
    Owned again(rt_error_handler(nullptr));  // querying twice changes nothing
    EXPECT_EQ(again->tag, static_cast<uint32_t>(RT_TAG_CODEBLOCK));
    {
      ErrorLog inner;
      const RtErrorInfo info = sample("X");
      rt_raise(&info);
      EXPECT_EQ(inner.errors().size(), 1U);
    }
    EXPECT_TRUE(outer.errors().empty());
    const RtErrorInfo info = sample("Y");
    rt_raise(&info);
    EXPECT_EQ(outer.errors().size(), 1U);
    // A value that is no block installs nothing.
    const RtUsual number = rt_long(3);
    Owned kept(rt_error_handler(&number));
    Owned still(rt_error_handler(nullptr));
    EXPECT_EQ(still->tag, static_cast<uint32_t>(RT_TAG_CODEBLOCK));
  }
  Owned after(rt_error_handler(nullptr));
  EXPECT_EQ(after->tag, before->tag);
}

TEST(Errors, WithoutAHandlerRaisingDoesNothing) {
  const RtUsual nil{};
  Owned previous(rt_error_handler(&nil));
  const RtErrorInfo info = sample("Z");
  testing::internal::CaptureStderr();
  rt_raise(&info);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  Owned mine(rt_error_handler(previous.get()));
}

TEST(Errors, DefaultHandlerWritesOneLine) {
#if defined(_WIN32)
  GTEST_SKIP() << "on Windows the default handler shows a message box, which waits for a click";
#endif
  Owned block(rt_default_error_handler());
  Owned previous(rt_error_handler(block.get()));
  const RtErrorInfo info = sample("DBSELECTAREA");
  testing::internal::CaptureStderr();
  rt_raise(&info);
  const std::string out = testing::internal::GetCapturedStderr();
  Owned mine(rt_error_handler(previous.get()));
  EXPECT_EQ(out, "Error DBSELECTAREA/15: No work area has that alias (cust)\n");
}

int g_nested = 0;
RtUsual RT_CALL raise_again(void*, uint32_t, const RtUsual*) {
  ++g_nested;
  const RtErrorInfo info = sample("AGAIN");
  rt_raise(&info);
  return RtUsual{};
}

TEST(Errors, AHandlerThatRaisesAgainStops) {
  Owned block(rt_block(&raise_again, nullptr));
  Owned previous(rt_error_handler(block.get()));
  const RtErrorInfo info = sample("FIRST");
  testing::internal::CaptureStderr();
  rt_raise(&info);
  const std::string out = testing::internal::GetCapturedStderr();
  Owned mine(rt_error_handler(previous.get()));
  EXPECT_GT(g_nested, 1);
  EXPECT_LT(g_nested, 100);
  EXPECT_NE(out.find("AGAIN"), std::string::npos);
}

RtUsual RT_CALL remove_itself(void* count, uint32_t, const RtUsual*) {
  ++*static_cast<int*>(count);
  const RtUsual nil{};
  RtUsual old = rt_error_handler(&nil);  // frees the installed block while it runs
  rt_clear(&old);
  return RtUsual{};
}

TEST(Errors, AHandlerMayReplaceItselfWhileRunning) {
  int calls = 0;
  Owned block(rt_block(&remove_itself, &calls));
  Owned previous(rt_error_handler(block.get()));
  const RtErrorInfo info = sample("ONCE");
  rt_raise(&info);
  rt_raise(&info);
  Owned mine(rt_error_handler(previous.get()));
  EXPECT_EQ(calls, 1);
}

TEST(Errors, EvalCallsTheBlockWithItsArguments) {
  struct Seen {
    uint32_t argc = 0;
    int32_t first = 0;
  } seen;
  Owned block(rt_block(
      [](void* ctx, uint32_t argc, const RtUsual* argv) -> RtUsual {
        auto* s = static_cast<Seen*>(ctx);
        s->argc = argc;
        s->first = rt_as_long(&argv[0]);
        return rt_long(99);
      },
      &seen));
  const RtUsual args[] = {rt_long(7), rt_long(8)};
  Owned result(rt_eval(block.get(), 2, args));
  EXPECT_EQ(seen.argc, 2U);
  EXPECT_EQ(seen.first, 7);
  EXPECT_EQ(result->v.l, 99);
  const RtUsual not_block = rt_long(1);
  EXPECT_EQ(rt_eval(&not_block, 0, nullptr).tag, static_cast<uint32_t>(RT_TAG_NIL));
}

}  // namespace
