// The one way the program replaces a file the user named: the folder
// walked to once, then a temporary made in it (without a name where the
// file system allows), written, checked, given its access, and put in
// place through that folder's descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
#include "platform/files/detail/ReadBack.h"
#include "platform/files/detail/KeptAccess.h"
#include "platform/files/detail/SaveJournal.h"
#include "platform/files/detail/SaveSweep.h"
#include "platform/files/detail/UnnamedTemporaries.h"
#include "platform/process/ResStrings.h"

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

// The stamp of a look at a file on a file system whose owners are real
// (`ownersReal`), or shown by a mapping: then with its change time.
FileStamp StampOf(const struct stat& status, bool ownersReal) {
  FileStamp stamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_uid, {}, {}, {}};
  if (!ownersReal) stamp.changed = status.st_ctim;
  return stamp;
}

// The stamp of the open file, with what tells it apart.
FileStamp StampOfOpen(int fd, const struct stat& status) {
  FileStamp stamp = StampOf(status, OwnersShownAreReal(fd));
  const FileIdentity identity = IdentityOf(fd);
  stamp.born = identity.born;
  stamp.generation = identity.generation;
  return stamp;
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

std::atomic<bool> unnamedTemporaries{true};

// The written temporary `fd` opened again for reading, as another
// program opening the file would read it: at its name in the folder while
// that is still the file (`name`; "" while it has none: through the
// process's descriptor). FUSE programs may answer a read through the
// descriptor that wrote the file from what that descriptor holds (fusefat
// reads nought there), not from the file. Not open where it cannot be.
Descriptor OpenedAgain(int folderFd, const std::string& name, int fd) {
  const std::string through = name.empty() ? PathThroughDescriptor(fd) : std::string();
  Descriptor again(name.empty()
                       ? (through.empty() ? -1 : ::open(through.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
                       : ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat reopened {}, written {};
  if (again.IsOpen() &&
      (::fstat(again.Get(), &reopened) != 0 || ::fstat(fd, &written) != 0 || !SameFile(reopened, written)))
    again.Reset();
  return again;
}

// Whether the written temporary, read back whole through a descriptor
// opened again (OpenedAgain; else through its own), holds every byte its
// writer told the save it wrote (SaveTemporary::Wrote) and no other: for a
// flushed file, past what the system holds of it, so that the bytes come
// from its disk (or a FUSE mount's program), not from memory that holds
// what was given.
bool ReadBackAsWritten(int folderFd, const std::string& name, int written, const SaveTemporary& told, bool flushed) {
  const Descriptor again = OpenedAgain(folderFd, name, written);
  return detail::ReadBackAsWritten(again.IsOpen() ? again.Get() : written, told.Written(), flushed);
}

// The save's temporary: open, locked, and its name in the folder ("" while
// it has none).
struct Temporary {
  Descriptor fd;
  std::string name;
  bool unnamed = false;  // made without a name, to be named once whole
  std::optional<detail::SaveToken> token;  // what a named one begins with until its writer's last write
};

// Where its writer wrote a small file otherwise than once from its start
// to its end (its head last, or over the save's token), the file is
// written again whole in one write, through a descriptor of its own
// (opened through the process's descriptor, never by its name): a file
// system may garble such a file (fusefat puts a write that lies in the
// cluster its descriptor's last write ended in at that end). False, errno
// set, where it could not be written; a file that cannot be opened again
// is left to the read-back.
bool WriteSmallFileInOneGo(const Temporary& temporary, const SaveTemporary& told, bool flush) {
  const detail::WrittenRegions& written = told.Written();
  if (temporary.unnamed || !written.HeldWhole() || written.End() == 0 || (written.InOrder() && !temporary.token))
    return true;
  const std::string through = PathThroughDescriptor(temporary.fd.Get());
  const Descriptor again(through.empty() ? -1 : ::open(through.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat reopened {}, held {};
  if (!again.IsOpen() || ::fstat(again.Get(), &reopened) != 0 || ::fstat(temporary.fd.Get(), &held) != 0 ||
      !SameFile(reopened, held))
    return true;
  return detail::WriteHeldInOneGo(again.Get(), written, flush);
}

void NoteIdentity(detail::SaveRecord* record, int fd) {
  if (record != nullptr) record->NoteFile(IdentityOf(fd));
}

// A new file without a name in the folder, open to the user alone (0600)
// and locked (flock) before it can have one, so that a sweep of killed
// saves never takes it for one of theirs; what tells it apart is recorded
// at once. Only where the system can name it later through the process's
// descriptors (/proc): invalid otherwise, or where the file system makes
// no such file (EOPNOTSUPP on FAT, NFS, FUSE; EISDIR or EINVAL on older
// systems).
Descriptor MakeUnnamedTemporary(int folderFd, detail::SaveRecord* record) {
  if (!unnamedTemporaries.load()) return {};
  Descriptor unnamed(::openat(folderFd, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600));
  if (!unnamed.IsOpen() || PathThroughDescriptor(unnamed.Get()).empty() ||
      ::flock(unnamed.Get(), LOCK_EX | LOCK_NB) != 0)
    return {};
  NoteIdentity(record, unnamed.Get());
  return unnamed;
}

// A new file ".NAME.XXXXXX.tmp" in the folder, open to the user alone
// (0600), locked (flock) from the moment it is known to be ours until the
// answered descriptor closes, so that a sweep of killed saves can tell it
// from one a killed process left: a file a sweep took first is let go and
// another name tried. `record`: a document's, whose names are recorded
// before they are made, and what tells the file apart as soon as it is
// made (a kill before that leaves it empty). Empty when no file can be
// made.
std::string MakeNamedTemporary(int folderFd, const std::string& fileName, detail::SaveRecord* record,
                               Descriptor& made) {
  return MakeUnderUniqueName(
      "." + fileName + ".", kSaveTemporarySuffix,
      [&](const std::string& name) {
        if (record != nullptr) record->Note(name);
        made.Reset(::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!made.IsOpen()) return false;
        NoteIdentity(record, made.Get());
        if (::flock(made.Get(), LOCK_EX | LOCK_NB) == 0 && StillAtIn(made.Get(), folderFd, name)) return true;
        made.Reset();
        errno = EEXIST;  // a sweep took it: another name
        return false;
      },
      kTemporaryAttempts);
}

// The temporary of a save of `fileName`: without a name where the file
// system allows, else named at once. A document's named one is to begin
// with a token of its own, recorded before the file is made, where its
// writer writes the file's first bytes last (`headLast`): until then the
// token tells that very file apart where nothing else does.
bool MakeTemporary(int folderFd, const std::string& fileName, detail::SaveRecord* record, bool headLast,
                   Temporary& out) {
  out.fd = MakeUnnamedTemporary(folderFd, record);
  out.unnamed = out.fd.IsOpen();
  if (out.unnamed) return true;
  if (record != nullptr && headLast) out.token = detail::DrawSaveToken();
  if (out.token) record->NoteToken(*out.token);
  out.name = MakeNamedTemporary(folderFd, fileName, record, out.fd);
  return !out.name.empty();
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

// Removes the temporary's name when the save did not finish, and only while
// the name is still the file made for it.
class TemporaryGuard {
 public:
  TemporaryGuard(const Temporary& temporary, int folderFd) : temporary_(temporary), folderFd_(folderFd) {}
  ~TemporaryGuard() {
    const std::string& name = temporary_.name;
    if (!kept_ && !name.empty() && StillAtIn(temporary_.fd.Get(), folderFd_, name))
      ::unlinkat(folderFd_, name.c_str(), 0);
  }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;
  void Keep() { kept_ = true; }

 private:
  const Temporary& temporary_;
  int folderFd_;
  bool kept_ = false;
};

// How many names of a folder are looked at for a file's new name: a
// folder past it is not read to its end for a message.
constexpr int kNamesLookedAt = 1 << 16;

// The name the open file has in the folder now (one of them, where it has
// several), found by its inode through the folder held; "" where it has
// none there (moved to another folder, removed) or none among the first
// kNamesLookedAt.
std::string NameOfOpenFileIn(int folderFd, int fd) {
  struct stat open {};
  if (::fstat(fd, &open) != 0 || open.st_nlink == 0) return {};
  const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return {};
  DIR* folder = ::fdopendir(listing);
  if (folder == nullptr) {
    ::close(listing);
    return {};
  }
  std::string found;
  int looked = 0;
  for (const dirent* entry; found.empty() && looked < kNamesLookedAt && (entry = ::readdir(folder)) != nullptr;
       ++looked) {
    // Each name is looked at itself: a listing's inode numbers are not
    // always its files' (a FUSE mount may number them apart).
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat named {};
    if (::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, open))
      found = entry->d_name;
  }
  ::closedir(folder);
  return found;
}

// Whether the file at the name is still the one the save was asked to
// replace (or none).
bool StillUnchanged(int folderFd, const std::string& name, const FileStamp& since) {
  struct stat now {};
  return ::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
         StampOf(now, OwnersShownAreReal(folderFd)) == since;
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

// What the user may hear of the access a save gave: that it was not kept
// whole in one of these ways, or that it is not what the file found showed.
enum class AccessTold { kNarrowed, kUserAlone, kNotTheFound };

// Whether the user has not yet heard, in this run, this of the access of
// the file at the name in that folder.
bool FirstTellingOf(const FileInFolder& file, AccessTold what) {
  static auto* mutex = new std::mutex;
  static auto* told = new std::set<std::tuple<dev_t, ino_t, std::string, int>>;
  const std::lock_guard lock(*mutex);
  return told->emplace(file.folderStatus.st_dev, file.folderStatus.st_ino, file.name, static_cast<int>(what)).second;
}

// The file the save set out to replace, held from the start: the one the
// page was read from or last saved to (its stamp), else the file found at
// the name as the save began. Its access is read through this descriptor
// before anything is written.
struct ReplacedFile {
  Descriptor fd;
  struct stat status {};
  std::optional<detail::KeptAccess> access;  // none for a new file
  // Whether the owner its file system shows is its owner
  // (OwnersShownAreReal): where not, it may be anyone's.
  bool ownersReal = true;
};

// Opens the file at the name without waiting (a FIFO put there) or
// following a link, for reading where the user may, else as a path. False
// (errno ESTALE) when what lies there is not the file expected.
bool HoldReplacedFile(const FileInFolder& file, const SaveOptions& options, ReplacedFile& out) {
  if (!file.exists || options.newFileMode) return true;
  const int at = file.folder.Get();
  out.fd.Reset(::openat(at, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!out.fd.IsOpen() && errno == EACCES) out.fd.Reset(::openat(at, file.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!out.fd.IsOpen() && errno == ENOENT) return true;  // gone since: a new file
  if (!out.fd.IsOpen() || ::fstat(out.fd.Get(), &out.status) != 0 || !S_ISREG(out.status.st_mode) ||
      (options.unchangedSince &&
       !(StampOf(out.status, OwnersShownAreReal(out.fd.Get())) == *options.unchangedSince))) {
    errno = ESTALE;
    return false;
  }
  out.access = detail::ReadKeptAccess(out.fd.Get());
  out.ownersReal = OwnersShownAreReal(out.fd.Get());
  return true;
}

enum class KnownAs { kThatFile, kPerhaps, kAnother };

// Whether the file held is the very file the user last opened or saved
// (`known`): its device and inode number, its owner, and what told it
// apart then (its birth time, its generation number) the same now. Where
// nothing did, it is while it is unchanged since: its size and the time of
// its last write, which no one but its owner (or root) can set back;
// changed, it may be another that took the number. Another's file is
// another file, whatever it shares with hers: he may make files until one
// gets her page's inode number, and give it her size and her time.
KnownAs HowKnown(const ReplacedFile& replaced, const FileStamp& known) {
  if (replaced.status.st_dev != known.device || replaced.status.st_ino != known.inode ||
      replaced.status.st_uid != known.owner)
    return KnownAs::kAnother;
  const FileIdentity then{known.inode, known.born, known.generation};
  if (then.Tells()) return then.IsFile(IdentityOf(replaced.fd.Get())) ? KnownAs::kThatFile : KnownAs::kAnother;
  return StampOf(replaced.status, replaced.ownersReal) == known ? KnownAs::kThatFile : KnownAs::kPerhaps;
}

// Who the saved file lets read it. Where the user last knew the file: the
// very file still there gives its access now, as its owner set it since,
// narrower or wider; another gives none of its own, the access she knew
// alone; one that may be either, its access cut to what she knew, and
// the attributes she knew (anyone it let write may have set its own). Without
// that knowledge, the replaced file's where it is the user's own; else
// (nothing) what a new file gets. Where the file system shows owners by a
// mapping (a FUSE mount, FAT), the file at her page's inode number may be
// anyone's however its size, time and shown owner match hers (and on a
// mount that shows every member each file as his own, anyone may have
// widened her very file): it lends her page nothing, her access cut to
// what it gives, so her own narrowing stays; and a Save As there makes
// what a new file gets, cut to its bits (NewFileModeFor).
std::optional<detail::KeptAccess> AccessToGive(const ReplacedFile& replaced, const SaveOptions& options) {
  if (options.newFileMode) return std::nullopt;
  if (options.lastKnown) {
    if (!replaced.access) return options.lastKnown->access;
    if (!replaced.ownersReal) {
      const FileStamp& known = options.lastKnown->stamp;
      const bool sameNumber = replaced.status.st_dev == known.device && replaced.status.st_ino == known.inode;
      return sameNumber ? detail::CutToKnown(*replaced.access, options.lastKnown->access) : options.lastKnown->access;
    }
    switch (HowKnown(replaced, options.lastKnown->stamp)) {
      case KnownAs::kThatFile: return replaced.access;
      case KnownAs::kPerhaps: return detail::WithinKnown(*replaced.access, options.lastKnown->access);
      case KnownAs::kAnother: break;
    }
    return options.lastKnown->access;
  }
  if (replaced.access && replaced.ownersReal && replaced.status.st_uid == ::geteuid()) return replaced.access;
  return std::nullopt;
}

// Gives the finished temporary, still the user's alone, who may read it:
// `access` (narrowed where it cannot be kept, or left the user's alone
// where it could not be read whole, which the user hears once), else the
// bits a new file gets.
bool GiveAccess(int fd, const FileInFolder& file, const std::optional<detail::KeptAccess>& access, mode_t newMode,
                const SaveOptions& options) {
  if (!access) return detail::SetBits(fd, newMode, file.folderStatus.st_mode);
  const detail::AccessGiven given = detail::GiveKeptAccess(fd, *access);
  const std::string path = JoinPath(file.folderPath, file.name);
  if (given == detail::AccessGiven::kNarrowed && FirstTellingOf(file, AccessTold::kNarrowed))
    Tell(options.notice, LoadResString(kGroupNotKeptText,
                                       "The group or the ACL of %s could not be given to the saved file: its group "
                                       "and others were given no more than both its group and others had before.",
                                       {path}));
  if (given == detail::AccessGiven::kUserAlone && FirstTellingOf(file, AccessTold::kUserAlone))
    Tell(options.notice, LoadResString(kAccessNotReadText,
                                       "Who may read %s could not be read whole (it carries more attributes than "
                                       "the system hands over at once): the saved file is open to you alone.",
                                       {path}));
  return given != detail::AccessGiven::kFailed;
}

// The bits a new file gets in the folder; where the file it replaces lies
// on a disk whose owners are a mapping, cut to that file's, which may be
// hers closed to others: a Save As, a print or an export over it never
// opens it wider.
mode_t NewFileModeFor(int folderFd, const ReplacedFile& replaced) {
  const mode_t mode = NewFileModeIn(folderFd);
  return replaced.access && !replaced.ownersReal ? detail::NewFileModeWithin(mode, *replaced.access) : mode;
}

// Where the file found lies on a disk whose owners are a mapping, its
// access lends the saved file nothing; where the saved file's access is
// not what the file found showed (her own widening there, an attribute
// added), she hears once which access her page now has, so that she can
// give it again where it was hers to give.
void TellAccessNotTaken(int fd, const FileInFolder& file, const ReplacedFile& replaced, const SaveOptions& options) {
  if (options.notice == nullptr || !replaced.access || replaced.ownersReal || !replaced.access->whole) return;
  const detail::KeptAccess now = detail::ReadKeptAccess(fd);
  if (detail::SameAccess(now, *replaced.access) || !FirstTellingOf(file, AccessTold::kNotTheFound)) return;
  Tell(options.notice, LoadResString(kAccessNotTakenText,
                                     "%s lies on a disk that shows owners by a mapping, where no one can tell who "
                                     "changed who may read it: the saved file was given %s, not what the file there "
                                     "showed. If you had widened it yourself, widen it again.",
                                     {JoinPath(file.folderPath, file.name), detail::AccessText(now)}));
}

// Refuses the save when the name no longer holds the file it was asked to
// replace (or none).
bool StillTheFileAsked(const FileInFolder& file, const SaveOptions& options, SaveRefusal& refused,
                       const std::string& target, std::string* error) {
  if (!options.unchangedSince || StillUnchanged(file.folder.Get(), file.name, *options.unchangedSince)) return true;
  refused = SaveRefusal::kChangedOnDisk;
  errno = ESTALE;
  SetError(error, target + " was changed by another program; it was left as it is.");
  return false;
}

// Names the whole temporary, still without a name: at the file's own name
// where the save makes a new file (`asNew`: linkat never replaces; a name
// someone took since refuses a new file only, and otherwise goes the way
// of a replaced one), else under a unique name, recorded first, to be
// renamed over the file. `placed` tells which.
bool NameTemporary(int folderFd, const FileInFolder& file, bool asNew, bool onlyNew, detail::SaveRecord* record,
                   Temporary& temporary, bool& placed) {
  const std::string through = PathThroughDescriptor(temporary.fd.Get());
  const auto linkAs = [&](const std::string& name) {
    return ::linkat(AT_FDCWD, through.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  placed = false;
  if (through.empty()) return false;
  if (asNew) {
    placed = linkAs(file.name);
    if (placed || onlyNew || errno != EEXIST) return placed;
  }
  temporary.name = MakeUnderUniqueName(
      "." + file.name + ".", kSaveTemporarySuffix,
      [&](const std::string& name) {
        if (record != nullptr) record->Note(name);
        return linkAs(name);
      },
      kTemporaryAttempts);
  return !temporary.name.empty();
}

// Finishes the written temporary: checked, given its access, flushed (a
// document), named, checked again, and put in place. The error set when it
// fails.
bool Finish(const FileInFolder& file, const std::string& target, ReplacedFile& replaced, const SaveOptions& options,
            detail::SaveRecord* record, Temporary& temporary, const SaveTemporary& written, SaveRefusal& refused,
            std::string* error) {
  const int folder = file.folder.Get(), fd = temporary.fd.Get();
  const auto replacedMeanwhile = [&] {
    errno = EEXIST;
    SetError(error, "The temporary file beside " + target + " was replaced while it was written; nothing was saved.");
    return false;
  };
  // Nothing but this save may have put another file at the temporary's
  // name; if something did, it is not what was written.
  if (!temporary.unnamed && !StillAtIn(fd, folder, temporary.name)) return replacedMeanwhile();
  // A writer that was to write the file's first bytes last and did not
  // has not written it whole: the token never reaches a saved file.
  if (temporary.token && detail::BeginsWithToken(fd, *temporary.token)) {
    errno = EIO;
    SetError(error, "Writing " + target + " failed; the previous file is unchanged.");
    return false;
  }
  if (!WriteSmallFileInOneGo(temporary, written, options.kind == SaveKind::kDocument)) {
    SetError(error, "Writing " + target + " failed; the previous file is unchanged.");
    return false;
  }
  // Another file at the name is refused while the temporary is still the
  // user's alone.
  if (!StillTheFileAsked(file, options, refused, target, error)) return false;
  const std::optional<detail::KeptAccess> access = AccessToGive(replaced, options);
  const mode_t mode =
      options.newFileMode ? (*options.newFileMode & 0777) : access ? 0 : NewFileModeFor(folder, replaced);
  if (!GiveAccess(fd, file, access, mode, options) || (options.kind == SaveKind::kDocument && ::fsync(fd) != 0)) {
    SetError(error, ErrnoText("Cannot finish", target));
    return false;
  }
  TellAccessNotTaken(fd, file, replaced, options);
  // Done only for the bytes on the disk: the whole file as its writer
  // wrote it, read back.
  if (!ReadBackAsWritten(folder, temporary.name, fd, written, options.kind == SaveKind::kDocument)) {
    errno = EIO;
    SetError(error, "Writing " + target + " failed; the previous file is unchanged.");
    return false;
  }
  // The replaced file, held until now so that its inode could not go to
  // another file, is let go before the name leaves it: a file system that
  // keeps a file still open under a name of its own (NFS, FUSE) then has
  // nothing to keep beside the page.
  const bool asNew = !replaced.fd.IsOpen();
  replaced.fd.Reset();
  bool placed = false;
  if (temporary.unnamed &&
      !NameTemporary(folder, file, asNew, options.newFileMode.has_value(), record, temporary, placed)) {
    SetError(error, ErrnoText(errno == EEXIST ? "Cannot make a new file" : "Cannot name the saved file", target));
    return false;
  }
  if (!placed) {
    if (!StillAtIn(fd, folder, temporary.name)) return replacedMeanwhile();
    if (!StillTheFileAsked(file, options, refused, target, error)) return false;
    const bool renamed = options.newFileMode
                             ? RenameToNewName(folder, temporary.name, file.name)
                             : ::renameat(folder, temporary.name.c_str(), folder, file.name.c_str()) == 0;
    if (!renamed) {
      SetError(error, ErrnoText("Cannot replace", target));
      return false;
    }
  }
  // The rename moves whatever lies at the temporary's name then: another
  // member of the folder may have swapped the temporary for a file of his
  // a moment before. The name holds what the save wrote only while it
  // holds the file still open here (whose inode number no other file can
  // have meanwhile); else the save did not take it, and says where the
  // file it wrote lies now.
  if (!StillAtIn(fd, folder, file.name)) {
    refused = SaveRefusal::kNameNotTaken;
    const std::string landed = NameOfOpenFileIn(folder, fd);
    const std::string landedPath = landed.empty() ? std::string() : JoinPath(file.folderPath, landed);
    if (options.landedAt != nullptr) *options.landedAt = landedPath;
    errno = ESTALE;
    SetError(error, "The saved file did not take the name " + target +
                        ": another program put another file there right after it was saved. The saved file is " +
                        (landed.empty() ? "no longer in that folder." : "now " + landedPath + "."));
    return false;
  }
  return true;
}

// The folder the save walks to, checked against what the caller knows of
// it; false, with the reason set, when the save goes no further.
bool ReachFolder(const std::string& target, const SaveOptions& options, FileInFolder& file, FolderStamp& stamp,
                 SaveRefusal& refused, std::string* error) {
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
  const std::optional<FolderStamp> folderStamp = StampOfOpenFolder(file.folder.Get());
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
  stamp = *folderStamp;
  return true;
}

}  // namespace

namespace detail {

bool SetUnnamedTemporaries(bool allowed) { return unnamedTemporaries.exchange(allowed); }

}  // namespace detail

bool SaveTemporary::PutSaveBytes() {
  if (!owed_) return true;
  const detail::SaveToken bytes = *owed_;
  owed_.reset();
  return detail::PutSaveToken(fd_, bytes);
}

std::optional<FolderStamp> StampOfOpenFolder(int folderFd) {
  struct stat status {};
  if (::fstat(folderFd, &status) != 0) return std::nullopt;
  FolderStamp stamp{status.st_dev, status.st_ino, {}, status.st_uid};
  BirthTimeOf(folderFd, stamp.born);
  return stamp;
}

std::optional<FileStamp> StampOfFile(const std::string& path, std::optional<FileAccess>* access) {
  if (access != nullptr) access->reset();
  // Opened only as a path: nothing at the name (a device, a FIFO) is
  // opened for reading, and both come from the one file.
  const Descriptor held(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat status {};
  if (!held.IsOpen() || ::fstat(held.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  if (access != nullptr) *access = detail::ReadKeptAccess(held.Get());
  // The generation number is asked of the file open for reading, where the
  // user may read it: the plain file held, opened again through it.
  const std::string through = PathThroughDescriptor(held.Get());
  const Descriptor readable(through.empty() ? -1
                                            : ::open(through.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat again {};
  const bool same = readable.IsOpen() && ::fstat(readable.Get(), &again) == 0 && SameFile(again, status);
  return StampOfOpen(same ? readable.Get() : held.Get(), status);
}

std::optional<FolderStamp> StampOfFolderHolding(const std::string& path) {
  FileInFolder file;
  WalkResult walked;
  if (!FindFileSafely(path, file, walked)) return std::nullopt;
  return StampOfOpenFolder(file.folder.Get());
}

namespace {

// The save itself; `failure` receives the system's error number of what
// made it fail, as it was at that moment (what is let go afterwards may
// change errno).
bool SaveOnce(const std::string& target, const FileWriter& write, std::string* error, const SaveOptions& options,
              int& failure) {
  const auto failed = [&failure] {
    failure = errno;
    return false;
  };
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
  FolderStamp folderStamp;
  if (!ReachFolder(target, options, file, folderStamp, refused, error)) return failed();
  const int folder = file.folder.Get();
  // Who may read the file replaced, from that very file, before anything
  // is written.
  ReplacedFile replaced;
  if (!HoldReplacedFile(file, options, replaced)) {
    refused = SaveRefusal::kChangedOnDisk;
    SetError(error, target + " was changed by another program; it was left as it is.");
    return failed();
  }
  // A document's temporary is recorded before it has a name; what killed
  // saves into this folder left, as their records name it, goes first.
  std::optional<detail::SaveRecord> record;
  if (options.kind == SaveKind::kDocument) {
    record.emplace(folderStamp, AbsoluteFolder(file.folderPath));
    record->RemoveKilledSavesInto(folder);
  }
  detail::SaveRecord* const recording = record ? &*record : nullptr;
  Temporary temporary;
  if (!MakeTemporary(folder, file.name, recording, options.headWrittenLast, temporary)) {
    SetError(error, ErrnoText("Cannot create a temporary file beside", target));
    return failed();
  }
  TemporaryGuard guard(temporary, folder);
  // The token goes in before anything else, where the writer's last write
  // puts the file's first bytes. One the disk refuses proves nothing, and
  // the writer meets what refused it.
  // A writer that holds a small file back asks for it when it writes more.
  if (temporary.token && !options.headHeldWhileSmall && !detail::PutSaveToken(temporary.fd.Get(), *temporary.token))
    temporary.token.reset();
  // Where the folder's file system keeps the time: the temporary is
  // stamped no earlier.
  if (recording != nullptr) recording->NoteFolderClock(FileSystemStampOf(temporary.fd.Get()));
  SaveTemporary written(temporary.fd.Get(), temporary.unnamed ? target : JoinPath(FolderOf(target), temporary.name));
  if (temporary.token && options.headHeldWhileSmall) written.OweSaveBytes(*temporary.token);
  // A writer that fails for what the system refused leaves its errno.
  errno = 0;
  if (!write(written)) {
    failure = errno;
    SetError(error, "Writing " + target + " failed; the previous file is unchanged.");
    return false;
  }
  if (!Finish(file, target, replaced, options, recording, temporary, written, refused, error)) return failed();
  guard.Keep();
  struct stat status {};
  if (options.written != nullptr && ::fstat(temporary.fd.Get(), &status) == 0)
    *options.written = StampOfOpen(temporary.fd.Get(), status);
  if (options.writtenFolder != nullptr) *options.writtenFolder = folderStamp;
  if (options.writtenAccess != nullptr) *options.writtenAccess = detail::ReadKeptAccess(temporary.fd.Get());
  return true;
}

}  // namespace

bool SaveFileSafely(const std::string& target, const FileWriter& write, std::string* error,
                    const SaveOptions& options) {
  int failure = 0;
  if (SaveOnce(target, write, error, options, failure)) return true;
  errno = failure != 0 ? failure : EIO;
  return false;
}

bool WriteFileSafely(const std::string& target, std::string_view bytes, std::string* error,
                     const SaveOptions& options) {
  return SaveFileSafely(
      target,
      [bytes](SaveTemporary& temporary) { return WriteAllTo(temporary, bytes); },
      error, options);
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
          if (!WriteAllTo(temporary, std::string_view(piece.data(), static_cast<std::size_t>(n)))) return false;
        }
      },
      error, options);
}

}  // namespace platform
