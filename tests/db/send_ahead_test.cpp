#include "db/send_ahead.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keeps what it is given; the write numbered `fail_at` (from 1) fails, and
// nothing after it is kept.
class Recorder : public dbf::Sink {
 public:
  explicit Recorder(int fail_at) : fail_at_(fail_at) {}
  bool write(std::string_view bytes) override {
    failed_ = failed_ || ++writes_ == fail_at_;
    if (failed_) return false;
    text += bytes;
    return true;
  }
  std::string text;

 private:
  int fail_at_;
  int writes_ = 0;
  bool failed_ = false;
};

std::string block(int i) {
  return std::string(static_cast<std::size_t>(i * 37 % 1000), static_cast<char>('a' + i % 26));
}

// Blocks arrive whole and in order; a failed write stops the caller within
// the blocks that wait, and finish() says so.
TEST(SendAhead, InOrderAndStopsOnFailure) {
  constexpr int kBlocks = 200;
  const struct {
    std::size_t depth;
    int fail_at;  // 0: never
  } cases[] = {{1, 0}, {4, 0}, {1, 1}, {4, 1}, {2, 50}, {4, 120}};
  for (const auto& c : cases) {
    Recorder to(c.fail_at);
    db::SendAhead ahead(to, c.depth);
    std::string sent;
    int accepted = 0;
    for (int i = 0; i < kBlocks && ahead.write(block(i)); ++i) {
      sent += block(i);
      ++accepted;
    }
    EXPECT_EQ(ahead.finish(), c.fail_at == 0) << c.depth << " " << c.fail_at;
    EXPECT_FALSE(ahead.write("late")) << "a write after finish()";
    if (c.fail_at == 0) {
      EXPECT_EQ(accepted, kBlocks);
      EXPECT_EQ(to.text, sent);
      continue;
    }
    // The blocks before the failed one, and no more than the queue held
    // (and the one in the sink) after it.
    std::string before;
    for (int i = 0; i + 1 < c.fail_at; ++i) before += block(i);
    EXPECT_EQ(to.text, before) << c.depth << " " << c.fail_at;
    EXPECT_LE(accepted, c.fail_at + static_cast<int>(c.depth) + 1) << c.depth << " " << c.fail_at;
  }
}

// Ended without finish(): the thread stops, and what reached the sink is a
// beginning of what was written.
TEST(SendAhead, EndsWithoutFinish) {
  Recorder to(0);
  std::string sent;
  {
    db::SendAhead ahead(to, 3);
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(ahead.write(block(i)));
      sent += block(i);
    }
  }
  EXPECT_EQ(sent.compare(0, to.text.size(), to.text), 0);
}

}  // namespace
