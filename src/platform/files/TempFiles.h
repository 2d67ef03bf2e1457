#pragma once
// The program's own temporary files and folders, and the one way it
// replaces a file the user named.
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

namespace detail {
class WrittenRegions;
}  // namespace detail

// The user's temporary folder: $TMPDIR when set, otherwise the system's.
std::string TempFolder();

// ---- the program's own files ------------------------------------------------
//
// Every temporary the program writes lies in a folder of its process's own:
// nobody else can enter it, so no one can plant a link or a file at a name
// the program makes there, nor read what it holds.

// This process's own folder: "pennet-XXXXXX" (mode 0700), made the first
// time it is asked for, with a mark inside that says the program made it.
// It goes to the first of these places where every folder on the way is
// one no one else can rename into (NoOneElseCanRenameIn: the user's or
// the system's, and not writable by anyone else unless sticky), reached
// without another user's link: the temporary folder ($TMPDIR, else /tmp;
// another user's folder, even 0755 or 1777, is not such a place, as its
// owner may remove or rename what lies in it), the private runtime folder,
// and "pennet" under the cache home ($XDG_CACHE_HOME, else ~/.cache; made
// 0700 with the cache home when missing). It stays locked (flock) while
// the process runs, so the start-up clean-up of another copy of the
// program leaves it, and goes with everything in it when the process ends
// normally. A new one is made when those places change or the folder is
// gone, and in a forked child (each process has its own). Empty when none
// can be made: a save needs none.
std::string OwnTempFolder();
// Makes the own folder now; when none can be had, says so once (for each
// place named) through the message hook (string kNoOwnTempFolderText, "%s" the folder
// under the cache home, or the temporary folder without a home) and
// answers false. For the window's thread at start-up.
bool TellWhenNoOwnTempFolder();
inline constexpr int kNoOwnTempFolderText = 20216;
// The mark an own folder holds from its making: a file of this name.
inline constexpr const char* kOwnFolderMark = ".pennet-own";
// Removes the own folders this process made, with everything in them (at
// its normal end: registered with atexit by the first OwnTempFolder). A
// forked child leaves its parent's. A later OwnTempFolder makes a new one.
void RemoveOwnTempFolders();
// Whether `path` is a folder of the form OwnTempFolder makes, of this user,
// with the program's mark inside: the start-up clean-up removes only such
// folders, once no running process holds them.
bool IsOwnTempFolder(const std::string& path);
// The places where this user's processes put their own folders, each one
// a place no one else can rename into.
std::vector<std::string> OwnTempFolderPlaces();

// Creates a new file "<prefix>XXXXXX<suffix>" in the own folder, through
// its descriptor (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, UniqueName), and
// hands back its full path. Returns false (and an empty path) when it
// cannot be made. A file of another form is made with its own suffix: no
// name is ever derived from a made one.
bool MakeTempFile(std::string_view prefix, std::string& outPath, std::string_view suffix = ".tmp");
// The same with the prefix "CRV" and the suffix ".tmp".
bool PnUtilMakeTempFileName(std::string& outPath);

// Creates a new, empty folder "<prefix>XXXXXX" (mode 0700) in the own
// folder. Returns false (and an empty path) on failure.
bool MakeTempFolder(std::string_view prefix, std::string& outPath);
// The same inside a folder the process made (one of its own folders, or
// one made in them), walked to as OpenFolderSafely walks.
bool MakeTempFolderInside(const std::string& folder, std::string_view prefix, std::string& outPath);
// The same with the prefix "CRV".
bool PnUtilMakeTempFolder(std::string& outPath);

// ---- replacing a file ----------------------------------------------------------

