#pragma once
// Fixed-size slots for the most numerous mesh elements (vertices, lines,
// faces and a face's two side blocks). One pool per class, shared by every
// mesh of the process; slots come from blocks of 1000, so an allocation or a
// release is a few pointer moves and no heap call. Memory goes back to the
// system only when a pool is compacted.
//
// A slot is just the object's storage: no word of it is the pool's while the
// object lives. A free slot's last word holds the next free slot, and each
// block keeps one bit a slot saying whether it is in use (compaction, and
// the check that a released slot was in use). A new block's slots are
// chained lazily: they go out in ascending order after the free list.
//
// Blocks are cut from chunks of 8 MiB (more for very large slots) taken
// straight from the system, aligned to their size and backed by huge pages
// where the system has them: a mesh of a million faces then costs a few
// hundred page faults instead of a hundred thousand. A chunk's pages are
// written first as its blocks are cut, so a small mesh holds no more than a
// huge page a pool, and the room at a chunk's end too small for a block is
// a small share of it. A block freed by compaction gives its pages back and
// waits in its chunk for reuse; a chunk none of whose blocks is in use goes
// back to the system (which may keep it for the next chunk taken, while its
// huge pages are whole: platform::KeepFreedLargeBlocks). Compaction may keep some freed blocks as they are,
// pages and all, up to a number of bytes it is given: a page closed and the
// next one opened then reuse written memory instead of having the kernel
// give back and zero the same pages again.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/Memory.h"

namespace engine {

class ElementPool {
 public:
  static constexpr int kSlotsPerBlock = 1000;

  // A free slot; its last word links to the next free one (see Link). The
  // first word, an element's virtual table, stays as it was, so a destroyed
  // element still reads as one of its class with its destroyed mark.
  struct Slot {
    Slot* link;
  };
  static constexpr int kUseWords = (kSlotsPerBlock + 63) / 64;
  // A cache line's multiple: blocks start a cache line into their chunk and
  // hold a multiple of eight slots of whole words, so that every slot of a
  // pool whose slots are whole cache lines starts one.
  struct alignas(64) Block {
    Block* prev;  // the newer neighbour, null for the first block
    Block* next;  // the older neighbour; in the spare list, the next spare
    std::uint64_t inUse[kUseWords];  // bit i: slot i holds an object
    // kSlotsPerBlock slots follow
  };
  // The head of a chunk; its blocks follow.
  struct Chunk {
    Chunk* prev;  // the newer neighbour
    Chunk* next;  // the older neighbour
    int blocksInUse;
    // Whether pages of it were given back: its huge pages are broken up
    // then, and a reuse would fault page by page.
    bool pagesGivenBack;
    // Its blocks kept and freed by the compaction under way (0 between).
    int keptNow;
    int freedNow;
  };

  // Objects of up to `objectSize` bytes, aligned for pointers and doubles.
  // Constant-initialised and never destroyed: the pools outlive every mesh,
  // including those freed by other objects with static lifetime.
  explicit constexpr ElementPool(std::size_t objectSize)
      : slotSize(RoundUp(objectSize)),
        chunkBytes(ChunkBytesFor(slotSize)),
        bySlot(static_cast<std::uint32_t>(slotSize)),
        byBlock(static_cast<std::uint32_t>(BlockBytes())) {}

  // Storage for one object (not cleared), or null when no block could be
  // had; the caller records the out-of-memory failure.
  void* Allocate() noexcept;
  // Gives the storage back: the slot is reused first by the next
  // allocation. A null object is ignored. Releasing storage that is not a
  // slot in use (released twice, or the sentinel) is fatal. The object's
  // last word becomes the free-list link; the rest stays as it was.
  void Release(void* object);
  // Frees every block none of whose slots is in use, then rebuilds the free
  // list from the oldest block to the newest, lowest slot first. Objects
  // never move. Of the freed blocks (and those kept by earlier
  // compactions), up to `keepBytes` worth stay written and come first when
  // the pool needs a block; the rest give their pages back. Where the
  // system keeps freed chunks (platform::KeepFreedLargeBlocks), none of a
  // chunk left without objects stays: the chunk goes whole.
  void Compact(std::size_t keepBytes = 0);

  // The size of the large blocks the pool cuts its blocks from.
  std::size_t ChunkBytes() const { return chunkBytes; }

  // ---- for tests and measurements --------------------------------------
  int BlockCount() const;
  int SlotsInUse() const;
  std::size_t BytesHeld() const { return static_cast<std::size_t>(BlockCount()) * BlockBytes(); }
  constexpr std::size_t BlockBytes() const { return sizeof(Block) + kSlotsPerBlock * slotSize; }
  // The memory taken from the system and written: every chunk but the
  // newest one's room not cut yet (block heads, free slots, spare blocks and
  // the ends of older chunks included).
  std::size_t ChunkBytesHeld() const;
  // The freed blocks kept written by compaction.
  std::size_t KeptBytes() const { return static_cast<std::size_t>(keptCount) * BlockBytes(); }
  // Whether the object's slot is in use (the object must be one of this
  // pool's).
  bool IsInUse(const void* object) const {
    const Block* block = BlockOf(object);
    return TestBit(block, IndexIn(block, object));
  }
  // The block and slot number an object lives in; false when it is not in
  // one of the pool's blocks.
  bool Locate(const void* object, int& blockNumber, int& slotNumber) const;

