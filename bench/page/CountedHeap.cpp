/*
 * Wraps the C allocator so that every block is counted as it is taken and given back. Each
 * replacement calls glibc's own __libc_ entry point and adds or takes away the block's usable size
 * in a shared atomic total. A running peak follows that total, and the gatebench functions read
 * the total and the peak or reset the peak.
 */
#include "page/CountedHeap.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
// Calling these instead of malloc and its kin keeps the wrappers from calling themselves.
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak{0};

void Count(std::int64_t change) {
  const std::int64_t now = held.fetch_add(change, std::memory_order_relaxed) + change;
  std::int64_t most = peak.load(std::memory_order_relaxed);
  // On failure compare_exchange_weak reloads `most`, so the loop retries only while this total
  // still beats the recorded peak.
  while (now > most && !peak.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
  }
}

// Counts the allocator's usable size, which can exceed what was asked. A null block counts 0, so a
// failed allocation or free(nullptr) leaves the totals unchanged.
std::int64_t Usable(void* block) { return block ? static_cast<std::int64_t>(malloc_usable_size(block)) : 0; }

void* Taken(void* block) {
  Count(Usable(block));
  return block;
}

}  // namespace

namespace gatebench {

std::int64_t HeapHeld() { return held.load(std::memory_order_relaxed); }
std::int64_t HeapPeak() { return peak.load(std::memory_order_relaxed); }
void ResetHeapPeak() { peak.store(held.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace gatebench

extern "C" {

void* malloc(std::size_t size) { return Taken(__libc_malloc(size)); }

void free(void* block) {
  Count(-Usable(block));
  __libc_free(block);
}

void* calloc(std::size_t count, std::size_t size) { return Taken(__libc_calloc(count, size)); }

void* realloc(void* block, std::size_t size) {
  const std::int64_t before = Usable(block);
  void* moved = __libc_realloc(block, size);
  // A null result for a nonzero size leaves the old block held, so nothing is counted.
  if (moved != nullptr)
    Count(Usable(moved) - before);
  else if (size == 0)
    Count(-before);  // freed
  return moved;
}

void* memalign(std::size_t alignment, std::size_t size) { return Taken(__libc_memalign(alignment, size)); }
void* aligned_alloc(std::size_t alignment, std::size_t size) { return Taken(__libc_memalign(alignment, size)); }
void* valloc(std::size_t size) { return Taken(__libc_memalign(4096, size)); }
// Rounds the size up to whole 4096-byte pages, for example 5000 to 8192.
void* pvalloc(std::size_t size) { return Taken(__libc_memalign(4096, (size + 4095) / 4096 * 4096)); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = Taken(__libc_memalign(alignment, size));
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

}  // extern "C"