// What a file on disk was when the program read or wrote it.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  // Its owner: a file of another's at the name is another file, whatever
  // else it shares with the one known (he may make a file until it gets
  // the inode number, and give it the size and the time of the last
  // write).
  uid_t owner = 0;
  // What told the file apart from another that later took its inode
  // number (FileIdentity, FileTrust.h): its birth time and generation
  // number, where the look had them. No part of the comparison, which
  // asks whether the file is unchanged, and looks at a name alone.
  std::optional<timespec> born;
  std::optional<std::uint32_t> generation;
  // The time its inode last changed, where the file system shows owners
  // by a mapping (OwnersShownAreReal false): there another member can give
  // his file her inode number, size, time and shown owner, but no one can
  // set this time back. Compared where both stamps have it.
  std::optional<timespec> changed;
  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           owner == other.owner &&
           (!changed || !other.changed ||
            (changed->tv_sec == other.changed->tv_sec && changed->tv_nsec == other.changed->tv_nsec));
  }
};
// Who may read a file: its group, its permission bits, its access ACL and
// the user's own extended attributes ("user."), as read from the file
// itself (detail/KeptAccess.h reads and gives it).
struct FileAccess {
  gid_t group = 0;
  mode_t mode = 0;  // the permission bits (0777)
  // The access ACL and the "user." attributes, name and value.
  std::vector<std::pair<std::string, std::string>> attributes;
  // False when they could not be read whole (a list of names past what the
  // system hands over at once, an ACL that cannot be read): a file given it
  // is open to the user alone.
  bool whole = true;
};

// The regular file at `path` (links followed), with what tells it apart;
// nothing when there is none. With `access`, who may read it too, read
// from the same file.
std::optional<FileStamp> StampOfFile(const std::string& path, std::optional<FileAccess>* access = nullptr);

// Which folder a file lay in when the program read or wrote it: its device
// and inode, its owner, and its birth time where the file system keeps one,
// so that a folder removed and made again, which may get the same inode
// number, is another folder: one another user made is his, whatever the
// file system keeps.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec born{};  // {0, 0} where the file system keeps no birth time
  uid_t owner = 0;
  bool operator==(const FolderStamp& other) const {
    return device == other.device && inode == other.inode && born.tv_sec == other.born.tv_sec &&
           born.tv_nsec == other.born.tv_nsec && owner == other.owner;
  }
};
// The stamp of an open folder (any descriptor, O_PATH too); nothing when
// it cannot be looked at.
std::optional<FolderStamp> StampOfOpenFolder(int folderFd);
// The folder a save of `path` would write into (the folder walked to as
// SaveFileSafely walks, links at the name followed as it follows them);
// nothing when a save would not get there.
std::optional<FolderStamp> StampOfFolderHolding(const std::string& path);

// How SaveFileSafely treats the finished temporary and the folder.
enum class SaveKind {
  // A document: the temporary reaches the disk before the rename, and the
  // temporaries that killed saves left in that folder are removed first.
  kDocument,
  // A working copy whose source stays on disk (a member extracted into a
  // folder this process made): not flushed, as a crash costs nothing there
  // and the flush would cost every opening of a page; and the folder, which
  // no killed save can have used, is not looked through.
  kWorkingCopy,
};

// Why SaveFileSafely left the target as it was without trying to write.
enum class SaveRefusal {
  kNone,
  // The name, or a folder on the way to it, is a symbolic link the rules do
  // not follow (FileTrust.h): another user's, or one at the name in a
  // folder others may write (errno ELOOP).
  kForeignLink,
  // The name is a folder, a FIFO, a socket or a device (errno EISDIR or
  // EINVAL).
  kNotAFile,
  // The file is no longer the one expected, or its folder no longer the
  // folder expected: another program changed or replaced it (errno ESTALE).
  kChangedOnDisk,
  // The save wrote the file whole and put it in place, and then the name
  // held another file: someone swapped the temporary for a file of his a
  // moment before the rename that gave it the name, which moved his file
  // there. The file replaced is gone; the file written lies where he moved
  // it (SaveOptions::landedAt), still hers (errno ESTALE). Not refused in
  // advance, like the others, but said as plainly.
  kNameNotTaken,
};

// How many of a file's first bytes SaveOptions::headWrittenLast leaves to
// its save until the writer's last write.
inline constexpr std::size_t kHeadWrittenLast = 16;

