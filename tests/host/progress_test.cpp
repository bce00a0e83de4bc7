// The progress line: the bar, the count, and once a second has passed the
// rate and the time left.
#include <gtest/gtest.h>

#include "host/cli/output.hpp"

namespace {

TEST(ProgressLine, BarCountRateAndTimeLeft) {
  struct Case {
    uint64_t done;
    uint64_t total;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      {0, 1000, 0.5, "udf export [                              ]   0% 0/1000 records"},
      {420, 1000, 0.5, "udf export [############                  ]  42% 420/1000 records"},
      {250000, 1000000, 2,
       "udf export [#######                       ]  25% 250000/1000000 records, 125000/s, 6 s "
       "left"},
      {1000, 1000, 4,
       "udf export [##############################] 100% 1000/1000 records, 250/s, 0 s left"},
      {1200, 1000, 4,
       "udf export [##############################] 100% 1200/1000 records, 300/s, 0 s left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(udf::host::progress_line("udf export", c.done, c.total, c.seconds), c.line)
        << c.done << "/" << c.total;
  }
}

}  // namespace
