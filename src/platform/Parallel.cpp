#include "platform/Parallel.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

std::atomic<int> requestedThreads{0};
// Set on a thread while it runs a part of parallel work.
thread_local bool insidePart = false;

// One call's parts: whoever is free takes the next one; the caller waits
// until all are done.
struct Batch {
  const std::function<void(int)>* part = nullptr;
  int parts = 0;
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  std::mutex mutex;
  std::condition_variable finished;

  void Work() {
    for (int index = next++; index < parts; index = next++) {
      (*part)(index);
      if (++done == parts) {
        const std::lock_guard<std::mutex> lock(mutex);
        finished.notify_all();
      }
    }
  }
};

// The parts run on threads of Qt's shared pool: Qt's raster engine splits
// its large fills over that pool too, except when it is drawing on one of
// its threads already. Parts on threads of their own would wake and wait
// for the pool's threads at every fill of a shape. Its threads are kept for
// the whole run, as are the fonts each one loads.
QThreadPool& SharedPool(int threads) {
  static QThreadPool& pool = []() -> QThreadPool& {
    QThreadPool& shared = *QThreadPool::globalInstance();
    shared.setExpiryTimeout(-1);
    return shared;
  }();
  if (pool.maxThreadCount() < threads) pool.setMaxThreadCount(threads);
  return pool;
}

// Runs part(0) .. part(parts - 1), each under the inside-a-part mark, on
// the pool's threads and, when `callerWorks`, the caller's; the caller
// takes the parts no free thread took (so a full pool never stalls the
// work). Rethrows the first failure.
void RunParts(int parts, bool callerWorks, const std::function<void(int)>& part) {
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(parts));
  const std::function<void(int)> run = [&](int index) {
    try {
      part(index);
    } catch (...) {
      failures[static_cast<std::size_t>(index)] = std::current_exception();
    }
  };
  auto batch = std::make_shared<Batch>();
  batch->part = &run;
  batch->parts = parts;
  QThreadPool& pool = SharedPool(parts);
  int started = 0;
  // A thread that starts late finds every part taken and ends at once;
  // the batch outlives the caller's wait for it.
  const auto work = [batch] {
    insidePart = true;
    batch->Work();
    insidePart = false;
  };
  const int toStart = callerWorks ? parts - 1 : parts;
  while (started < toStart && pool.tryStart(work)) ++started;
  if (started < parts) {
    const bool wasInside = insidePart;
    insidePart = true;
    batch->Work();
    insidePart = wasInside;
  }
  {
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->finished.wait(lock, [&batch] { return batch->done == batch->parts; });
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void SetWorkerThreads(int count) { requestedThreads = std::max(count, 0); }

int WorkerThreads() {
  const int requested = requestedThreads;
  if (requested > 0) return requested;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void ParallelFor(int count, int minPerPart, const std::function<void(int, int)>& fn) {
  if (count <= 0) return;
  const int parts = insidePart ? 1 : std::clamp(count / std::max(minPerPart, 1), 1, WorkerThreads());
  if (parts == 1) {
    fn(0, count);
    return;
  }
  RunParts(parts, true, [&](int part) {
    fn(static_cast<int>(static_cast<long long>(count) * part / parts),
       static_cast<int>(static_cast<long long>(count) * (part + 1) / parts));
  });
}

namespace {

void EachOnParts(int count, bool callerWorks, const std::function<void(int)>& fn) {
  if (count <= 0) return;
  const int parts = insidePart ? 1 : std::min(count, WorkerThreads());
  if (parts == 1) {
    for (int i = 0; i < count; ++i) fn(i);
    return;
  }
  std::atomic<int> next{0};
  RunParts(parts, callerWorks, [&](int) {
    for (int i = next++; i < count; i = next++) fn(i);
  });
}

}  // namespace

void ParallelEach(int count, const std::function<void(int)>& fn) { EachOnParts(count, true, fn); }

void ParallelEachDrawing(int count, const std::function<void(int)>& fn) { EachOnParts(count, false, fn); }

}  // namespace platform
