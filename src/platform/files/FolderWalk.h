#pragma once
// Opening a folder, or the folder a file lies in, one name at a time, so
// that no link of someone else's is followed on the way and whatever is
// done next is done through the folder that was checked (openat, renameat),
// never through its path again.
#include <sys/stat.h>

#include <functional>
#include <string>

#include "platform/files/Descriptor.h"

namespace platform {

// Why a walk stopped.
enum class WalkStop {
  kNone,
  kFailed,       // something on the way cannot be looked at or is missing (errno kept)
  kForeignLink,  // a link the rules do not follow (FileTrust.h; errno ELOOP)
  kNotAFile,     // the name is a folder, a FIFO, a socket or a device
  kUnsafe,       // a folder on the way failed the caller's rule
};

struct WalkResult {
  WalkStop stop = WalkStop::kNone;
  int errorNumber = 0;
  std::string reason;  // names the path and what stopped the walk
  bool Ok() const { return stop == WalkStop::kNone; }
};

// A check each folder passed on the way must pass (the first one too),
// given the folder and its path as walked (along the links followed).
using FolderRule = std::function<bool(const struct stat& folder, const std::string& path)>;

// Opens the folder `path` names from "/" (or from `from`, an open folder,
// for a relative path; the working folder when none is given): each name is
// looked at without following it, a link followed only as
// MayFollowOnTheWay allows (along its own text, name by name; a link of
// the system's process folders, /proc/self/fd/N, is followed by the system
// to the very folder that descriptor holds), at most 40 links. The answer
// is an O_PATH descriptor, for the *at calls (openat, mkdirat, renameat,
// fstatat; a listing opens "." through it); invalid, with `result` saying
// why, when the walk stopped.
Descriptor OpenFolderSafely(const std::string& path, WalkResult& result, const FolderRule& rule = {},
                            int from = -1);

// The file a save replaces: the folder it lies in, open, and its name
// there. Links at the name are followed only as MayFollowAtTheName allows,
// each one's text walked again as above.
struct FileInFolder {
  Descriptor folder;
  struct stat folderStatus {};
  std::string name;
  std::string folderPath;  // the path that leads to `folder` (through the links followed at the name)
  bool exists = false;
  bool followedLink = false;  // a link stood at the name (and was followed)
  struct stat status {};  // of the file, when it exists
};
bool FindFileSafely(const std::string& path, FileInFolder& out, WalkResult& result);
// Removes the file found, through the folder held, only while its name
// there still names that very file (the same device and inode, not a link)
// and it is the user's own regular file: whatever someone put at the name
// since stays. True when it was removed.
bool RemoveFoundFile(const FileInFolder& found);

// The folder `path` names when every folder from "/" to it is one no one
// else can rename into (NoOneElseCanRenameIn), reached without another's
// link: a place where a folder of the user's stays theirs.
Descriptor OpenSafePlace(const std::string& path, WalkResult& result);
bool IsSafePlace(const std::string& path, WalkResult* result = nullptr);

// The path by which this process reaches the open folder through its
// descriptor ("/proc/self/fd/N"), for work that can only be given a path:
// whatever happens to the folder's name, it leads to that folder. Empty
// when the system offers no such path.
std::string PathThroughDescriptor(int folderFd);

}  // namespace platform