struct SaveOptions {
  SaveOptions(SaveKind k = SaveKind::kDocument) : kind(k) {}  // NOLINT: a kind alone is the common case
  SaveKind kind;
  // When set, the file the target names now must still be this one (when
  // there is a file at all): otherwise nothing is replaced (kChangedOnDisk).
  std::optional<FileStamp> unchangedSince;
  // When set, the folder the save reaches must still be this one:
  // otherwise nothing is written there (kChangedOnDisk).
  std::optional<FolderStamp> folderSince;
  // The file as the user last opened or saved it, and who could read it
  // then. Where the file at the name is still that very file (its owner
  // the one she knew, and what tells it apart the same), the saved file
  // takes its access as it is now, narrower or wider: only its owner (or
  // root) can have changed it. Where it is another file (another owner's,
  // or another program put it there, and the user said to save over it)
  // the saved file takes the access she knew, none of the file found.
  // Where nothing tells files apart, the file of hers at the same inode
  // number is hers unchanged since (its size and the time of its last
  // write, which no one but its owner can set back) and takes its access;
  // changed since, its access cut to what she knew (it may be another),
  // and the attributes she knew. Without it (a Save As), the saved file
  // takes the access of the file it replaces where that file is the
  // user's own, and what a new file gets otherwise. Where the file
  // system's owners are a mapping (OwnersShownAreReal false: a FUSE mount,
  // FAT), the file found may be anyone's whatever it shows: it gives her
  // page the access she knew cut to its own (her narrowing kept, nothing
  // she did not have), and a Save As there what a new file gets, its bits
  // cut to those of the file it replaces (never opened wider); where the
  // saved file's access is not what the file found showed, she is told
  // (kAccessNotTakenText).
  struct KnownFile {
    FileStamp stamp;
    FileAccess access;
  };
  std::optional<KnownFile> lastKnown;
  // When set, only a new file is made: nothing at the name (a file, a
  // link) is ever replaced (errno EEXIST), and the file gets these
  // permission bits instead of what the umask allows.
  std::optional<mode_t> newFileMode;
  // The writer writes the file's first kHeadWrittenLast bytes last of all,
  // once every other byte is written (a package's header). A document save
  // whose temporary has a name from the start (FAT, NFS, FUSE) then puts
  // there first bytes of its own, kept in its record, that tell that very
  // file apart from any other where the file system keeps nothing that
  // does: a killed save's temporary begins with them, or is empty.
  bool headWrittenLast = false;
  // With headWrittenLast: the writer keeps the file in memory while it is
  // small and writes it once, whole, at its end; only a file that outgrows
  // that gets the save's own first bytes, put when its writer asks
  // (SaveTemporary::PutSaveBytes, as HeadLastWriter does) before it writes
  // past them. A file system may keep a small file's start garbled where it
  // was written twice (fusefat).
  bool headHeldWhileSmall = false;
  // Receive the stamps of the file written and of its folder, and who may
  // read the file as its file system kept it (optional).
  FileStamp* written = nullptr;
  FolderStamp* writtenFolder = nullptr;
  FileAccess* writtenAccess = nullptr;
  // Receives why the target was left alone (optional).
  SaveRefusal* refusal = nullptr;
  // Receives, when the save did not take the name (kNameNotTaken), where
  // the file it wrote lies now: its path in the target's folder (found by
  // the inode of the file still held, through the folder held), or "" when
  // it is no longer there (moved to another folder, or removed). Optional.
  std::string* landedAt = nullptr;
  // Receives what the user should hear of: who may read the replaced file
  // could not be kept whole (its group or ACL could not be given, so the
  // new file was narrowed; or its attributes could not be read whole, so
  // it is open to the user alone), said once a run for each file.
  // Optional; "" when nothing happened. Texts kGroupNotKeptText and
  // kAccessNotReadText ("%s" the file), and kAccessNotTakenText.
  std::string* notice = nullptr;
};
inline constexpr int kGroupNotKeptText = 20870;
inline constexpr int kAccessNotReadText = 20875;
// Said where the file replaced lies on a disk whose owners are a mapping
// and the saved file was not given the access it showed ("%s" the file,
// then the access given).
inline constexpr int kAccessNotTakenText = 20890;

// Whether the file open at `fd` lies on a file system that keeps its files
// in memory (tmpfs, ramfs, as fstatfs names it).
bool FileSystemHeldInMemory(int fd);

