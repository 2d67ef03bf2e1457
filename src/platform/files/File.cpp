#include "platform/files/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

#include "platform/files/TempFiles.h"
#include "platform/files/detail/AheadBytes.h"
#include "platform/process/Memory.h"

namespace platform {
namespace {

std::string Describe(const std::string& operation, const std::string& path, int errorNumber) {
  std::string text = operation + " \"" + path + "\"";
  if (errorNumber != 0) text += ": " + std::string(std::strerror(errorNumber));
  return text;
}

}  // namespace

// A stream's state: the source, the bytes made ahead of the position (or
// every byte made, for a stream that keeps them), and the position.
struct File::Stream {
  std::unique_ptr<FileSource> source;
  detail::AheadBytes ahead;  // made and not yet read (kept: every byte made)
  std::int64_t position = 0;
  bool keep = false;
  bool outOfMemory = false;

  std::size_t Held() const { return ahead.Held(); }

  // Makes bytes ahead until `want` are held or the source ends.
  void Hold(std::size_t want) {
    try {
      ahead.Fill(*source, want);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  }

  std::size_t Read(void* destination, std::size_t n) {
    auto* out = static_cast<char*>(destination);
    if (keep) Hold(n);
    const std::size_t held = std::min(n, Held());
    ahead.Read(out, held, !keep);
    const std::size_t got = held + (n > held && !keep ? source->Pull(out + held, n - held) : 0);
    position += static_cast<std::int64_t>(got);
    return got;
  }

  // Goes back to `target`, among the bytes kept.
  bool Back(std::int64_t target) {
    const std::int64_t back = position - target;
    if (!keep || back > static_cast<std::int64_t>(ahead.ReadAndHeld())) return false;
    ahead.Back(static_cast<std::size_t>(back));
    position = target;
    return true;
  }
};

// A stream's source with the bytes made ahead of it first.
class HeldThenSource : public FileSource {
 public:
  HeldThenSource(detail::AheadBytes held, std::unique_ptr<FileSource> rest)
      : held_(std::move(held)), rest_(std::move(rest)) {}
  std::size_t Pull(void* destination, std::size_t n) override {
    auto* out = static_cast<char*>(destination);
    const std::size_t first = std::min(n, held_.Held());
    held_.Read(out, first, true);
    // Never made again: its memory goes back at once.
    if (held_.Held() == 0) held_.Clear();
    return first + (n > first ? rest_->Pull(out + first, n - first) : 0);
  }
  std::int64_t MostLeft() const override { return static_cast<std::int64_t>(held_.Held()) + rest_->MostLeft(); }
  bool RanOutOfMemory() const override { return rest_->RanOutOfMemory(); }

 private:
  detail::AheadBytes held_;
  std::unique_ptr<FileSource> rest_;
};

FileError::FileError(const std::string& operation, const std::string& path, int errorNumber)
    : std::runtime_error(Describe(operation, path, errorNumber)), path_(path), errorNumber_(errorNumber) {}

FileError::FileError(const std::string& message, const std::string& path, int errorNumber, bool notRegular)
    : std::runtime_error(message), path_(path), errorNumber_(errorNumber), notRegular_(notRegular) {}

FileError FileError::NotRegularFile(const std::string& path, const std::string& kind) {
  // A folder keeps the system's own number for it; the others have none of
  // their own, and must not read as success or a full disk.
  const int number = kind == "a folder" ? EISDIR : EINVAL;
  return FileError("cannot open \"" + path + "\": it is " + kind + ", not a regular file", path, number, true);
}

namespace {

// What the mode names when it is not a regular file.
std::string KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

// Whether a descriptor of that mode may be kept for the access asked.
bool Acceptable(mode_t mode, int flags) {
  if (S_ISREG(mode)) return true;
  return (flags & O_ACCMODE) != O_RDONLY && S_ISCHR(mode);
}

}  // namespace

std::string NonRegularKind(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return {};
  return KindOfMode(info.st_mode);
}

int OpenRegularFile(const std::string& path, int flags, int mode) {
  // What the program writes is a file it made or a temporary beside the
  // user's file (SaveFileSafely): a link at that name is someone else's.
  if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0) flags |= O_NOFOLLOW;
  // Looked at before opening: opening a device may itself do something
  // (a tape rewinds), and a FIFO must never be waited on.
  struct stat before;
  if (::stat(path.c_str(), &before) == 0 && !Acceptable(before.st_mode, flags))
    throw FileError::NotRegularFile(path, KindOfMode(before.st_mode));
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A FIFO put there since it was looked at, with no reader, answers ENXIO.
    const int error = errno;
    if (error == ENXIO && ::stat(path.c_str(), &before) == 0 && !Acceptable(before.st_mode, flags))
      throw FileError::NotRegularFile(path, KindOfMode(before.st_mode));
    throw FileError("cannot open", path, error);
  }
  // And again through the descriptor: the path may name something else now.
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw FileError("cannot open", path, error);
  }
  if (!Acceptable(info.st_mode, flags)) {
    ::close(fd);
    throw FileError::NotRegularFile(path, KindOfMode(info.st_mode));
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    throw FileError("cannot open", path, error);
  }
  return fd;
}

