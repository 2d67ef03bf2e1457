// The room every large allocation asks, and the claims that hold room for
// work under way so that it is counted once.
#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/process/Memory.h"
#include "platform/process/detail/MemoryRoom.h"

namespace platform {
namespace {

std::atomic<std::uint64_t> freeMemorySet{0};
// What every claim alive holds untaken, on any thread.
std::atomic<std::uint64_t> claimedUntaken{0};
// The calling thread's innermost claim.
thread_local MemoryClaim* innermost = nullptr;

}  // namespace

namespace detail {

void SetFreeMemorySeen(std::uint64_t bytes) noexcept { freeMemorySet.store(bytes, std::memory_order_relaxed); }

std::optional<std::uint64_t> FreeMemorySeen() noexcept {
  const std::uint64_t set = freeMemorySet.load(std::memory_order_relaxed);
  if (set != 0) return set;
  // Allocations below the asking size are taken at any time without
  // asking: the room keeps that much for them.
  const std::optional<std::uint64_t> room = AvailableMemory();
  if (!room) return room;
  return *room > kAskRoomFromBytes ? *room - kAskRoomFromBytes : 0;
}

}  // namespace detail

namespace {

bool RoomSeenHolds(std::uint64_t bytes) noexcept {
  const std::optional<std::uint64_t> room = detail::FreeMemorySeen();
  if (!room) return true;
  const std::uint64_t claimed = claimedUntaken.load(std::memory_order_relaxed);
  return *room >= claimed && bytes <= *room - claimed;
}

}  // namespace

bool HasRoomFor(std::uint64_t bytes, bool onlyIfFree) noexcept {
  // What the program keeps of freed memory is room of its own: given back
  // before anything it needs is refused for want of it.
  if (RoomSeenHolds(bytes)) return true;
  if (onlyIfFree) return false;
  GiveKeptMemoryBack();
  return RoomSeenHolds(bytes);
}

bool TakeFromRoom(std::uint64_t bytes) noexcept {
  std::uint64_t rest = bytes;
  if (innermost != nullptr) {
    // What the claim holds untaken is counted among the claims the room
    // is asked beside: the rest is asked with that much given back.
    const std::uint64_t held = innermost->Untaken();
    if (held >= rest) {
      innermost->Take(rest);
      return true;
    }
    if (rest >= kAskRoomFromBytes && !HasRoomFor(rest - held)) return false;
    innermost->Take(held);
    return true;
  }
  return rest < kAskRoomFromBytes || HasRoomFor(rest);
}

MemoryClaim::MemoryClaim() noexcept : outer_(innermost) { innermost = this; }

MemoryClaim::~MemoryClaim() {
  claimedUntaken.fetch_sub(untaken_, std::memory_order_relaxed);
  innermost = outer_;
}

bool MemoryClaim::HeldHere() noexcept { return innermost != nullptr; }

bool MemoryClaim::Ask(std::uint64_t bytes, bool onlyIfFree) noexcept {
  if (bytes == 0) return true;
  if (!HasRoomFor(bytes, onlyIfFree)) return false;
  untaken_ += bytes;
  claimedUntaken.fetch_add(bytes, std::memory_order_relaxed);
  return true;
}

std::uint64_t MemoryClaim::Take(std::uint64_t bytes) noexcept {
  const std::uint64_t taken = bytes < untaken_ ? bytes : untaken_;
  untaken_ -= taken;
  claimedUntaken.fetch_sub(taken, std::memory_order_relaxed);
  return taken;
}

}  // namespace platform
