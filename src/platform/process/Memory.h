#pragma once
// The memory the process may take, memory hints to the system, and large
// aligned blocks straight from it.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// The memory the process may take now without swapping, in bytes: the
// least of what the machine has available and what each memory cgroup on
// the process's path still allows (its limits less their use, the clean
// file cache the system takes back first not counted; 0 where a use has
// reached its limit), less the large blocks the program keeps freed
// (KeepFreedLargeBlocks), which the system lists as such cache but the
// program reuses itself. None when the machine cannot tell and no cgroup
// sets a limit. The files it reads are found once and again only when the
// process's cgroups change, and held open (a few descriptors for the
// process's life); each ask reads them from their start.
std::optional<std::uint64_t> AvailableMemory() noexcept;

// ---- the room every large allocation asks: MemoryClaim.cpp ----

// Allocations of this size or more ask the room before they take memory
// (TakeFromRoom): a picture's size. Smaller ones are taken without asking,
// which would cost more than they do.
inline constexpr std::uint64_t kAskRoomFromBytes = std::uint64_t{4} << 20;

// Near the end of the room: once what the room leaves falls under this
// (a few times what it keeps for the small allocations taken without
// asking), every allocation that grows with the pages asks, whatever its
// size (TakeFromRoom).
inline constexpr std::uint64_t kNearEndOfRoomBytes = 4 * kAskRoomFromBytes;

// Whether the room left, as last looked at less what was taken since, is
// under kNearEndOfRoomBytes: work that takes memory unasked while the
// room is wide (a small picture's read) asks for it then. Cheap: the room
// is looked at again only when the last look is some milliseconds old.
bool NearEndOfRoom() noexcept;

// Whether the memory the program may take now (AvailableMemory) has room
// for `bytes` more beside what claims hold for work under way (MemoryClaim).
// Where it has not, what the program keeps of freed memory is given back
// (GiveKeptMemoryBack) and the room asked again, unless the memory is
// wanted only where it is free as things stand (`onlyIfFree`: a copy the
// work can do without). True where nothing tells.
bool HasRoomFor(std::uint64_t bytes, bool onlyIfFree = false) noexcept;

// Asked by each allocator of the program's large memory (pictures' pixels,
// large blocks, the engine's tables, the page's and packages' bytes) before
// it takes `bytes` fresh from the system; memory it already holds (a kept
// block reused) is not asked for again. Taken from the calling thread's
// innermost claim as far as it holds them, the rest asked of the room from
// kAskRoomFromBytes on, and in any size near the end of the room. Smaller
// ones are counted against the room's last look (a thread takes a share of
// what it leaves at a time), so that one look serves many of them; near
// the end each is weighed against that look, and against the room as it
// is now where the look has none for it. False: the room has none, and the
// allocation is refused as "not enough memory".
bool TakeFromRoom(std::uint64_t bytes) noexcept;
// TakeFromRoom for fresh pages the caller maps now (a new block from the
// system). The room shows memory only once its pages are written, which
// may come after another thread's next look: until ShowFreshMemory, every
// ask counts them apart, so two threads never take the same room.
bool TakeFreshFromRoom(std::uint64_t bytes) noexcept;
// Writes the first `bytes` of the fresh block granted `granted` bytes by
// TakeFreshFromRoom (null: nothing was mapped) so that the room shows
// them, and stops counting them apart. Called once for each grant.
void ShowFreshMemory(void* block, std::uint64_t bytes, std::uint64_t granted) noexcept;

// Room asked for once, before work that takes memory in several
// allocations (a picture's copy of its data, then its pixels): while the
// claim lives, its thread's allocations take from it without asking again,
// and every other ask sees the room less what it still holds untaken, so
// memory is counted once however it is taken. Claims nest; each is the
// thread's own and ends on it.
class MemoryClaim {
 public:
  MemoryClaim() noexcept;
  ~MemoryClaim();
  MemoryClaim(const MemoryClaim&) = delete;
  MemoryClaim& operator=(const MemoryClaim&) = delete;

  // Asks for `bytes` more: false, and nothing more claimed, where the room
  // has none (`onlyIfFree` as HasRoomFor).
  bool Ask(std::uint64_t bytes, bool onlyIfFree = false) noexcept;
  // What the claim holds that no allocation has taken yet.
  std::uint64_t Untaken() const noexcept { return untaken_; }
  // Takes up to `bytes` of what is untaken; answers what it took.
  std::uint64_t Take(std::uint64_t bytes) noexcept;
  // Whether the calling thread holds a claim: work inside one is counted
  // there already, and asks for none of its own.
  static bool HeldHere() noexcept;

 private:
  MemoryClaim* outer_;
  std::uint64_t untaken_ = 0;
};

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

// Gives back to the system all the program keeps of freed memory: what
// ReturnFreeMemory gives, and the large blocks kept (their bound stays).
// Done when the room has none for what is asked, before it is refused.
// Answers the bytes of blocks given back (the heap's not counted).
std::size_t GiveKeptMemoryBack() noexcept;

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
// FreeLargeBlock with the same size. A fresh block's first `used` bytes
// are written at once (the rest as the caller writes them), so that the
// room shows what was taken before anyone looks again.
void* AllocateLargeBlock(std::size_t bytes, std::size_t used = SIZE_MAX) noexcept;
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
