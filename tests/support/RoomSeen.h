#pragma once
// The memory every ask of the room sees (platform::HasRoomFor, claims and
// the allocators that ask), set for a test's scope and unset after.
#include <cstdint>

#include "platform/process/detail/MemoryRoom.h"

namespace testsupport {

class RoomSeen {
 public:
  explicit RoomSeen(std::uint64_t bytes) { platform::detail::SetFreeMemorySeen(bytes); }
  ~RoomSeen() { platform::detail::SetFreeMemorySeen(0); }
  RoomSeen(const RoomSeen&) = delete;
  RoomSeen& operator=(const RoomSeen&) = delete;
};

}  // namespace testsupport
