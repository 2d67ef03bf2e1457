#pragma once
// The user's private runtime folder: where sockets and locks that other
// users must not reach live (the single-instance socket and its lock).
#include <sys/types.h>

#include <string>

#include "platform/files/UserFolders.h"

namespace platform {

// Whether `path` is a folder of `owner` alone: a folder (a symbolic link is
// followed only with `followLink`), owned by `owner`, that nobody else may
// enter or change (OnlyUserCanUse: no permission bit for others, nor for
// the group unless it is the owner's private group). Nothing is
// changed: a folder open to others is refused as it stands, never made
// private. False with the reason otherwise (kMissing: nothing there, or no
// folder; kAnotherUsers; kOthersMayEnter).
bool IsPrivateFolder(const std::string& path, uid_t owner, bool followLink, PlaceDoubt& reason);

// $XDG_RUNTIME_DIR when it is a private folder of `owner`; otherwise
// "runtime-<user name>" in the temporary folder, made (mode 0700) when
// missing, as Qt's own fallback names it, when that is private and the
// temporary folder a place no one else can rename into (IsSafePlace). Empty, with
// the reason, when neither is: a folder of that name that is a link, belongs
// to someone else or is open to others is never used, and no folder's mode
// is changed.
std::string PrivateRuntimeFolder(uid_t owner, PlaceDoubt* reason = nullptr);
// The same when it exists already: nothing is made.
std::string ExistingPrivateRuntimeFolder(uid_t owner);

}  // namespace platform
