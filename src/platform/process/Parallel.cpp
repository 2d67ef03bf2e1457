#include "platform/process/Parallel.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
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
// the pool's threads and the caller's; the caller takes the parts no free
// thread took (so a full pool never stalls the
// work). Rethrows the first failure.
void RunParts(int parts, const std::function<void(int)>& part) {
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
  const int toStart = parts - 1;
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
  // The C library reads the count from a file on each call; every parallel
  // loop asks.
  static const int machine = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  return machine;
}

void ParallelFor(int count, int minPerPart, const std::function<void(int, int)>& fn) {
  if (count <= 0) return;
  const int parts = insidePart ? 1 : std::clamp(count / std::max(minPerPart, 1), 1, WorkerThreads());
  if (parts == 1) {
    fn(0, count);
    return;
  }
  RunParts(parts, [&](int part) {
    fn(static_cast<int>(static_cast<long long>(count) * part / parts),
       static_cast<int>(static_cast<long long>(count) * (part + 1) / parts));
  });
}

void ParallelEach(int count, const std::function<void(int)>& fn) {
  if (count <= 0) return;
  const int parts = insidePart ? 1 : std::min(count, WorkerThreads());
  if (parts == 1) {
    for (int i = 0; i < count; ++i) fn(i);
    return;
  }
  std::atomic<int> next{0};
  RunParts(parts, [&](int) {
    for (int i = next++; i < count; i = next++) fn(i);
  });
}

namespace {

// The state the threads of one ParallelMakeAndUse share; it outlives the
// caller's wait for them, as Batch does.
struct Pipeline {
  const std::function<void(int)>* make = nullptr;
  // Set when the makers use the items themselves.
  const std::function<bool(int)>* use = nullptr;
  int count = 0;
  int ahead = 1;
  std::atomic<int> next{0};    // the next item to take
  std::atomic<int> used{0};    // items used so far
  std::atomic<bool> stop{false};
  std::atomic<int> active{0};  // threads still among the items
  std::unique_ptr<std::atomic<int>[]> made;
  std::vector<std::exception_ptr> failures;

  Pipeline(int items, int window, const std::function<void(int)>& maker)
      : make(&maker), count(items), ahead(window), made(new std::atomic<int>[static_cast<std::size_t>(items)]),
        failures(static_cast<std::size_t>(items)) {
    for (int i = 0; i < items; ++i) made[static_cast<std::size_t>(i)] = 0;
  }

  void Make() {
    for (int i = next++; i < count && !stop; i = next++) {
      for (int seen = used; seen <= i - ahead && !stop; seen = used) used.wait(seen);
      if (stop) break;
      try {
        (*make)(i);
      } catch (...) {
        failures[static_cast<std::size_t>(i)] = std::current_exception();
      }
      std::atomic<int>& flag = made[static_cast<std::size_t>(i)];
      flag = 1;
      if (use != nullptr)
        UseMade();
      else
        flag.notify_all();
    }
  }

  // Uses the made items in order, on whichever maker holds the token. A
  // maker that finds it held leaves its item to the holder, who looks once
  // more after giving the token back.
  std::atomic<bool> usingItems{false};
  std::exception_ptr useFailure;

