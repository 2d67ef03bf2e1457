// A package's member kept where it lies in the package's file, copied
// into a new package a piece at a time.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include "imaging/archive/ArcLayout.h"
#include "imaging/archive/SArchiver.h"

namespace imaging {

// Identity (device and inode), size and modification time are captured, so a replaced, grown or
// rewritten file compares unequal. Returns nullopt for a bad descriptor, a failed fstat or a file
// that is not regular.
std::optional<ArcFileStamp> arc::StampOfOpenFile(int fd) {
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return ArcFileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                      static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

namespace {

// The file's change time in nanoseconds; 0 where it cannot be read.
std::int64_t ChangeTimeOf(int fd) {
  struct stat info;
  if (fd < 0 || ::fstat(fd, &info) != 0) return 0;
  // For example, 5 s and 20 ns give 5000000020.
  return static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

}  // namespace

// judgedAt_ starts at the current change time, so BytesAsRead does not re-read until the file's
// change time moves.
ArcKeptMember::ArcKeptMember(std::shared_ptr<platform::File> file, ArcFileStamp stamp, std::int64_t start,
                             const PackageEntry& entry)
    : file_(std::move(file)),
      stamp_(stamp),
      start_(start),
      size_(entry.size),
      deflated_(entry.compressed != 0),
      judgedAt_(ChangeTimeOf(file_->Descriptor())) {}

std::shared_ptr<ArcKeptMember> ArcPackage::Keep(const PackageEntry& entry) const {
  // Kept members are read from the file in place, so a member is refused when there is no stamp,
  // no open descriptor or a negative size or offset.
  if (!stamp_ || file_->Descriptor() < 0 || entry.size < 0 || entry.offset < 0) return nullptr;
  // The sum is done in 64 bits: data offset 100, member offset 20 and size 50 give start 120, and
  // 170 must not exceed the stamped size.
  const std::int64_t start = std::int64_t{header_.dataOffset} + entry.offset;
  if (start + entry.size > stamp_->size) return nullptr;
  return std::make_shared<ArcKeptMember>(file_, *stamp_, start, entry);
}

bool ArcKeptMember::Unchanged() const {
  const std::optional<ArcFileStamp> now = arc::StampOfOpenFile(file_->Descriptor());
  // differed_ is sticky: after one checksum mismatch the member is never treated as unchanged
  // again, even if the stamp still matches.
  return now && *now == stamp_ && !differed_.load(std::memory_order_relaxed);
}

void ArcKeptMember::SumAsRead(std::optional<std::uint32_t> sum) {
  sum_ = sum;
  // A missing sum marks the member as differing.
  if (!sum) differed_.store(true, std::memory_order_relaxed);
}

bool ArcKeptMember::SumHolds(std::uint32_t sum) const {
  // With no recorded sum any sum is accepted; a mismatch sets the sticky flag read by Unchanged.
  if (!sum_ || sum == *sum_) return true;
  differed_.store(true, std::memory_order_relaxed);
  return false;
}

template <class Take>
std::optional<std::uint32_t> ArcKeptMember::EachPiece(Take take) const {
  // Read at offsets: the file's position is no one's, and copies of one
  // member may run on several threads.
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::int64_t>(size_, arc::kCopyPiece)));
  // zlib's starting CRC. A zero-size member gets an empty buffer, skips the loop and returns this
  // value.
  uLong sum = crc32(0, nullptr, 0);
  for (std::int64_t done = 0; done < size_;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size_ - done, static_cast<std::int64_t>(piece.size())));
    const ssize_t got = ::pread(Descriptor(), piece.data(), n, static_cast<off_t>(start_ + done));
    // An interrupted read is retried at the same offset.
    if (got < 0 && errno == EINTR) continue;
    // A return of 0 means the file ended before the member did, which counts as a failed read like
    // an error.
    if (got <= 0) return std::nullopt;
    const auto length = static_cast<std::size_t>(got);
    sum = crc32(sum, piece.data(), static_cast<uInt>(length));
    take(piece.data(), length);
    done += got;
  }
  return static_cast<std::uint32_t>(sum);
}

