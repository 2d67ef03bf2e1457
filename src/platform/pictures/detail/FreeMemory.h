#pragma once
// Private to ImageCodec.cpp (and its tests): the memory free as the picture
// gate sees it when it asks whether a picture, and its copy beside it, has
// room.
#include <cstdint>
#include <optional>

namespace platform::detail {

// The memory the program may take (AvailableMemory: none where it cannot
// tell), unless a test set another.
std::optional<std::uint64_t> FreeMemorySeen() noexcept;
// For tests: what the gate takes as free from now on; 0 gives it the
// system's again.
void SetFreeMemorySeen(std::uint64_t bytes) noexcept;

}  // namespace platform::detail