// The temporary a save writes: a new file in the target's folder, open for
// reading and writing at its start, open to the user alone until it is
// whole, and without a name until then where the file system allows. It is
// empty, but where the writer writes the file's first bytes last
// (SaveOptions::headWrittenLast): those may hold what the save put there.
// Writers write through its descriptor; nothing opens it by name.
//
// Where its file system keeps files in memory (tmpfs, ramfs: judged once,
// as the save begins), the file is memory charged to its writer, as much as
// a picture's pixels: every writer asks the room for what the file grows by
// before it writes (GrowTo; File::Write and WriteAllTo ask it themselves),
// and a refusal is "not enough memory" (ENOMEM), the file there before as
// it was.
class SaveTemporary {
 public:
  SaveTemporary(int fd, std::string path);
  ~SaveTemporary();
  SaveTemporary(const SaveTemporary&) = delete;
  SaveTemporary& operator=(const SaveTemporary&) = delete;

  int Descriptor() const { return fd_; }
  // The path to name in messages: the temporary's, where it has a name;
  // else the target's, whose content it is to become.
  const std::string& Path() const { return path_; }
  // Tells the save what the writer wrote at `at` through the descriptor:
  // every byte it writes, wherever (a write over bytes written before takes
  // their place). The save answers success only where the file, flushed
  // and read back whole from its disk once written, holds every byte so
  // told and no other: a byte never told of fails it as surely as one the
  // disk changed. A File opened on it (File::OpenTemporary) and
  // WriteAllTo(SaveTemporary&) tell it of every write they make.
  void Wrote(const void* bytes, std::size_t n, std::int64_t at);
  // What it was told (checksums of the runs written; a small file whole).
  const detail::WrittenRegions& Written() const { return *written_; }
  // Whether the file lies in memory (tmpfs, ramfs).
  bool HeldInMemory() const { return heldInMemory_; }
  // Asked before the file is written up to `end` bytes: where it lies in
  // memory, the room is asked (platform::HasRoomFor) for what the file
  // grows by, a step ahead, so that a file written in small pieces asks
  // once a step. The bytes once written show in the memory used (its
  // cgroup's shared memory), so only those not yet written are asked for.
  // False, with errno ENOMEM, where the room has none: nothing may be
  // written. On a disk, true at once.
  bool GrowTo(std::int64_t end);
  // The save's own first bytes, owed where its writer holds a small file
  // back (SaveOptions::headHeldWhileSmall) on a temporary named from the
  // start: PutSaveBytes puts them at the file's start, once, before the
  // writer writes past them. True when they are there, or none are owed;
  // false with errno set where the disk refused them.
  void OweSaveBytes(const std::array<unsigned char, kHeadWrittenLast>& bytes) { owed_ = bytes; }
  bool PutSaveBytes();

 private:
  int fd_;
  std::string path_;
  bool heldInMemory_;
  std::int64_t roomUpTo_ = 0;  // the end of the file the room was asked for
  std::unique_ptr<detail::WrittenRegions> written_;
  std::optional<std::array<unsigned char, kHeadWrittenLast>> owed_;
};

// Writes all the bytes at the temporary's position, the room asked first
// where the file lies in memory (GrowTo), and tells the save what was
// written (SaveTemporary::Wrote). False with errno set (ENOMEM where the
// room had none) when they were not all written.
bool WriteAllTo(SaveTemporary& temporary, std::string_view bytes);

