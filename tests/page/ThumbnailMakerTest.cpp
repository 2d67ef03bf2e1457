// A library list's thumbnails are made on helper threads of their own, a
// few at a time, while the window's thread goes on; rows asked for and not
// begun can be forgotten (the list scrolled on), and what is made is taken
// on the window's thread. Each make here is held until the test lets it
// go: a maker that made thumbnails on the caller's thread would hold the
// test itself (until the hold's bound, far beyond any slow run, and then
// fail on the thread it ran on).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "page/library/ThumbnailMaker.h"

namespace {

using page::library::ItemThumbnail;
using page::library::ThumbnailMaker;

constexpr auto kHoldBound = std::chrono::seconds(120);

class HeldMakes {
 public:
  ItemThumbnail Make(const std::string& local) {
    std::unique_lock<std::mutex> lock(mutex_);
    threads_.insert(std::this_thread::get_id());
    most_ = std::max(most_, ++running_);
    changed_.notify_all();
    changed_.wait_for(lock, kHoldBound, [this] { return released_; });
    --running_;
    ItemThumbnail made;
    made.text = local;
    return made;
  }
  void Ready() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++ready_;
    changed_.notify_all();
  }
  // Waits (up to the bound) until `running` makes are held, or `ready`
  // were made; answers whether they were.
  bool WaitRunning(int running) { return Wait([&] { return running_ == running; }); }
  bool WaitReady(int ready) { return Wait([&] { return ready_ >= ready; }); }
  void Release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int Running() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return running_;
  }
  int ReadyCount() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ready_;
  }
  int Most() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return most_;
  }
  std::set<std::thread::id> Threads() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  template <class Done>
  bool Wait(Done done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHoldBound, done);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int running_ = 0, most_ = 0, ready_ = 0;
  std::set<std::thread::id> threads_;
};

TEST(ThumbnailMaker, MakesOnHelpersAFewAtATimeWhileTheCallerGoesOn) {
  HeldMakes makes;
  std::vector<std::size_t> forgotten;
  std::vector<ThumbnailMaker::Made> made;
  {
    ThumbnailMaker maker([&makes] { makes.Ready(); },
                         [&makes](const std::string& local, bool) { return makes.Make(local); });
    for (std::size_t row = 0; row < 6; ++row) maker.Ask(7, row, "item" + std::to_string(row), false);
    // Both helpers hold a make; the caller is here, and nothing is made.
    ASSERT_TRUE(makes.WaitRunning(ThumbnailMaker::kHelpers));
    EXPECT_TRUE(maker.TakeMade().empty());
    EXPECT_EQ(maker.Pending(), 6u);
    // The rows not begun are forgotten; the two begun are made.
    forgotten = maker.Forget();
    makes.Release();
    ASSERT_TRUE(makes.WaitReady(ThumbnailMaker::kHelpers));
    made = maker.TakeMade();
    EXPECT_EQ(maker.Pending(), 0u);
  }
  EXPECT_EQ(forgotten, (std::vector<std::size_t>{2, 3, 4, 5}));
  ASSERT_EQ(made.size(), 2u);
  std::sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a.row < b.row; });
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].listing, 7u);
    EXPECT_EQ(made[i].row, i);
    EXPECT_EQ(made[i].thumbnail.text, "item" + std::to_string(i));
  }
  EXPECT_EQ(makes.Most(), ThumbnailMaker::kHelpers) << "at most the helpers' number at a time";
  EXPECT_FALSE(makes.Threads().contains(std::this_thread::get_id())) << "made on the caller's thread";
}

// Ending the maker waits for the thumbnails being made: none is still
// being made once it is gone.
TEST(ThumbnailMaker, EndingWaitsForWhatIsBeingMade) {
  HeldMakes makes;
  std::thread releaser;
  {
    ThumbnailMaker maker([&makes] { makes.Ready(); },
                         [&makes](const std::string& local, bool) { return makes.Make(local); });
    for (std::size_t row = 0; row < 2; ++row) maker.Ask(1, row, "item", false);
    ASSERT_TRUE(makes.WaitRunning(ThumbnailMaker::kHelpers));
    releaser = std::thread([&makes] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      makes.Release();
    });
  }
  EXPECT_EQ(makes.Running(), 0);
  EXPECT_EQ(makes.ReadyCount(), 2) << "both made before the maker ended";
  releaser.join();
}

}  // namespace
