#include <gtest/gtest.h>

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process/Parallel.h"
#include "support/HangBound.h"
#include "support/WorkerThreads.h"

namespace {

using testsupport::ScopedWorkerThreads;

// How often each index was handed out, and whether parts were consecutive.
struct Coverage {
  std::vector<std::atomic<int>> seen;
  explicit Coverage(int count) : seen(static_cast<std::size_t>(count)) {}
  int Wrong() const {
    int wrong = 0;
    for (const std::atomic<int>& times : seen) wrong += times != 1;
    return wrong;
  }
};

TEST(Parallel, EveryIndexIsHandedOutOnceWhateverTheThreads) {
  struct Case {
    int count, minPerPart, threads;
  } const cases[] = {{0, 1, 4}, {1, 1, 4}, {7, 1, 3}, {7, 100, 3}, {1000, 10, 2}, {1000, 1, 8}, {5, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " items, " << c.minPerPart << " a part, " << c.threads << " threads");
    const ScopedWorkerThreads scope(c.threads);
    Coverage forCoverage(c.count), eachCoverage(c.count);
    std::mutex mutex;
    int parts = 0, smallest = c.count;
    platform::ParallelFor(c.count, c.minPerPart, [&](int begin, int end) {
      {
        const std::lock_guard lock(mutex);
        ++parts;
        smallest = std::min(smallest, end - begin);
      }
      for (int i = begin; i < end; ++i) ++forCoverage.seen[static_cast<std::size_t>(i)];
    });
    platform::ParallelEach(c.count, [&](int i) { ++eachCoverage.seen[static_cast<std::size_t>(i)]; });
    EXPECT_EQ(forCoverage.Wrong(), 0);
    EXPECT_EQ(eachCoverage.Wrong(), 0);
    EXPECT_LE(parts, std::max(1, c.threads));
    // No part smaller than asked, unless the whole is.
    EXPECT_GE(smallest, std::min(c.count, c.minPerPart));
  }
}

TEST(Parallel, WorkStartedInsideAPartStaysOnItsThread) {
  const ScopedWorkerThreads scope(4);
  std::atomic<int> elsewhere{0};
  platform::ParallelEach(8, [&](int) {
    const std::thread::id outer = std::this_thread::get_id();
    platform::ParallelFor(64, 1, [&](int, int) { elsewhere += std::this_thread::get_id() != outer; });
  });
  EXPECT_EQ(elsewhere, 0);
}

TEST(Parallel, TheFirstFailureIsThrownAfterEveryPartEnded) {
  const ScopedWorkerThreads scope(4);
  std::atomic<int> ended{0};
  EXPECT_THROW(platform::ParallelFor(4, 1,
                                     [&](int begin, int) {
                                       ++ended;
                                       if (begin > 0) throw std::runtime_error("part failed");
                                     }),
               std::runtime_error);
  EXPECT_EQ(ended, 4);
}

// Callers on threads of the shared pool itself, more of them than it has
// threads, and callers on threads of their own at the same time: all end,
// each index handed out once.
TEST(Parallel, CallersOnThePoolsOwnThreadsAndOthersAllFinish) {
  const ScopedWorkerThreads scope(3);
  constexpr int kCallers = 6, kCount = 500;
  std::vector<std::unique_ptr<Coverage>> coverage;
  for (int k = 0; k < 2 * kCallers; ++k) coverage.push_back(std::make_unique<Coverage>(kCount));
  const auto call = [&](int k) {
    platform::ParallelFor(kCount, 1, [&](int begin, int end) {
      for (int i = begin; i < end; ++i) ++coverage[static_cast<std::size_t>(k)]->seen[static_cast<std::size_t>(i)];
    });
  };
  QThreadPool& pool = *QThreadPool::globalInstance();
  for (int k = 0; k < kCallers; ++k) pool.start([&call, k] { call(k); });
  std::vector<std::thread> threads;
  for (int k = kCallers; k < 2 * kCallers; ++k) threads.emplace_back(call, k);
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(pool.waitForDone(testsupport::kHangBoundMs));
  for (int k = 0; k < 2 * kCallers; ++k) EXPECT_EQ(coverage[static_cast<std::size_t>(k)]->Wrong(), 0) << "caller " << k;
}

// Items used in order, each once and only after it was made, with never
// more than `ahead` made and not yet used, whatever the threads. Uses on
// the makers run one at a time, and none on the caller once threads of the
// pool make the items.
TEST(ParallelMakeAndUse, UsesEveryItemInOrderOnceMadeWithinTheWindow) {
  struct Case {
    int count, ahead, threads;
  } const cases[] = {{0, 4, 3}, {1, 1, 2}, {9, 1, 4}, {50, 3, 2}, {200, 8, 3}, {200, 32, 8}, {20, 4, 1}};
  for (const bool onMakers : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.count << " items, " << c.ahead << " ahead, " << c.threads << " threads"
                                      << (onMakers ? ", used on the makers" : ""));
      const ScopedWorkerThreads scope(c.threads);
      Coverage made(c.count);
      std::vector<int> order;
      std::atomic<int> usedSoFar{0}, widest{0}, usingNow{0}, mostUsingAtOnce{0};
      const std::thread::id caller = std::this_thread::get_id();
      int usedElsewhere = 0;
      const auto run = onMakers ? platform::ParallelMakeAndUseOnMakers : platform::ParallelMakeAndUse;
      run(
          c.count, c.ahead,
          [&](int i) {
            const int inFlight = i - usedSoFar + 1;
            for (int w = widest; inFlight > w && !widest.compare_exchange_weak(w, inFlight);) {
            }
            // Uneven work, so items end out of order.
            volatile int spin = 0;
            for (int k = 0; k < (i % 3) * 20000; ++k) spin = spin + 1;
            ++made.seen[static_cast<std::size_t>(i)];
          },
          [&](int i) {
            const int now = ++usingNow;
            for (int m = mostUsingAtOnce; now > m && !mostUsingAtOnce.compare_exchange_weak(m, now);) {
            }
            EXPECT_EQ(made.seen[static_cast<std::size_t>(i)], 1) << "item " << i << " used before it was made";
            usedElsewhere += std::this_thread::get_id() != caller;
            order.push_back(i);
            ++usedSoFar;
            --usingNow;
            return true;
          });
      EXPECT_EQ(made.Wrong(), 0);
      std::vector<int> expected(static_cast<std::size_t>(c.count));
      for (int i = 0; i < c.count; ++i) expected[static_cast<std::size_t>(i)] = i;
      EXPECT_EQ(order, expected);
      EXPECT_EQ(usedElsewhere, onMakers && std::min(c.count, c.threads) > 1 ? c.count : 0);
      EXPECT_LE(mostUsingAtOnce, 1);
      EXPECT_LE(widest, std::max(c.ahead, 1));
    }
}

