// Bytes sent on a thread of their own: the caller makes the next block of
// rows while a slow sink (a server's socket) takes the last. At most
// `depth` blocks wait; a write that fails there stops the caller's next
// write, and finish() stops the thread, so neither side runs on alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dbf/formats.hpp"

namespace db {

class SendAhead : public dbf::Sink {
 public:
  // `to` is written on the thread alone until finish(): the caller must not
  // touch it (nor what it writes to) in between.
  explicit SendAhead(dbf::Sink& to, std::size_t depth = 4);
  SendAhead(const SendAhead&) = delete;
  SendAhead& operator=(const SendAhead&) = delete;
  ~SendAhead() override;
  // A copy of `bytes` queued, after waiting for room; false once a write
  // of the thread's has failed, or after finish().
  bool write(std::string_view bytes) override;
  // Ends the thread: with `send_rest`, once what waits is written; else
  // what waits is dropped. True when every write got through.
  bool finish(bool send_rest = true);

 private:
  void run();
  dbf::Sink& to_;
  const std::size_t depth_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;  // sent blocks, their memory kept
  bool closed_ = false;
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace db
