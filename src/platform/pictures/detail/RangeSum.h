#pragma once
// Private to the picture gate: the CRC-32 of a stretch of an open file made
// of the bytes the gate's own reads find, in whatever order they come, so
// that a caller who later copies the stretch as it lies can tell whether
// it still holds the bytes its picture was decoded from.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace platform::detail {

class RangeSum {
 public:
  // `length` bytes from `start` of the file open at `fd`.
  RangeSum(int fd, std::int64_t start, std::int64_t length) : fd_(fd), start_(start), length_(length) {}

  // Bytes a read found at `offset` of the stretch: each byte is summed the
  // first time a read finds it; those found again add nothing.
  void Saw(std::int64_t offset, const void* bytes, std::size_t n);
  // The sum of the whole stretch: the bytes no read found (what lies past
  // the picture's end, what the walk stepped over) read now, once. Nothing
  // when they cannot all be read (the file shorter than the stretch).
  std::optional<std::uint32_t> Whole();

 private:
  // Bytes summed from `first` (the map's key) to `end`, with their sum.
  struct Run {
    std::int64_t end;
    std::uint32_t sum;
  };
  // Adds bytes no run holds yet, joining the runs they touch.
  void Add(std::int64_t offset, const std::uint8_t* bytes, std::size_t n);

  int fd_;
  std::int64_t start_, length_;
  std::map<std::int64_t, Run> runs_;  // apart from each other, by their first byte
};

}  // namespace platform::detail
