// A save's file read back whole against what its writer told it wrote.
#include "platform/files/detail/ReadBack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "platform/files/TempFiles.h"
#include "platform/files/detail/HeadReadBack.h"

namespace platform {
namespace detail {
namespace {

// What the save read back before it read the whole file: its first bytes.
constexpr std::int64_t kHeadBytes = static_cast<std::int64_t>(kHeadWrittenLast);
// The piece the file is read back in, and the one where no memory is left
// for that.
constexpr std::size_t kPiece = std::size_t{1} << 20;
constexpr std::size_t kSmallPiece = std::size_t{16} << 10;

std::uint32_t Crc(std::uint32_t crc, const unsigned char* bytes, std::size_t n) {
  return static_cast<std::uint32_t>(libdeflate_crc32(crc, bytes, n));
}

// The CRC-32 of two runs one after the other.
std::uint32_t Joined(std::uint32_t first, std::uint32_t second, std::int64_t secondSize) {
  return static_cast<std::uint32_t>(crc32_combine64(first, second, static_cast<z_off64_t>(secondSize)));
}

bool AllZeros(const unsigned char* bytes, std::size_t n) {
  return bytes[0] == 0 && std::memcmp(bytes, bytes + 1, n - 1) == 0;
}

// Reads n bytes at `at`: the count read (fewer at the file's end), -1 for
// an error.
std::int64_t ReadAt(int fd, unsigned char* into, std::size_t n, std::int64_t at) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t read = ::pread(fd, into + got, n - got, static_cast<off_t>(at + static_cast<std::int64_t>(got)));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return -1;
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  return static_cast<std::int64_t>(got);
}

// The disk a test plays (SetReadBackDisk). Never destroyed: a save may run
// while the process ends.
struct DiskPlayed {
  std::mutex mutex;
  ReadBackDisk disk;
  HeadChange head;
  bool whole = true;
};
DiskPlayed& Played() {
  static auto* played = new DiskPlayed;
  return *played;
}

// A piece of the file read back, as the disk played gives it.
std::int64_t ReadBackPiece(int fd, unsigned char* into, std::size_t n, std::int64_t at) {
  std::int64_t got = ReadAt(fd, into, n, at);
  if (got <= 0) return got;
  DiskPlayed& played = Played();
  const std::lock_guard lock(played.mutex);
  if (played.disk.read)
    got = std::min<std::int64_t>(got, static_cast<std::int64_t>(played.disk.read(at, into, static_cast<std::size_t>(got))));
  if (played.head && at == 0) played.head(into, static_cast<std::size_t>(std::min<std::int64_t>(got, kHeadBytes)));
  return got;
}

void TellDropped() {
  DiskPlayed& played = Played();
  const std::lock_guard lock(played.mutex);
  if (played.disk.dropped) played.disk.dropped();
}

// The memory the file is read back through.
class Piece {
 public:
  Piece() : big_(new (std::nothrow) unsigned char[kPiece]) {}
  unsigned char* Data() { return big_ ? big_.get() : small_; }
  std::size_t Size() const { return big_ ? kPiece : kSmallPiece; }

 private:
  std::unique_ptr<unsigned char[]> big_;
  unsigned char small_[kSmallPiece];
};

}  // namespace

void WrittenRegions::Wrote(const unsigned char* bytes, std::size_t n, std::int64_t at, int fd) {
  if (n == 0) return;
  const std::int64_t to = at + static_cast<std::int64_t>(n);
  if (at < 0 || to < at) {
    failed_ = true;  // a write nowhere known: the file cannot be vouched for
    return;
  }
  inOrder_ = inOrder_ && at == end_;
  // The runs it lands on: one covered whole goes, one covered in part is cut.
  auto run = runs_.upper_bound(at);
  if (run != runs_.begin() && std::prev(run)->second.end > at) --run;
  while (run != runs_.end() && run->first < to) {
    const auto next = std::next(run);
    if (run->first >= at && run->second.end <= to)
      runs_.erase(run);
    else
      Cut(run, at, to, fd);
    run = next;
  }
  if (held_ && to <= kHeldWhole) {
    if (static_cast<std::int64_t>(bytes_.size()) < to) bytes_.resize(static_cast<std::size_t>(to), '\0');
    std::memcpy(bytes_.data() + at, bytes, n);
  } else if (held_) {
    held_ = false;
    std::string().swap(bytes_);
  }
  end_ = std::max(end_, to);
  // Appended to the run it follows, but after a placeholder of zeros.
  const bool zeros = AllZeros(bytes, n);
  auto after = runs_.lower_bound(at);
  if (after != runs_.begin()) {
    Run& before = std::prev(after)->second;
    if (before.end == at && !(before.zeros && !zeros)) {
      before.crc = Crc(before.crc, bytes, n);
      before.end = to;
      before.zeros = before.zeros && zeros;
      return;
    }
  }
  runs_[at] = Run{to, Crc(0, bytes, n), zeros};
}

void WrittenRegions::Cut(std::map<std::int64_t, Run>::iterator run, std::int64_t from, std::int64_t to, int fd) {
  const std::int64_t start = run->first;
  const Run whole = run->second;
  const std::int64_t leftEnd = std::max(start, from), rightStart = std::min(whole.end, to);
  std::uint32_t left = 0, middle = 0, right = 0;
  // What stays of it is known by its bytes as the file holds them, once
  // those prove to be the ones written.
  if (!CrcOf(start, leftEnd, fd, left) || !CrcOf(leftEnd, rightStart, fd, middle) ||
      !CrcOf(rightStart, whole.end, fd, right) ||
      Joined(Joined(left, middle, rightStart - leftEnd), right, whole.end - rightStart) != whole.crc)
    failed_ = true;
  if (start < from)
    run->second = Run{from, left, whole.zeros};
  else
    runs_.erase(run);
  if (whole.end > to) runs_[to] = Run{whole.end, right, whole.zeros};
}

bool WrittenRegions::CrcOf(std::int64_t from, std::int64_t to, int fd, std::uint32_t& crc) const {
  crc = 0;
  if (to <= from) return true;
  if (held_ && to <= static_cast<std::int64_t>(bytes_.size())) {
    crc = Crc(0, reinterpret_cast<const unsigned char*>(bytes_.data()) + from, static_cast<std::size_t>(to - from));
    return true;
  }
  unsigned char piece[kSmallPiece];
  for (std::int64_t at = from; at < to;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(to - at, static_cast<std::int64_t>(sizeof piece)));
    if (ReadAt(fd, piece, n, at) != static_cast<std::int64_t>(n)) return false;
    crc = Crc(crc, piece, n);
    at += static_cast<std::int64_t>(n);
  }
  return true;
}

