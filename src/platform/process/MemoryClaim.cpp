// The room every large allocation asks, and the claims that hold room for
// work under way so that it is counted once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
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

// The room's last look, and what was taken unasked since: small
// allocations are counted against it rather than each reading the room.
// What they give back is not counted, so the count drifts only towards
// less room; a look older than kFreshLookMs is taken again.
constexpr std::int64_t kFreshLookMs = 50;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kNeverLooked = std::numeric_limits<std::int64_t>::min() / 2;
std::atomic<std::uint64_t> roomAtLook{kNoLimit};
std::atomic<std::uint64_t> takenSinceLook{0};
std::atomic<std::int64_t> lookedAtMs{kNeverLooked};
// What the calling thread may still take unasked of what it last counted:
// one count serves many small allocations, and a thread's share is small
// beside the end's margin (kMostShare, and a sliver of what is left).
constexpr std::uint64_t kMostShare = std::uint64_t{256} << 10;
thread_local std::uint64_t share = 0;

std::int64_t NowMs() noexcept {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Looked(std::optional<std::uint64_t> room) noexcept {
  roomAtLook.store(room.value_or(kNoLimit), std::memory_order_relaxed);
  takenSinceLook.store(0, std::memory_order_relaxed);
  lookedAtMs.store(NowMs(), std::memory_order_relaxed);
}

}  // namespace

namespace detail {

void SetFreeMemorySeen(std::uint64_t bytes) noexcept {
  freeMemorySet.store(bytes, std::memory_order_relaxed);
  lookedAtMs.store(kNeverLooked, std::memory_order_relaxed);
  share = 0;
}

std::optional<std::uint64_t> FreeMemorySeen() noexcept {
  const std::uint64_t set = freeMemorySet.load(std::memory_order_relaxed);
  if (set != 0) {
    Looked(set);
    return set;
  }
  // Allocations below the asking size are taken at any time without
  // asking: the room keeps that much for them.
  std::optional<std::uint64_t> room = AvailableMemory();
  if (room) room = *room > kAskRoomFromBytes ? *room - kAskRoomFromBytes : 0;
  Looked(room);
  return room;
}

}  // namespace detail

namespace {

bool RoomSeenHolds(std::uint64_t bytes) noexcept {
  const std::optional<std::uint64_t> room = detail::FreeMemorySeen();
  if (!room) return true;
  const std::uint64_t claimed = claimedUntaken.load(std::memory_order_relaxed);
  return *room >= claimed && bytes <= *room - claimed;
}

// What the room's last look leaves, less what was taken since and what
// claims hold untaken; the room looked at again where that look is stale.
std::uint64_t LeftSinceLook() noexcept {
  if (NowMs() - lookedAtMs.load(std::memory_order_relaxed) > kFreshLookMs) (void)detail::FreeMemorySeen();
  const std::uint64_t room = roomAtLook.load(std::memory_order_relaxed);
  if (room == kNoLimit) return kNoLimit;
  const std::uint64_t used =
      takenSinceLook.load(std::memory_order_relaxed) + claimedUntaken.load(std::memory_order_relaxed);
  return room > used ? room - used : 0;
}

// An allocation below the asking size: taken from the thread's share, else
// counted against the room's last look; near the end of the room it is
// weighed there, and asked of the room as it is now where the look has
// none for it (what the program keeps given back first).
bool TakeSmall(std::uint64_t bytes) noexcept {
  if (bytes <= share) {
    share -= bytes;
    return true;
  }
  const std::uint64_t left = LeftSinceLook();
  if (left == kNoLimit) {
    share = kMostShare;
    return true;
  }
  if (left >= kNearEndOfRoomBytes + bytes) {
    share = std::min(kMostShare, (left - kNearEndOfRoomBytes - bytes) / 64);
    takenSinceLook.fetch_add(bytes + share, std::memory_order_relaxed);
    return true;
  }
  share = 0;
  if (left < bytes && !HasRoomFor(bytes)) return false;
  takenSinceLook.fetch_add(bytes, std::memory_order_relaxed);
  return true;
}

}  // namespace

bool NearEndOfRoom() noexcept { return LeftSinceLook() < kNearEndOfRoomBytes; }

bool HasRoomFor(std::uint64_t bytes, bool onlyIfFree) noexcept {
  // What the program keeps of freed memory is room of its own: given back
  // before anything it needs is refused for want of it.
  if (RoomSeenHolds(bytes)) return true;
  if (onlyIfFree) return false;
  GiveKeptMemoryBack();
  return RoomSeenHolds(bytes);
}

bool TakeFromRoom(std::uint64_t bytes) noexcept {
  const std::uint64_t rest = bytes;
  if (innermost != nullptr) {
    // What the claim holds untaken is counted among the claims the room
    // is asked beside: the rest is asked with that much given back.
    const std::uint64_t held = innermost->Untaken();
    if (held >= rest) {
      innermost->Take(rest);
      return true;
    }
    // A small rest is taken unasked even near the end: the claim was asked
    // for the work, and work that claimed nothing takes nothing new (a
    // figure read back for undo).
    if (rest >= kAskRoomFromBytes && !HasRoomFor(rest - held)) return false;
    takenSinceLook.fetch_add(rest - held, std::memory_order_relaxed);
    innermost->Take(held);
    return true;
  }
  if (rest < kAskRoomFromBytes) return TakeSmall(rest);
  if (!HasRoomFor(rest)) return false;
  // The look that granted it was of the room before it was taken.
  takenSinceLook.fetch_add(rest, std::memory_order_relaxed);
  return true;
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
  takenSinceLook.fetch_add(taken, std::memory_order_relaxed);
  return taken;
}

}  // namespace platform