File::File() = default;

File::File(const std::string& path, Mode mode) { Open(path, mode); }

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

void File::OpenSource(std::unique_ptr<FileSource> source, const std::string& path, bool keep) {
  if (IsOpen()) throw FileError("cannot open a second file on", path, 0);
  if (!source) throw FileError("cannot open", path, EINVAL);
  stream_ = std::make_unique<Stream>();
  stream_->source = std::move(source);
  stream_->keep = keep;
  mode_ = Mode::kRead;
  path_ = path;
}

bool File::HasBytesAhead(std::int64_t n) {
  RequireOpen("cannot read");
  if (n <= 0) return true;
  if (!stream_) return n <= GetLength() - GetPosition();
  Stream& stream = *stream_;
  const auto held = static_cast<std::int64_t>(stream.Held());
  if (n <= held) return true;
  if (n - held > stream.source->MostLeft()) return false;
  stream.Hold(static_cast<std::size_t>(n));
  return static_cast<std::int64_t>(stream.Held()) >= n;
}

std::int64_t File::BytesKnownAhead() const {
  RequireOpen("cannot measure");
  if (sink_ != nullptr || mode_ != Mode::kRead) return 0;
  if (stream_) return static_cast<std::int64_t>(stream_->Held());
  return std::max<std::int64_t>(GetLength() - GetPosition(), 0);
}

bool File::Peek(void* destination, std::size_t n) {
  if (!HasBytesAhead(static_cast<std::int64_t>(n))) return false;
  if (stream_) {
    stream_->ahead.Copy(destination, n);
    return true;
  }
  const std::int64_t at = GetPosition();
  const bool read = Read(destination, n) == n;
  Seek(at);
  return read;
}

bool File::StreamRanOutOfMemory() const {
  return stream_ && (stream_->outOfMemory || stream_->source->RanOutOfMemory());
}

std::unique_ptr<FileSource> File::ReleaseSource() {
  if (!stream_) return nullptr;
  const std::unique_ptr<Stream> stream = std::move(stream_);
  return std::make_unique<HeldThenSource>(std::move(stream->ahead), std::move(stream->source));
}

void File::Open(const std::string& path, Mode mode) {
  if (IsOpen()) throw FileError("cannot open a second file on", path, 0);
  fd_ = OpenRegularFile(path, mode == Mode::kRead ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC);
  mode_ = mode;
  path_ = path;
  // A file of the program's own kept in memory (its temporary folder on a
  // tmpfs) asks the room before it grows, as a save's temporary does.
  if (mode == Mode::kCreateWrite && FileSystemHeldInMemory(fd_)) {
    ownInMemory_ = std::make_unique<SaveTemporary>(fd_, path);
    temporary_ = ownInMemory_.get();
  }
}

void File::OpenDescriptor(int fd, const std::string& path) {
  if (IsOpen()) throw FileError("cannot open a second file on", path, 0);
  fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) throw FileError("cannot open", path, errno);
  mode_ = Mode::kCreateWrite;
  path_ = path;
}

void File::OpenTemporary(SaveTemporary& temporary) {
  OpenDescriptor(temporary.Descriptor(), temporary.Path());
  temporary_ = &temporary;
}

void File::OpenBytes(std::string_view bytes, const std::string& path) {
  if (IsOpen()) throw FileError("cannot open a second file on", path, 0);
  inMemory_ = true;
  bytes_ = bytes;
  bytesPos_ = 0;
  mode_ = Mode::kRead;
  path_ = path;
}