bool ReadBackAsWritten(int fd, const WrittenRegions& told, bool flushed) {
  if (told.Failed()) return false;
  bool whole = true;
  {
    DiskPlayed& played = Played();
    const std::lock_guard lock(played.mutex);
    whole = played.whole;
  }
  const std::int64_t end = whole ? told.End() : std::min(told.End(), kHeadBytes);
  if (flushed) {
    // Written back already (the save flushed it): what the system held of
    // it goes, and the reads below reach the disk.
    ::posix_fadvise(fd, 0, whole ? 0 : static_cast<off_t>(end), POSIX_FADV_DONTNEED);
    TellDropped();
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  Piece piece;
  std::int64_t at = 0;
  for (const auto& [start, run] : told.Runs()) {
    if (start >= end) break;
    if (start != at) return false;  // bytes its writer never told of
    const std::int64_t stop = std::min(run.end, end);
    std::uint32_t crc = 0;
    while (at < stop) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(stop - at, static_cast<std::int64_t>(piece.Size())));
      if (ReadBackPiece(fd, piece.Data(), n, at) != static_cast<std::int64_t>(n)) return false;
      crc = Crc(crc, piece.Data(), n);
      at += static_cast<std::int64_t>(n);
    }
    if (stop == run.end && crc != run.crc) return false;
  }
  if (at != end) return false;
  // No byte past what was written.
  unsigned char past = 0;
  return !whole || ReadBackPiece(fd, &past, 1, end) == 0;
}

bool WriteHeldInOneGo(int fd, const WrittenRegions& told, bool flush) {
  // Over what lies there, not after cutting it to nothing: fusefat refuses
  // to write a file cut so (EPERM).
  const std::string& bytes = told.HeldBytes();
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || (status.st_size > told.End() && ::ftruncate(fd, told.End()) != 0)) return false;
  return !flush || ::fsync(fd) == 0;
}

ReadBackDisk SetReadBackDisk(ReadBackDisk disk) {
  DiskPlayed& played = Played();
  const std::lock_guard lock(played.mutex);
  std::swap(played.disk, disk);
  return disk;
}

HeadChange SetHeadReadBack(HeadChange change) {
  DiskPlayed& played = Played();
  const std::lock_guard lock(played.mutex);
  std::swap(played.head, change);
  return change;
}

bool SetWholeReadBack(bool whole) {
  DiskPlayed& played = Played();
  const std::lock_guard lock(played.mutex);
  return std::exchange(played.whole, whole);
}

}  // namespace detail

SaveTemporary::SaveTemporary(int fd, std::string path)
    : fd_(fd),
      path_(std::move(path)),
      heldInMemory_(FileSystemHeldInMemory(fd)),
      written_(std::make_unique<detail::WrittenRegions>()) {}

SaveTemporary::~SaveTemporary() = default;

void SaveTemporary::Wrote(const void* bytes, std::size_t n, std::int64_t at) {
  written_->Wrote(static_cast<const unsigned char*>(bytes), n, at, fd_);
}

bool WriteAllTo(SaveTemporary& temporary, std::string_view bytes) {
  const off_t at = ::lseek(temporary.Descriptor(), 0, SEEK_CUR);
  if (at < 0 || !temporary.GrowTo(at + static_cast<std::int64_t>(bytes.size())) ||
      !WriteAllTo(temporary.Descriptor(), bytes))
    return false;
  temporary.Wrote(bytes.data(), bytes.size(), at);
  return true;
}

}  // namespace platform
