#pragma once
// A plain unbuffered file on a POSIX descriptor: the base of the engine's
// buffered stream and of every other reader and writer of stored files.
// Opening, reading, writing, seeking and closing errors are thrown as
// FileError; reaching the end of the file is not an error (Read answers the
// count it got). A file may also be bytes already in memory, read as if
// they were on disk (a member of a package read without a copy on disk),
// bytes made as they are read (a member inflated as its reader asks), or
// bytes taken as they are written (a member deflated into its package).
//
// This is the one door through which the program opens a file someone
// named (a page, a picture, a library file, the preferences): opening never
// waits (a FIFO without a writer, a device) and takes only regular files.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SaveTemporary;

// A failed file operation: what was attempted, on which path, and the
// system's error number (0 when there is none).
class FileError : public std::runtime_error {
 public:
  FileError(const std::string& operation, const std::string& path, int errorNumber);

  // Opening refused a path that names no regular file: what it names ("a
  // folder", "a FIFO", "a socket", "a device") is in the message.
  static FileError NotRegularFile(const std::string& path, const std::string& kind);

  const std::string& Path() const { return path_; }
  int ErrorNumber() const { return errorNumber_; }
  bool IsNotRegularFile() const { return notRegular_; }

 private:
  FileError(const std::string& message, const std::string& path, int errorNumber, bool notRegular);

  std::string path_;
  int errorNumber_;
  bool notRegular_ = false;
};

// What a path names when it is not a regular file ("a folder", "a FIFO",
// "a socket", "a device"), following symbolic links; empty for a regular
// file and for a path where nothing is.
std::string NonRegularKind(const std::string& path);

// Opens a descriptor on a regular file, never waiting: the path is looked
// at first (a device is never opened), then opened with O_NONBLOCK and
// looked at again through the descriptor (it may have changed in between),
// and O_NONBLOCK taken off. `flags` are open(2)'s (O_CLOEXEC and O_NOCTTY
// are added). Throws FileError for what cannot be opened and for anything
// that is not a regular file, with nothing opened. Writing also takes a
// character device (the system's sinks, /dev/null and /dev/full): nothing
// writes straight to a file the user named (saves write a temporary beside
// it and rename it into place), and a character device never waits for a
// reader. Writing never follows a symbolic link at the name itself
// (O_NOFOLLOW): what the program writes is a file it made or a temporary
// beside the user's file.
int OpenRegularFile(const std::string& path, int flags, int mode = 0666);

// Bytes made as they are read: a package's member inflated as far as its
// reader asks, and no further.
class FileSource {
 public:
  virtual ~FileSource() = default;
  // Up to n of the next bytes into `destination`: fewer only where the
  // bytes end, or where they cannot be made (damage, a bound reached, no
  // memory: the source keeps why). Throws nothing.
  virtual std::size_t Pull(void* destination, std::size_t n) = 0;
  // The most bytes still to come: a bound, not a promise.
  virtual std::int64_t MostLeft() const = 0;
  // Whether the bytes stopped early for want of memory.
  virtual bool RanOutOfMemory() const { return false; }
};

// Bytes taken as they are written: a package's member deflated on its way
// into the package.
class FileSink {
 public:
  virtual ~FileSink() = default;
  // Takes all n bytes, or throws FileError (a full disk under the package).
  virtual void Take(const void* source, std::size_t n) = 0;
};

class File {
 public:
  enum class Mode {
    kRead,         // existing file, read only
    kCreateWrite,  // created, or truncated when it exists; write only
  };
  enum class Origin { kBegin, kCurrent, kEnd };

  File();
  // Opens at once; throws FileError when the file cannot be opened or is
  // no regular file (OpenRegularFile).
  File(const std::string& path, Mode mode);
  // Closes without reporting errors; call Close first to see them.
  virtual ~File();

  File(const File&) = delete;
  File& operator=(const File&) = delete;

