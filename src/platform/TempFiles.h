#pragma once
// The program's own temporary files and folders, and the one way it
// replaces a file the user named.
#include <sys/types.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The user's temporary folder: $TMPDIR when set, otherwise the system's.
std::string TempFolder();

// ---- the program's own files ------------------------------------------------
//
// Every temporary the program writes lies in a folder of its process's own:
// nobody else can enter it, so no one can plant a link or a file at a name
// the program makes there, nor read what it holds.

// This process's own folder: "pennet-XXXXXX" (mkdtemp, mode 0700), made the
// first time it is asked for, with a mark inside that says the program made
// it. It lies in the temporary folder when nobody else can take a folder of
// this user's away there (a folder of this user's or of the system's that
// others may not write, or one with the sticky bit), otherwise in the
// private runtime folder. It stays locked (flock) while the process runs,
// so the start-up clean-up of another copy of the program leaves it, and
// goes with everything in it when the process ends normally. A new one is
// made when the temporary folder changes or the folder is gone, and in a
// forked child (each process has its own). Empty when none can be made.
std::string OwnTempFolder();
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
// The folders where this user's processes put their own folders.
std::vector<std::string> OwnTempFolderPlaces();

// Creates a new file "<prefix>XXXXXX<suffix>" in the own folder
// (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600) and hands back its full path.
// Returns false (and an empty path) when it cannot be made. A file of
// another form is made with its own suffix: no name is ever derived from a
// made one.
bool MakeTempFile(std::string_view prefix, std::string& outPath, std::string_view suffix = ".tmp");
// The same with the prefix "CRV" and the suffix ".tmp".
bool PnUtilMakeTempFileName(std::string& outPath);

// Creates a new, empty folder "<prefix>XXXXXX" (mode 0700) in the own
// folder. Returns false (and an empty path) on failure.
bool MakeTempFolder(std::string_view prefix, std::string& outPath);
// The same with the prefix "CRV".
bool PnUtilMakeTempFolder(std::string& outPath);

// ---- replacing a file ----------------------------------------------------------

// What a file on disk was when the program read or wrote it.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};
// The regular file at `path` (links followed); nothing when there is none.
std::optional<FileStamp> StampOfFile(const std::string& path);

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
  // The name is a symbolic link of another user's, or one in a folder
  // others may write: it is never followed (errno ELOOP).
  kForeignLink,
  // The name is a folder, a FIFO, a socket or a device (errno EISDIR or
  // EINVAL).
  kNotAFile,
  // The file is no longer the one expected: another program changed or
  // replaced it (errno ESTALE).
  kChangedOnDisk,
};

struct SaveOptions {
  SaveOptions(SaveKind k = SaveKind::kDocument) : kind(k) {}  // NOLINT: a kind alone is the common case
  SaveKind kind;
  // When set, the file the target names now must still be this one (when
  // there is a file at all): otherwise nothing is replaced (kChangedOnDisk).
  std::optional<FileStamp> unchangedSince;
  // Receives the stamp of the file written (optional).
  FileStamp* written = nullptr;
  // Receives why the target was left alone (optional).
  SaveRefusal* refusal = nullptr;
};

// Writes `target` without ever leaving it half written: `write` receives the
// path of a new, empty temporary file ".NAME.XXXXXX.tmp" beside the file and
// writes the whole content there; only when it returns true, and the
// temporary is still the file made for it, is the temporary renamed over
// the file (one atomic step). When it returns false or throws, the
// temporary is removed and the previous file stays as it was. `error`
// (optional) receives a reason on failure.
//
// The name is looked at as it stands (lstat), never resolved first: a
// symbolic link is followed only when it is this user's own and lies in a
// folder only this user may write, and so on along the links; any other
// link, and a name that is no regular file, is refused with nothing
// written. The file keeps its permission bits (never set-user-id,
// set-group-id or sticky); a new one gets what the umask allows.
//
// The save holds an exclusive lock (flock) on its temporary from the moment
// the name is its own until it ends, and a document's temporary carries a
// mark (an extended attribute) that says this program made it. The system
// lets go of the lock when the process dies: a marked temporary of this
// user's that no one holds is one a killed save left, and the next document
// save in that folder removes it, whatever file it was for; a file of the
// same form without the mark (one a user named so) stays.
using FileWriter = std::function<bool(const std::string& tempPath)>;
bool SaveFileSafely(const std::string& target, const FileWriter& write, std::string* error = nullptr,
                    const SaveOptions& options = {});
// Removes from `folder` the temporaries that killed document saves of this
// program left: of the form, this user's plain file with no second name,
// carrying the mark, and held by no running save. A document save does so
// in its own folder; the start-up in the folders of the recent pages.
void RemoveStaleTemporaries(const std::string& folder);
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
