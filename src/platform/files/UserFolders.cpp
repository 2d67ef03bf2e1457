#include "platform/files/UserFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/files/FileTrust.h"
#include "platform/files/FolderWalk.h"
#include "platform/files/Paths.h"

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

namespace {

// Whether the user may make and remove names in the open folder, theirs:
// its owner's write and search bits (root needs none), on a file system
// that takes writes.
bool UserMayWrite(int folderFd, const struct stat& folder) {
  if (::faccessat(folderFd, "", W_OK | X_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // An older system takes no empty path here: the same answer from the
  // bits, and from the file system's read-only flag.
  struct statvfs system {};
  if (::fstatvfs(folderFd, &system) != 0 || (system.f_flag & ST_RDONLY) != 0) return false;
  return ::geteuid() == 0 || ((folder.st_mode & S_IWUSR) != 0 && (folder.st_mode & S_IXUSR) != 0);
}

// Whether `folder` is the home folder, or one above it.
bool IsHomeOrAbove(const std::string& folder) {
  const std::string home = HomeFolder();
  if (!home.starts_with('/')) return false;
  const std::filesystem::path at = std::filesystem::path(folder).lexically_normal();
  const std::filesystem::path homePath = std::filesystem::path(home).lexically_normal();
  const auto [inFolder, inHome] = std::mismatch(at.begin(), at.end(), homePath.begin(), homePath.end());
  return inFolder == at.end() || (std::next(inFolder) == at.end() && inFolder->empty());
}

}  // namespace

FolderDoubt DoubtAboutOwnFolder(const std::string& folder, std::string* reason) {
  const uid_t user = ::geteuid();
  const auto doubt = [reason](FolderDoubt why, const std::string& at) {
    if (reason != nullptr) *reason = at;
    return why;
  };
  // Walked to as a save walks (from "/", no link of another user's
  // followed), every folder passed on the way kept with its path as walked.
  std::vector<std::pair<struct stat, std::string>> passed;
  const FolderRule keep = [&passed](const struct stat& status, const std::string& path) {
    passed.emplace_back(status, path);
    return true;
  };
  std::error_code error;
  const std::string absolute = folder.empty() ? folder : std::filesystem::absolute(folder, error).string();
  WalkResult walked;
  const Descriptor opened = absolute.empty() ? Descriptor() : OpenFolderSafely(absolute, walked, keep);
  if (!opened.IsOpen())
    return doubt(walked.stop == WalkStop::kForeignLink ? FolderDoubt::kAnotherUsers : FolderDoubt::kMissing, folder);
  struct stat status {};
  if (::fstat(opened.Get(), &status) != 0 || !S_ISDIR(status.st_mode) || passed.empty())
    return doubt(FolderDoubt::kMissing, folder);
  const std::string& real = passed.back().second;
  if (status.st_uid != user) return doubt(FolderDoubt::kAnotherUsers, real);
  if (OthersMayWrite(status)) return doubt(FolderDoubt::kOthersMayWrite, real);
  if (!UserMayWrite(opened.Get(), status)) return doubt(FolderDoubt::kReadOnly, real);
  // Whoever may write a folder passed on the way may rename the next one
  // away and put another in its place, unless the sticky bit keeps each
  // name its owner's (and the folder's owner may do so anyway).
  for (std::size_t i = 0; i + 1 < passed.size(); ++i) {
    const auto& [above, path] = passed[i];
    if (NoOneElseCanRenameIn(above, user)) continue;
    return doubt(above.st_uid != user && above.st_uid != 0 ? FolderDoubt::kAnotherUsers
                                                           : FolderDoubt::kOthersMayMoveIt,
                 path);
  }
  if (reason != nullptr) reason->clear();
  return FolderDoubt::kNone;
}

bool MakeFoldersPrivately(const std::string& folder) {
  if (folder.empty() || IsDirectory(folder)) return IsDirectory(folder);
  // The home folder is the system's to make: one that is missing stays so,
  // and nothing inside it is made (a HOME that names no folder, such as
  // "/nonexistent", is no place for anything).
  if (IsHomeOrAbove(folder)) return false;
  const std::string above = FolderOf(folder);
  if (!above.empty() && above != folder && !MakeFoldersPrivately(above)) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || IsDirectory(folder);
}

}  // namespace platform