void File::OpenSink(FileSink& sink, const std::string& path) {
  if (IsOpen()) throw FileError("cannot open a second file on", path, 0);
  sink_ = &sink;
  sinkPosition_ = 0;
  mode_ = Mode::kCreateWrite;
  path_ = path;
}

void File::RequireOpen(const char* operation) const {
  if (!IsOpen()) throw FileError(operation, path_, EBADF);
}

std::size_t File::Read(void* destination, std::size_t n) {
  RequireOpen("cannot read");
  if (sink_ != nullptr) throw FileError("cannot read", path_, EBADF);
  if (stream_) return stream_->Read(destination, n);
  if (inMemory_) {
    // A position beyond the end (seeking there is allowed) reads nothing.
    const std::size_t from = std::min(bytesPos_, bytes_.size());
    const std::size_t got = std::min(n, bytes_.size() - from);
    if (got > 0) std::memcpy(destination, bytes_.data() + from, got);
    bytesPos_ = from + got;
    return got;
  }
  auto* out = static_cast<unsigned char*>(destination);
  std::size_t done = 0;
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
  if (inMemory_ || stream_) throw FileError("cannot write", path_, EBADF);
  if (sink_ != nullptr) {
    sink_->Take(source, n);
    sinkPosition_ += static_cast<std::int64_t>(n);
    return;
  }
  const auto* in = static_cast<const unsigned char*>(source);
  if (temporary_ != nullptr) {
    // Where it lands is asked each time: a library may move the position
    // through the descriptor (Descriptor) too.
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    // A file kept in memory is memory: the room is asked before it grows.
    if (at >= 0 && !temporary_->GrowTo(at + static_cast<std::int64_t>(n)))
      throw FileError("cannot write", path_, ENOMEM);
    // (A position that cannot be told fails the save: its bytes are not known.)
    temporary_->Wrote(in, n, at);
  }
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
  if (sink_ != nullptr) {
    if (offset != (origin == Origin::kBegin ? sinkPosition_ : 0)) throw FileError("cannot seek in", path_, ESPIPE);
    return sinkPosition_;
  }
  if (stream_) {
    const std::int64_t base = origin == Origin::kBegin     ? 0
                              : origin == Origin::kCurrent ? stream_->position
                                                           : GetLength();
    const std::int64_t target = base + offset;
    if (target < stream_->position && !stream_->Back(target)) throw FileError("cannot seek back in", path_, ESPIPE);
    // Forwards by reading: a stream that ends first stops at its end.
    char piece[16384];
    while (stream_->position < target) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(target - stream_->position, sizeof piece));
      if (stream_->Read(piece, want) < want) break;
    }
    return stream_->position;
  }
  if (inMemory_) {
    const std::int64_t base = origin == Origin::kBegin     ? 0
                              : origin == Origin::kCurrent ? static_cast<std::int64_t>(bytesPos_)
                                                           : static_cast<std::int64_t>(bytes_.size());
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
  if (sink_ != nullptr) return sinkPosition_;
  if (stream_) return stream_->position;
  if (inMemory_) return static_cast<std::int64_t>(bytesPos_);
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) throw FileError("cannot tell the position of", path_, errno);
  return at;
}

std::int64_t File::GetLength() const {
  RequireOpen("cannot measure");
  if (sink_ != nullptr) return sinkPosition_;
  if (stream_) {
    const std::int64_t most = stream_->source->MostLeft();
    stream_->Hold(stream_->Held() + static_cast<std::size_t>(std::max<std::int64_t>(most, 0)));
    return stream_->position + static_cast<std::int64_t>(stream_->Held());
  }
  if (inMemory_) return static_cast<std::int64_t>(bytes_.size());
  struct stat info;
  if (::fstat(fd_, &info) != 0) throw FileError("cannot measure", path_, errno);
  return info.st_size;
}

void File::Flush() {
  RequireOpen("cannot flush");
  if (mode_ == Mode::kRead || fd_ < 0) return;
  if (::fsync(fd_) != 0 && errno != EINVAL) throw FileError("cannot flush", path_, errno);
}

