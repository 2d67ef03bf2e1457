/*
 * Implements FileError and File. A File holds either a POSIX descriptor (fd_ >= 0) or a borrowed
 * view of bytes (inMemory_), and each operation first passes RequireOpen and then branches on
 * which of the two it holds. Open and OpenBytes refuse an object that is already open, and Close
 * or the destructor returns it to the closed state. Interrupted calls (EINTR) are retried in open,
 * read and write, and failures become a FileError carrying the operation, the path and errno.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform {
namespace {

// Builds the message from its parts: the operation, the quoted path, then ": " and strerror's
// text. With errorNumber 0 the colon part is left off, as in cannot open a second file on "a.txt".
std::string Describe(const std::string& operation, const std::string& path, int errorNumber) {
  std::string text = operation + " \"" + path + "\"";
  if (errorNumber != 0) text += ": " + std::string(std::strerror(errorNumber));
  return text;
}

}  // namespace

FileError::FileError(const std::string& operation, const std::string& path, int errorNumber)
    : std::runtime_error(Describe(operation, path, errorNumber)), path_(path), errorNumber_(errorNumber) {}

File::File(const std::string& path, Mode mode) { Open(path, mode); }

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

void File::Open(const std::string& path, Mode mode) {
  if (IsOpen()) throw FileError("cannot open a second file on", path, 0);
  // Write mode creates a missing file or empties an existing one; the 0666 below is narrowed by
  // the process umask.
  const int flags = mode == Mode::kRead ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw FileError("cannot open", path, errno);
  // A directory opens for reading but fails on the first read: refuse it here.
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw FileError("cannot open", path, EISDIR);
  }
  // The fields are set only after every check has passed, so a throw leaves the object closed.
  fd_ = fd;
  mode_ = mode;
  path_ = path;
}

void File::OpenBytes(std::string_view bytes, const std::string& path) {
  if (IsOpen()) throw FileError("cannot open a second file on", path, 0);
  inMemory_ = true;
  bytes_ = bytes;
  bytesPos_ = 0;
  mode_ = Mode::kRead;
  path_ = path;
}

// A closed object reports EBADF, as the system would for a closed descriptor.
void File::RequireOpen(const char* operation) const {
  if (!IsOpen()) throw FileError(operation, path_, EBADF);
}

std::size_t File::Read(void* destination, std::size_t n) {
  RequireOpen("cannot read");
  if (inMemory_) {
    // A position beyond the end (seeking there is allowed) reads nothing.
    const std::size_t from = std::min(bytesPos_, bytes_.size());
    const std::size_t got = std::min(n, bytes_.size() - from);
    if (got > 0) std::memcpy(destination, bytes_.data() + from, got);
    // Example: with 10 bytes, position 8 and n 5, two bytes are copied and the position becomes
    // 10; from position 15 nothing is copied and the position drops back to 10.
    bytesPos_ = from + got;
    return got;
  }
  auto* out = static_cast<unsigned char*>(destination);
  std::size_t done = 0;
  // Short reads are followed by further reads, so fewer than n bytes come back only when read
  // reports the end of the file.
  while (done < n) {
    const ssize_t got = ::read(fd_, out + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError("cannot read", path_, errno);
    }
    if (got == 0) break;  // end of file
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void File::Write(const void* source, std::size_t n) {
  RequireOpen("cannot write");
  // Bytes opened by OpenBytes are read-only.
  if (inMemory_) throw FileError("cannot write", path_, EBADF);
  const auto* in = static_cast<const unsigned char*>(source);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = ::write(fd_, in + done, n - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      throw FileError("cannot write", path_, errno);
    }
    done += static_cast<std::size_t>(put);
  }
}

std::int64_t File::Seek(std::int64_t offset, Origin origin) {
  RequireOpen("cannot seek");
  if (inMemory_) {
    const std::int64_t base = origin == Origin::kBegin     ? 0
                              : origin == Origin::kCurrent ? static_cast<std::int64_t>(bytesPos_)
                                                           : static_cast<std::int64_t>(bytes_.size());
    // Only a resulting position below zero is rejected. With 10 bytes and kEnd, -12 throws EINVAL
    // and -4 gives 6; positions past the end are accepted.
    if (offset < -base) throw FileError("cannot seek", path_, EINVAL);
    bytesPos_ = static_cast<std::size_t>(base + offset);
    return base + offset;
  }
  const int whence = origin == Origin::kBegin ? SEEK_SET : origin == Origin::kCurrent ? SEEK_CUR : SEEK_END;
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (at < 0) throw FileError("cannot seek", path_, errno);
  return at;
}

std::int64_t File::GetPosition() const {
  RequireOpen("cannot tell the position of");
  if (inMemory_) return static_cast<std::int64_t>(bytesPos_);
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) throw FileError("cannot tell the position of", path_, errno);
  return at;
}

std::int64_t File::GetLength() const {
  RequireOpen("cannot measure");
  if (inMemory_) return static_cast<std::int64_t>(bytes_.size());
  struct stat info;
  if (::fstat(fd_, &info) != 0) throw FileError("cannot measure", path_, errno);
  return info.st_size;
}

void File::Flush() {
  RequireOpen("cannot flush");
  // Read-only files, in-memory ones included, have nothing to sync.
  if (mode_ == Mode::kRead) return;
  // A descriptor that does not support syncing reports EINVAL, which counts as flushed.
  if (::fsync(fd_) != 0 && errno != EINVAL) throw FileError("cannot flush", path_, errno);
}

void File::StartWriteBack(std::int64_t offset, std::int64_t n) {
  RequireOpen("cannot flush");
  // In-memory files are always in kRead mode, so they return here too.
  if (mode_ == Mode::kRead || n <= 0) return;
  // Only a head start: whatever goes wrong here, Flush meets again.
  ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
}

void File::Close() {
  if (inMemory_) {
    inMemory_ = false;
    bytes_ = {};
    bytesPos_ = 0;
    return;
  }
  if (fd_ < 0) return;
  const int fd = fd_;
  // The descriptor is marked closed before close() so that a throw leaves nothing for the
  // destructor to close again.
  fd_ = -1;
  // POSIX leaves the descriptor closed even when close() reports EINTR.
  if (::close(fd) != 0 && errno != EINTR) throw FileError("cannot close", path_, errno);
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace platform
