#pragma once
// The threads that run the parts of a parallel loop. Each part says which
// thread runs it and, until a second thread has run a part, waits for one
// (at most the far bound, and that once): a test then sees a free thread
// take a part however late the machine schedules it, where a part that
// only slept a while would guess how long that takes.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "support/HangBound.h"

namespace testsupport {

class PartThreads {
 public:
  // Called at the start of each part.
  void Enter() {
    std::unique_lock lock(mutex_);
    threads_.insert(std::this_thread::get_id());
    changed_.notify_all();
    if (gaveUp_) return;
    if (!changed_.wait_for(lock, kHangBound, [this] { return threads_.size() > 1; })) gaveUp_ = true;
  }
  // How many threads ran a part since the last Forget.
  std::size_t Count() const {
    const std::lock_guard lock(mutex_);
    return threads_.size();
  }
  void Forget() {
    const std::lock_guard lock(mutex_);
    threads_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::thread::id> threads_;
  bool gaveUp_ = false;  // no second thread came once: the others do not wait
};

}  // namespace testsupport
