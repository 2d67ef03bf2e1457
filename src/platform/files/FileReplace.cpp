// The one way the program replaces a file the user named: the folder
// walked to once, then a temporary beside the file made, written, checked
// and renamed through that folder's descriptor.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/File.h"
#include "platform/files/FileTrust.h"
#include "platform/files/FolderWalk.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/SaveJournal.h"
#include "platform/files/detail/SaveSweep.h"

namespace platform {
namespace {

using detail::kSaveTemporarySuffix;
// Tries at a free name for a temporary (each made with O_EXCL).
constexpr int kTemporaryAttempts = 16;

std::string ErrnoText(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The permission bits a new file made in the folder gets: those of a file
// made there without a name, which the umask (or the folder's default
// ACL, which a new file's bits follow instead) cut from 0666; where the
// file system makes no such file, what the process's umask leaves.
mode_t NewFileModeIn(int folderFd) {
  const Descriptor probe(::openat(folderFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666));
  struct stat made {};
  if (probe.IsOpen() && ::fstat(probe.Get(), &made) == 0) return made.st_mode & 0777;
  return 0666 & ~CurrentUmask();
}

FileStamp StampOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

// The folder a save's path names, as a path from "/" for its record
// (names such as ".." and links left to the walk, as the save walked).
std::string AbsoluteFolder(const std::string& folderPath) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folderPath, error);
  return error ? std::string() : absolute.string();
}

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
// that a sweep of killed saves can tell it from one a killed process
// left: a file a sweep took first is let go and another name tried.
// `record`: a document's, whose names are recorded before they are made
// and which carries the save's mark from before its name appears where
// the file system makes files without a name (a kill at any moment leaves
// nothing, or a temporary the next save can prove to be this program's),
// else from just after. Invalid when no file can be made.
Descriptor MakeLockedTemporary(int folderFd, const std::string& fileName, detail::SaveRecord* record,
                               std::string& outName) {
  const std::string prefix = "." + fileName + ".";
  Descriptor unnamed(::openat(folderFd, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600));
  if (unnamed.IsOpen()) {
    if (record != nullptr) detail::PutSaveMark(unnamed.Get());
    const std::string through = PathThroughDescriptor(unnamed.Get());
    if (!through.empty() && ::flock(unnamed.Get(), LOCK_EX | LOCK_NB) == 0) {
      outName = MakeUnderUniqueName(
          prefix, kSaveTemporarySuffix,
          [&](const std::string& name) {
            if (record != nullptr) record->Note(name);
            return ::linkat(AT_FDCWD, through.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
          },
          kTemporaryAttempts);
      if (!outName.empty()) return unnamed;
    }
  }
  // No file without a name here (or it cannot be given one): made by name.
  Descriptor made;
  outName = MakeUnderUniqueName(
      prefix, kSaveTemporarySuffix,
      [&](const std::string& name) {
        if (record != nullptr) record->Note(name);
        made.Reset(::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!made.IsOpen()) return false;
        if (record != nullptr) detail::PutSaveMark(made.Get());
        if (::flock(made.Get(), LOCK_EX | LOCK_NB) == 0 && StillAtIn(made.Get(), folderFd, name)) return true;
        made.Reset();
        errno = EEXIST;  // a sweep took it: another name
        return false;
      },
      kTemporaryAttempts);
  return outName.empty() ? Descriptor() : std::move(made);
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

// Whether the open folder is the one the caller made a moment ago, the
// file clock reading `began` just before: the user's, open to no one else,
// empty (two links, no names), and born, and last changed, no earlier than
// `began`. A folder of the user's that someone renamed to its name
// meanwhile is older (a rename changes neither time), and one of anyone
// else's is theirs. Where the file system keeps no birth time, the time it
// was last changed alone tells.
bool IsFolderJustMade(int fd, const timespec& began) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !OnlyUserCanUse(status, ::geteuid()) || status.st_nlink != 2) return false;
  timespec born = status.st_mtim;
  BirthTimeOf(fd, born);
  return !Earlier(born, began) && !Earlier(status.st_mtim, began) && detail::HoldsNoName(fd);
}

void Tell(std::string* notice, const std::string& text) {
  if (notice == nullptr) return;
  if (!notice->empty()) *notice += '\n';
  *notice += text;
}

}  // namespace

