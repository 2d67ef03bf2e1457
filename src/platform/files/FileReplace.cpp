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
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/File.h"
#include "platform/files/FileTrust.h"
#include "platform/files/FolderWalk.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/KeptAccess.h"
#include "platform/files/detail/SaveJournal.h"
#include "platform/files/detail/SaveSweep.h"
#include "platform/files/detail/WorkFolderProof.h"
#include "platform/process/ResStrings.h"

namespace platform {
namespace {

using detail::kSaveTemporarySuffix;
// Tries at a free name for a temporary (each made with O_EXCL).
constexpr int kTemporaryAttempts = 16;
// Work folders made beside the file before its pieces go to a folder of
// the process's own: one whose proof someone else spoiled, and a few more.
constexpr int kWorkFolderAttempts = 3;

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

// Looks at the folder opened at a work folder's name, its lock taken
// first: of two saves that find one folder at their names, one takes it
// and the other proves nothing.
detail::FolderLook LookAtFolder(int fd) {
  detail::FolderLook look;
  look.locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (::fstat(fd, &look.status) != 0) return {};
  timespec born{};
  if (BirthTimeOf(fd, born)) look.born = born;
  look.empty = detail::HoldsNoName(fd);
  return look;
}

// Whether the folder opened at a work folder's name is the one this save
// made there a moment ago (ProveWorkFolder). One that is so in all but
// being open to others is given the bits it was made with; where that
// changes nothing, the file system keeps no modes.
bool IsFolderJustMade(int fd, const timespec& reference, const struct stat& pageFolder) {
  detail::FolderLook look = LookAtFolder(fd);
  const uid_t user = ::geteuid();
  detail::WorkFolderVerdict verdict = detail::ProveWorkFolder(look, reference, user, pageFolder);
  if (verdict != detail::WorkFolderVerdict::kOpenToOthers) return verdict == detail::WorkFolderVerdict::kMade;
  ::fchmod(fd, 0700);
  const mode_t asked = look.status.st_mode;
  if (::fstat(fd, &look.status) != 0) return false;
  look.modesKept = (look.status.st_mode & 0777) != (asked & 0777);
  verdict = detail::ProveWorkFolder(look, reference, user, pageFolder);
  return verdict == detail::WorkFolderVerdict::kMade;
}

// The time the folder's file system stamped on the open file when it was
// last written: its own clock, in its own steps.
timespec FileSystemStampOf(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 ? status.st_mtim : FileClockNow();
}

void Tell(std::string* notice, const std::string& text) {
  if (notice == nullptr) return;
  if (!notice->empty()) *notice += '\n';
  *notice += text;
}

// Whether the user has not yet heard, in this run, that the file at the
// name in that folder was narrowed.
bool FirstNarrowingOf(const FileInFolder& file) {
  static auto* mutex = new std::mutex;
  static auto* told = new std::set<std::tuple<dev_t, ino_t, std::string>>;
  const std::lock_guard lock(*mutex);
  return told->emplace(file.folderStatus.st_dev, file.folderStatus.st_ino, file.name).second;
}

// Gives the finished temporary who may read it: a replaced file's group,
// bits and attributes (narrowed where they cannot be kept, which the user
// hears once), else the bits a new file gets.
bool GiveAccess(int fd, const FileInFolder& file, mode_t newMode, const SaveOptions& options) {
  if (!file.exists || options.newFileMode) return detail::SetBits(fd, newMode, file.folderStatus.st_mode);
  const detail::KeptAccess access = detail::ReadKeptAccess(file.folder.Get(), file.name, file.status);
  const detail::AccessGiven given = detail::GiveKeptAccess(fd, access);
  if (given == detail::AccessGiven::kNarrowed && FirstNarrowingOf(file))
    Tell(options.notice, LoadResString(kGroupNotKeptText,
                                       "The group or the ACL of %s could not be given to the saved file: its group "
                                       "and others were given no more than others had before.",
                                       {JoinPath(file.folderPath, file.name)}));
  return given != detail::AccessGiven::kFailed;
}

}  // namespace

SaveTemporary::~SaveTemporary() {
  if (workFd_ >= 0) {
    if (detail::RemoveHeldFolder(folderFd_, workName_, workFd_) == detail::HeldRemoval::kMoved)
      Tell(notice_, LoadResString(kWorkFolderMovedText,
                                  "In %s, someone else renamed the folder this save made for its pieces (%s) while "
                                  "the save ran. It was emptied where it now lies; what is at its name now was not "
                                  "touched.",
                                  {FolderOf(path_), workName_}));
    ::close(workFd_);
  }
  // A folder a refused proof left at its name goes once it proves to be
  // this save's; whatever stays there keeps the record, for a later sweep.
  for (const auto& [name, madeSince] : refused_)
    if (!detail::RemoveKilledTemporary(folderFd_, name, madeSince) && detail::UsersOwnLiesAt(folderFd_, name) &&
        record_ != nullptr)
      record_->Keep();
}

std::string SaveTemporary::MakeWorkFolder() {
  if (workFd_ >= 0 || !refused_.empty()) return {};  // one for each save
  struct stat pageFolder {};
  if (::fstat(folderFd_, &pageFolder) != 0) return {};
  // Named as a temporary of the file, and recorded before it is made.
  const std::string fileName = FileNameOf(path_);
  const std::string prefix = fileName.substr(0, fileName.size() - kUniqueLetters - kSaveTemporarySuffix.size());
  for (int attempt = 0; attempt < kWorkFolderAttempts; ++attempt) {
    // Stamped by the folder's own file system a moment before the folder
    // is made there: what was there before is older.
    const timespec reference = FileSystemStampOf(fd_);
    const std::string name = MakeUnderUniqueName(
        prefix, kSaveTemporarySuffix,
        [&](const std::string& candidate) {
          if (record_ != nullptr) record_->Note(candidate);
          return ::mkdirat(folderFd_, candidate.c_str(), 0700) == 0;
        },
        kTemporaryAttempts);
    if (name.empty()) return {};
    detail::AtWorkFolderMoment(detail::WorkFolderMoment::kMade, folderFd_, name);
    platform::Descriptor folder(::openat(folderFd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsOpen() || !IsFolderJustMade(folder.Get(), reference, pageFolder)) {
      // Someone else renamed the folder made away, and something else (a
      // folder of the user's, perhaps) to its name: nothing at that name
      // is used or marked, and another is made beside the file.
      if (refused_.empty())
        Tell(notice_, LoadResString(kWorkFolderTakenText,
                                    "In %s, someone else renamed the folder this save had just made (%s) and put "
                                    "something else at its name. That was left as it is, and the save made its "
                                    "pieces in another folder.",
                                    {FolderOf(path_), name}));
      refused_.emplace_back(name, reference);
      continue;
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
  return {};
}

std::optional<FolderStamp> StampOfOpenFolder(int folderFd) {
  struct stat status {};
  if (::fstat(folderFd, &status) != 0) return std::nullopt;
  FolderStamp stamp{status.st_dev, status.st_ino, {}, status.st_uid};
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
  // Where the folder's file system keeps the time: the save's work made
  // there is stamped no earlier.
  if (recording != nullptr) recording->NoteFolderClock(FileSystemStampOf(held.Get()));
  // A replaced file's own access is read when it is given (GiveAccess).
  const mode_t mode = options.newFileMode ? (*options.newFileMode & 0777) : file.exists ? 0 : NewFileModeIn(folder);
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
  if (!GiveAccess(held.Get(), file, mode, options) || (durable && ::fsync(held.Get()) != 0)) {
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
