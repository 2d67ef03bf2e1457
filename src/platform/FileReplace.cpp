// The one way the program replaces a file the user named: the folder
// walked to once, then a temporary beside the file made, written, checked
// and renamed through that folder's descriptor.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/Descriptor.h"
#include "platform/File.h"
#include "platform/FileTrust.h"
#include "platform/FolderWalk.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"
#include "platform/detail/SaveSweep.h"

namespace platform {
namespace {

constexpr std::string_view kSaveTempSuffix = ".tmp";

std::string ErrnoText(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The process's file creation mask, read without changing it (umask() can
// only be read by setting it, which would race with other threads).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

FileStamp StampOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

FolderStamp FolderStampOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

SaveRefusal RefusalOf(WalkStop stop) {
  switch (stop) {
    case WalkStop::kForeignLink: return SaveRefusal::kForeignLink;
    case WalkStop::kNotAFile: return SaveRefusal::kNotAFile;
    case WalkStop::kNone:
    case WalkStop::kFailed:
    case WalkStop::kUnsafe: break;
  }
  return SaveRefusal::kNone;
}

// A new file ".NAME.XXXXXX.tmp" in the folder, locked (flock) from the
// moment it is known to be ours until the answered descriptor closes, so
// that the clean-up of another process can tell it from one a killed
// process left: a file that clean-up took first is let go and another
// name tried. Invalid when no file can be made.
Descriptor MakeLockedTemporary(int folderFd, const std::string& fileName, std::string& outName) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    outName = UniqueName("." + fileName + ".", kSaveTempSuffix);
    Descriptor fd(::openat(folderFd, outName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.IsOpen()) {
      if (errno == EEXIST) continue;
      return {};
    }
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 && StillAtIn(fd.Get(), folderFd, outName)) return fd;
  }
  errno = EEXIST;
  return {};
}

// Renames `from` to `to` in the folder only while nothing is at `to`
// (EEXIST otherwise), in one step: a hard link where the file system cannot
// rename so.
bool RenameToNewName(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
  ::unlinkat(folder, from.c_str(), 0);
  return true;
}

// Removes the temporary when the save did not finish, and only while the
// name is still the file made for it.
class TemporaryGuard {
 public:
  TemporaryGuard(int fd, int folderFd, const std::string& name) : fd_(fd), folderFd_(folderFd), name_(name) {}
  ~TemporaryGuard() {
    if (!kept_ && StillAtIn(fd_, folderFd_, name_)) ::unlinkat(folderFd_, name_.c_str(), 0);
  }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;
  void Keep() { kept_ = true; }

 private:
  int fd_;
  int folderFd_;
  const std::string& name_;
  bool kept_ = false;
};

// Whether the file at the name is still the one the save was asked to
// replace (or none).
bool StillUnchanged(int folderFd, const std::string& name, const FileStamp& since) {
  struct stat now {};
  return ::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || StampOf(now) == since;
}

}  // namespace

SaveTemporary::~SaveTemporary() {
  if (workFd_ < 0) return;
  if (StillAtIn(workFd_, folderFd_, workName_)) detail::RemoveFolderAt(folderFd_, workName_);
  ::close(workFd_);
}

