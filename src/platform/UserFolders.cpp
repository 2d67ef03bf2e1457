#include "platform/UserFolders.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <cstdlib>
#include <vector>

#include "platform/Paths.h"

namespace platform {
namespace {

// The account's name, "" when the system knows none.
std::string AccountName(uid_t user) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_name == nullptr)
    return {};
  return found->pw_name;
}

// A group of the user alone: named as the user, no one else a member.
bool IsPrivateGroupOf(gid_t id, uid_t user) {
  const std::string name = AccountName(user);
  if (name.empty()) return false;
  std::vector<char> buffer(65536);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(id, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->gr_name == nullptr || name != found->gr_name)
    return false;
  for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
    if (name != *member) return false;
  return true;
}

bool OthersMayWrite(const struct stat& status, uid_t user) {
  if ((status.st_mode & S_IWOTH) != 0) return true;
  return (status.st_mode & S_IWGRP) != 0 && !IsPrivateGroupOf(status.st_gid, user);
}

}  // namespace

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
  if (OthersMayWrite(status, user)) return doubt(FolderDoubt::kOthersMayWrite, real);
  if (::faccessat(AT_FDCWD, real.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return doubt(FolderDoubt::kReadOnly, real);
  // Whoever may write a folder above may rename this one away and put
  // another in its place, unless the sticky bit keeps each name its owner's
  // (and the folder's owner may do so anyway).
  for (std::string above = real; above != "/";) {
    above = FolderOf(above);
    if (above.empty()) above = "/";
    if (::stat(above.c_str(), &status) != 0) return doubt(FolderDoubt::kMissing, above);
    if (status.st_uid != user && status.st_uid != 0) return doubt(FolderDoubt::kAnotherUsers, above);
    if (OthersMayWrite(status, user) && (status.st_mode & S_ISVTX) == 0)
      return doubt(FolderDoubt::kOthersMayMoveIt, above);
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
