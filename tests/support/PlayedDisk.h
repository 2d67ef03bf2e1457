#pragma once
// A disk that stores other bytes than it was given, played for a save's
// read-back on any disk without root (platform::detail::SetReadBackDisk):
// what a failing stick or cable does (a byte flipped), and a stick that
// claims more room than it has (every write past its room dropped).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/detail/HeadReadBack.h"

namespace testsupport {

using DiskRead = std::function<std::size_t(std::int64_t at, unsigned char* bytes, std::size_t n)>;

// While it lives, every save reads its file back from this disk.
class PlayedDisk {
 public:
  explicit PlayedDisk(DiskRead read, std::function<void()> dropped = {})
      : was_(platform::detail::SetReadBackDisk({std::move(dropped), std::move(read)})) {}
  ~PlayedDisk() { platform::detail::SetReadBackDisk(was_); }
  PlayedDisk(const PlayedDisk&) = delete;
  PlayedDisk& operator=(const PlayedDisk&) = delete;

 private:
  platform::detail::ReadBackDisk was_;
};

// One byte at `offset` read otherwise than written.
inline DiskRead FlippedAt(std::int64_t offset) {
  return [offset](std::int64_t at, unsigned char* bytes, std::size_t n) {
    if (offset >= at && offset < at + static_cast<std::int64_t>(n)) bytes[offset - at] ^= 0x10;
    return n;
  };
}

// Every byte from `offset` on read as nought: the writes there went nowhere.
inline DiskRead DroppedFrom(std::int64_t offset) {
  return [offset](std::int64_t at, unsigned char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (at + static_cast<std::int64_t>(i) >= offset) bytes[i] = 0;
    return n;
  };
}

// The file ending at `size`, though more was written.
inline DiskRead EndingAt(std::int64_t size) {
  return [size](std::int64_t at, unsigned char*, std::size_t n) {
    return at >= size ? std::size_t{0} : static_cast<std::size_t>(std::min<std::int64_t>(size - at, static_cast<std::int64_t>(n)));
  };
}

// The faults every writer's file is refused for: each lies at `from` and
// is met only by a file longer than that (whose bytes there are not all
// nought, for the dropped writes).
struct DiskFault {
  const char* name;
  std::int64_t from;
  DiskRead read;
};
inline std::vector<DiskFault> DiskFaults() {
  return {{"a byte flipped past the head", 17, FlippedAt(17)},
          {"a byte flipped past the first page", 5000, FlippedAt(5000)},
          {"writes dropped past 64 KiB", 64 << 10, DroppedFrom(64 << 10)}};
}

}  // namespace testsupport
