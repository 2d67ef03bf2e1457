#pragma once
// For tests: a file system that stores other bytes than it was given,
// played on any disk. What a save reads back of its file, once written,
// goes through the disk played before it is compared with what the writer
// wrote (SaveTemporary::Wrote).
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform::detail {

// The disk a save's read-back meets.
struct ReadBackDisk {
  // Told once the save had the system let go of what it holds of the file
  // (a flushed save, before it reads the file back).
  std::function<void()> dropped;
  // What a read of `n` bytes at `at` gives: the bytes changed in place; it
  // answers how many of them the disk holds (fewer: the file ends there).
  std::function<std::size_t(std::int64_t at, unsigned char* bytes, std::size_t n)> read;
};
// Sets the disk (none: the bytes as read); answers the one before.
ReadBackDisk SetReadBackDisk(ReadBackDisk disk);

// The same for the file's first bytes alone: `change` gets each read that
// begins at the file's start, cut to the first 16 bytes.
using HeadChange = std::function<void(unsigned char* head, std::size_t size)>;
HeadChange SetHeadReadBack(HeadChange change);

// For the save's benchmark: whether a save reads its file back whole (as
// it does), or its first 16 bytes only, as it did before; answers the
// setting before.
bool SetWholeReadBack(bool whole);

}  // namespace platform::detail
