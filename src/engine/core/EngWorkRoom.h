#pragma once
// Room asked once for a piece of work that takes memory in many large
// allocations (a big mesh record's staging blocks, its elements' pool
// chunks): while it lives, the thread's allocations take from it instead of
// each asking the room (platform::MemoryClaim), a question of several tens
// of microseconds. Where the caller's own claim covers the work already,
// nothing more is asked. A wish only: where the room has not that much
// free, each allocation asks as it goes, and is refused as it would be.
#include <cstdint>
#include <optional>

#include "platform/process/Memory.h"

namespace engine {

class EngWorkRoom {
 public:
  explicit EngWorkRoom(std::uint64_t bytes) noexcept;
  EngWorkRoom(const EngWorkRoom&) = delete;
  EngWorkRoom& operator=(const EngWorkRoom&) = delete;
  // Whether the room was asked here and holds the work.
  bool Held() const { return claim_.has_value(); }

 private:
  std::optional<platform::MemoryClaim> claim_;
};

}  // namespace engine