std::string SaveTemporary::MakeWorkFolder() {
  if (workFd_ >= 0) return {};  // one for each save
  const std::string fileName = FileNameOf(path_);
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Named as a temporary of the file: the sweep knows it by the same form.
    std::string name = UniqueName(fileName.substr(0, fileName.size() - kUniqueLetters - kSaveTempSuffix.size()),
                                  kSaveTempSuffix);
    if (::mkdirat(folderFd_, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    platform::Descriptor folder(::openat(folderFd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!folder.IsOpen() || ::fstat(folder.Get(), &status) != 0 || !OnlyUserCanUse(status, ::geteuid()) ||
        ::flock(folder.Get(), LOCK_EX | LOCK_NB) != 0 || !StillAtIn(folder.Get(), folderFd_, name)) {
      // Not what was made (or taken meanwhile): the empty folder goes.
      if (folder.IsOpen() && StillAtIn(folder.Get(), folderFd_, name))
        ::unlinkat(folderFd_, name.c_str(), AT_REMOVEDIR);
      return {};
    }
    if (marked_) detail::PutSaveMark(folder.Get());
    const std::string through = PathThroughDescriptor(folder.Get());
    workFd_ = folder.Release();
    workName_ = std::move(name);
    return through;
  }
  return {};
}

std::optional<FileStamp> StampOfFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return StampOf(status);
}

std::optional<FolderStamp> StampOfFolderHolding(const std::string& path) {
  FileInFolder file;
  WalkResult walked;
  if (!FindFileSafely(path, file, walked)) return std::nullopt;
  return FolderStampOf(file.folderStatus);
}

bool SaveFileSafely(const std::string& target, const FileWriter& write, std::string* error,
                    const SaveOptions& options) {
  SaveRefusal refused = SaveRefusal::kNone;
  struct ReportRefusal {
    const SaveOptions& options;
    const SaveRefusal& refused;
    ~ReportRefusal() {
      if (options.refusal != nullptr) *options.refusal = refused;
    }
  } report{options, refused};

  // The folder walked to once; from here on only its descriptor is used.
  FileInFolder file;
  WalkResult walked;
  if (!FindFileSafely(target, file, walked)) {
    refused = RefusalOf(walked.stop);
    SetError(error, walked.stop == WalkStop::kFailed ? "Cannot save " + target + ": " + walked.reason : walked.reason);
    errno = walked.errorNumber;
    return false;
  }
  if (options.newFileMode && (file.exists || file.followedLink)) {
    errno = EEXIST;
    SetError(error, target + " exists already; it was left as it is.");
    return false;
  }
  const int folder = file.folder.Get();
  if (options.folderSince && !(FolderStampOf(file.folderStatus) == *options.folderSince)) {
    refused = SaveRefusal::kChangedOnDisk;
    errno = ESTALE;
    SetError(error, "The folder of " + target + " is no longer the one it was read from; nothing was written.");
    return false;
  }
  const bool durable = options.kind == SaveKind::kDocument;
  if (durable) detail::RemoveStaleTemporaries(folder);
  std::string tempName;
  const Descriptor held = MakeLockedTemporary(folder, file.name, tempName);
  if (!held.IsOpen()) {
    SetError(error, ErrnoText("Cannot create a temporary file beside", target));
    return false;
  }
  TemporaryGuard guard(held.Get(), folder, tempName);
  // Marked as soon as it is made: a save killed from here on leaves a
  // temporary the next save can prove to be this program's.
  if (durable) detail::PutSaveMark(held.Get());
  const mode_t mode = options.newFileMode ? (*options.newFileMode & 0777)
                     : file.exists        ? (file.status.st_mode & 0777)
                                          : (0666 & ~CurrentUmask());
  {
    const std::string folderPath = FolderOf(target);
    SaveTemporary temporary(held.Get(), folder, JoinPath(folderPath, tempName), durable);
    if (!write(temporary)) {
      SetError(error, "Writing " + target + " failed; the previous file is unchanged.");
      return false;
    }
  }
  // Nothing but this save may have put another file at the temporary's
  // name meanwhile; if something did, it is not what was written.
  if (!StillAtIn(held.Get(), folder, tempName)) {
    errno = EEXIST;
    SetError(error, "The temporary file beside " + target + " was replaced while it was written; nothing was saved.");
    return false;
  }
  if (::fchmod(held.Get(), mode) != 0 || (durable && ::fsync(held.Get()) != 0)) {
    SetError(error, ErrnoText("Cannot finish", target));
    return false;
  }
  if (options.unchangedSince && !StillUnchanged(folder, file.name, *options.unchangedSince)) {
    refused = SaveRefusal::kChangedOnDisk;
    errno = ESTALE;
    SetError(error, target + " was changed by another program; it was left as it is.");
    return false;
  }
  const bool renamed = options.newFileMode ? RenameToNewName(folder, tempName, file.name)
                                           : ::renameat(folder, tempName.c_str(), folder, file.name.c_str()) == 0;
  if (!renamed) {
    SetError(error, ErrnoText("Cannot replace", target));
    return false;
  }
  guard.Keep();
  struct stat written {};
  if (options.written != nullptr && ::fstat(held.Get(), &written) == 0) *options.written = StampOf(written);
  if (options.writtenFolder != nullptr) *options.writtenFolder = FolderStampOf(file.folderStatus);
  return true;
}

bool WriteFileSafely(const std::string& target, std::string_view bytes, std::string* error,
                     const SaveOptions& options) {
  return SaveFileSafely(
      target, [bytes](SaveTemporary& temporary) { return WriteAllTo(temporary.Descriptor(), bytes); }, error,
      options);
}

bool CopyFileSafely(const std::string& source, const std::string& target, std::string* error,
                    const SaveOptions& options) {
  int from = -1;
  try {
    from = OpenRegularFile(source, O_RDONLY);
  } catch (const FileError& e) {
    SetError(error, e.what());
    return false;
  }
  const Descriptor closeFrom(from);
  return SaveFileSafely(
      target,
      [from](SaveTemporary& temporary) {
        std::vector<char> piece(std::size_t{1} << 20);
        for (;;) {
          const ssize_t n = ::read(from, piece.data(), piece.size());
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return n == 0;
          if (!WriteAllTo(temporary.Descriptor(), std::string_view(piece.data(), static_cast<std::size_t>(n))))
            return false;
        }
      },
      error, options);
}

}  // namespace platform