bool ArcKeptMember::BytesAsRead() const {
  if (!Unchanged()) return false;
  // The change time before the bytes are read: a write while they are
  // read moves it past this, and they are judged again next time.
  const std::int64_t now = ChangeTimeOf(Descriptor());
  // With no recorded sum there is nothing to verify; with an unmoved change time the earlier
  // verdict still holds.
  if (!sum_ || now == judgedAt_.load(std::memory_order_relaxed)) return true;
  const std::optional<std::uint32_t> sum = EachPiece([](const std::uint8_t*, std::size_t) {});
  // The stamp is checked again after reading, so the bytes summed belong to the file as it was
  // stamped.
  if (!sum || !SumHolds(*sum) || !Unchanged()) return false;
  // The time stored is the one taken before reading, so a write during the read is caught on the
  // next call.
  judgedAt_.store(now, std::memory_order_relaxed);
  return true;
}

// Records the member's checksum, with stamp checks before and after the read. CopyTo,
// CopyExpandedTo and BytesAsRead then verify against it.
int ArcKeptMember::Seal() {
  if (!Unchanged()) return kArcChangedOnDisk;
  const std::optional<std::uint32_t> sum = EachPiece([](const std::uint8_t*, std::size_t) {});
  if (!sum) return kArcReadWriteFailed;
  if (!Unchanged()) return kArcChangedOnDisk;
  sum_ = sum;
  return kArcOk;
}

int ArcKeptMember::CopyTo(platform::File& out) const {
  if (!Unchanged()) return kArcChangedOnDisk;
  const std::optional<std::uint32_t> sum =
      EachPiece([&out](const std::uint8_t* bytes, std::size_t n) { out.Write(bytes, n); });
  if (!sum) return kArcReadWriteFailed;
  // out already holds the copied bytes when a change is reported here.
  if (!SumHolds(*sum) || !Unchanged()) return kArcChangedOnDisk;
  return kArcOk;
}

int ArcKeptMember::CopyExpandedTo(platform::File& out) const {
  if (!deflated_) return CopyTo(out);
  if (!Unchanged()) return kArcChangedOnDisk;
  z_stream stream{};
  // An init failure is treated as out of memory.
  if (inflateInit(&stream) != Z_OK) throw std::bad_alloc();
  // inflateEnd runs on every exit, including the exceptions thrown from inflate errors or
  // out.Write.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> ends(&stream, inflateEnd);
  std::vector<std::uint8_t> output(arc::kCoderBuffer);
  const std::int64_t limit = arc::Allowance(size_, kArcMemberOutputLimit);
  std::int64_t written = 0;
  int result = Z_OK;
  const std::optional<std::uint32_t> sum = EachPiece([&](const std::uint8_t* bytes, std::size_t n) {
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(n);
    // Each piece is inflated until it is used up. Once the stream ends or fails, the remaining
    // pieces are still read for the checksum but no longer inflated.
    while (stream.avail_in > 0 && result == Z_OK) {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      result = inflate(&stream, Z_NO_FLUSH);
      const std::size_t filled = output.size() - stream.avail_out;
      written += static_cast<std::int64_t>(filled);
      if (result == Z_MEM_ERROR) throw std::bad_alloc();
      // Output past the limit from arc::Allowance stops inflation, and that chunk is not written.
      if (written > limit) result = Z_DATA_ERROR;
      if (result == Z_OK || result == Z_STREAM_END) out.Write(output.data(), filled);
    }
  });
  if (!sum) return kArcReadWriteFailed;
  if (!SumHolds(*sum) || !Unchanged()) return kArcChangedOnDisk;
  // A stream that stops short of its end (result still Z_OK) or fails gives kArcCodecFailed.
  return result == Z_STREAM_END ? kArcOk : kArcCodecFailed;
}

}  // namespace imaging