  void Open(const std::string& path, Mode mode);
  // Opens a copy of a descriptor open for writing (a save's temporary,
  // written through its descriptor only): `path` names it in errors only.
  void OpenDescriptor(int fd, const std::string& path);
  // The same on a save's temporary (its descriptor, named in errors by its
  // path), told of every write (SaveTemporary::Wrote), so that the save
  // reads the file back whole against them.
  void OpenTemporary(SaveTemporary& temporary);
  // Opens the bytes for reading as the file at `path` (named in errors
  // only). The caller keeps them alive and unchanged while the file is open;
  // writing throws.
  void OpenBytes(std::string_view bytes, const std::string& path);
  // Opens the source for reading as a file at `path` (named in errors
  // only), from its start onwards: bytes a reader looks ahead at
  // (HasBytesAhead, Peek) are made then and held until they are read.
  // Seeks go forwards only (a seek back throws), unless the file keeps
  // every byte made (`keep`: a package whose members are read in any
  // order), which then costs their memory. Writing throws.
  void OpenSource(std::unique_ptr<FileSource> source, const std::string& path, bool keep = false);
  // Opens for writing into the sink, which the caller keeps alive while the
  // file is open: each write is handed on at once. Seeks go nowhere (only
  // to where the file is), and reading throws.
  void OpenSink(FileSink& sink, const std::string& path);
  bool IsOpen() const { return fd_ >= 0 || inMemory_ || stream_ != nullptr || sink_ != nullptr; }
  // Opened by OpenSource.
  bool IsStream() const { return stream_ != nullptr; }
  // Whether n more bytes can be read from the position. A stream makes
  // them now, unless its source cannot have them.
  bool HasBytesAhead(std::int64_t n);
  // The bytes known to lie ahead of the position without making more: what
  // a stream made ahead and holds, or the rest of a file on disk or in
  // memory. 0 for a file open for writing.
  std::int64_t BytesKnownAhead() const;
  // Copies the next n bytes without reading them; false (nothing copied)
  // when fewer are left.
  bool Peek(void* destination, std::size_t n);
  // Whether a stream's bytes stopped early for want of memory.
  bool StreamRanOutOfMemory() const;
  // A stream's source, with the bytes looked ahead at before it, for a
  // reader that goes on from the position with a file of its own. The file
  // is closed. Null for a file that is no stream.
  std::unique_ptr<FileSource> ReleaseSource();
  // Opened by OpenBytes: no folder on disk holds it.
  bool IsInMemory() const { return inMemory_; }
  // The bytes it was opened on by OpenBytes (empty for a file on disk), for
  // a reader that can use them where they lie instead of a copy.
  std::string_view InMemoryBytes() const { return inMemory_ ? bytes_ : std::string_view(); }
  const std::string& GetPath() const { return path_; }
  // The descriptor of a file on disk (-1 in memory or closed), for a
  // library that reads an opened file itself; the file keeps owning it.
  int Descriptor() const { return fd_; }
  // The save's temporary it was opened on (OpenTemporary), else none.
  SaveTemporary* Temporary() const { return temporary_; }
  Mode GetMode() const { return mode_; }

  // Reads up to n bytes; fewer only at the end of the file.
  std::size_t Read(void* destination, std::size_t n);
  // Writes all n bytes or throws.
  void Write(const void* source, std::size_t n);
  // Moves the file pointer and answers the new position from the start.
  std::int64_t Seek(std::int64_t offset, Origin origin = Origin::kBegin);
  std::int64_t GetPosition() const;
  // A stream's length is known only once it is made to its end, which
  // this does: readers of streams ask HasBytesAhead instead.
  std::int64_t GetLength() const;
  // Makes the written data durable on disk.
  void Flush();
  // Asks the system to begin putting n bytes already written at `offset` on
  // the disk, without waiting; Flush still waits for them and reports their
  // errors.
  void StartWriteBack(std::int64_t offset, std::int64_t n);
  // Closes the descriptor; throws when the system reports a late write
  // error. Closing a closed file does nothing.
  void Close();