  Block* firstBlock = nullptr;  // newest first
  Slot* freeList = nullptr;
  // The slots of the newest block that were never handed out, from
  // freshNext up to freshEnd; they follow the free list.
  Slot* freshNext = nullptr;
  Slot* freshEnd = nullptr;
  // Never an object's storage: releasing it is caught.
  Slot sentinelSlot{nullptr};
  std::size_t slotSize;

  // The chunks blocks are cut from, newest first; the newest one's room not
  // cut yet; blocks cut but not in the block list (their pages given back).
  Chunk* chunks = nullptr;
  char* uncutNext = nullptr;
  char* uncutEnd = nullptr;
  Block* spareBlocks = nullptr;
  // Freed blocks whose pages stay written; they count as in use in their
  // chunk, so it stays.
  Block* keptBlocks = nullptr;
  int keptCount = 0;
  std::size_t chunkBytes;

  // Division by a divisor fixed when the pool is made, by one multiplication:
  // exact for every 32-bit dividend (Lemire, Kaser and Kurz, "Faster
  // remainder by direct computation"). An allocation from the free list
  // finds its block and slot number this way.
  class Divisor {
   public:
    explicit constexpr Divisor(std::uint32_t d) : magic_(~std::uint64_t{0} / d + 1) {}
    std::uint32_t Divide(std::uint32_t n) const {
      __extension__ using Wide = unsigned __int128;
      return static_cast<std::uint32_t>((static_cast<Wide>(magic_) * n) >> 64);
    }

   private:
    std::uint64_t magic_;
  };
  Divisor bySlot;
  Divisor byBlock;

 private:
  static constexpr std::size_t kWord = sizeof(Slot);
  // Blocks start a cache line into their chunk.
  static constexpr std::size_t kChunkHead = 64;
  static_assert(sizeof(Chunk) <= kChunkHead);
  // At least a word: a free slot holds its link.
  static constexpr std::size_t RoundUp(std::size_t n) { return std::max(kWord, (n + kWord - 1) / kWord * kWord); }
  static constexpr std::size_t kLeastChunkBytes = 4 * platform::kLargeBlockAlignment;
  static constexpr std::size_t ChunkBytesFor(std::size_t slotBytes) {
    return std::bit_ceil(std::max(kLeastChunkBytes, kChunkHead + sizeof(Block) + kSlotsPerBlock * slotBytes));
  }
  Chunk* ChunkOf(const Block* block) const {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(std::uintptr_t{chunkBytes} - 1));
  }

  Slot*& Link(Slot* slot) const {
    return *reinterpret_cast<Slot**>(reinterpret_cast<char*>(slot) + slotSize - kWord);
  }
  Slot* SlotAt(Block* block, int i) const {
    return reinterpret_cast<Slot*>(reinterpret_cast<char*>(block + 1) + static_cast<std::size_t>(i) * slotSize);
  }
  // The block an object of this pool lives in, from its chunk's alignment.
  Block* BlockOf(const void* object) const {
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    const std::uintptr_t first = (address & ~(std::uintptr_t{chunkBytes} - 1)) + kChunkHead;
    return reinterpret_cast<Block*>(first + byBlock.Divide(static_cast<std::uint32_t>(address - first)) * BlockBytes());
  }
  int IndexIn(const Block* block, const void* object) const {
    const auto offset = static_cast<const char*>(object) - reinterpret_cast<const char*>(block + 1);
    return static_cast<int>(bySlot.Divide(static_cast<std::uint32_t>(offset)));
  }
  static bool TestBit(const Block* block, int i) { return (block->inUse[i >> 6] >> (i & 63) & 1) != 0; }
  static void SetBit(Block* block, int i) { block->inUse[i >> 6] |= std::uint64_t{1} << (i & 63); }
  static void ClearBit(Block* block, int i) { block->inUse[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
  bool BlockHasObjects(Block* block) const;
  void ThreadFreshSlots();
  // A block for the block list (counted as an engine allocation), or null.
  Block* NewBlock();
  // After compaction: blocks freed by it are kept written (up to
  // `keepBytes` with those kept before), become spares or go with their
  // chunk, and chunks left without blocks in use go back to the system.
  void ReturnBlocks(Block* freed, std::size_t keepBytes);
  // Moves to `freed` the kept blocks of chunks with no block in use besides
  // kept and freed ones, some of them freed.
  void UnkeepPartsOfFreeChunks(Block*& freed);
};

// ---- the process-wide pools: ElementPools.cpp ------------------------------
ElementPool& VertexPool();
ElementPool& LinePool();
ElementPool& FacePool();
ElementPool& FaceUVPool();
ElementPool& FaceNormalsPool();

void VertexCompactPool();
void LineCompactPool();
// The face pool, then the corner-normal pool, then the texture-coordinate pool.
void FaceCompactPools();
// Vertices, lines, then the face pools. Between them the pools keep up to
// the budget below of freed blocks written.
void EngCompactElementPools();

// The bytes of freed blocks the process-wide pools keep written between
// them (64 MiB at the start: a page of many figures closed and the next
// opened); the pools are compacted to it at once, so 0 gives every freed
// block's pages back.
void EngKeepFreedPoolBlocks(std::size_t bytes);
std::size_t EngKeptPoolBytes();

// Readies up to `bytes` of the large blocks the pools' first chunks will be
// (made, their pages mapped and written, kept by the platform as freed
// blocks within its bound), so that the first meshes read take them
// without a fault or the kernel zeroing a page. Touches no pool: for any
// thread, ahead of the first page. Answers the bytes readied.
std::size_t EngReadyPoolChunks(std::size_t bytes);

}  // namespace engine