// Writes `target` without ever leaving it half written: `write` receives a
// new temporary in the file's folder (SaveTemporary) and writes the whole
// content through its descriptor; only when it returns true is the
// temporary put in place of the file (one atomic step). When it returns
// false or throws, the temporary goes and the previous file stays as it
// was. `error` (optional) receives a reason on failure. The temporary is
// all the save makes, and it needs room on the file's own disk alone.
//
// Where the folder's file system makes files without a name (O_TMPFILE:
// ext4, btrfs, xfs, tmpfs), the temporary has none while it is written:
// no one can open it, and a killed save leaves nothing. Once written it is
// given its access and flushed, and only then named: a new file takes its
// name at once (linkat, which never replaces anything); a file replaced
// gets a unique name ".NAME.XXXXXX.tmp" that is renamed over it. Elsewhere
// (FAT, NFS, FUSE) the temporary is made under that name at once
// (O_EXCL|O_NOFOLLOW) and renamed over the file when written.
//
// The folder is walked to once, name by name (OpenFolderSafely: no link
// of another user's on the way), and everything after is done through
// that folder's descriptor; no step looks the path up again. The file's
// own name is looked at as it stands: a symbolic link there is followed
// only when it is this user's own and lies in a folder no one else can
// write, and so on along the links; any other link, and a name that is no
// regular file, is refused with nothing written.
//
// Who may read the file replaced (its group, bits, access ACL and "user."
// attributes; never set-user-id, set-group-id or sticky) is read, before
// anything is written, through a descriptor of the file the save set out
// to replace: the one `unchangedSince` names (another file there refuses
// the save), else the one found at the name as the save began; within
// what `lastKnown` allows. The temporary stays the user's alone (0600)
// until it is written and the name still holds the file asked for; then
// it gets that group, the attributes, and the ACL (which sets the bits
// with it) or the bits, in that order, so that no one the end state keeps
// out can open it on the way. A new file gets what the umask (or the
// folder's default ACL) allows. The save answers true only when, once its
// file is put in place, the name holds that very file (the temporary, still
// held open): another file there (one someone swapped for the temporary
// under its name) did not take the page's place, and the save says so
// (kNameNotTaken), and where the file it wrote lies now.
//
// The save holds an exclusive lock (flock) on its temporary from before it
// has a name until it ends. A document save records each name before the
// temporary takes it, and what tells the temporary apart (FileIdentity),
// in the user's own record of running saves (a folder of the user's alone
// under the cache home, SaveJournal), and drops the record when it ends.
// The system lets go of the locks when the process dies: a record no one
// holds is a killed save's, and the temporary it names is removed by the
// next document save into that folder and by RemoveKilledSaves when it
// proves to be that very file: a plain file held by none, and this user's
// of the identity recorded, or where nothing tells files apart, one that
// begins with the save's own 16 bytes (headWrittenLast), whatever owner
// the file system shows (FAT mounts show every file as one user's), or
// this user's and still empty (where owners shown are real alone:
// OwnersShownAreReal). Nothing else in the folder is looked at:
// what others put beside the file costs no save anything, and a file of the
// same form that a user named so stays.
using FileWriter = std::function<bool(SaveTemporary& temporary)>;
bool SaveFileSafely(const std::string& target, const FileWriter& write, std::string* error = nullptr,
                    const SaveOptions& options = {});
// Removes the temporaries killed document saves left, wherever they lie,
// as the user's record of saves names them; the records of running saves
// stay. Each folder is walked to as a save walks to it, and used only
// while it is the folder the save recorded (its inode, birth time and
// owner; not its device number, which a disk mounted again may change,
// nor, where no birth time told it apart, its inode number, which a FUSE
// mount gives anew each time it is mounted).
// For a worker thread at start-up: a folder on a slow disk may take time.
// `ownCachePlace`: OwnCachePlace(false), asked on a thread that may read
// the environment.
void RemoveKilledSaves(const std::string& ownCachePlace);
void RemoveKilledSaves();
// The folder of the user's own under the cache home ($XDG_CACHE_HOME, else
// ~/.cache, + "/pennet"): made (0700, with the cache home when that is
// missing, never the home folder, each only once the folders above it
// passed the check: MakeOwnPlace) when `make` is set; "" without a cache
// home. Whether it is a place the program may use is the caller's to ask.
std::string OwnCachePlace(bool make);
// Whether `fileName` has the form of a temporary of SaveFileSafely:
// "." + a name + "." + six letters or digits + ".tmp".
bool IsSaveTemporaryName(std::string_view fileName);
// The same for content already in memory.
bool WriteFileSafely(const std::string& target, std::string_view bytes, std::string* error = nullptr,
                     const SaveOptions& options = {});
// The same for the content of a file the program made (one another library
// wrote into the own folder), copied a piece at a time.
bool CopyFileSafely(const std::string& source, const std::string& target, std::string* error = nullptr,
                    const SaveOptions& options = {});

}  // namespace platform
