/*
 * Keeps the CRC-32 of a file stretch as a map of separate summed runs, filled from whatever reads
 * pass through Saw and finished in Whole by reading the gaps. Saw clips each read to the stretch
 * and hands only its unheld parts to Add, which sums them and merges them with the runs they touch
 * through zlib's crc32_combine64, so a byte found twice is summed once. Whole reads each remaining
 * gap with pread, adds it the same way, and answers a sum only when one run spans the stretch.
 */
#include "platform/pictures/detail/RangeSum.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <vector>

namespace platform::detail {

namespace {

std::uint32_t CrcOf(const std::uint8_t* bytes, std::size_t n) {
  uLong sum = crc32(0, nullptr, 0);
  // crc32 takes at most what a uInt counts at once.
  for (std::size_t done = 0; done < n;) {
    const std::size_t piece = std::min<std::size_t>(n - done, 1u << 30);
    sum = crc32(sum, bytes + done, static_cast<uInt>(piece));
    done += piece;
  }
  return static_cast<std::uint32_t>(sum);
}

// zlib joins two sums without their bytes, given the second's length: a sum of [0,10) and one of
// [10,30) join, with secondLength 20, into the sum of [0,30).
std::uint32_t CrcJoined(std::uint32_t first, std::uint32_t second, std::int64_t secondLength) {
  return static_cast<std::uint32_t>(crc32_combine64(first, second, static_cast<z_off64_t>(secondLength)));
}

}  // namespace

void RangeSum::Saw(std::int64_t offset, const void* bytes, std::size_t n) {
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  // A read reaching before 0 or past length_ adds only its part inside; one wholly outside leaves
  // end at or below at, so nothing is added.
  std::int64_t at = std::max<std::int64_t>(offset, 0);
  const std::int64_t end = std::min<std::int64_t>(offset + static_cast<std::int64_t>(n), length_);
  // The stretches of [at, end) no run holds, each added on its own.
  while (at < end) {
    auto next = runs_.upper_bound(at);
    if (next != runs_.begin() && std::prev(next)->second.end > at) {
      at = std::prev(next)->second.end;  // held already
      continue;
    }
    const std::int64_t until = next == runs_.end() ? end : std::min(end, next->first);
    // from + (at - offset) finds the same byte in the caller's buffer even where clipping or a
    // skipped run moved at past offset.
    Add(at, from + (at - offset), static_cast<std::size_t>(until - at));
    at = until;
  }
}

void RangeSum::Add(std::int64_t offset, const std::uint8_t* bytes, std::size_t n) {
  const auto length = static_cast<std::int64_t>(n);
  Run run{offset + length, CrcOf(bytes, n)};
  std::int64_t first = offset;
  auto next = runs_.lower_bound(offset);
  // Joining the run that ends where these bytes begin, then the one that starts where they end,
  // keeps touching runs from staying apart.
  if (next != runs_.begin() && std::prev(next)->second.end == offset) {
    const auto before = std::prev(next);
    first = before->first;
    run.sum = CrcJoined(before->second.sum, run.sum, length);
    runs_.erase(before);
  }
  if (next != runs_.end() && next->first == run.end) {
    run.sum = CrcJoined(run.sum, next->second.sum, next->second.end - next->first);
    run.end = next->second.end;
    next = runs_.erase(next);
  }
  runs_.emplace_hint(next, first, run);
}

std::optional<std::uint32_t> RangeSum::Whole() {
  std::vector<std::uint8_t> piece;
  for (std::int64_t at = 0; at < length_;) {
    const auto next = runs_.upper_bound(at);
    if (next != runs_.begin() && std::prev(next)->second.end > at) {
      at = std::prev(next)->second.end;
      continue;
    }
    const std::int64_t until = next == runs_.end() ? length_ : next->first;
    piece.resize(static_cast<std::size_t>(std::min<std::int64_t>(until - at, 1 << 20)));
    const ssize_t got = ::pread(fd_, piece.data(), piece.size(), static_cast<off_t>(start_ + at));
    // An interrupted read is tried again; an error or end of file leaves the stretch unsummed, and
    // a short read adds what it got and reads on.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    Add(at, piece.data(), static_cast<std::size_t>(got));
    at += got;
  }
  // An empty stretch holds no run, so it answers the sum of nothing here rather than failing the
  // one-run test.
  if (length_ == 0) return CrcOf(nullptr, 0);
  const bool whole = runs_.size() == 1 && runs_.begin()->first == 0 && runs_.begin()->second.end == length_;
  return whole ? std::optional<std::uint32_t>(runs_.begin()->second.sum) : std::nullopt;
}

}  // namespace platform::detail
