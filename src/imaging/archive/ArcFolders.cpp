#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "imaging/archive/SArchiver.h"
#include "platform/files/FileTrust.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"

namespace imaging {
namespace {

// The prefix of the folders made for a package's members.
constexpr std::string_view kWorkFolderPrefix = "crv";

bool IsRealFolder(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Locks an own folder of this user's that no running process holds (each
// holds its own from the moment it is made until it ends); -1 for one in
// use, not ours, or no real folder.
int LockStaleFolder(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !platform::StillAt(fd, path)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int ArcCreateTempFolder(std::string& path) {
  std::string base = path;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string made;
  const bool ok = base.empty() ? platform::MakeTempFolder(kWorkFolderPrefix, made)
                               : platform::MakeTempFolderInside(base, kWorkFolderPrefix, made);
  if (!ok) return ArcErrorFromErrno(errno) == kArcDiskFull ? kArcDiskFull : kArcCannotOpen;
  path = made;
  return kArcOk;
}

int ArcRemoveFolderFiles(const std::string& folder) {
  if (!platform::IsDirectory(folder)) return kArcNoFolder;
  for (const std::string& name : platform::ListDirectory(folder)) ::unlink(platform::JoinPath(folder, name).c_str());
  if (::rmdir(folder.c_str()) != 0) return kArcCannotRemove;
  return kArcOk;
}

int ArcRemoveStaleTempFolders() { return ArcRemoveStaleTempFolders(platform::OwnTempFolderPlaces()); }

int ArcRemoveStaleTempFolders(const std::vector<std::string>& places) {
  int removed = 0;
  for (const std::string& base : places) {
    for (const std::string& name : platform::ListDirectory(base, platform::ListKind::kFolders)) {
      // Only a process's own folder with the program's mark: a folder a
      // user named alike stays.
      const std::string path = platform::JoinPath(base, name);
      if (!platform::IsOwnTempFolder(path)) continue;
      const int lock = LockStaleFolder(path);
      if (lock < 0) continue;
      // Removed while locked here, folders inside and all; links are
      // removed, never followed; no one else can rename anything on the
      // way to it (OwnTempFolderPlaces).
      std::error_code error;
      std::filesystem::remove_all(path, error);
      ::close(lock);
      if (!error) ++removed;
    }
  }
  return removed;
}

int ArcDeleteFolder(const std::string& folder) {
  if (!platform::IsDirectory(folder)) return kArcNoFolder;
  // A folder inside (not a link to one) stops everything before anything
  // is deleted.
  for (const std::string& name : platform::ListDirectory(folder))
    if (IsRealFolder(platform::JoinPath(folder, name))) return kArcCannotRemove;
  return ArcRemoveFolderFiles(folder);
}

}  // namespace imaging
