/*
 * Block handoff on one mutex and condition variable: write() queues copies, run() forwards them to
 * `to` on its own thread, and finish() closes the queue, joins the thread and reports any failure.
 */
#include "db/send_ahead.hpp"

#include <utility>

namespace db {

SendAhead::SendAhead(dbf::Sink& to, std::size_t depth)
    : to_(to), depth_(depth == 0 ? 1 : depth), thread_([this] { run(); }) {}

SendAhead::~SendAhead() { finish(false); }

bool SendAhead::write(std::string_view bytes) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.size() < depth_ || failed_ || closed_; });
  if (failed_ || closed_) return false;
  std::string block;
  if (!spare_.empty()) {
    block = std::move(spare_.back());
    spare_.pop_back();
  }
  block.assign(bytes);
  waiting_.push_back(std::move(block));
  changed_.notify_all();
  return true;
}

void SendAhead::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || closed_; });
    // Blocks still queued after close are written first; a failed write ends the thread at once.
    if (waiting_.empty() || failed_) return;
    std::string block = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    const bool ok = to_.write(block);
    lock.lock();
    failed_ = failed_ || !ok;
    spare_.push_back(std::move(block));
    changed_.notify_all();
  }
}

bool SendAhead::finish(bool send_rest) {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    if (!send_rest) waiting_.clear();
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  const std::lock_guard lock(mutex_);
  return !failed_;
}

}  // namespace db
