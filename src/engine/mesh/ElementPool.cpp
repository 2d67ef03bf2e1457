#include "engine/mesh/ElementPool.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>

#include "engine/core/EngAlloc.h"
#include "engine/core/EngRuntime.h"
#include "platform/process/Memory.h"

namespace engine {

void* ElementPool::Allocate() noexcept {
  // Counted as an engine allocation, so the tests' failed-allocation runs
  // can fail any element's.
  if (!EngAllocationPermitted()) return nullptr;
  Block* block = LowestBlockWithRoom();
  if (block == nullptr) {
    block = NewBlock();
    if (block == nullptr) return nullptr;
    block->prev = nullptr;
    block->next = firstBlock;
    if (firstBlock != nullptr) firstBlock->prev = block;
    firstBlock = block;
    MarkRoom(block);
    // Every other block is full.
    lowestWithRoom = ChunkOf(block);
  }
  int word = block->freeFrom;
  while (block->inUse[word] == ~std::uint64_t{0}) ++word;
  const int bit = std::countr_one(block->inUse[word]);
  block->inUse[word] |= std::uint64_t{1} << bit;
  block->freeFrom = word;
  if (--block->freeSlots == 0) ClearRoom(block);
  // A slot is touched only when it is handed out, so a new block's memory
  // is first written by its objects.
  return SlotAt(block, word * 64 + bit);
}

ElementPool::Block* ElementPool::LowestBlockWithRoom() {
  for (Chunk* chunk = lowestWithRoom; chunk != nullptr; chunk = chunk->next) {
    for (int w = 0; w < roomWords; ++w) {
      if (chunk->withRoom[w] != 0) {
        lowestWithRoom = chunk;
        return BlockAt(chunk, w * 64 + std::countr_zero(chunk->withRoom[w]));
      }
    }
  }
  lowestWithRoom = nullptr;
  return nullptr;
}

void ElementPool::ClearBlock(Block* block) {
  std::fill(std::begin(block->inUse), std::end(block->inUse), std::uint64_t{0});
  if constexpr (kSlotsPerBlock % 64 != 0) block->inUse[kUseWords - 1] = ~std::uint64_t{0} << (kSlotsPerBlock % 64);
  block->freeSlots = kSlotsPerBlock;
  block->freeFrom = 0;
}

void ElementPool::LinkChunk(Chunk* chunk) {
  Chunk* lower = nullptr;
  Chunk* higher = chunks;
  while (higher != nullptr && Below(higher, chunk)) {
    lower = higher;
    higher = higher->next;
  }
  chunk->prev = lower;
  chunk->next = higher;
  if (lower != nullptr) lower->next = chunk;
  else chunks = chunk;
  if (higher != nullptr) higher->prev = chunk;
}

ElementPool::Block* ElementPool::NewBlock() {
  if (!EngAllocationPermitted()) return nullptr;
  if (Block* kept = keptBlocks) {
    // Written already and still counted in its chunk.
    keptBlocks = kept->next;
    --keptCount;
    EngPoisonNewBlock(kept, BlockBytes());
    ClearBlock(kept);
    return kept;
  }
  Block* block = spareBlocks;
  if (block != nullptr) {
    spareBlocks = block->next;
  } else {
    if (static_cast<std::size_t>(uncutEnd - uncutNext) < BlockBytes()) {
      char* memory = static_cast<char*>(platform::AllocateLargeBlock(chunkBytes));
      if (memory == nullptr) return nullptr;
      Chunk* chunk = reinterpret_cast<Chunk*>(memory);
      chunk->blocksInUse = 0;
      chunk->pagesGivenBack = false;
      chunk->keptNow = chunk->freedNow = 0;
      std::fill(std::begin(chunk->withRoom), std::end(chunk->withRoom), std::uint64_t{0});
      LinkChunk(chunk);
      uncutNext = memory + kChunkHead;
      uncutEnd = memory + chunkBytes;
    }
    block = reinterpret_cast<Block*>(uncutNext);
    uncutNext += BlockBytes();
  }
  // Mapped in one go: a fault on every page would cost far more.
  platform::PrefaultWritable(block, BlockBytes());
  ++ChunkOf(block)->blocksInUse;
  EngPoisonNewBlock(block, BlockBytes());
  ClearBlock(block);
  return block;
}

void ElementPool::ReturnBlocks(Block* freed, std::size_t keepBytes) {
  // The blocks kept before come first, then the ones just freed; as many
  // as the bytes allow stay as they are.
  Block* candidates = keptBlocks;
  Block** end = &candidates;
  while (*end != nullptr) end = &(*end)->next;
  *end = freed;
  keptBlocks = nullptr;
  keptCount = 0;
  freed = nullptr;
  Block** keptEnd = &keptBlocks;
  Block** freedEnd = &freed;
  for (std::size_t room = keepBytes / BlockBytes(); candidates != nullptr;) {
    Block* block = candidates;
    candidates = block->next;
    block->next = nullptr;
    Block**& tail = room > 0 ? keptEnd : freedEnd;
    if (room > 0) --room, ++keptCount;
    *tail = block;
    tail = &block->next;
  }
  // Where the system keeps freed chunks whole, a chunk holding no object is
  // not split to keep part of it written: the kept blocks would hold it and
  // the rest give their pages back, breaking up its huge pages (their reuse
  // then faults page by page), where the chunk kept whole is reused
  // without a fault.
  if (keptBlocks != nullptr && freed != nullptr &&
      platform::KeptLargeBlockBytes() + chunkBytes <= platform::FreedLargeBlocksBound())
    UnkeepPartsOfFreeChunks(freed);
  for (Block* block = freed; block != nullptr; block = block->next) --ChunkOf(block)->blocksInUse;
  // Spares of chunks about to go leave the spare list.
  for (Block** link = &spareBlocks; *link != nullptr;) {
    if (ChunkOf(*link)->blocksInUse == 0) *link = (*link)->next;
    else link = &(*link)->next;
  }
  while (freed != nullptr) {
    Block* block = freed;
    freed = block->next;
    if (ChunkOf(block)->blocksInUse == 0) continue;
    platform::ReleasePages(block, BlockBytes());
    ChunkOf(block)->pagesGivenBack = true;
    block->next = spareBlocks;
    spareBlocks = block;
  }
  for (Chunk* chunk = chunks; chunk != nullptr;) {
    Chunk* older = chunk->next;
    if (chunk->blocksInUse == 0) {
      if (chunk->prev != nullptr) chunk->prev->next = older;
      else chunks = older;
      if (older != nullptr) older->prev = chunk->prev;
      if (uncutNext > reinterpret_cast<char*>(chunk) && uncutNext <= reinterpret_cast<char*>(chunk) + chunkBytes)
        uncutNext = uncutEnd = nullptr;
      platform::FreeLargeBlock(chunk, chunkBytes, !chunk->pagesGivenBack);
    }
    chunk = older;
  }
}

void ElementPool::UnkeepPartsOfFreeChunks(Block*& freed) {
  for (Block* block = freed; block != nullptr; block = block->next) ++ChunkOf(block)->freedNow;
  for (Block* block = keptBlocks; block != nullptr; block = block->next) ++ChunkOf(block)->keptNow;
  // blocksInUse still counts the blocks freed now.
  for (Block** link = &keptBlocks; *link != nullptr;) {
    Block* block = *link;
    const Chunk* chunk = ChunkOf(block);
    if (chunk->freedNow > 0 && chunk->keptNow + chunk->freedNow == chunk->blocksInUse) {
      *link = block->next;
      block->next = freed;
      freed = block;
      --keptCount;
    } else {
      link = &block->next;
    }
  }
  for (Block* list : {freed, keptBlocks})
    for (Block* block = list; block != nullptr; block = block->next) ChunkOf(block)->keptNow = ChunkOf(block)->freedNow = 0;
}

void ElementPool::Release(void* object) {
  if (object == nullptr) return;
  // Handing a free slot to the free list again would give it to two objects
  // later; that is a corrupt element graph, caught here while it is cheap.
  ENG_FATAL_IF(object == &sentinelSlot);
  Block* block = BlockOf(object);
  const int i = IndexIn(block, object);
  ENG_FATAL_IF(!TestBit(block, i));
  ClearBit(block, i);
  if (block->freeSlots++ == 0) MarkRoom(block);
  block->freeFrom = std::min(block->freeFrom, i >> 6);
  Chunk* chunk = ChunkOf(block);
  if (lowestWithRoom == nullptr || Below(chunk, lowestWithRoom)) lowestWithRoom = chunk;
}

void ElementPool::Compact(std::size_t keepBytes) {
  Block* freed = nullptr;
  for (Block* block = firstBlock; block != nullptr;) {
    Block* older = block->next;
    if (!BlockHasObjects(block)) {
      if (block->prev != nullptr) block->prev->next = older;
      else firstBlock = older;
      if (older != nullptr) older->prev = block->prev;
      ClearRoom(block);
      block->next = freed;
      freed = block;
    }
    block = older;
  }
  ReturnBlocks(freed, keepBytes);
  lowestWithRoom = chunks;
}

int ElementPool::BlockCount() const {
  int n = 0;
  for (Block* block = firstBlock; block != nullptr; block = block->next) ++n;
  return n;
}

std::size_t ElementPool::ChunkBytesHeld() const {
  std::size_t bytes = 0;
  for (const Chunk* chunk = chunks; chunk != nullptr; chunk = chunk->next) bytes += chunkBytes;
  return bytes - static_cast<std::size_t>(uncutEnd - uncutNext);
}

int ElementPool::SlotsInUse() const {
  int n = 0;
  for (Block* block = firstBlock; block != nullptr; block = block->next) n += kSlotsPerBlock - block->freeSlots;
  return n;
}

bool ElementPool::Locate(const void* object, int& blockNumber, int& slotNumber) const {
  const auto slot = reinterpret_cast<std::uintptr_t>(object);
  int number = 0;
  for (Block* block = firstBlock; block != nullptr; block = block->next, ++number) {
    const auto first = reinterpret_cast<std::uintptr_t>(SlotAt(block, 0));
    const std::uintptr_t end = first + kSlotsPerBlock * slotSize;
    if (slot >= first && slot < end && (slot - first) % slotSize == 0) {
      blockNumber = number;
      slotNumber = static_cast<int>((slot - first) / slotSize);
      return true;
    }
  }
  return false;
}

}  // namespace engine
