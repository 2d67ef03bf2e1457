#include "platform/files/RuntimeFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/FileTrust.h"
#include "platform/files/FolderWalk.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"

namespace platform {
namespace {

// The user's name, or the number when the system knows no name for it.
std::string RuntimeUserName(uid_t owner) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && *found->pw_name != '\0' && std::strchr(found->pw_name, '/') == nullptr)
    return found->pw_name;
  return std::to_string(owner);
}

// Whether the folder at `name` in the folder `from` (or at a path) is
// private to `owner`: everything is asked of the open folder, so that
// nothing can be swapped in between the look and the use.
bool IsPrivateAt(int from, const std::string& name, const std::string& path, uid_t owner, bool followLink,
                 PlaceDoubt& reason) {
  const Descriptor fd(
      ::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
  struct stat status {};
  if (!fd.IsOpen() || ::fstat(fd.Get(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    reason = {FolderDoubt::kMissing, path};
  } else if (status.st_uid != owner) {
    reason = {FolderDoubt::kAnotherUsers, path};
  } else if (!OnlyUserCanUse(status, owner)) {
    // Never made private here: a folder open to a group (a team's, with
    // its set-group-id bit) is theirs to keep so.
    reason = {FolderDoubt::kOthersMayEnter, path};
  } else {
    return true;
  }
  return false;
}

}  // namespace

bool IsPrivateFolder(const std::string& path, uid_t owner, bool followLink, PlaceDoubt& reason) {
  return IsPrivateAt(AT_FDCWD, path, path, owner, followLink, reason);
}

namespace {

// Why the temporary folder takes no runtime folder.
FolderDoubt DoubtOfWalk(const WalkResult& walked) {
  switch (walked.stop) {
    case WalkStop::kForeignLink: return FolderDoubt::kAnotherUsers;
    case WalkStop::kUnsafe: return FolderDoubt::kOthersMayMoveIt;
    default: return FolderDoubt::kMissing;
  }
}

std::string FindRuntimeFolder(uid_t owner, bool make, PlaceDoubt* reason) {
  PlaceDoubt why;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime, owner, true, why)) return runtime;
  const std::string name = "runtime-" + RuntimeUserName(owner);
  const std::string folder = JoinPath(TempFolder(), name);
  // Only where no one else can take it away or put another in its place,
  // made there through the folder that was checked, private from the
  // start; one that exists already is looked at below, never a link
  // followed.
  WalkResult walked;
  const Descriptor place = OpenSafePlace(TempFolder(), walked);
  if (!place.IsOpen()) {
    why = {DoubtOfWalk(walked), TempFolder()};
  } else if (make && ::mkdirat(place.Get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
    const bool denied = errno == EACCES || errno == EPERM || errno == EROFS;
    why = denied ? PlaceDoubt{FolderDoubt::kReadOnly, TempFolder()} : PlaceDoubt{FolderDoubt::kMissing, folder};
  } else if (IsPrivateAt(place.Get(), name, folder, owner, false, why)) {
    return folder;
  }
  if (reason != nullptr) *reason = why;
  return {};
}

}  // namespace

std::string PrivateRuntimeFolder(uid_t owner, PlaceDoubt* reason) { return FindRuntimeFolder(owner, true, reason); }

std::string ExistingPrivateRuntimeFolder(uid_t owner) { return FindRuntimeFolder(owner, false, nullptr); }

}  // namespace platform
