// The DBF library's reads through the runtime's handle: a short read is the
// end of the file only when the file ends there.
#include "host/library/table_source.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "runtime/rt.hpp"
#include "tests/support/scratch_dir.hpp"
#include "udf/runtime.h"
#include "udf/runtime_test.h"

namespace {

int64_t RT_CALL failing_pread(intptr_t, void*, uint32_t, int64_t) { return -EIO; }

class TableSource : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "t.bin", std::ios::binary) << std::string(100, 'x');
    ASSERT_EQ(rt_map_drive('T', dir_.path().string().c_str()), 0);
  }
  void TearDown() override {
    rt_file_ops(nullptr);
    rt_map_drive('T', nullptr);
  }
  udf::test::ScratchDir dir_;
};

TEST_F(TableSource, ShortReadAtTheEndIsNoFailureWhateverFErrorHolds) {
  const udf::rt::File f(FOpen("T:\\t.bin", RT_FO_READ));
  ASSERT_TRUE(f.ok());
  const udf::rt::File missing(FOpen("T:\\missing.bin", RT_FO_READ));
  ASSERT_NE(FError(), 0);  // left by the failed open

  udf::host::RuntimeSource source(f.get());
  char buf[32];
  EXPECT_EQ(source.read_at(90, buf, sizeof buf), 10);
  EXPECT_EQ(source.read_at(100, buf, sizeof buf), 0);
}

TEST_F(TableSource, FailedReadInsideTheFileIsAFailureWhateverFErrorHolds) {
  const udf::rt::File f(FOpen("T:\\t.bin", RT_FO_READ));
  ASSERT_TRUE(f.ok());
  ASSERT_EQ(FError(), 0);

  const RtFileOps failing{nullptr, nullptr, &failing_pread, nullptr, nullptr};
  rt_file_ops(&failing);
  udf::host::RuntimeSource source(f.get());
  char buf[32];
  EXPECT_EQ(source.read_at(40, buf, sizeof buf), -1);
}

}  // namespace
