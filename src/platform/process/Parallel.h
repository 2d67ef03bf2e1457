#pragma once
// Work split across the machine's cores, on threads kept for the whole run.
// Every user splits it so that each part writes pixels or results of its
// own, so the outcome never depends on the number of threads; tests compare
// one thread with several.
#include <functional>
#include <memory>

namespace platform {

// The number of threads ParallelFor may use: 1 keeps everything on the
// calling thread, 0 (the default) is the machine's hardware threads.
void SetWorkerThreads(int count);
int WorkerThreads();

// Calls fn(begin, end) over [0, count) in consecutive parts of at least
// minPerPart items, at most one part per thread. The calling thread takes a
// part, the threads kept for the whole run the others (the caller also
// takes those no free thread took). Returns when every part is done. An
// exception thrown by a part is thrown again here (the first one, after all
// parts ended).
void ParallelFor(int count, int minPerPart, const std::function<void(int, int)>& fn);

// Calls fn(i) for each i in [0, count), each on whichever thread is free
// next (for items of uneven cost); the calling thread is one of them.
// Exceptions as in ParallelFor.
void ParallelEach(int count, const std::function<void(int)>& fn);

// Makes items side by side and uses them in order: make(i) runs on the
// kept threads, several items at a time, taken in order of i; use(i) runs on
// the calling thread in order of i, each once make(i) has ended. make(i)
// starts only once use(i - ahead) has ended, so at most `ahead` items are
// made and not yet used (item i may own buffer i % ahead). make(i) may wait
// for an earlier item's make to end. When use answers false, or a make
// throws, no further item is made or used; the failure is thrown again once
// every thread has left the items. With one thread, inside a part, or when
// no kept thread is free, each item is made and used in turn on the caller.
void ParallelMakeAndUse(int count, int ahead, const std::function<void(int)>& make, const std::function<bool(int)>& use);

// As ParallelMakeAndUse, but the kept threads use the items too: whichever
// ends the make of the next item to use uses it and the made ones after it,
// one thread at a time, while the others go on making. The caller only
// waits, so no third thread wakes for every item and competes with the
// makers for the cores.
void ParallelMakeAndUseOnMakers(int count, int ahead, const std::function<void(int)>& make,
                                const std::function<bool(int)>& use);

// Work the kept threads do beside the calling thread while the caller goes
// on with its own, which stays outside any part: what the caller splits
// (drawing) uses every kept thread that is free. `work` does what there is
// to do and returns once nothing is left; it must never wait for the
// caller (the caller's split work may wait for a kept thread). Wake starts
// one more helper when fewer than `most` run, or has a running one look
// again, so work that comes later is not missed; with no kept thread free
// the helper waits for the first one that frees. The helpers run inside a
// part. Ending takes back the helpers no thread began (the caller does
// what is left) and waits for the others; their first exception is thrown
// by Finish (the destructor drops it).
class Helpers {
 public:
  Helpers(int most, std::function<void()> work);
  ~Helpers();
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;
  void Wake();
  // Waits for every helper and throws the first exception one threw.
  void Finish();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Work started inside a part of ParallelFor or ParallelEach runs on the
// thread that started it: the cores are busy already.

}  // namespace platform
