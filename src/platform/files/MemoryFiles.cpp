// Files kept in memory (tmpfs, ramfs): memory charged to their writer, so
// every write that grows one asks the room first.
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "platform/files/File.h"
#include "platform/files/TempFiles.h"
#include "platform/process/Memory.h"

namespace platform {
namespace {

// As the system names them (linux/magic.h).
constexpr unsigned long kTmpfsMagic = 0x01021994UL, kRamfsMagic = 0x858458F6UL;

// How far ahead of a growing file the room is asked: a file written in
// pieces of a few kilobytes (a C stream's buffer) asks once a step.
constexpr std::uint64_t kAskAhead = std::uint64_t{1} << 20;

}  // namespace

bool FileSystemHeldInMemory(int fd) {
  struct statfs status {};
  if (::fstatfs(fd, &status) != 0) return false;
  const auto kind = static_cast<unsigned long>(status.f_type) & 0xFFFFFFFFUL;
  return kind == kTmpfsMagic || kind == kRamfsMagic;
}

bool SaveTemporary::GrowTo(std::int64_t end) {
  if (!heldInMemory_ || end <= roomUpTo_) return true;
  const auto need = static_cast<std::uint64_t>(end - roomUpTo_);
  const std::uint64_t ahead = std::max(need, kAskAhead);
  if (HasRoomFor(ahead)) {
    roomUpTo_ += static_cast<std::int64_t>(ahead);
    return true;
  }
  if (ahead > need && HasRoomFor(need)) {
    roomUpTo_ = end;
    return true;
  }
  errno = ENOMEM;
  return false;
}

}  // namespace platform