  void UseMade() {
    while (!usingItems.exchange(true)) {
      for (int u = used; u < count && made[static_cast<std::size_t>(u)] && !stop; u = used) {
        std::exception_ptr failure = failures[static_cast<std::size_t>(u)];
        bool more = false;
        if (!failure) {
          try {
            more = (*use)(u);
          } catch (...) {
            failure = std::current_exception();
          }
        }
        if (failure) useFailure = failure;
        if (failure || !more) {
          stop = true;
          used = count + ahead;
        } else {
          used = u + 1;
        }
        used.notify_all();
      }
      usingItems = false;
      const int u = used;
      if (stop || u >= count || !made[static_cast<std::size_t>(u)]) return;
    }
  }
};

// Makes the items on the pool's threads; the caller uses them in order, or
// with `makersUse` only waits while the makers use them too.
void RunPipeline(int count, int ahead, const std::function<void(int)>& make, const std::function<bool(int)>& use,
                 bool makersUse) {
  if (count <= 0) return;
  const int threads = insidePart ? 1 : std::min(count, WorkerThreads());
  auto pipeline = std::make_shared<Pipeline>(count, std::max(ahead, 1), make);
  if (makersUse) pipeline->use = &use;
  QThreadPool& pool = SharedPool(threads);
  const auto work = [pipeline] {
    insidePart = true;
    pipeline->Make();
    insidePart = false;
    // The last touch of the caller's state is above: it may return now.
    if (--pipeline->active == 0) pipeline->active.notify_all();
  };
  // Threads of the pool that just ended parts of earlier work are free a
  // moment later.
  int started = 0;
  const auto startMore = [&] {
    while (started < threads && pipeline->next < count) {
      ++pipeline->active;
      if (!pool.tryStart(work)) {
        --pipeline->active;
        return false;
      }
      ++started;
    }
    return true;
  };
  for (int attempt = 0; threads > 1 && attempt < 64 && !startMore(); ++attempt) std::this_thread::yield();
  if (started == 0) {
    // Made and used in turn here. The caller never makes items while kept
    // threads do: its drawing may hand work to their pool and wait for it.
    for (int i = 0; i < count; ++i) {
      make(i);
      if (!use(i)) return;
    }
    return;
  }
  if (makersUse) {
    for (int active = pipeline->active; active > 0; active = pipeline->active) pipeline->active.wait(active);
    if (pipeline->useFailure) std::rethrow_exception(pipeline->useFailure);
    return;
  }
  std::exception_ptr failure;
  // The caller's uses stay on its thread: work they split would wait for a
  // thread of the pool, whose threads are busy making, and the makers wait
  // in turn for the uses to free their window.
  const bool wasInside = insidePart;
  insidePart = true;
  try {
    for (int i = 0; i < count; ++i) {
      startMore();
      std::atomic<int>& flag = pipeline->made[static_cast<std::size_t>(i)];
      flag.wait(0);
      if (pipeline->failures[static_cast<std::size_t>(i)]) {
        failure = pipeline->failures[static_cast<std::size_t>(i)];
        break;
      }
      if (!use(i)) break;
      pipeline->used = i + 1;
      pipeline->used.notify_all();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  insidePart = wasInside;
  // Every item counts as used, so no thread waits for one any more.
  pipeline->stop = true;
  pipeline->used = count + pipeline->ahead;
  pipeline->used.notify_all();
  for (int active = pipeline->active; active > 0; active = pipeline->active) pipeline->active.wait(active);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

// Under one lock: a wake is either seen by a helper that runs the work
// after it, or keeps a leaving helper at the work; a place taken is given
// back only by the helper that holds it, or by the owner's end taking back
// one the pool never began.
struct Helpers::State {
  std::function<void()> work;
  int most = 0;
  std::mutex mutex;
  std::condition_variable left;  // a helper gave its place back
  int running = 0;               // places taken, queued helpers included
  bool woken = false;            // a wake no helper has begun the work after
  bool closed = false;           // the owner ended: no helper begins the work
  std::vector<QRunnable*> queued;  // helpers the pool has not begun
  std::exception_ptr failure;

  // Runs the work while a wake waits for it, then gives the place back.
  void Help(QRunnable* self) {
    std::unique_lock<std::mutex> lock(mutex);
    std::erase(queued, self);
    insidePart = true;
    while (woken && !closed) {
      woken = false;
      lock.unlock();
      try {
        work();
      } catch (...) {
        const std::lock_guard<std::mutex> failed(mutex);
        if (!failure) failure = std::current_exception();
      }
      lock.lock();
    }
    insidePart = false;
    if (--running == 0) left.notify_all();
  }

  // Closes, takes back the helpers no kept thread began and waits for the
  // others; a helper that began runs to its end, since it never waits for
  // the owner.
  void End() {
    QThreadPool& pool = SharedPool(most + 1);
    std::unique_lock<std::mutex> lock(mutex);
    closed = true;
    for (QRunnable* task : std::exchange(queued, {})) {
      // A task the pool began is blocked on this lock until it is let go.
      if (!pool.tryTake(task)) continue;
      delete task;
      --running;
    }
    left.wait(lock, [this] { return running == 0; });
  }
};

namespace {

// One helper: a place among the `most`, run on a kept thread, or waiting
// in the pool's queue for the first one that frees.
class HelperTask : public QRunnable {
 public:
  explicit HelperTask(std::shared_ptr<Helpers::State> state) : state_(std::move(state)) {}
  void run() override { state_->Help(this); }

 private:
  std::shared_ptr<Helpers::State> state_;
};

}  // namespace

Helpers::Helpers(int most, std::function<void()> work) : state_(std::make_shared<State>()) {
  state_->work = std::move(work);
  state_->most = std::max(most, 0);
}

Helpers::~Helpers() { state_->End(); }

void Helpers::Wake() {
  State& state = *state_;
  QThreadPool& pool = SharedPool(state.most + 1);
  const std::lock_guard<std::mutex> lock(state.mutex);
  if (state.closed) return;
  state.woken = true;
  if (state.running >= state.most) return;
  auto task = std::make_unique<HelperTask>(state_);
  state.queued.push_back(task.get());
  ++state.running;
  // On a free kept thread, or queued for the first that frees (the pool
  // deletes it once run). It begins only once this lock is let go.
  pool.start(task.release());
}

void Helpers::Finish() {
  state_->End();
  const std::lock_guard<std::mutex> lock(state_->mutex);
  if (std::exception_ptr failure = std::exchange(state_->failure, nullptr)) std::rethrow_exception(failure);
}

void ParallelMakeAndUse(int count, int ahead, const std::function<void(int)>& make, const std::function<bool(int)>& use) {
  RunPipeline(count, ahead, make, use, false);
}

void ParallelMakeAndUseOnMakers(int count, int ahead, const std::function<void(int)>& make,
                                const std::function<bool(int)>& use) {
  RunPipeline(count, ahead, make, use, true);
}

}  // namespace platform