SaveTemporary::~SaveTemporary() {
  if (workFd_ < 0) return;
  if (detail::RemoveHeldFolder(folderFd_, workName_, workFd_) == detail::HeldRemoval::kMoved)
    Tell(notice_, "In " + FolderOf(path_) + ", someone else renamed the folder this save made for its pieces (" +
                      workName_ + ") while the save ran. It was emptied where it now lies and left there; what is at " +
                      "its name now was not touched.");
  ::close(workFd_);
}

std::string SaveTemporary::MakeWorkFolder() {
  if (workFd_ >= 0) return {};  // one for each save
  // Named as a temporary of the file, and recorded before it is made.
  const std::string fileName = FileNameOf(path_);
  timespec began{};
  const std::string name = MakeUnderUniqueName(
      fileName.substr(0, fileName.size() - kUniqueLetters - kSaveTemporarySuffix.size()), kSaveTemporarySuffix,
      [&](const std::string& candidate) {
        if (record_ != nullptr) record_->Note(candidate);
        began = FileClockNow();
        return ::mkdirat(folderFd_, candidate.c_str(), 0700) == 0;
      },
      kTemporaryAttempts);
  if (name.empty()) return {};
  detail::AtWorkFolderMoment(detail::WorkFolderMoment::kMade, folderFd_, name);
  // Locked before it is looked at: of two saves that find one folder at
  // their names, one takes it and the other proves nothing.
  platform::Descriptor folder(::openat(folderFd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.IsOpen() || ::flock(folder.Get(), LOCK_EX | LOCK_NB) != 0 || !IsFolderJustMade(folder.Get(), began)) {
    // Someone else renamed the folder made away, and something else (a
    // folder of the user's, perhaps) to its name: nothing at that name is
    // used, marked or removed.
    Tell(notice_, "In " + FolderOf(path_) + ", someone else renamed the folder this save had just made (" + name +
                      ") and put something else at its name. That was left as it is, and the save made its pieces " +
                      "in a folder of the program's own; an empty folder of this save's may be left there under " +
                      "another name.");
    return {};
  }
  // Marked now: a save killed from here on leaves a folder the next save
  // can prove to be this program's.
  if (record_ != nullptr) detail::PutSaveMark(folder.Get());
  const std::string through = PathThroughDescriptor(folder.Get());
  if (through.empty()) {
    // Reached by no path: the caller makes its pieces elsewhere.
    detail::RemoveHeldFolder(folderFd_, name, folder.Get());
    return {};
  }
  workFd_ = folder.Release();
  workName_ = name;
  return through;
}

std::optional<FolderStamp> StampOfOpenFolder(int folderFd) {
  struct stat status {};
  if (::fstat(folderFd, &status) != 0) return std::nullopt;
  FolderStamp stamp{status.st_dev, status.st_ino, {}};
  BirthTimeOf(folderFd, stamp.born);
  return stamp;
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
  return StampOfOpenFolder(file.folder.Get());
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
  if (options.notice != nullptr) options.notice->clear();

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
  const std::optional<FolderStamp> folderStamp = StampOfOpenFolder(folder);
  if (!folderStamp) {
    SetError(error, ErrnoText("Cannot look at the folder of", target));
    return false;
  }
  if (options.folderSince && !(*folderStamp == *options.folderSince)) {
    refused = SaveRefusal::kChangedOnDisk;
    errno = ESTALE;
    SetError(error, "The folder of " + target + " is no longer the one it was read from; nothing was written.");
    return false;
  }
  const bool durable = options.kind == SaveKind::kDocument;
  // A document's temporaries are recorded before they are made; what
  // killed saves into this folder left, as their records name it, goes
  // first.
  std::optional<detail::SaveRecord> record;
  if (durable) {
    record.emplace(*folderStamp, AbsoluteFolder(file.folderPath));
    record->RemoveKilledSavesInto(folder);
  }
  detail::SaveRecord* const recording = record ? &*record : nullptr;
  std::string tempName;
  const Descriptor held = MakeLockedTemporary(folder, file.name, recording, tempName);
  if (!held.IsOpen()) {
    SetError(error, ErrnoText("Cannot create a temporary file beside", target));
    return false;
  }
  TemporaryGuard guard(held.Get(), folder, tempName);
  const mode_t mode = options.newFileMode ? (*options.newFileMode & 0777)
                     : file.exists        ? (file.status.st_mode & 0777)
                                          : NewFileModeIn(folder);
  {
    SaveTemporary temporary(held.Get(), folder, JoinPath(FolderOf(target), tempName), recording, options.notice);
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
  if (options.writtenFolder != nullptr) *options.writtenFolder = *folderStamp;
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
