/*
 * Runs a small pool of helper threads that make thumbnails for the rows the window asks for. Ask
 * queues a job and starts a helper when needed. Help takes jobs, makes each with the lock
 * released, and moves the result to made_ before calling ready_. The window then collects the
 * results with TakeMade. All queues and counts are guarded by mutex_.
 */
#include "page/library/ThumbnailMaker.h"

#include <algorithm>
#include <utility>

namespace page::library {

ThumbnailMaker::ThumbnailMaker(Ready ready, Make make, int helpers)
    : ready_(std::move(ready)), make_(std::move(make)), most_(std::max(helpers, 1)) {}

ThumbnailMaker::~ThumbnailMaker() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    // Cleared so each helper stops after the thumbnail it is making; that result still lands in
    // made_.
    waiting_.clear();
  }
  asked_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void ThumbnailMaker::Ask(std::uint64_t listing, std::size_t row, std::string local, bool web) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Example: with two helpers allowed, the first Ask starts one (0 < 1 job), and a second Ask
    // while that one works starts another.
    waiting_.push_back({listing, row, std::move(local), web});
    // One more helper while fewer run than there is work for.
    if (static_cast<int>(helpers_.size()) < most_ && helpers_.size() < waiting_.size() + making_)
      helpers_.emplace_back([this] { Help(); });
  }
  asked_.notify_one();
}

std::vector<std::size_t> ThumbnailMaker::Forget() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::size_t> rows;
  rows.reserve(waiting_.size());
  for (const Job& job : waiting_) rows.push_back(job.row);
  waiting_.clear();
  return rows;
}

std::vector<ThumbnailMaker::Made> ThumbnailMaker::TakeMade() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(made_, {});
}

std::size_t ThumbnailMaker::Pending() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size() + making_ + made_.size();
}

void ThumbnailMaker::Help() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    asked_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
    // ending_ is tested first, so a helper leaves even if jobs remain.
    if (ending_) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    ++making_;
    // Unlocked while making, so Ask, Forget and TakeMade are not held up by a slow file.
    lock.unlock();
    // A thumbnail that cannot be made (no memory for it) shows the stand-in.
    ItemThumbnail thumbnail;
    try {
      thumbnail = make_(job.local, job.web);
    } catch (const std::exception&) {
      thumbnail = {};
    }
    lock.lock();
    --making_;
    made_.push_back({job.listing, job.row, std::move(thumbnail)});
    lock.unlock();
    // ready_ runs without the lock, so it may call TakeMade directly.
    if (ready_) ready_();
    lock.lock();
  }
}

}  // namespace page::library
