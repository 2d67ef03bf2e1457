#pragma once
// How a save proves that the folder at its work folder's name is the one it
// has just made there: by what every file system keeps (the owner, whether
// it holds a name, a lock, the file system's own clock), never by one file
// system's habits (a link count of 2, a birth time, nanosecond times).
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <optional>

namespace platform::detail {

// What a look through the descriptor opened at the name saw.
struct FolderLook {
  struct stat status {};         // its link count means nothing here
  std::optional<timespec> born;  // where the file system keeps birth times
  bool empty = false;            // it holds no name
  bool locked = false;           // this save took its lock: no one else holds it
  // The file system keeps the permission bits a folder is given (false on
  // FAT, which gives every folder the bits of its mount).
  bool modesKept = true;
};

enum class WorkFolderVerdict {
  kMade,         // the folder this save made
  kLockedByOther,
  kNotTheUsers,  // another user's (or no folder)
  kOpenToOthers,
  kNotEmpty,
  kOlder,        // there before the save began: someone renamed it to the name
};

// The verdict on a look, against `reference`: a time the folder's own file
// system stamped on the save's temporary a moment before the folder was
// made (so stamped by the same clock, in the same steps, as the folder's
// times, which on FAT are whole seconds or two and on a network share the
// server's). A folder born, and last changed, no earlier than that was
// made since; where no birth time is kept its last change tells. `user`:
// the saver; `pageFolder`: the folder the page lies in, which on a file
// system that keeps no modes shows what every folder there is open to.
WorkFolderVerdict ProveWorkFolder(const FolderLook& look, const timespec& reference, uid_t user,
                                  const struct stat& pageFolder);

}  // namespace platform::detail