// Work a use splits runs on the thread of the use: the pool's threads are
// busy making, and waiting for one would hold up the items.
TEST(ParallelMakeAndUse, WorkSplitInsideAUseStaysOnItsThread) {
  const ScopedWorkerThreads scope(3);
  for (const bool onMakers : {false, true}) {
    SCOPED_TRACE(onMakers ? "used on the makers" : "used on the caller");
    std::atomic<int> partsElsewhere{0}, parts{0};
    const auto run = onMakers ? platform::ParallelMakeAndUseOnMakers : platform::ParallelMakeAndUse;
    run(
        30, 4, [](int) {},
        [&](int) {
          const std::thread::id user = std::this_thread::get_id();
          platform::ParallelFor(1000, 1, [&](int, int) {
            ++parts;
            partsElsewhere += std::this_thread::get_id() != user;
          });
          return true;
        });
    EXPECT_EQ(parts, 30);
    EXPECT_EQ(partsElsewhere, 0);
  }
}

// A use that answers false, and a make that throws, end the items there:
// nothing after it is used, nothing beyond the window is made, and the
// failure comes back once every thread has left.
TEST(ParallelMakeAndUse, AFailureEndsTheItemsAfterIt) {
  for (const bool onMakers : {false, true})
    for (int threads : {1, 3}) {
      for (bool throws : {false, true}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, " << (throws ? "a make throws" : "a use refuses")
                                        << (onMakers ? ", used on the makers" : ""));
        const auto parallel = onMakers ? platform::ParallelMakeAndUseOnMakers : platform::ParallelMakeAndUse;
        const ScopedWorkerThreads scope(threads);
        constexpr int kCount = 100, kAhead = 4, kFailing = 10;
        std::atomic<int> largestMade{-1}, inside{0};
        int largestUsed = -1;
        const auto run = [&] {
          parallel(
              kCount, kAhead,
              [&](int i) {
                ++inside;
                for (int m = largestMade; i > m && !largestMade.compare_exchange_weak(m, i);) {
                }
                --inside;
                if (throws && i == kFailing) throw std::runtime_error("make failed");
              },
              [&](int i) {
                largestUsed = i;
                return throws || i != kFailing;
              });
        };
        if (throws)
          EXPECT_THROW(run(), std::runtime_error);
        else
          run();
        EXPECT_EQ(inside, 0);
        EXPECT_EQ(largestUsed, throws ? kFailing - 1 : kFailing);
        EXPECT_LT(largestMade, kFailing + kAhead);
      }
    }
}

