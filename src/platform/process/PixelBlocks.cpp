#include "platform/process/PixelBlocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/process/Memory.h"

// The sanitizers look for leaks only through memory that malloc handed out;
// their builds take the blocks from malloc and keep none.
#if defined(__SANITIZE_ADDRESS__)
#define PENNET_PIXEL_BLOCKS_FROM_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PENNET_PIXEL_BLOCKS_FROM_MALLOC 1
#endif
#endif

namespace platform {
namespace {

std::size_t Granules(std::size_t bytes) { return (bytes + kPixelGranule - 1) / kPixelGranule; }

// Runs of kept granules, by address, none touching another (they are
// joined as they are kept). Their addresses are held here, never in the
// blocks. A fixed table, constant-initialised with nothing to undo at exit:
// pictures with static lifetime may give their blocks back as the process
// ends.
struct KeptRuns {
  static constexpr int kMost = 256;
  struct Run {
    std::uintptr_t start;
    std::size_t granules;
  };
  std::mutex mutex;
  std::size_t bound = 0;
  std::size_t bytes = 0;
  int count = 0;
  Run runs[kMost] = {};
};
constinit KeptRuns kept;

void Unmap(std::uintptr_t start, std::size_t granules) noexcept {
  if (granules > 0) munmap(reinterpret_cast<void*>(start), granules * kPixelGranule);
}

#ifndef PENNET_PIXEL_BLOCKS_FROM_MALLOC
// Granules fresh from the system, aligned to a granule; 0 when refused.
std::uintptr_t Map(std::size_t granules) noexcept {
  return reinterpret_cast<std::uintptr_t>(MapAlignedPages(granules * kPixelGranule, kPixelGranule));
}
#endif

// What to give back to the system once the lock is let go.
struct Overflow {
  KeptRuns::Run runs[KeptRuns::kMost + 1] = {};
  int count = 0;
  void Add(std::uintptr_t start, std::size_t granules) {
    if (count > 0 && runs[count - 1].start + runs[count - 1].granules * kPixelGranule == start) {
      runs[count - 1].granules += granules;
    } else if (count < KeptRuns::kMost + 1) {
      runs[count++] = {start, granules};
    } else {
      platform::Unmap(start, granules);  // no room to wait: now
    }
  }
  void Unmap() const {
    for (int i = 0; i < count; ++i) platform::Unmap(runs[i].start, runs[i].granules);
  }
};

// Gives back to the system, from the highest runs down, what the bound no
// longer holds. The caller holds the lock.
void TrimToBound(Overflow& out) {
  while (kept.bytes > kept.bound && kept.count > 0) {
    KeptRuns::Run& last = kept.runs[kept.count - 1];
    const std::size_t over = Granules(kept.bytes - kept.bound);
    const std::size_t cut = std::min(over, last.granules);
    last.granules -= cut;
    out.Add(last.start + last.granules * kPixelGranule, cut);
    kept.bytes -= cut * kPixelGranule;
    if (last.granules == 0) --kept.count;
  }
}

#ifndef PENNET_PIXEL_BLOCKS_FROM_MALLOC
// Keeps the run, joined to its neighbours; false when the table is full
// (nothing kept). The caller holds the lock.
bool Keep(std::uintptr_t start, std::size_t granules) {
  const std::uintptr_t end = start + granules * kPixelGranule;
  int at = 0;
  while (at < kept.count && kept.runs[at].start < start) ++at;
  const bool joinsBefore = at > 0 && kept.runs[at - 1].start + kept.runs[at - 1].granules * kPixelGranule == start;
  const bool joinsAfter = at < kept.count && kept.runs[at].start == end;
  if (joinsBefore && joinsAfter) {
    kept.runs[at - 1].granules += granules + kept.runs[at].granules;
    std::copy(kept.runs + at + 1, kept.runs + kept.count, kept.runs + at);
    --kept.count;
  } else if (joinsBefore) {
    kept.runs[at - 1].granules += granules;
  } else if (joinsAfter) {
    kept.runs[at].start = start;
    kept.runs[at].granules += granules;
  } else {
    if (kept.count == KeptRuns::kMost) return false;
    std::copy_backward(kept.runs + at, kept.runs + kept.count, kept.runs + kept.count + 1);
    kept.runs[at] = {start, granules};
    ++kept.count;
  }
  kept.bytes += granules * kPixelGranule;
  return true;
}

// The first `granules` of the kept run at `index`, taken out of the
// table. The caller holds the lock.
std::uintptr_t TakeFromRun(int index, std::size_t granules) {
  KeptRuns::Run& run = kept.runs[index];
  const std::uintptr_t start = run.start;
  run.start += granules * kPixelGranule;
  run.granules -= granules;
  if (run.granules == 0) {
    std::copy(kept.runs + index + 1, kept.runs + kept.count, kept.runs + index);
    --kept.count;
  }
  kept.bytes -= granules * kPixelGranule;
  return start;
}

// Where no kept run holds the block, the kept granules are moved together
// into a fresh range, as many as it takes (the system moves their pages,
// which stay as they were written: none is faulted in or zeroed); the rest
// of the range is fresh. 0 when nothing is kept or no range is had. The
// caller holds the lock.
std::uintptr_t GatherKept(std::size_t granules) {
  if (kept.count == 0) return 0;
  const std::uintptr_t block = Map(granules);
  if (block == 0) return 0;
  for (std::size_t moved = 0; moved < granules && kept.count > 0;) {
    const std::size_t cut = std::min(kept.runs[kept.count - 1].granules, granules - moved);
    const std::uintptr_t from = TakeFromRun(kept.count - 1, cut);
    // A granule at a time: a run may span several of the system's
    // mappings, and a move may not.
    for (std::size_t g = 0; g < cut; ++g, ++moved) {
      void* source = reinterpret_cast<void*>(from + g * kPixelGranule);
      void* target = reinterpret_cast<void*>(block + moved * kPixelGranule);
      // Where a move fails, the range keeps its fresh granule there.
      if (mremap(source, kPixelGranule, kPixelGranule, MREMAP_MAYMOVE | MREMAP_FIXED, target) == MAP_FAILED)
        munmap(source, kPixelGranule);
    }
  }
  AdviseHugePages(reinterpret_cast<void*>(block), granules * kPixelGranule);
  return block;
}
#endif

}  // namespace

void* TakePixelBlock(std::size_t bytes, std::size_t written) noexcept {
  const std::size_t granules = std::max<std::size_t>(Granules(bytes), 1);
#ifdef PENNET_PIXEL_BLOCKS_FROM_MALLOC
  if (!TakeFreshFromRoom(granules * kPixelGranule)) return nullptr;
  void* block = std::aligned_alloc(kPixelGranule, granules * kPixelGranule);
  ShowFreshMemory(block, std::min(written, bytes), granules * kPixelGranule);
  return block;
#else
  {
    const std::lock_guard<std::mutex> lock(kept.mutex);
    int best = -1;
    for (int i = 0; i < kept.count; ++i)
      if (kept.runs[i].granules >= granules && (best < 0 || kept.runs[i].granules < kept.runs[best].granules)) best = i;
    if (best >= 0) return reinterpret_cast<void*>(TakeFromRun(best, granules));
    if (const std::uintptr_t gathered = GatherKept(granules)) return reinterpret_cast<void*>(gathered);
  }
  // Only fresh granules are asked for: kept ones are held already.
  if (!TakeFreshFromRoom(granules * kPixelGranule)) return nullptr;
  const std::uintptr_t fresh = Map(granules);
  ShowFreshMemory(reinterpret_cast<void*>(fresh), std::min(written, bytes), granules * kPixelGranule);
  return fresh == 0 ? nullptr : reinterpret_cast<void*>(fresh);
#endif
}

void GivePixelBlock(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
#ifdef PENNET_PIXEL_BLOCKS_FROM_MALLOC
  (void)bytes;
  std::free(block);
#else
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::size_t granules = std::max<std::size_t>(Granules(bytes), 1);
  Overflow overflow;
  {
    const std::lock_guard<std::mutex> lock(kept.mutex);
    if (!Keep(start, granules))
      overflow.Add(start, granules);
    else
      TrimToBound(overflow);
  }
  overflow.Unmap();
#endif
}

void GiveKeptPixelBlocksBack() noexcept {
  Overflow overflow;
  {
    const std::lock_guard<std::mutex> lock(kept.mutex);
    for (int i = 0; i < kept.count; ++i) overflow.Add(kept.runs[i].start, kept.runs[i].granules);
    kept.count = 0;
    kept.bytes = 0;
  }
  overflow.Unmap();
}

KeptPixelBlocks PixelBlocksKept() noexcept {
  const std::lock_guard<std::mutex> lock(kept.mutex);
  return {kept.bytes, kept.bound};
}

void PixelBlockShare::Set(std::size_t bytes) noexcept {
  Overflow overflow;
  {
    const std::lock_guard<std::mutex> lock(kept.mutex);
    kept.bound = kept.bound - std::min(kept.bound, bytes_) + bytes;
    bytes_ = bytes;
    TrimToBound(overflow);
  }
  overflow.Unmap();
}

}  // namespace platform
