#include "platform/UserFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cstdlib>

#include "platform/FileTrust.h"
#include "platform/Paths.h"

namespace platform {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr)
    return account->pw_dir;
  return {};
}

std::string DocumentsFolder() {
  // Qt reads the desktop's user-dirs file and falls back to "<home>/Documents".
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

FolderDoubt DoubtAboutOwnFolder(const std::string& folder, std::string* reason) {
  const uid_t user = ::geteuid();
  const auto doubt = [reason](FolderDoubt why, const std::string& at) {
    if (reason != nullptr) *reason = at;
    return why;
  };
  const std::string real = ResolvedPath(folder);
  struct stat status {};
  if (real.empty() || ::stat(real.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    return doubt(FolderDoubt::kMissing, folder);
  if (status.st_uid != user) return doubt(FolderDoubt::kAnotherUsers, real);
  if (OthersMayWrite(status)) return doubt(FolderDoubt::kOthersMayWrite, real);
  if (::faccessat(AT_FDCWD, real.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return doubt(FolderDoubt::kReadOnly, real);
  // Whoever may write a folder above may rename this one away and put
  // another in its place, unless the sticky bit keeps each name its owner's
  // (and the folder's owner may do so anyway).
  for (std::string above = real; above != "/";) {
    above = FolderOf(above);
    if (above.empty()) above = "/";
    if (::stat(above.c_str(), &status) != 0) return doubt(FolderDoubt::kMissing, above);
    if (NoOneElseCanRenameIn(status, user)) continue;
    return doubt(status.st_uid != user && status.st_uid != 0 ? FolderDoubt::kAnotherUsers
                                                             : FolderDoubt::kOthersMayMoveIt,
                 above);
  }
  if (reason != nullptr) reason->clear();
  return FolderDoubt::kNone;
}

bool MakeFoldersPrivately(const std::string& folder) {
  if (folder.empty() || IsDirectory(folder)) return IsDirectory(folder);
  const std::string above = FolderOf(folder);
  if (!above.empty() && above != folder && !MakeFoldersPrivately(above)) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || IsDirectory(folder);
}

}  // namespace platform
