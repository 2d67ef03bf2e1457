#pragma once
// A save's temporaries as the program names and marks them, and their
// removal through descriptors: a folder's content through the descriptor
// that was checked, its name only while it still names that folder.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// The end of every name of a save's temporaries: ".NAME.XXXXXX.tmp", the
// temporary file and its work folder alike.
inline constexpr std::string_view kSaveTemporarySuffix = ".tmp";

// The names in the open folder ("." and ".." left out).
std::vector<std::string> NamesAt(int folderFd);

// Whether the open folder holds no name ("." and ".." aside), read
// through the descriptor. It stops at the first name, so a folder of a
// million names costs what a folder of one does. False where the folder
// cannot be read.
bool HoldsNoName(int folderFd);

// How many names NamesAt and HoldsNoName have read in this process, for
// tests that bound what a look at a folder someone else filled costs.
std::int64_t NamesRead();

// The extended attribute that marks a document save's temporary as this
// program's: a file a user named the same way does not carry it.
inline constexpr const char* kSaveMarkName = "user.pennet.save";

// Marks a document save's temporary (file or work folder) as this
// program's: an extended attribute a file a user named alike does not
// carry. A file system without extended attributes keeps it unmarked.
void PutSaveMark(int fd);
bool CarriesSaveMark(int fd);

// Removes `name` from the open folder when it proves to be a temporary a
// killed save left there: of the form (IsSaveTemporaryName), this user's
// plain file with one name, or folder, carrying the mark, and held by no
// running save (it is locked here while it goes, so a save that made it a
// moment ago either holds it already or finds it gone and makes another),
// and, where the file system keeps birth times, born no earlier than
// `saveBegan` (its save's record was made before it: a folder of the
// user's that someone renamed to that name since is older). A folder goes
// as RemoveHeldFolder removes it. True when it went.
bool RemoveKilledTemporary(int folderFd, const std::string& name, const timespec& saveBegan);
// Whether something of this user's lies at `name` in the open folder: what
// a save left that RemoveKilledTemporary could not prove its own yet (held,
// or holding something) may prove so later, so its record stays; another
// user's never will.
bool UsersOwnLiesAt(int folderFd, const std::string& name);

// Empties the open folder `heldFd` through that descriptor (links removed
// as names, never followed; at most a few folders deep: a save's work
// folder holds its members, and a scene's package its own work folder),
// then removes `name` from the open folder `parentFd` only while the name
// still names the held folder. (Between that look and the removal only an
// empty folder can go, which whoever may rename names there may remove
// too.)
enum class HeldRemoval {
  kRemoved,
  kMoved,   // emptied; its name names something else now, which stays
  kFailed,  // something stayed in it, or it could not be looked at
};
HeldRemoval RemoveHeldFolder(int parentFd, const std::string& name, int heldFd);

// The moments of a work folder's life at which another user's renames
// matter most; a test may act at each (SetWorkFolderHook), as another
// user who may write the folder would: just after the folder is made
// (before it is opened), once it is emptied (before its name is looked
// at), and between that look and the removal of the name.
enum class WorkFolderMoment { kMade, kEmptied, kChecked };
using WorkFolderHook = std::function<void(WorkFolderMoment moment, int parentFd, const std::string& name)>;
// Sets the hook (an empty one: none). For tests.
void SetWorkFolderHook(WorkFolderHook hook);
// Runs the hook, when one is set.
void AtWorkFolderMoment(WorkFolderMoment moment, int parentFd, const std::string& name);

// How many names of a folder the sweeps of killed saves have looked at in
// this process (each costs the system calls that prove it one or not),
// for tests that bound what a save pays for what others put beside it.
std::int64_t SweepLooks();

}  // namespace platform::detail
