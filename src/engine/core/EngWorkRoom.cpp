#include "engine/core/EngWorkRoom.h"

namespace engine {

EngWorkRoom::EngWorkRoom(std::uint64_t bytes) noexcept {
  // Below the asking size its allocations ask nothing anyway.
  if (bytes < platform::kAskRoomFromBytes || platform::MemoryClaim::HeldHere()) return;
  claim_.emplace();
  // Only memory free as things stand: what the program keeps is given back
  // by the allocation that needs it, not for an estimate.
  if (!claim_->Ask(bytes, true)) claim_.reset();
}

}  // namespace engine
