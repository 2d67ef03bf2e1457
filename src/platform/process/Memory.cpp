#include "platform/process/Memory.h"

#include <errno.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/process/PixelBlocks.h"
#include "platform/process/detail/MemoryRoom.h"

// The sanitizers look for leaks only through memory that malloc handed out;
// their builds take large blocks from malloc so pointers kept there count.
#if defined(__SANITIZE_ADDRESS__)
#define PENNET_LARGE_BLOCKS_FROM_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PENNET_LARGE_BLOCKS_FROM_MALLOC 1
#endif
#endif

namespace platform {
namespace {

std::uintptr_t PageSize() {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// The whole pages inside [block, block + bytes), as a start and a length;
// the length is 0 when there is none.
std::pair<void*, std::size_t> WholePages(void* block, std::size_t bytes) {
  const std::uintptr_t page = PageSize();
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t from = (start + page - 1) & ~(page - 1);
  const std::uintptr_t to = (start + bytes) & ~(page - 1);
  return {reinterpret_cast<void*>(from), to > from ? to - from : 0};
}

std::atomic<bool> prefaulting{true};

// Freed large blocks whose pages the system may take back lazily, newest
// last. Their addresses are held here, never in the blocks: a page taken
// back reads as zero.
struct KeptLargeBlocks {
  static constexpr int kMost = 64;
  std::mutex mutex;
  std::size_t bound = 0;
  std::size_t bytes = 0;
  int count = 0;
  struct Entry {
    void* block;
    std::size_t bytes;
  } entries[kMost] = {};
};
// Constant-initialised, with nothing to undo at exit: meshes with static
// lifetime may free their pools' blocks as the process ends.
constinit KeptLargeBlocks keptLarge;

void UnmapLargeBlock(void* block, std::size_t bytes) noexcept {
#ifdef PENNET_LARGE_BLOCKS_FROM_MALLOC
  (void)bytes;
  std::free(block);
#else
  munmap(block, bytes);
#endif
}

// Keeps a freed block when the bound leaves room and the system can take
// its pages lazily; false when it must be freed now.
bool KeepLargeBlock(void* block, std::size_t bytes) noexcept {
  const std::lock_guard<std::mutex> lock(keptLarge.mutex);
  if (keptLarge.count == KeptLargeBlocks::kMost || bytes > keptLarge.bound - keptLarge.bytes) return false;
#ifndef PENNET_LARGE_BLOCKS_FROM_MALLOC
#ifdef MADV_FREE
  if (madvise(block, bytes, MADV_FREE) != 0) return false;
#else
  return false;
#endif
#endif
  keptLarge.entries[keptLarge.count++] = {block, bytes};
  keptLarge.bytes += bytes;
  return true;
}

// The newest kept block of that size, or null.
void* TakeKeptLargeBlock(std::size_t bytes) noexcept {
  const std::lock_guard<std::mutex> lock(keptLarge.mutex);
  for (int i = keptLarge.count - 1; i >= 0; --i) {
    if (keptLarge.entries[i].bytes != bytes) continue;
    void* block = keptLarge.entries[i].block;
    std::copy(keptLarge.entries + i + 1, keptLarge.entries + keptLarge.count, keptLarge.entries + i);
    --keptLarge.count;
    keptLarge.bytes -= bytes;
    return block;
  }
  return nullptr;
}

// A fresh block, aligned to its size, huge pages asked for.
void* MapLargeBlock(std::size_t bytes) noexcept {
#ifdef PENNET_LARGE_BLOCKS_FROM_MALLOC
  return std::aligned_alloc(bytes, bytes);
#else
  return MapAlignedPages(bytes, bytes);
#endif
}

}  // namespace

void* MapAlignedPages(std::size_t bytes, std::size_t alignment) noexcept {
  // The alignment more is mapped, then cut down to the aligned part.
  void* mapped = mmap(nullptr, bytes + alignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + alignment - 1) & ~(std::uintptr_t{alignment} - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t tail = start + bytes + alignment - (aligned + bytes);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* block = reinterpret_cast<void*>(aligned);
  AdviseHugePages(block, bytes);
  return block;
}

void KeepFreedLargeBlocks(std::size_t bytes) noexcept {
  const std::lock_guard<std::mutex> lock(keptLarge.mutex);
  keptLarge.bound = bytes;
  // The oldest go first: their pages are the likeliest taken back already.
  int first = 0;
  while (keptLarge.bytes > bytes) {
    const KeptLargeBlocks::Entry& oldest = keptLarge.entries[first++];
    UnmapLargeBlock(oldest.block, oldest.bytes);
    keptLarge.bytes -= oldest.bytes;
  }
  std::copy(keptLarge.entries + first, keptLarge.entries + keptLarge.count, keptLarge.entries);
  keptLarge.count -= first;
}

std::size_t FreedLargeBlocksBound() noexcept {
  const std::lock_guard<std::mutex> lock(keptLarge.mutex);
  return keptLarge.bound;
}

std::size_t KeptLargeBlockBytes() noexcept {
  const std::lock_guard<std::mutex> lock(keptLarge.mutex);
  return keptLarge.bytes;
}

void SetPrefaulting(bool on) noexcept { prefaulting.store(on, std::memory_order_relaxed); }

void PrefaultWritable(void* block, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  if (!prefaulting.load(std::memory_order_relaxed)) return;
  // Errors (an older kernel, memory short) leave the pages to fault one by
  // one, as without the hint.
  const auto [from, length] = WholePages(block, bytes);
  if (length > 0) madvise(from, length, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}

namespace detail {

void WriteFreshPages(void* block, std::size_t bytes) noexcept {
  if (!prefaulting.load(std::memory_order_relaxed)) return;
  const auto [from, length] = WholePages(block, bytes);
  if (length == 0) return;
#ifdef MADV_POPULATE_WRITE
  // Refused for want of memory, the pages are left as they are; only a
  // kernel without the hint has them written one by one.
  if (madvise(from, length, MADV_POPULATE_WRITE) == 0 || errno != EINVAL) return;
#endif
  // Fresh pages read as zero: a zero written keeps them as they are.
  auto* const bytesAt = static_cast<volatile unsigned char*>(from);
  for (std::size_t at = 0; at < length; at += PageSize()) bytesAt[at] = 0;
}

}  // namespace detail

void ReturnFreeMemory() noexcept {
  malloc_trim(0);
  GiveKeptPixelBlocksBack();
}

std::size_t GiveKeptMemoryBack() noexcept {
  const std::size_t pixels = PixelBlocksKept().bytes;
  ReturnFreeMemory();
  std::size_t large = 0;
  {
    const std::lock_guard<std::mutex> lock(keptLarge.mutex);
    for (int i = 0; i < keptLarge.count; ++i) UnmapLargeBlock(keptLarge.entries[i].block, keptLarge.entries[i].bytes);
    large = keptLarge.bytes;
    keptLarge.count = 0;
    keptLarge.bytes = 0;
  }
  return pixels + large;
}

void KeepFreedHeapMemory(std::size_t bytes) noexcept {
  // Fixing the trim bound fixes the bound above which blocks are mapped
  // apart too (the allocator stops moving it up as big blocks are freed):
  // it goes to the highest the allocator takes, so big buffers come from
  // the heap and return to it.
  constexpr int kMappedApartFrom = 32 << 20;
  mallopt(M_MMAP_THRESHOLD, kMappedApartFrom);
  const int kept = static_cast<int>(std::min<std::size_t>(bytes, std::size_t{1} << 30));
  mallopt(M_TRIM_THRESHOLD, kept);
  // A trim gives back all but the top pad: with the default pad, more than
  // the bound freed at once would go back whole, and the next page fault
  // every page in again. The pad also rounds up what the heap asks of the
  // system when it grows, which costs address space only.
  mallopt(M_TOP_PAD, kept);
}

std::size_t ReadyMainHeapTop(std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
  // The main heap's free top ends at the program break; the allocator
  // tells its size. Both may move meanwhile: a range no longer mapped is
  // refused by the system, and populating pages in use changes nothing.
  const std::size_t top = mallinfo2().keepcost;
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (top == 0 || end == static_cast<std::uintptr_t>(-1) || end < top) return 0;
  const auto [from, length] = WholePages(reinterpret_cast<void*>(end - top), std::min(top, bytes));
  if (length == 0 || madvise(from, length, MADV_POPULATE_WRITE) != 0) return 0;
  return length;
#else
  (void)bytes;
  return 0;
#endif
}

void ReleasePages(void* block, std::size_t bytes) noexcept {
  const auto [from, length] = WholePages(block, bytes);
  if (length > 0) madvise(from, length, MADV_DONTNEED);
}

void AdviseHugePages(void* block, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  const std::uintptr_t huge = kLargeBlockAlignment;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t from = (start + huge - 1) & ~(huge - 1);
  const std::uintptr_t to = (start + bytes) & ~(huge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

void* AllocateLargeBlock(std::size_t bytes, std::size_t used) noexcept {
  if (void* kept = TakeKeptLargeBlock(bytes)) return kept;
  // Only a fresh block is asked for: a kept one is held already.
  if (!TakeFreshFromRoom(bytes)) return nullptr;
  void* block = MapLargeBlock(bytes);
  ShowFreshMemory(block, std::min(used, bytes), bytes);
  return block;
}

std::size_t ReadyLargeBlocks(std::size_t blockBytes, std::size_t totalBytes) noexcept {
  std::size_t readied = 0;
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(keptLarge.mutex);
      const std::size_t room = std::min(totalBytes, keptLarge.bound);
      if (keptLarge.count == KeptLargeBlocks::kMost || keptLarge.bytes + blockBytes > room) return readied;
    }
    // Fresh, not a kept one (which would go back where it was), and only
    // where the room has it: memory readied ahead is memory taken.
    if (!TakeFreshFromRoom(blockBytes)) return readied;
    void* block = MapLargeBlock(blockBytes);
    ShowFreshMemory(block, blockBytes, blockBytes);
    if (block == nullptr) return readied;
    if (!KeepLargeBlock(block, blockBytes)) {
      UnmapLargeBlock(block, blockBytes);
      return readied;
    }
    readied += blockBytes;
  }
}

void FreeLargeBlock(void* block, std::size_t bytes, bool mayKeep) noexcept {
  if (block == nullptr || (mayKeep && KeepLargeBlock(block, bytes))) return;
  UnmapLargeBlock(block, bytes);
}

}  // namespace platform
