// Room asked once for a piece of engine work: its large allocations take
// from it without asking one by one, a claim of the caller's is not
// counted twice, and where the room has not that much free each
// allocation asks as it goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <future>

#include "engine/core/EngAlloc.h"
#include "engine/core/EngWorkRoom.h"
#include "platform/process/Memory.h"
#include "support/RoomSeen.h"

namespace {

constexpr std::uint64_t MiB(std::uint64_t n) { return n << 20; }

// What an ask on another thread sees, where no claim of this one's counts.
bool SeenFromAnotherThread(std::uint64_t bytes) {
  return std::async(std::launch::async, [bytes] { return platform::HasRoomFor(bytes); }).get();
}

struct Freed {
  void* block;
  ~Freed() { engine::EngFree(block); }
};

TEST(EngWorkRoom, TheWorksAllocationsTakeFromTheRoomAskedOnceForIt) {
  const testsupport::RoomSeen seen(MiB(100));
  const engine::EngWorkRoom room(MiB(60));
  ASSERT_TRUE(room.Held());
  EXPECT_FALSE(SeenFromAnotherThread(MiB(41))) << "the work's 60 held for it";
  const Freed first{engine::EngAlloc(MiB(24))}, second{engine::EngAlloc(MiB(24))};
  ASSERT_NE(first.block, nullptr);
  ASSERT_NE(second.block, nullptr);
  // Taken out of what the work holds, not asked again beside it.
  EXPECT_TRUE(SeenFromAnotherThread(MiB(88)));
  EXPECT_FALSE(SeenFromAnotherThread(MiB(89)));
}

TEST(EngWorkRoom, AClaimOfTheCallersHoldsTheWorkAndNothingMoreIsAsked) {
  const testsupport::RoomSeen seen(MiB(100));
  platform::MemoryClaim callers;
  ASSERT_TRUE(callers.Ask(MiB(30)));
  const engine::EngWorkRoom room(MiB(60));
  EXPECT_FALSE(room.Held());
  EXPECT_TRUE(SeenFromAnotherThread(MiB(70))) << "the work counted once, in the caller's claim";
  const Freed block{engine::EngAlloc(MiB(20))};
  ASSERT_NE(block.block, nullptr);
  EXPECT_EQ(callers.Untaken(), MiB(10));
}

TEST(EngWorkRoom, WhereTheRoomHasNotThatMuchEachAllocationAsksAsItGoes) {
  const testsupport::RoomSeen seen(MiB(50));
  const engine::EngWorkRoom room(MiB(60));
  EXPECT_FALSE(room.Held());
  EXPECT_TRUE(SeenFromAnotherThread(MiB(50))) << "nothing held for a wish refused";
  const Freed fits{engine::EngAlloc(MiB(40))};
  EXPECT_NE(fits.block, nullptr);
  const Freed refused{engine::EngAlloc(MiB(60))};
  EXPECT_EQ(refused.block, nullptr);
  // Work below the asking size asks nothing, as its allocations do not.
  EXPECT_FALSE(engine::EngWorkRoom(platform::kAskRoomFromBytes - 1).Held());
}

}  // namespace
