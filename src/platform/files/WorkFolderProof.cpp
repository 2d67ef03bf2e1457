#include "platform/files/detail/WorkFolderProof.h"

#include "platform/files/FileTrust.h"

namespace platform::detail {

WorkFolderVerdict ProveWorkFolder(const FolderLook& look, const timespec& reference, uid_t user,
                                  const struct stat& pageFolder) {
  const struct stat& status = look.status;
  if (!S_ISDIR(status.st_mode) || status.st_uid != user) return WorkFolderVerdict::kNotTheUsers;
  if (!look.locked) return WorkFolderVerdict::kLockedByOther;
  if (!look.empty) return WorkFolderVerdict::kNotEmpty;
  // A rename changes neither time: a folder of the user's renamed to the
  // name shows when it was made, or last emptied.
  if (Earlier(look.born.value_or(status.st_mtim), reference) || Earlier(status.st_mtim, reference))
    return WorkFolderVerdict::kOlder;
  if (OnlyUserCanUse(status, user)) return WorkFolderVerdict::kMade;
  // Where every folder has the mount's bits, the pieces are open to no one
  // the page's own folder is not open to.
  if (!look.modesKept && (status.st_mode & 077 & ~(pageFolder.st_mode & 077)) == 0) return WorkFolderVerdict::kMade;
  return WorkFolderVerdict::kOpenToOthers;
}

}  // namespace platform::detail