// From inside a part the items are made and used on the calling thread;
// callers on threads of the shared pool itself, more than it has, all end.
TEST(ParallelMakeAndUse, CallersInsidePartsMakeTheItemsThemselvesAndCallersOnThePoolAllFinish) {
  const ScopedWorkerThreads scope(3);
  constexpr int kCallers = 6, kCount = 40;
  std::atomic<int> elsewhere{0}, complete{0};
  const auto call = [&] {
    const std::thread::id caller = std::this_thread::get_id();
    int used = 0;
    platform::ParallelMakeAndUse(
        kCount, 2, [&](int) { elsewhere += std::this_thread::get_id() != caller; },
        [&](int i) {
          used += i == used;
          return true;
        });
    complete += used == kCount;
  };
  platform::ParallelEach(8, [&](int) { call(); });
  EXPECT_EQ(elsewhere, 0);
  QThreadPool& pool = *QThreadPool::globalInstance();
  for (int k = 0; k < kCallers; ++k) pool.start(call);
  ASSERT_TRUE(pool.waitForDone(testsupport::kHangBoundMs));
  EXPECT_EQ(complete, 8 + kCallers);
}

}  // namespace

namespace {

// Items the caller adds one at a time and helpers take: every item is taken
// once whatever the threads, though each helper returns as soon as it finds
// none (a wake that comes while it leaves is never lost); the caller splits
// its own work over the free threads meanwhile; a helper's failure comes
// out of Finish; and no helper runs the work once its owner ended.
TEST(Helpers, TakeEveryItemOnceAndLeaveTheCallerOutsideAnyPart) {
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const ScopedWorkerThreads scope(threads);
    constexpr int kItems = 2000;
    std::mutex mutex;
    std::vector<int> waiting;
    std::vector<std::atomic<int>> taken(kItems);
    std::atomic<int> runs{0};
    const auto work = [&] {
      ++runs;
      for (;;) {
        int item = -1;
        {
          const std::lock_guard<std::mutex> lock(mutex);
          if (waiting.empty()) return;
          item = waiting.back();
          waiting.pop_back();
        }
        ++taken[static_cast<std::size_t>(item)];
      }
    };
    std::size_t mostSplit = 0;
    {
      platform::Helpers helpers(threads - 1, work);
      for (int i = 0; i < kItems; ++i) {
        {
          const std::lock_guard<std::mutex> lock(mutex);
          waiting.push_back(i);
        }
        helpers.Wake();
        if (i % 500 == 0 && threads > 1) {
          // The caller's own split work: outside any part, so it is split.
          // Which threads run the parts is the pool's affair: while the
          // helpers hold every thread the caller runs them all itself.
          std::atomic<std::size_t> parts{0};
          platform::ParallelFor(threads, 1, [&](int, int) { ++parts; });
          mostSplit = std::max(mostSplit, parts.load());
        }
      }
      // Every item waiting when the last wake came is taken without
      // another: a helper on its way out when it came looks again.
      if (threads > 1) {
        const auto until = std::chrono::steady_clock::now() + testsupport::kHangBound;
        bool empty = false;
        while (!empty && std::chrono::steady_clock::now() < until) {
          {
            const std::lock_guard<std::mutex> lock(mutex);
            empty = waiting.empty();
          }
          if (!empty) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(empty) << "a wake was lost";
      }
      // Without kept threads the caller takes them, as a reader takes the
      // scenes no helper began.
      work();
      helpers.Finish();
      const int runsAtEnd = runs;
      helpers.Wake();
      EXPECT_EQ(runs, runsAtEnd) << "ended: no helper starts the work";
    }
    int wrong = 0;
    for (const std::atomic<int>& times : taken) wrong += times != 1;
    EXPECT_EQ(wrong, 0);
    if (threads > 1) {
      EXPECT_GT(mostSplit, 1u);
    }
  }
  const ScopedWorkerThreads scope(3);
  std::atomic<bool> ran{false};
  platform::Helpers failing(2, [&] {
    ran = true;
    throw std::runtime_error("a helper failed");
  });
  // A wake finds no free kept thread only while the pool is busy.
  for (int i = 0; i < 200 && !ran; ++i) {
    failing.Wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(ran);
  EXPECT_THROW(failing.Finish(), std::runtime_error);
}

// Every thread of the shared pool busy elsewhere (another page drawn, a
// second page read) until released, each waiting at most the hang bound and
// saying whether it was released.
class BusyPool {
 public:
  BusyPool() {
    QThreadPool& pool = *QThreadPool::globalInstance();
    // Idle first: a thread still ending a task of earlier work would take
    // what is queued before any of these frees.
    EXPECT_TRUE(pool.waitForDone(testsupport::kHangBoundMs));
    while (pool.tryStart([this] { Hold(); })) ++held_;
  }
  ~BusyPool() { Release(); }
  BusyPool(const BusyPool&) = delete;
  BusyPool& operator=(const BusyPool&) = delete;

  void Release() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    QThreadPool::globalInstance()->waitForDone(testsupport::kHangBoundMs);
  }
  int Held() const { return held_; }
  int TimedOut() const { return timedOut_; }

 private:
  void Hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, testsupport::kHangBound, [this] { return released_; })) ++timedOut_;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  int held_ = 0;
  std::atomic<int> timedOut_{0};
};

