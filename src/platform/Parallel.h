#pragma once
// Work split across the machine's cores, on threads kept for the whole run.
// Every user splits it so that each part writes pixels or results of its
// own, so the outcome never depends on the number of threads; tests compare
// one thread with several.
#include <functional>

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

// Work started inside a part of ParallelFor or ParallelEach runs on the
// thread that started it: the cores are busy already.

}  // namespace platform