 private:
  void RequireOpen(const char* operation) const;

  int fd_ = -1;
  // Bytes opened by OpenBytes, and the position in them.
  bool inMemory_ = false;
  std::string_view bytes_;
  std::size_t bytesPos_ = 0;
  // Opened by OpenSource.
  struct Stream;
  std::unique_ptr<Stream> stream_;
  // Opened by OpenSink, and the bytes handed to it.
  FileSink* sink_ = nullptr;
  std::int64_t sinkPosition_ = 0;
  Mode mode_ = Mode::kRead;
  std::string path_;
  // Opened by OpenTemporary; or by Open for writing a file kept in memory
  // (a tmpfs), whose writes ask the room as a temporary's do.
  SaveTemporary* temporary_ = nullptr;
  std::unique_ptr<SaveTemporary> ownInMemory_;
};

// Streams (File::OpenSource) hold the bytes they make ahead of their
// readers in large blocks of this size (platform/process/Memory.h), all but their
// first few kilobytes. ReadyStreamBlocks readies `count` more of them
// (ReadyLargeBlocks), on any thread ahead of reading many streams: their
// bytes are then written into memory already mapped. Answers the bytes
// readied.
constexpr std::size_t kStreamBlockBytes = std::size_t{2} << 20;
std::size_t ReadyStreamBlocks(std::size_t count) noexcept;

// The same door for a library that reads or writes through C's streams:
// "rb", "r+b" or "wb" on a regular file; null, with errno set (EINVAL for
// what is no regular file), when it cannot be opened.
std::FILE* OpenFileStream(const std::string& path, const char* mode);
// A C stream on a copy of a descriptor the program holds (a save's
// temporary): closing the stream leaves the descriptor open.
std::FILE* OpenDescriptorStream(int fd, const char* mode);
// A C stream that writes through a file open for writing (a package's
// member, File::OpenSink), for a library that writes through C's streams;
// a write the file refuses fails with its error number in errno. Closing
// the stream leaves the file open.
std::FILE* OpenWriteStream(File& file);

// Writes all the bytes at the descriptor's position, going on after an
// interrupted or short write; false (errno set) when a write fails.
bool WriteAllTo(int fd, std::string_view bytes);

// Reads a whole regular file of at most `limit` bytes: false, with `out`
// empty, when it cannot be opened, is no regular file, cannot be read or
// holds more than `limit` bytes (also when it grows past them while read).
bool ReadWholeFile(const std::string& path, std::string& out, std::int64_t limit);

// The process's file creation mask, read without changing it: umask()
// can only be read by setting it, which would race with threads making
// files meanwhile. The system's status of the process (/proc) says it;
// without /proc, a child process reads its own copy by setting it there.
// 077 (a new file the user's alone) when neither answers.
mode_t CurrentUmask();

// Whether a system error number says the disk has no room for what was
// asked: no room for bytes (ENOSPC), the user's share of it used up
// (EDQUOT), or no file left to make (ENOSPC too), or a write past the
// process's file-size limit (EFBIG, as IgnoreFileSizeSignal makes it). The
// one rule by which every write of the program says a full disk.
bool IsFullDiskError(int errorNumber);

// Makes writes beyond the process's file-size limit (ulimit -f) fail with
// EFBIG, reported as a full disk is, instead of ending the process with
// SIGXFSZ in the middle of a save. Called once at start-up.
void IgnoreFileSizeSignal();

// Opens /dev/null on whichever of the standard descriptors (0, 1, 2) the
// process was started without, so that no file it opens later (a page, a
// save's temporary) takes one of their numbers and receives what is
// written to the standard output or error. Called once at start-up,
// before any other file is opened.
void HoldStandardDescriptors();

}  // namespace platform
