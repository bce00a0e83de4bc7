// The command table's driver: what a row says it needs comes in one order
// (table, check, library, prepare, output, run), a failed step ends the run
// there, and only a run that succeeded leaves its output in place.
#include "host/cli/driver.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/common/status.hpp"
#include "tests/support/scratch_dir.hpp"
#include "udf/sys/files.h"

namespace {

using namespace udf::host;

constexpr unsigned kAll = kNeedTable | kNeedLibrary | kNeedOutput | kNeedWholeRecords;

struct Outcome {
  int status = 0;
  std::string steps;  // the steps that ran, in order
  bool loaded = false;
  bool output = false;  // the output file, afterwards
};

// Runs a command of `needs` on the fixture whose step `fail` (if any) gives 1.
Outcome run_command(unsigned needs, const std::string& fail, const std::filesystem::path& out) {
  Outcome r;
  const auto step = [&r, &fail](const std::string& name) -> Step {
    return [&r, &fail, name](Job& job) {
      r.steps += (r.steps.empty() ? "" : " ") + name;
      const bool run = name == "run";
      if (run && job.out != nullptr) job.out->write("x");
      if (name == fail) return kExitBadInput;
      return run ? kExitOk : kGoOn;
    };
  };
  const Runner runner{step("check"), step("prepare"), step("run")};
  const Command command{"test", "", "", needs, nullptr};
  CommonOptions common;
  common.table = UDF_FIXTURE_DIR "/host_dates.dbf";
  common.fields = {"born"};
  common.output = out.string();
  Context ctx;
  ctx.lib = UDF_TEST_LIBRARY;
  r.status = drive(command, runner, ctx, common);
  r.loaded = ctx.session.loaded();
  r.output = std::filesystem::exists(out);
  return r;
}

TEST(Driver, ProvidesWhatARowNeedsInOrderAndStopsAtAFailedStep) {
  const struct {
    const char* fail;
    const char* steps;
    unsigned needs;
    int status;
    bool loaded;
    bool output;
  } cases[] = {
      {"", "check prepare run", kAll, kExitOk, true, true},
      {"check", "check", kAll, kExitBadInput, false, false},
      {"prepare", "check prepare", kAll, kExitBadInput, true, false},
      {"run", "check prepare run", kAll, kExitBadInput, true, false},
      {"", "check prepare run", kNeedTable, kExitOk, false, false},
  };
  for (const auto& c : cases) {
    const udf::test::ScratchDir dir;
    const Outcome r = run_command(c.needs, c.fail, dir.path() / "out.txt");
    const std::string what =
        std::string("fail at '") + c.fail + "', needs " + std::to_string(c.needs);
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.steps, c.steps) << what;
    EXPECT_EQ(r.loaded, c.loaded) << what;
    EXPECT_EQ(r.output, c.output) << what;
  }
}

TEST(Driver, HandsTheRunItsTableFieldsAndOutputAndClosesTheTableAfter) {
  const udf::test::ScratchDir dir;
  CommonOptions common;
  common.table = UDF_FIXTURE_DIR "/host_dates.dbf";
  common.fields = {"died", "Born"};
  common.output = (dir.path() / "out.txt").string();
  const uint32_t area_before = rt_select();
  const uint32_t handles_before = rt_open_handles();
  bool ran = false;
  const Runner runner{.run = [&](Job& job) {
    ran = true;
    EXPECT_EQ(job.stream.header.records, RecCount());
    EXPECT_EQ(job.fields.size(), 2U);
    EXPECT_EQ(job.fields.at(0).name, "DIED");
    EXPECT_EQ(job.fields.at(1).name, "BORN");
    EXPECT_EQ(job.inputs.size(), 1U);  // the table: the output must not be it
    EXPECT_NE(job.out, nullptr);
    return kExitOk;
  }};
  Context ctx;
  EXPECT_EQ(drive({"test", "", "", kNeedTable | kNeedOutput, nullptr}, runner, ctx, common),
            kExitOk);
  EXPECT_TRUE(ran);
  EXPECT_EQ(rt_select(), area_before);
  EXPECT_EQ(rt_open_handles(), handles_before);
}

TEST(Driver, AnUnknownFieldEndsTheRunBeforeAnyStep) {
  CommonOptions common;
  common.table = UDF_FIXTURE_DIR "/host_dates.dbf";
  common.fields = {"WHEN"};
  bool stepped = false;
  const Step step = [&](Job&) {
    stepped = true;
    return kGoOn;
  };
  Context ctx;
  EXPECT_EQ(drive({"test", "", "", kNeedTable, nullptr}, Runner{step, step, step}, ctx, common),
            kExitBadInput);
  EXPECT_FALSE(stepped);
}

}  // namespace
