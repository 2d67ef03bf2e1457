// The room every large allocation asks: claims hold room for work under
// way, counted once however their thread then takes it, and seen by every
// other ask; the program's large allocators ask it for fresh memory only.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "platform/drawing/Image.h"
#include "platform/process/Memory.h"
#include "platform/process/PixelBlocks.h"
#include "support/RoomSeen.h"

namespace {

constexpr std::uint64_t ClaimMiB(std::uint64_t n) { return n << 20; }

using testsupport::RoomSeen;

// What another thread's ask sees.
bool RoomOnAnotherThread(std::uint64_t bytes) {
  bool room = false;
  std::thread([&] { room = platform::HasRoomFor(bytes); }).join();
  return room;
}

TEST(MemoryClaim, AClaimIsCountedOnceWhateverItsThreadTakesAndOthersSeeItHeld) {
  const RoomSeen seen(ClaimMiB(100));
  {
    platform::MemoryClaim claim;
    ASSERT_TRUE(claim.Ask(ClaimMiB(60)));
    EXPECT_FALSE(claim.Ask(ClaimMiB(50))) << "60 claimed leaves 40";
    EXPECT_EQ(claim.Untaken(), ClaimMiB(60)) << "a refused ask claims nothing";
    EXPECT_TRUE(RoomOnAnotherThread(ClaimMiB(40)));
    EXPECT_FALSE(RoomOnAnotherThread(ClaimMiB(41)));
    // Taken from the claim without asking: not counted a second time.
    EXPECT_TRUE(platform::TakeFromRoom(ClaimMiB(50)));
    EXPECT_EQ(claim.Untaken(), ClaimMiB(10));
    EXPECT_TRUE(RoomOnAnotherThread(ClaimMiB(90)));
    // More than it holds: the rest asked, beside what it held given back.
    EXPECT_TRUE(platform::TakeFromRoom(ClaimMiB(95)));
    EXPECT_EQ(claim.Untaken(), 0u);
    {
      platform::MemoryClaim inner;
      ASSERT_TRUE(inner.Ask(ClaimMiB(20)));
      EXPECT_FALSE(platform::TakeFromRoom(ClaimMiB(101))) << "20 held, 81 more asked of 80";
      EXPECT_EQ(inner.Untaken(), ClaimMiB(20)) << "a refused take takes nothing";
      EXPECT_TRUE(platform::TakeFromRoom(ClaimMiB(15)));
      EXPECT_EQ(inner.Untaken(), ClaimMiB(5));
    }
    EXPECT_TRUE(RoomOnAnotherThread(ClaimMiB(100))) << "an ended claim holds nothing";
  }
  // A thread's claim is its own: another thread's takes ask the room.
  platform::MemoryClaim claim;
  ASSERT_TRUE(claim.Ask(ClaimMiB(90)));
  bool taken = true;
  std::thread([&] { taken = platform::TakeFromRoom(ClaimMiB(20)); }).join();
  EXPECT_FALSE(taken);
  EXPECT_EQ(claim.Untaken(), ClaimMiB(90));
}

TEST(MemoryClaim, SmallAllocationsAreTakenWithoutAskingLargeOnesAreRefusedWithoutRoom) {
  const RoomSeen seen(ClaimMiB(100));
  EXPECT_FALSE(platform::NearEndOfRoom());
  EXPECT_TRUE(platform::TakeFromRoom(platform::kAskRoomFromBytes - 1));
  EXPECT_FALSE(platform::TakeFromRoom(ClaimMiB(101)));
  EXPECT_TRUE(platform::HasRoomFor(ClaimMiB(100)));
  EXPECT_FALSE(platform::HasRoomFor(ClaimMiB(101)));
}

// Near the end of the room every allocation asks, whatever its size: a
// small one is weighed against the room's last look less what was taken
// since, and refused where the room as it is now has none for it; a small
// picture, a picture's small pixels and a buffer below the asking size
// are refused like a large one.
TEST(MemoryClaim, NearTheEndOfTheRoomEveryAllocationAsks) {
  {
    const RoomSeen seen(ClaimMiB(1));
    EXPECT_TRUE(platform::NearEndOfRoom());
    EXPECT_FALSE(platform::TakeFromRoom(platform::kAskRoomFromBytes - 1));
    EXPECT_FALSE(platform::TakeFromRoom(ClaimMiB(1) + 1));
    EXPECT_TRUE(platform::TakeFromRoom(ClaimMiB(1) / 2));
    platform::Image picture;
    EXPECT_FALSE(picture.Create(600, 500, 32)) << "1.2 MB of pixels";
    EXPECT_TRUE(picture.Create(200, 200, 32)) << "160 KB of pixels";
    std::vector<char, platform::UninitializedAllocator<char>> bytes;
    EXPECT_THROW(bytes.resize(ClaimMiB(2)), std::bad_alloc);
    EXPECT_NO_THROW(bytes.resize(ClaimMiB(1) / 4));
  }
  {
    const RoomSeen seen(ClaimMiB(100) / 1024);
    platform::Image picture;
    EXPECT_FALSE(picture.Create(200, 200, 32)) << "160 KB of pixels in 100 KiB";
    EXPECT_TRUE(picture.Create(100, 100, 32));
  }
  // What is taken unasked is counted against the last look: the end comes
  // near without the room being read again.
  const RoomSeen seen(platform::kNearEndOfRoomBytes + ClaimMiB(3));
  EXPECT_FALSE(platform::NearEndOfRoom());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(platform::TakeFromRoom(ClaimMiB(1)));
  EXPECT_TRUE(platform::NearEndOfRoom());
  // A claim's untaken room is not the end's: its thread takes from it.
  platform::MemoryClaim claim;
  EXPECT_TRUE(claim.Ask(ClaimMiB(2)));
  EXPECT_TRUE(platform::TakeFromRoom(ClaimMiB(2)));
  EXPECT_EQ(claim.Untaken(), 0u);
}

TEST(MemoryClaim, TheProgramsLargeAllocatorsAskForFreshMemoryOnly) {
  constexpr std::size_t kBlock = std::size_t{8} << 20;
  // A block kept is held already: reused without asking.
  platform::KeepFreedLargeBlocks(kBlock);
  platform::PixelBlockShare share;
  share.Set(kBlock);
  void* large = platform::AllocateLargeBlock(kBlock);
  void* pixels = platform::TakePixelBlock(kBlock);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(pixels, nullptr);
  platform::FreeLargeBlock(large, kBlock);
  platform::GivePixelBlock(pixels, kBlock);
  {
    const RoomSeen seen(ClaimMiB(1));
    void* again = platform::AllocateLargeBlock(kBlock);
    void* pixelsAgain = platform::TakePixelBlock(kBlock);
    EXPECT_NE(again, nullptr) << "a kept large block is reused without asking";
#if !defined(__SANITIZE_ADDRESS__)  // sanitizer builds keep no pixel granules
    EXPECT_NE(pixelsAgain, nullptr) << "kept pixel granules are reused without asking";
#endif
    // Fresh ones are refused, and so is a picture or a large buffer.
    EXPECT_EQ(platform::AllocateLargeBlock(kBlock), nullptr);
    EXPECT_EQ(platform::TakePixelBlock(kBlock), nullptr);
    platform::Image picture;
    EXPECT_FALSE(picture.Create(2048, 2048, 32));
    std::vector<char, platform::UninitializedAllocator<char>> bytes;
    EXPECT_THROW(bytes.resize(kBlock), std::bad_alloc);
    EXPECT_NO_THROW(bytes.resize(1 << 20));
    platform::FreeLargeBlock(again, kBlock);
    platform::GivePixelBlock(pixelsAgain, kBlock);
  }
  platform::KeepFreedLargeBlocks(0);
}

// Fresh pages granted show in the room only once they are written, which
// may come after another thread's next look: until the taker shows them,
// every ask counts them, on any thread, taken from a claim or not (two
// threads drawing a zoomed window both took the room one of them had, and
// the kernel killed the program).
TEST(MemoryClaim, FreshPagesGrantedAreCountedByEveryLookUntilTheyAreWritten) {
  const RoomSeen seen(ClaimMiB(100));
  struct Case {
    const char* what;
    std::uint64_t claimed;
  } const cases[] = {{"asked of the room", 0}, {"taken from a claim", ClaimMiB(60)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryClaim claim;
    ASSERT_TRUE(claim.Ask(c.claimed));
    ASSERT_TRUE(platform::TakeFreshFromRoom(ClaimMiB(60)));
    EXPECT_EQ(claim.Untaken(), 0u);
    // The room as looked at again does not show them: still counted.
    EXPECT_FALSE(RoomOnAnotherThread(ClaimMiB(41)));
    EXPECT_TRUE(RoomOnAnotherThread(ClaimMiB(40)));
    bool taken = true;
    std::thread([&] { taken = platform::TakeFromRoom(ClaimMiB(41)); }).join();
    EXPECT_FALSE(taken);
    // Shown (the room seen here is set, and stays as it was): no longer
    // counted apart.
    platform::ShowFreshMemory(nullptr, 0, ClaimMiB(60));
    EXPECT_TRUE(RoomOnAnotherThread(ClaimMiB(100)));
  }
  // A small grant near the end is counted too.
  const RoomSeen nearEnd(ClaimMiB(6));
  ASSERT_TRUE(platform::TakeFreshFromRoom(ClaimMiB(3)));
  EXPECT_FALSE(RoomOnAnotherThread(ClaimMiB(4)));
  platform::ShowFreshMemory(nullptr, 0, ClaimMiB(3));
  EXPECT_TRUE(RoomOnAnotherThread(ClaimMiB(6)));
}

// The program's fresh blocks are written as they are taken, so that the
// room shows them at once: a picture's block as far as the picture goes, a
// large block as far as its taker uses it; a decoder's block only as its
// rows come.
TEST(MemoryClaim, FreshBlocksAreWrittenAsTheyAreTaken) {
  const auto resident = [](void* block, std::size_t bytes) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (::mincore(block, bytes, in.data()) != 0) return std::size_t{0};
    std::size_t pages = 0;
    for (const unsigned char p : in) pages += p & 1;
    return pages * page;
  };
  constexpr std::size_t kBlock = std::size_t{8} << 20, kUsed = std::size_t{3} << 20;
  platform::KeepFreedLargeBlocks(0);
  void* large = platform::AllocateLargeBlock(kBlock, kUsed);
  ASSERT_NE(large, nullptr);
  EXPECT_GE(resident(large, kBlock), kUsed);
#if !defined(__SANITIZE_ADDRESS__)  // sanitizer builds take large blocks from a heap that may have written them
  // Huge pages may fill the stretch the used part ends in, no more.
  EXPECT_LE(resident(large, kBlock), kUsed + platform::kLargeBlockAlignment);
#endif
  platform::FreeLargeBlock(large, kBlock);
  void* whole = platform::AllocateLargeBlock(kBlock);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(resident(whole, kBlock), kBlock);
  platform::FreeLargeBlock(whole, kBlock);
#if !defined(__SANITIZE_ADDRESS__)  // sanitizer builds take pixel blocks from the heap
  platform::PixelBlockShare share;
  share.Set(0);
  void* pixels = platform::TakePixelBlock(kUsed, kUsed);
  ASSERT_NE(pixels, nullptr);
  EXPECT_GE(resident(pixels, kUsed), kUsed);
  platform::GivePixelBlock(pixels, kUsed);
  share.Set(0);
  // A decoder's block is mapped only as it is written.
  void* rows = platform::TakePixelBlock(kBlock, 0);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(resident(rows, kBlock), 0u);
  platform::GivePixelBlock(rows, kBlock);
#endif
}

// What the program keeps of freed memory is given back before it refuses
// what it needs, and kept where the memory is wanted only if it is free.
TEST(MemoryClaim, KeptMemoryIsGivenBackBeforeANeedIsRefusedNotForAWish) {
  constexpr std::size_t kBlock = std::size_t{8} << 20;
  platform::KeepFreedLargeBlocks(kBlock);
  platform::FreeLargeBlock(platform::AllocateLargeBlock(kBlock), kBlock);
  ASSERT_EQ(platform::KeptLargeBlockBytes(), kBlock);
  {
    const RoomSeen seen(ClaimMiB(1));
    platform::MemoryClaim claim;
    EXPECT_FALSE(claim.Ask(kBlock, true));
    EXPECT_EQ(platform::KeptLargeBlockBytes(), kBlock) << "kept for a wish";
    EXPECT_FALSE(claim.Ask(kBlock));
    EXPECT_EQ(platform::KeptLargeBlockBytes(), 0u) << "given back for a need";
  }
  platform::KeepFreedLargeBlocks(0);
}

}  // namespace
