// The room every large allocation asks, and the claims that hold room for
// work under way so that it is counted once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/process/Memory.h"
#include "platform/process/detail/MemoryRoom.h"

namespace platform {
namespace {

std::atomic<std::uint64_t> freeMemorySet{0};
// What every claim alive holds untaken, on any thread.
std::atomic<std::uint64_t> claimedUntaken{0};
// Fresh pages granted and not yet written (TakeFreshFromRoom): the room
// shows memory only once it is written, which on another thread may come
// after the next look; every look counts them apart until then.
std::atomic<std::uint64_t> freshUnshown{0};
// One grant is decided at a time, each seeing what those before it took.
std::mutex deciding;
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

// What claims hold untaken and fresh pages granted but not yet written: no
// look shows them.
std::uint64_t HeldUnseen() noexcept {
  return claimedUntaken.load(std::memory_order_relaxed) + freshUnshown.load(std::memory_order_relaxed);
}

bool RoomSeenHolds(std::uint64_t bytes) noexcept {
  const std::optional<std::uint64_t> room = detail::FreeMemorySeen();
  if (!room) return true;
  const std::uint64_t held = HeldUnseen();
  return *room >= held && bytes <= *room - held;
}

// What the room's last look leaves, less what was taken since and what
// claims hold untaken; the room looked at again where that look is stale.
std::uint64_t LeftSinceLook() noexcept {
  if (NowMs() - lookedAtMs.load(std::memory_order_relaxed) > kFreshLookMs) (void)detail::FreeMemorySeen();
  const std::uint64_t room = roomAtLook.load(std::memory_order_relaxed);
  if (room == kNoLimit) return kNoLimit;
  const std::uint64_t used = takenSinceLook.load(std::memory_order_relaxed) + HeldUnseen();
  return room > used ? room - used : 0;
}

// Counts `bytes` granted (`counted` of them since the look): fresh pages
// apart too, until they are shown.
void Granted(std::uint64_t bytes, std::uint64_t counted, bool fresh) noexcept {
  if (fresh) freshUnshown.fetch_add(bytes, std::memory_order_relaxed);
  takenSinceLook.fetch_add(counted, std::memory_order_relaxed);
}

// An allocation below the asking size: taken from the thread's share, else
// counted against the room's last look; near the end of the room it is
// weighed there, and asked of the room as it is now where the look has
// none for it (what the program keeps given back first).
bool TakeSmall(std::uint64_t bytes, bool fresh) noexcept {
  if (bytes <= share) {
    share -= bytes;
    Granted(bytes, 0, fresh);
    return true;
  }
  const std::uint64_t left = LeftSinceLook();
  if (left == kNoLimit) {
    share = kMostShare;
    Granted(bytes, 0, fresh);
    return true;
  }
  if (left >= kNearEndOfRoomBytes + bytes) {
    share = std::min(kMostShare, (left - kNearEndOfRoomBytes - bytes) / 64);
    Granted(bytes, bytes + share, fresh);
    return true;
  }
  share = 0;
  if (left < bytes) {
    const std::lock_guard<std::mutex> lock(deciding);
    if (!HasRoomFor(bytes)) return false;
    Granted(bytes, bytes, fresh);
    return true;
  }
  Granted(bytes, bytes, fresh);
  return true;
}

// TakeFromRoom, and for fresh pages (`fresh`) counted apart until they are
// shown.
bool Take(std::uint64_t bytes, bool fresh) noexcept {
  if (innermost == nullptr) {
    if (bytes < kAskRoomFromBytes) return TakeSmall(bytes, fresh);
    const std::lock_guard<std::mutex> lock(deciding);
    if (!HasRoomFor(bytes)) return false;
    // The look that granted it was of the room before it was taken.
    Granted(bytes, bytes, fresh);
    return true;
  }
  // What the claim holds untaken is counted among the claims the room is
  // asked beside: the rest is asked with that much given back.
  const std::uint64_t held = std::min(innermost->Untaken(), bytes);
  const std::uint64_t rest = bytes - held;
  std::unique_lock<std::mutex> lock(deciding, std::defer_lock);
  // A small rest is taken unasked even near the end: the claim was asked
  // for the work, and work that claimed nothing takes nothing new (a
  // figure read back for undo).
  if (bytes >= kAskRoomFromBytes && rest > 0) {
    lock.lock();
    if (!HasRoomFor(rest)) return false;
  }
  Granted(bytes, rest, fresh);
  innermost->Take(held);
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

bool TakeFromRoom(std::uint64_t bytes) noexcept { return Take(bytes, false); }

bool TakeFreshFromRoom(std::uint64_t bytes) noexcept { return Take(bytes, true); }

void ShowFreshMemory(void* block, std::uint64_t bytes, std::uint64_t granted) noexcept {
  if (block != nullptr) detail::WriteFreshPages(block, static_cast<std::size_t>(bytes));
  freshUnshown.fetch_sub(granted, std::memory_order_relaxed);
}

MemoryClaim::MemoryClaim() noexcept : outer_(innermost) { innermost = this; }

MemoryClaim::~MemoryClaim() {
  claimedUntaken.fetch_sub(untaken_, std::memory_order_relaxed);
  innermost = outer_;
}

bool MemoryClaim::HeldHere() noexcept { return innermost != nullptr; }

bool MemoryClaim::Ask(std::uint64_t bytes, bool onlyIfFree) noexcept {
  if (bytes == 0) return true;
  const std::lock_guard<std::mutex> lock(deciding);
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
