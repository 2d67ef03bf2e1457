// Element pools: slot order, reuse, compaction, the release checks and the
// process-wide pools behind the element classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/ObjectFactory.h"
#include "engine/mesh/ElementPool.h"
#include "engine/mesh/MMeshObj.h"
#include "meshkit/MeshTestSupport.h"
#include "platform/process/Memory.h"
#include "support/RoomSeen.h"

namespace {

using namespace engine;
using meshkit::MeshTest;

class ElementPoolTest : public MeshTest {
 protected:
  // A pool of its own for each test; its blocks go back at the end.
  ~ElementPoolTest() override {
    for (void* object : live_) pool_.Release(object);
    pool_.Compact();
  }

  void* Take() {
    void* object = pool_.Allocate();
    if (object != nullptr) live_.push_back(object);
    return object;
  }
  void Give(void* object) {
    std::erase(live_, object);
    pool_.Release(object);
  }
  std::pair<int, int> Where(void* object) {
    int block = -1;
    int slot = -1;
    EXPECT_TRUE(pool_.Locate(object, block, slot));
    return {block, slot};
  }

  ElementPool pool_{40};
  std::vector<void*> live_;
};

// The system keeps no freed chunk at the start: a test that lets it puts
// that back.
struct SystemKeepsNoChunkAfter {
  ~SystemKeepsNoChunkAfter() { platform::KeepFreedLargeBlocks(0); }
};

TEST_F(ElementPoolTest, SlotsComeInOrderFromBlocksOfAThousandNewestFirst) {
  void* first = Take();
  EXPECT_EQ(pool_.BlockCount(), 1);
  EXPECT_EQ(Where(first), std::make_pair(0, 0));
  void* last = nullptr;
  for (int i = 1; i < ElementPool::kSlotsPerBlock; ++i) {
    last = Take();
    ASSERT_EQ(Where(last), std::make_pair(0, i));
  }
  EXPECT_EQ(pool_.BlockCount(), 1);
  void* overflow = Take();
  EXPECT_EQ(pool_.BlockCount(), 2);
  // The new block goes to the front of the block list.
  EXPECT_EQ(Where(overflow), std::make_pair(0, 0));
  EXPECT_EQ(Where(first), std::make_pair(1, 0));
  EXPECT_EQ(pool_.SlotsInUse(), ElementPool::kSlotsPerBlock + 1);
}

// Whatever order slots were released in, the free slot of lowest address
// goes out first, and a block is cut only when none is free: what is made
// after many edits takes its slots in ascending order, as in a fresh pool.
TEST_F(ElementPoolTest, TheFreeSlotOfLowestAddressGoesOutFirst) {
  const int perChunk = static_cast<int>(pool_.chunkBytes / pool_.BlockBytes());
  const struct {
    const char* name;
    int objects;
    std::vector<int> released;  // in this order
  } cases[] = {
      {"in one block", 100, {50, 3, 99, 0, 64, 63}},
      {"over three blocks", 3000, {2500, 7, 1999, 1000, 64, 63, 2999, 1500, 0}},
      // The second chunk lies below or above the first, as the system
      // placed it.
      {"over two chunks", (perChunk + 1) * 1000, {(perChunk + 1) * 1000 - 1, 5, perChunk * 1000 + 3, 999}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<void*> objects;
    for (int i = 0; i < c.objects; ++i) objects.push_back(Take());
    const int blocks = pool_.BlockCount();
    std::vector<void*> released;
    for (int i : c.released) {
      Give(objects[i]);
      released.push_back(objects[i]);
    }
    std::sort(released.begin(), released.end(), std::less<>());
    for (void* expected : released) {
      EXPECT_FALSE(pool_.IsInUse(expected));
      EXPECT_EQ(Take(), expected);
      EXPECT_TRUE(pool_.IsInUse(expected));
    }
    EXPECT_EQ(pool_.BlockCount(), blocks);
    // A slot released while a newer block still has free ones goes out
    // before them when it lies lower.
    if (c.objects % ElementPool::kSlotsPerBlock == 0) {
      void* fresh = Take();
      EXPECT_EQ(pool_.BlockCount(), blocks + 1);
      void* lowest = *std::min_element(objects.begin(), objects.end(), std::less<>());
      const bool freshIsLower = std::less<>()(fresh, lowest);
      Give(lowest);
      void* next = Take();
      EXPECT_EQ(next, freshIsLower ? static_cast<char*>(fresh) + pool_.slotSize : lowest);
    }
    for (void* object : live_) pool_.Release(object);
    live_.clear();
    pool_.Compact();
  }
}

// Chunks are searched in address order wherever the system placed them: a
// chunk taken again between two others (the system kept it when it went)
// gives its free slots after the lower one's and before the higher one's.
TEST_F(ElementPoolTest, AChunkTakenBetweenTwoOthersIsSearchedInItsPlace) {
  const SystemKeepsNoChunkAfter restore;
  platform::KeepFreedLargeBlocks(4 * pool_.chunkBytes);
  const int perChunk = static_cast<int>(pool_.chunkBytes / pool_.BlockBytes()) * ElementPool::kSlotsPerBlock;
  const auto chunkOf = [&](void* object) {
    return reinterpret_cast<std::uintptr_t>(object) & ~(std::uintptr_t{pool_.chunkBytes} - 1);
  };
  std::vector<void*> objects;
  for (int i = 0; i < 3 * perChunk; ++i) objects.push_back(Take());
  std::vector<std::uintptr_t> chunks;
  for (void* object : objects)
    if (std::find(chunks.begin(), chunks.end(), chunkOf(object)) == chunks.end()) chunks.push_back(chunkOf(object));
  ASSERT_EQ(chunks.size(), 3u);
  std::sort(chunks.begin(), chunks.end());
  // The middle chunk goes whole and comes back for the next objects.
  for (void* object : objects)
    if (chunkOf(object) == chunks[1]) pool_.Release(object);
  std::erase_if(live_, [&](void* object) { return chunkOf(object) == chunks[1]; });
  pool_.Compact(0);
  ASSERT_EQ(platform::KeptLargeBlockBytes(), pool_.chunkBytes);
  std::vector<void*> again;
  for (int i = 0; i < perChunk; ++i) again.push_back(Take());
  ASSERT_EQ(chunkOf(again.front()), chunks[1]);
  // One slot freed in each, the highest first.
  std::vector<void*> released;
  for (const std::uintptr_t chunk : {chunks[2], chunks[0], chunks[1]}) {
    for (void* object : live_)
      if (chunkOf(object) == chunk) {
        released.push_back(object);
        break;
      }
    Give(released.back());
  }
  std::sort(released.begin(), released.end(), std::less<>());
  for (void* expected : released) EXPECT_EQ(Take(), expected);
  for (void* object : live_) pool_.Release(object);
  live_.clear();
  pool_.Compact();
}

TEST_F(ElementPoolTest, CompactionFreesEmptyBlocksAndRefillsTheOldestFromItsLowestSlot) {
  std::vector<void*> objects;
  for (int i = 0; i < 2 * ElementPool::kSlotsPerBlock + 10; ++i) objects.push_back(Take());
  ASSERT_EQ(pool_.BlockCount(), 3);
  // Keep slot 5 of the oldest block only.
  for (int i = 0; i < static_cast<int>(objects.size()); ++i)
    if (i != 5) Give(objects[i]);
  pool_.Compact();
  EXPECT_EQ(pool_.BlockCount(), 1);
  EXPECT_EQ(Where(objects[5]), std::make_pair(0, 5));
  EXPECT_EQ(Where(Take()), std::make_pair(0, 0));
  EXPECT_EQ(Where(Take()), std::make_pair(0, 1));

  for (void* object : std::vector<void*>(live_)) Give(object);
  pool_.Compact();
  EXPECT_EQ(pool_.BlockCount(), 0);
  EXPECT_EQ(pool_.BytesHeld(), 0u);
  Take();
  EXPECT_EQ(pool_.BlockCount(), 1);
}

TEST_F(ElementPoolTest, BlocksFreedByCompactionAreReusedAndEmptyChunksGoBack) {
  std::vector<void*> objects;
  for (int i = 0; i < 3 * ElementPool::kSlotsPerBlock; ++i) objects.push_back(Take());
  ASSERT_EQ(pool_.BlockCount(), 3);
  ElementPool::Block* newer = pool_.firstBlock;
  for (int i = 1; i < static_cast<int>(objects.size()); ++i) Give(objects[i]);
  pool_.Compact();
  ASSERT_EQ(pool_.BlockCount(), 1);
  // The two freed blocks share a chunk with the one still in use: they wait
  // there and the next block is one of them.
  EXPECT_NE(pool_.chunks, nullptr);
  for (int i = 0; i < ElementPool::kSlotsPerBlock; ++i) Take();
  ASSERT_EQ(pool_.BlockCount(), 2);
  EXPECT_TRUE(pool_.firstBlock == newer || pool_.firstBlock == newer->next);

  for (void* object : std::vector<void*>(live_)) Give(object);
  pool_.Compact();
  EXPECT_EQ(pool_.chunks, nullptr);
  EXPECT_EQ(pool_.spareBlocks, nullptr);
}

// A chunk freed whole may wait in the system's keeping for the next chunk
// the pool takes, its huge pages intact; one whose blocks had their pages
// given back (broken up into small pages, which a reuse would fault one by
// one) goes back to the system at once.
TEST_F(ElementPoolTest, AChunkFreedWholeIsKeptForTheNextUnlessPagesOfItWentBackBefore) {
  const SystemKeepsNoChunkAfter restore;
  const struct {
    const char* name;
    bool olderBlockFreedFirst;
    bool kept;
  } cases[] = {
      {"freed whole", false, true},
      {"its older block freed and its pages given back first", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::KeepFreedLargeBlocks(0);
    platform::KeepFreedLargeBlocks(4 * pool_.chunkBytes);
    std::vector<void*> older;
    for (int i = 0; i < ElementPool::kSlotsPerBlock; ++i) older.push_back(Take());
    for (int i = 0; i < ElementPool::kSlotsPerBlock; ++i) Take();
    ASSERT_EQ(pool_.BlockCount(), 2);
    const ElementPool::Chunk* chunk = pool_.chunks;
    if (c.olderBlockFreedFirst) {
      for (void* object : older) Give(object);
      pool_.Compact();
      ASSERT_NE(pool_.spareBlocks, nullptr);
    }
    for (void* object : std::vector<void*>(live_)) Give(object);
    pool_.Compact();
    EXPECT_EQ(pool_.chunks, nullptr);
    EXPECT_EQ(platform::KeptLargeBlockBytes(), c.kept ? pool_.chunkBytes : 0u);
    // The next chunk is the kept one, its head made anew.
    Take();
    EXPECT_EQ(platform::KeptLargeBlockBytes(), 0u);
    if (c.kept) {
      EXPECT_EQ(pool_.chunks, chunk);
    }
    EXPECT_EQ(pool_.chunks->blocksInUse, 1);
    EXPECT_FALSE(pool_.chunks->pagesGivenBack);
    for (void* object : std::vector<void*>(live_)) Give(object);
    pool_.Compact();
  }
}

// Where the system keeps freed chunks, compaction keeps no part of a chunk
// that holds no object written (the rest of it would give its pages back):
// the chunk goes whole. A chunk that stays for its objects keeps what the
// bytes allow, as does every chunk where the system keeps none.
TEST_F(ElementPoolTest, CompactionKeepsNoPartOfAChunkWithoutObjectsWhereTheSystemKeepsItWhole) {
  const SystemKeepsNoChunkAfter restore;
  const struct {
    const char* name;
    bool systemKeeps;
    bool oneObjectStays;
    int keptBlocks;
    bool chunkGoesToTheSystem;
  } cases[] = {
      {"the system keeps chunks, no object left", true, false, 0, true},
      {"the system keeps chunks, an object left", true, true, 2, false},
      {"the system keeps none", false, false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::KeepFreedLargeBlocks(0);
    platform::KeepFreedLargeBlocks(c.systemKeeps ? 4 * pool_.chunkBytes : 0);
    std::vector<void*> objects;
    for (int i = 0; i < 5 * ElementPool::kSlotsPerBlock; ++i) objects.push_back(Take());
    // The newest block may stay, its objects all in use.
    for (std::size_t i = 0; i + (c.oneObjectStays ? 1000 : 0) < objects.size(); ++i) Give(objects[i]);
    pool_.Compact(2 * pool_.BlockBytes());
    EXPECT_EQ(pool_.KeptBytes(), static_cast<std::size_t>(c.keptBlocks) * pool_.BlockBytes());
    EXPECT_EQ(pool_.chunks == nullptr, c.chunkGoesToTheSystem);
    EXPECT_EQ(platform::KeptLargeBlockBytes(), c.chunkGoesToTheSystem ? pool_.chunkBytes : 0u);
    for (void* object : std::vector<void*>(live_)) Give(object);
    pool_.Compact();
  }
}

int compactionsRun = 0;
void CountCompaction() { ++compactionsRun; }

// A scope holds back the compactions asked for in it: one runs when the
// last scope ends, none when none was asked; outside any scope each runs
// at once.
TEST(PoolCompactionDeferred, CompactionsAskedInAScopeRunOnceWhenTheLastScopeEnds) {
  struct Restore {
    ~Restore() { SetElementPoolCompactor(EngCompactElementPools); }
  } restore;
  SetElementPoolCompactor(CountCompaction);
  const struct {
    const char* name;
    int scopes;  // nested
    int asked;   // inside the innermost
    int ranInside, ranAfter;
  } cases[] = {
      {"no scope", 0, 3, 3, 3},
      {"a scope, nothing asked", 1, 0, 0, 0},
      {"a scope, asked three times", 1, 3, 0, 1},
      {"nested scopes", 3, 2, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    compactionsRun = 0;
    {
      std::vector<std::unique_ptr<PoolCompactionDeferred>> scopes;
      for (int i = 0; i < c.scopes; ++i) scopes.push_back(std::make_unique<PoolCompactionDeferred>());
      for (int i = 0; i < c.asked; ++i) CompactElementPoolsIfInstalled();
      EXPECT_EQ(compactionsRun, c.ranInside);
      // The inner scopes end first; only the outermost's end runs it.
      while (scopes.size() > 1) {
        scopes.pop_back();
        EXPECT_EQ(compactionsRun, c.ranInside);
      }
    }
    EXPECT_EQ(compactionsRun, c.ranAfter);
  }
}

TEST_F(ElementPoolTest, CompactionKeepsFreedBlocksWrittenWithinTheBytesItIsGiven) {
  // Five blocks, each object marked in its first word (the link is the
  // last), all released.
  std::vector<void*> objects;
  for (int i = 0; i < 5 * ElementPool::kSlotsPerBlock; ++i) {
    void* object = Take();
    *static_cast<std::uint64_t*>(object) = 0x5EED0000u + static_cast<std::uint64_t>(i);
    objects.push_back(object);
  }
  for (void* object : objects) Give(object);
  // Room for two blocks and a bit: two stay, the rest go.
  pool_.Compact(2 * pool_.BlockBytes() + 100);
  EXPECT_EQ(pool_.BlockCount(), 0);
  EXPECT_EQ(pool_.KeptBytes(), 2 * pool_.BlockBytes());
  EXPECT_NE(pool_.chunks, nullptr);
  // The next two blocks are the kept ones, their pages as they were: every
  // slot still holds its mark.
  int marked = 0;
  for (int i = 0; i < 2 * ElementPool::kSlotsPerBlock; ++i) {
    const std::uint64_t word = *static_cast<std::uint64_t*>(Take());
    marked += (word & ~std::uint64_t{0xFFFF}) == 0x5EED0000u;
  }
  EXPECT_EQ(marked, 2 * ElementPool::kSlotsPerBlock);
  EXPECT_EQ(pool_.KeptBytes(), 0u);
  EXPECT_EQ(pool_.BlockCount(), 2);

  // A smaller room later gives back what no longer fits, and none gives
  // everything back with the chunks.
  for (void* object : std::vector<void*>(live_)) Give(object);
  pool_.Compact(10 * pool_.BlockBytes());
  EXPECT_EQ(pool_.KeptBytes(), 2 * pool_.BlockBytes());
  pool_.Compact(pool_.BlockBytes());
  EXPECT_EQ(pool_.KeptBytes(), pool_.BlockBytes());
  pool_.Compact();
  EXPECT_EQ(pool_.KeptBytes(), 0u);
  EXPECT_EQ(pool_.chunks, nullptr);
  EXPECT_EQ(pool_.spareBlocks, nullptr);
}

TEST_F(ElementPoolTest, TheProcessPoolsKeepFreedBlocksWithinTheirSharedBudget) {
  struct Restore {
    ~Restore() { EngKeepFreedPoolBlocks(std::size_t{64} << 20); }
  } restore;
  for (const std::size_t budget : {std::size_t{0}, std::size_t{1} << 20, std::size_t{64} << 20}) {
    SCOPED_TRACE(budget);
    EngKeepFreedPoolBlocks(budget);
    {
      // About 20 000 faces: some 8 MB of elements, more than the small
      // budget and less than the large one.
      MMeshObj sphere;
      sphere.MakeSphere({-1, -1, 1}, {1, 1, -1}, 0, 130);
      ASSERT_GT(sphere.faces.count, 15000);
    }
    EngCompactElementPools();
    EXPECT_LE(EngKeptPoolBytes(), budget);
    if (budget == 0) EXPECT_EQ(EngKeptPoolBytes(), 0u);
    // The large budget holds the whole freed mesh.
    else if (budget > (std::size_t{32} << 20)) EXPECT_GT(EngKeptPoolBytes(), std::size_t{4} << 20);
    else EXPECT_GT(EngKeptPoolBytes(), budget / 2);
  }
  EngKeepFreedPoolBlocks(0);
  EXPECT_EQ(EngKeptPoolBytes(), 0u);
}

TEST(ElementPoolSizes, ObjectsOfEverySizeFillTheirSlotsAndAllMemoryGoesBack) {
  for (std::size_t size : {std::size_t{8}, std::size_t{40}, std::size_t{3000}}) {
    SCOPED_TRACE(size);
    ElementPool pool(size);
    EXPECT_GE(pool.chunkBytes, pool.BlockBytes() + 64);
    std::vector<void*> objects;
    for (int i = 0; i < 2 * ElementPool::kSlotsPerBlock + 1; ++i) {
      void* object = pool.Allocate();
      ASSERT_NE(object, nullptr);
      std::memset(object, i & 0xFF, size);
      objects.push_back(object);
    }
    // No object overlaps another.
    for (int i = 0; i < static_cast<int>(objects.size()); ++i)
      ASSERT_EQ(*static_cast<unsigned char*>(objects[i]), i & 0xFF);
    ASSERT_EQ(pool.BlockCount(), 3);
    for (void* object : objects) pool.Release(object);
    pool.Compact();
    EXPECT_EQ(pool.BlockCount(), 0);
    EXPECT_EQ(pool.chunks, nullptr);
  }
}

// The pool finds an object's block and slot by multiplying with a
// reciprocal: it must agree with division at every offset a chunk can hold.
TEST(ElementPoolDivisor, AgreesWithDivisionOverAWholeChunk) {
  for (std::uint32_t d : {8u, 40u, 112u, 184u, 216u, 3000u, 40144u, 112144u, 184144u, 216144u, 3000144u}) {
    SCOPED_TRACE(d);
    const ElementPool::Divisor divisor(d);
    int wrong = 0;
    for (std::uint32_t n = 0; n < (8u << 20); ++n) wrong += divisor.Divide(n) != n / d;
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(ElementPoolTest, ReleasingASlotThatIsNotInUseIsCaught) {
  void* a = Take();
  Take();
  Give(a);
  // Twice: the slot would otherwise be handed to two objects later.
  EXPECT_TRUE(EndsInFatalExit([&] { pool_.Release(a); }));
  EXPECT_EQ(Take(), a);
  EXPECT_NE(Take(), a);
  // The pool's own marker slot is never an object's.
  EXPECT_TRUE(EndsInFatalExit([&] { pool_.Release(&pool_.sentinelSlot); }));
}

TEST_F(ElementPoolTest, AFailedBlockAllocationAnswersNullAndTheNextCallRecovers) {
  {
    EngAllocFailureScope failAll(1, true);
    EXPECT_EQ(Take(), nullptr);
  }
  EXPECT_EQ(pool_.BlockCount(), 0);
  EXPECT_NE(Take(), nullptr);
}

// A fresh chunk is memory taken from the system: the room is asked for it
// first, and a refusal fails the allocation as memory running out does.
TEST_F(ElementPoolTest, AFreshChunkTheRoomRefusesAnswersNullAndWithRoomTheNextCallHasOne) {
  platform::GiveKeptMemoryBack();  // no freed chunk kept to reuse
  {
    const testsupport::RoomSeen shortRoom(pool_.ChunkBytes() / 2);
    EXPECT_EQ(Take(), nullptr);
    EXPECT_EQ(pool_.BlockCount(), 0);
  }
  EXPECT_NE(Take(), nullptr);
  EXPECT_EQ(pool_.BlockCount(), 1);
}

TEST_F(ElementPoolTest, ElementsOfAFreedMeshGoBackToTheProcessPools) {
  const int verticesBefore = VertexPool().SlotsInUse();
  const int linesBefore = LinePool().SlotsInUse();
  const int facesBefore = FacePool().SlotsInUse();
  {
    meshkit::MeshFixture cube = meshkit::MakeCube();
    EXPECT_EQ(VertexPool().SlotsInUse() - verticesBefore, 8);
    EXPECT_EQ(LinePool().SlotsInUse() - linesBefore, 18);
    EXPECT_EQ(FacePool().SlotsInUse() - facesBefore, 12);
  }
  EXPECT_EQ(VertexPool().SlotsInUse(), verticesBefore);
  EXPECT_EQ(LinePool().SlotsInUse(), linesBefore);
  EXPECT_EQ(FacePool().SlotsInUse(), facesBefore);
}

// The walks round a vertex read a line's id and state, ends, links, faces,
// flags and workA: those must lie in two cache lines of every line's slot,
// whichever place in a block the slot has. Lines of a few cubes take
// neighbouring slots, so slots of both phases of a block are met.
TEST(ElementPoolLines, TheFieldsAWalkReadsLieInTwoCacheLinesOfEveryLine) {
  std::vector<meshkit::MeshFixture> cubes;
  for (int i = 0; i < 4; ++i) cubes.push_back(meshkit::MakeCube());
  std::vector<int> phases;
  int lines = 0;
  for (const meshkit::MeshFixture& cube : cubes) {
    for (const MLine* line : cube.mesh->lines) {
      const auto at = [](const void* field) { return reinterpret_cast<std::uintptr_t>(field); };
      const std::uintptr_t fields[][2] = {
          {at(&line->id), sizeof line->id},           {at(&line->state), sizeof line->state},
          {at(&line->end0), sizeof line->end0},       {at(&line->end1), sizeof line->end1},
          {at(&line->nextAround0), sizeof(void*)},    {at(&line->prevAround0), sizeof(void*)},
          {at(&line->prevAround1), sizeof(void*)},    {at(&line->nextAround1), sizeof(void*)},
          {at(&line->forwardFace), sizeof(void*)},    {at(&line->backwardFace), sizeof(void*)},
          {at(&line->flags), sizeof line->flags},     {at(&line->workA), sizeof line->workA},
      };
      std::uintptr_t first = UINTPTR_MAX, last = 0;
      for (const auto& [address, size] : fields) {
        first = std::min(first, address);
        last = std::max(last, address + size - 1);
      }
      EXPECT_LE(last / 64 - first / 64, 1u)
          << "line " << lines << " starts " << at(line) % 64 << " bytes into a cache line";
      const int phase = static_cast<int>(at(line) % 64);
      if (std::find(phases.begin(), phases.end(), phase) == phases.end()) phases.push_back(phase);
      ++lines;
    }
  }
  EXPECT_EQ(lines, 4 * 18);
  EXPECT_GE(phases.size(), LinePool().slotSize % 64 == 0 ? 1u : 2u);
}

}  // namespace