// A wake that finds no kept thread free (the pool busy with other work)
// waits for the first thread that frees instead of being dropped; an owner
// that ends before any frees takes that helper back (and does the work
// itself) rather than wait for the pool, whose threads may wait for it.
TEST(Helpers, AWakeWithNoKeptThreadFreeWaitsForOneOrIsTakenBackAtTheEnd) {
  const ScopedWorkerThreads scope(2);
  QThreadPool& pool = *QThreadPool::globalInstance();
  pool.setMaxThreadCount(std::max(pool.maxThreadCount(), 2));
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0, taken = 0;
  std::atomic<int> runs{0};
  const auto work = [&] {
    ++runs;
    const std::lock_guard<std::mutex> lock(mutex);
    taken += std::exchange(waiting, 0);
    changed.notify_all();
  };
  {
    platform::Helpers helpers(1, work);
    BusyPool busy;
    ASSERT_GT(busy.Held(), 0);
    {
      const std::lock_guard<std::mutex> lock(mutex);
      waiting = 1;
    }
    helpers.Wake();
    busy.Release();
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, testsupport::kHangBound, [&] { return taken == 1; }))
        << "the item was left: the wake was lost";
    EXPECT_EQ(busy.TimedOut(), 0);
  }
  {
    runs = 0;
    platform::Helpers helpers(1, work);
    BusyPool busy;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      waiting = 1;
    }
    helpers.Wake();
    helpers.Finish();
    EXPECT_EQ(busy.TimedOut(), 0) << "the end waited for the pool";
    busy.Release();
    EXPECT_EQ(busy.TimedOut(), 0) << "the end waited for the pool";
    EXPECT_EQ(runs, 0) << "a helper taken back ran";
    work();
    EXPECT_EQ(taken, 2);
  }
}

// The wake that matters most: one that comes while the only helper has
// found nothing and is on its way out (its place still taken, so no new
// helper starts). The helper looks again and takes the item.
TEST(Helpers, AWakeWhileTheHelperLeavesIsNotLost) {
  const ScopedWorkerThreads scope(2);
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0, taken = 0;
  enum class Phase { kArmed, kLeaving, kWoken } phase = Phase::kArmed;
  platform::Helpers helpers(1, [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (waiting > 0) {
        --waiting, ++taken;
        changed.notify_all();
        continue;
      }
      if (phase == Phase::kArmed) {
        // Found nothing: the caller wakes the helpers before this returns.
        phase = Phase::kLeaving;
        changed.notify_all();
        changed.wait(lock, [&] { return phase == Phase::kWoken; });
      }
      return;
    }
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    waiting = 1;
  }
  helpers.Wake();
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, testsupport::kHangBound, [&] { return phase == Phase::kLeaving; }));
    waiting = 1;
  }
  helpers.Wake();  // the helper's place is still taken
  {
    std::unique_lock<std::mutex> lock(mutex);
    phase = Phase::kWoken;
    changed.notify_all();
    EXPECT_TRUE(changed.wait_for(lock, testsupport::kHangBound, [&] { return taken == 2; }))
        << "the second item was left: the wake was lost";
  }
  helpers.Finish();
  EXPECT_EQ(taken, 2);
}

}  // namespace
