#pragma once
// The room every ask of the program sees (platform::HasRoomFor,
// TakeFromRoom, claims), set for a test while the object lives: what the
// program meets where memory is short, without a cgroup.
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