void File::StartWriteBack(std::int64_t offset, std::int64_t n) {
  RequireOpen("cannot flush");
  if (mode_ == Mode::kRead || n <= 0) return;
  // Only a head start: whatever goes wrong here, Flush meets again.
  ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
}

void File::Close() {
  if (sink_ != nullptr) {
    sink_ = nullptr;
    return;
  }
  if (stream_) {
    stream_.reset();
    return;
  }
  if (inMemory_) {
    inMemory_ = false;
    bytes_ = {};
    bytesPos_ = 0;
    return;
  }
  temporary_ = nullptr;
  ownInMemory_.reset();
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  // POSIX leaves the descriptor closed even when close() reports EINTR.
  if (::close(fd) != 0 && errno != EINTR) throw FileError("cannot close", path_, errno);
}

std::size_t ReadyStreamBlocks(std::size_t count) noexcept {
  return ReadyLargeBlocks(kStreamBlockBytes, KeptLargeBlockBytes() + count * kStreamBlockBytes);
}

namespace {

// A C stream that owns the descriptor, or null (the descriptor closed,
// errno kept).
std::FILE* StreamOwning(int fd, const char* mode) {
  std::FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

}  // namespace

std::FILE* OpenDescriptorStream(int fd, const char* mode) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return copy < 0 ? nullptr : StreamOwning(copy, mode);
}

std::FILE* OpenWriteStream(File& file) {
  cookie_io_functions_t calls{};
  calls.write = [](void* cookie, const char* bytes, std::size_t n) -> ssize_t {
    try {
      static_cast<File*>(cookie)->Write(bytes, n);
      return static_cast<ssize_t>(n);
    } catch (const FileError& error) {
      errno = error.ErrorNumber() != 0 ? error.ErrorNumber() : EIO;
      return -1;
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      return -1;
    }
  };
  return ::fopencookie(&file, "wb", calls);
}

std::FILE* OpenFileStream(const std::string& path, const char* mode) {
  const std::string_view asked(mode);
  const int flags = asked == "rb" ? O_RDONLY : asked == "r+b" ? O_RDWR : O_WRONLY | O_CREAT | O_TRUNC;
  int fd = -1;
  try {
    fd = OpenRegularFile(path, flags);
  } catch (const FileError& error) {
    errno = error.ErrorNumber() != 0 ? error.ErrorNumber() : EINVAL;
    return nullptr;
  }
  return StreamOwning(fd, mode);
}

bool WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out, std::int64_t limit) {
  out.clear();
  try {
    File file(path, File::Mode::kRead);
    const std::int64_t length = file.GetLength();
    if (length > limit) return false;
    // One byte more than it claims, to see a file that grew meanwhile.
    out.resize(static_cast<std::size_t>(length) + 1);
    std::size_t got = file.Read(out.data(), out.size());
    while (got == out.size() && static_cast<std::int64_t>(got) <= limit) {
      out.resize(std::min<std::size_t>(out.size() * 2, static_cast<std::size_t>(limit) + 1));
      got += file.Read(out.data() + got, out.size() - got);
    }
    if (static_cast<std::int64_t>(got) > limit) {
      out.clear();
      return false;
    }
    out.resize(got);
    return true;
  } catch (const FileError&) {
    out.clear();
    return false;
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
}

mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned long mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %lo", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  int answer[2];
  if (::pipe2(answer, O_CLOEXEC) != 0) return 077;
  const pid_t child = ::fork();
  if (child == 0) {
    // Only what is safe in the child of a process with threads.
    const mode_t mask = ::umask(0);
    (void)!::write(answer[1], &mask, sizeof mask);
    ::_exit(0);
  }
  ::close(answer[1]);
  mode_t mask = 077;
  if (child > 0) {
    mode_t read = 0;
    if (::read(answer[0], &read, sizeof read) == static_cast<ssize_t>(sizeof read)) mask = read & 0777;
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(answer[0]);
  return mask;
}

bool IsFullDiskError(int errorNumber) { return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG; }

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // A new descriptor takes the lowest free number: this one. Where there
    // is no /dev/null, the root folder as a path holds the number, and
    // reading or writing it fails.
    int held = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (held < 0) held = ::open("/", O_PATH | O_DIRECTORY);
    if (held >= 0 && held != fd) ::close(held);
  }
}

}  // namespace platform
