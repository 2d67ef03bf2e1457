#pragma once
// The memory the process may take, memory hints to the system, and large
// aligned blocks straight from it.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// The memory the process may take now without swapping, in bytes: the
// least of what the machine has available and what each memory cgroup on
// the process's path still allows (its limits less their use, the file
// cache the system takes back first not counted; 0 where a
// use has reached its limit). None when the machine cannot tell and no
// cgroup sets a limit. The files it reads are found once and again only
// when the process's cgroups change, and held open (a few descriptors for
// the process's life); each ask reads them from their start.
std::optional<std::uint64_t> AvailableMemory() noexcept;

// Asks the system to map every whole page of a freshly allocated block at
// once, ready for writing, so that filling it does not stop at each page. A
// hint only: where the system cannot, nothing happens.
void PrefaultWritable(void* block, std::size_t bytes) noexcept;
// On from the start. Off, PrefaultWritable does nothing and fresh pages
// fault as they are first written: for a program that measures the engine
// beside code whose memory gets no such hint, on the same terms.
void SetPrefaulting(bool on) noexcept;

// Gives the whole pages inside a block back to the system while the block
// stays allocated; they read as zero when next touched. A hint only.
void ReleasePages(void* block, std::size_t bytes) noexcept;
// Gives the allocator's free memory back to the system, and the blocks kept
// for large pictures (PixelBlocks.h): after work that used much memory once
// (an export), so it does not stay with the process.
void ReturnFreeMemory() noexcept;

// Lets the heap keep up to `bytes` of freed memory (and serves blocks below
// 32 MiB from it) instead of handing it back to the system as soon as it is
// freed: a page closed and the next one opened then reuse written memory,
// where the kernel would otherwise map and zero the same pages again, one
// fault for every 4 KiB. ReturnFreeMemory still gives it all back.
void KeepFreedHeapMemory(std::size_t bytes) noexcept;
// Maps now, from any thread, up to `bytes` of the pages the main thread's
// heap holds free at its end (its top, which KeepFreedHeapMemory pads), so
// that the main thread's next allocations are written without a fault
// each. Nothing is written: what lies there stays as it is. Answers the
// bytes of the range asked for (0 where the system cannot).
std::size_t ReadyMainHeapTop(std::size_t bytes) noexcept;

// Asks for huge pages behind the whole 2 MiB stretches of a block, so that
// filling a big table faults once per stretch instead of once per 4 KiB. A
// hint only.
void AdviseHugePages(void* block, std::size_t bytes) noexcept;

// `bytes` of fresh pages straight from the system, aligned to `alignment`
// (a power of two, a multiple of the page size), with huge pages asked for
// where whole ones fit; null when the system refuses. Given back with
// munmap.
void* MapAlignedPages(std::size_t bytes, std::size_t alignment) noexcept;

// The size of a huge page where the system has them; large blocks are
// multiples of it.
constexpr std::size_t kLargeBlockAlignment = std::size_t{2} << 20;

// `bytes` (a power of two, at least kLargeBlockAlignment) aligned to their
// own size, with huge pages asked for: filling such a block takes a few
// faults instead of one for every 4 KiB page. Contents are unspecified (a
// kept block's pages may read as what they held or as zero, page by page,
// until written); null when the system refuses. Freed only by
// FreeLargeBlock with the same size.
void* AllocateLargeBlock(std::size_t bytes) noexcept;
// `mayKeep` false frees the block at once, whatever KeepFreedLargeBlocks
// allows: for a block whose huge pages were broken up (some of its pages
// given back), which a reuse would fault in page by page.
void FreeLargeBlock(void* block, std::size_t bytes, bool mayKeep = true) noexcept;

// Lets FreeLargeBlock keep up to `bytes` of freed large blocks (at most 64
// blocks) for AllocateLargeBlock to hand out again, newest first. A kept
// block's pages go back to the system only when it runs short of memory: a
// block reused before then is written again without a fault or the kernel
// zeroing its pages, as after a page closed and the next one opened. Until
// then they count as the process's resident memory. Lowering the bound
// frees what no longer fits; 0 (the start) keeps nothing.
void KeepFreedLargeBlocks(std::size_t bytes) noexcept;
// Makes fresh blocks of `blockBytes` (as AllocateLargeBlock), maps and
// writes their pages now and keeps them as freed blocks, until `totalBytes`
// of blocks are kept or the bound is reached: the first blocks asked for
// later are then had without a fault or the kernel zeroing their pages.
// For any thread, ahead of work that will need them. Answers the bytes of
// blocks it kept.
std::size_t ReadyLargeBlocks(std::size_t blockBytes, std::size_t totalBytes) noexcept;
// The bound last set, and the bytes of freed large blocks kept now.
std::size_t FreedLargeBlocksBound() noexcept;
std::size_t KeptLargeBlockBytes() noexcept;

}  // namespace platform
