#pragma once
// Fixed-size slots for the most numerous mesh elements (vertices, lines,
// faces and a face's two side blocks). One pool per class, shared by every
// mesh of the process; slots come from blocks of 1000, so an allocation or a
// release is a few bit operations and no heap call. Memory goes back to the
// system only when a pool is compacted.
//
// A slot is just the object's storage: no word of it is the pool's, free or
// in use. Each block keeps one bit a slot saying whether it is in use, and
// each chunk one bit a block saying whether it has a free slot; an
// allocation takes the free slot of lowest address. So a mesh made in pools
// that earlier edits left full of holes takes its slots in ascending order,
// as it would in a fresh process, and elements made one after the other lie
// side by side, whatever order earlier meshes were freed in (a free list
// handing out the slot released last would scatter them over the whole pool
// after a few edits, and every walk would miss the cache at each step).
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

#include "platform/process/Memory.h"

namespace engine {

class ElementPool {
 public:
  static constexpr int kSlotsPerBlock = 1000;

  // A slot's storage. The pool writes nothing into it: a released object
  // stays as it was (its virtual table and destroyed mark included), so a
  // destroyed element still reads as one of its class with its destroyed
  // mark.
  struct Slot {
    void* word;
  };
  static constexpr int kUseWords = (kSlotsPerBlock + 63) / 64;
  // A cache line's multiple: blocks start a cache line into their chunk and
  // hold a multiple of eight slots of whole words, so that every slot of a
  // pool whose slots are whole cache lines starts one.
  struct alignas(64) Block {
    Block* prev;  // the newer neighbour, null for the first block
    Block* next;  // the older neighbour; in the spare list, the next spare
    // Bit i: slot i holds an object. The bits past the last slot are set,
    // so that a search for a free slot never stops there.
    std::uint64_t inUse[kUseWords];
    int freeSlots;
    // No word of inUse before this one has a free slot.
    int freeFrom;
    // kSlotsPerBlock slots follow
  };
  // The most blocks a chunk holds: the smallest block (slots of a word) in
  // the smallest chunk.
  static constexpr int kMaxBlocksPerChunk = 1024;
  static constexpr int kRoomWords = kMaxBlocksPerChunk / 64;
  // The head of a chunk; its blocks follow.
  struct Chunk {
    Chunk* prev;  // the neighbour at the next lower address
    Chunk* next;  // the neighbour at the next higher address
    int blocksInUse;
    // Whether pages of it were given back: its huge pages are broken up
    // then, and a reuse would fault page by page.
    bool pagesGivenBack;
    // Its blocks kept and freed by the compaction under way (0 between).
    int keptNow;
    int freedNow;
    // Bit k: its k-th block (in address order) is in the block list with a
    // free slot.
    std::uint64_t withRoom[kRoomWords];
  };

  // Objects of up to `objectSize` bytes, aligned for pointers and doubles.
  // Constant-initialised and never destroyed: the pools outlive every mesh,
  // including those freed by other objects with static lifetime.
  explicit constexpr ElementPool(std::size_t objectSize)
      : slotSize(RoundUp(objectSize)),
        chunkBytes(ChunkBytesFor(slotSize)),
        roomWords(static_cast<int>(((chunkBytes - kChunkHead) / BlockBytes() + 63) / 64)),
        bySlot(static_cast<std::uint32_t>(slotSize)),
        byBlock(static_cast<std::uint32_t>(BlockBytes())) {}

  // Storage for one object (not cleared): the free slot of lowest address
  // in the pool's blocks, or the first slot of a new block when none is
  // free; null when no block could be had (the caller records the
  // out-of-memory failure).
  void* Allocate() noexcept;
  // Gives the storage back, unchanged; a null object is ignored. Releasing
  // storage that is not a slot in use (released twice, or the sentinel) is
  // fatal.
  void Release(void* object);
  // Frees every block none of whose slots is in use. Objects never move.
  // Of the freed blocks (and those kept by earlier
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
  // No chunk at a lower address than this one has a block with a free
  // slot; null when no chunk has.
  Chunk* lowestWithRoom = nullptr;
  // Never an object's storage: releasing it is caught.
  Slot sentinelSlot{nullptr};
  std::size_t slotSize;

