#include <gtest/gtest.h>

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Parallel.h"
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
  ASSERT_TRUE(pool.waitForDone(60000));
  for (int k = 0; k < 2 * kCallers; ++k) EXPECT_EQ(coverage[static_cast<std::size_t>(k)]->Wrong(), 0) << "caller " << k;
}

}  // namespace