  // The chunks blocks are cut from, lowest address first; the newest one's
  // room not cut yet; blocks cut but not in the block list (their pages given back).
  Chunk* chunks = nullptr;
  char* uncutNext = nullptr;
  char* uncutEnd = nullptr;
  Block* spareBlocks = nullptr;
  // Freed blocks whose pages stay written; they count as in use in their
  // chunk, so it stays.
  Block* keptBlocks = nullptr;
  int keptCount = 0;
  std::size_t chunkBytes;
  // The words of a chunk's withRoom its blocks use.
  int roomWords;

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
  // Blocks start a whole number of cache lines into their chunk.
  static constexpr std::size_t kChunkHead = 192;
  static_assert(sizeof(Chunk) <= kChunkHead && kChunkHead % 64 == 0);
  // Whole words, at least one.
  static constexpr std::size_t RoundUp(std::size_t n) { return std::max(kWord, (n + kWord - 1) / kWord * kWord); }
  static constexpr std::size_t kLeastChunkBytes = 4 * platform::kLargeBlockAlignment;
  static_assert(kLeastChunkBytes / (sizeof(Block) + kSlotsPerBlock * kWord) <= kMaxBlocksPerChunk);
  static constexpr std::size_t ChunkBytesFor(std::size_t slotBytes) {
    return std::bit_ceil(std::max(kLeastChunkBytes, kChunkHead + sizeof(Block) + kSlotsPerBlock * slotBytes));
  }
  Chunk* ChunkOf(const void* inside) const {
    return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(inside) & ~(std::uintptr_t{chunkBytes} - 1));
  }
  static bool Below(const Chunk* a, const Chunk* b) {
    return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
  }

  Slot* SlotAt(Block* block, int i) const {
    return reinterpret_cast<Slot*>(reinterpret_cast<char*>(block + 1) + static_cast<std::size_t>(i) * slotSize);
  }
  // The place of a block in its chunk, in address order.
  int PlaceInChunk(const Block* block) const {
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (address & ~(std::uintptr_t{chunkBytes} - 1)) + kChunkHead;
    return static_cast<int>(byBlock.Divide(static_cast<std::uint32_t>(address - first)));
  }
  Block* BlockAt(Chunk* chunk, int place) const {
    return reinterpret_cast<Block*>(reinterpret_cast<char*>(chunk) + kChunkHead + static_cast<std::size_t>(place) * BlockBytes());
  }
  // The block an object of this pool lives in, from its chunk's alignment.
  Block* BlockOf(const void* object) const {
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    const std::uintptr_t first = (address & ~(std::uintptr_t{chunkBytes} - 1)) + kChunkHead;
    return reinterpret_cast<Block*>(first + byBlock.Divide(static_cast<std::uint32_t>(address - first)) * BlockBytes());
  }
  void MarkRoom(Block* block) {
    const int place = PlaceInChunk(block);
    ChunkOf(block)->withRoom[place >> 6] |= std::uint64_t{1} << (place & 63);
  }
  void ClearRoom(Block* block) {
    const int place = PlaceInChunk(block);
    ChunkOf(block)->withRoom[place >> 6] &= ~(std::uint64_t{1} << (place & 63));
  }
  // The block list's block of lowest address with a free slot, or null.
  Block* LowestBlockWithRoom();
  int IndexIn(const Block* block, const void* object) const {
    const auto offset = static_cast<const char*>(object) - reinterpret_cast<const char*>(block + 1);
    return static_cast<int>(bySlot.Divide(static_cast<std::uint32_t>(offset)));
  }
  static bool TestBit(const Block* block, int i) { return (block->inUse[i >> 6] >> (i & 63) & 1) != 0; }
  static void SetBit(Block* block, int i) { block->inUse[i >> 6] |= std::uint64_t{1} << (i & 63); }
  static void ClearBit(Block* block, int i) { block->inUse[i >> 6] &= ~(std::uint64_t{1} << (i & 63)); }
  static bool BlockHasObjects(const Block* block) { return block->freeSlots != kSlotsPerBlock; }
  // A block for the block list (counted as an engine allocation), or null.
  Block* NewBlock();
  // Its head as a block with every slot free.
  static void ClearBlock(Block* block);
  // Links a chunk just taken into the chunk list at its address's place.
  void LinkChunk(Chunk* chunk);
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
