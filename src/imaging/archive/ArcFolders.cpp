#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "imaging/archive/SArchiver.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"

namespace imaging {
namespace {

// Names are made of the tick and an 8-bit counter; another process may
// have taken one, so a few more are tried.
constexpr int kNameAttempts = 256;

std::atomic<std::uint8_t> nameCounter{0};

bool IsRealFolder(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether the open folder is still the one the path names: one that the
// clean-up of another process removed after it was opened is not.
bool StillAt(int fd, const std::string& path) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// Each temporary folder this process makes stays locked (flock on the
// folder) while it exists, so the start-up clean-up of another process can
// tell a folder in use from one whose owner died. The lock goes with the
// process, however it ends.
class FolderLocks {
 public:
  // False when the folder cannot be locked as the one at its path: a
  // clean-up took it between its making and this lock.
  bool Lock(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillAt(fd, folder)) {
      ::close(fd);
      return false;
    }
    const std::lock_guard<std::mutex> guard(mutex_);
    if (const auto old = held_.find(folder); old != held_.end()) ::close(old->second);
    held_[folder] = fd;
    return true;
  }
  void Unlock(const std::string& folder) {
    const std::lock_guard<std::mutex> guard(mutex_);
    if (const auto found = held_.find(folder); found != held_.end()) {
      ::close(found->second);
      held_.erase(found);
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> held_;
};

FolderLocks& Locks() {
  static FolderLocks* locks = new FolderLocks;  // never destroyed: folders may go after static destruction
  return *locks;
}

// Locks a folder of ours that no running process holds; -1 for one in use
// (or not ours, or not a real folder). Every folder inside it must be free
// too: a running process may have made its own folder there.
int LockStaleFolder(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillAt(fd, path)) {
    ::close(fd);
    return -1;
  }
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_directory(error) || it->is_symlink(error)) continue;
    const int inner = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    const bool free = inner >= 0 && ::flock(inner, LOCK_EX | LOCK_NB) == 0;
    if (inner >= 0) ::close(inner);
    if (!free) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

}  // namespace

void ArcMakeTempName(std::string& appendTo) {
  const auto ticks = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now().time_since_epoch())
                                                    .count());
  char name[16];
  std::snprintf(name, sizeof name, "crv%02x%04x%02x", (ticks >> 16) & 0xFFu, ticks & 0xFFFFu,
                static_cast<unsigned>(nameCounter.fetch_add(1)));
  appendTo += name;
}

int ArcCreateTempFolder(std::string& path) {
  std::string base = path.empty() ? platform::OwnTempFolder() : path;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base.empty()) return kArcCannotOpen;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string folder = base + "/";
    ArcMakeTempName(folder);
    if (::mkdir(folder.c_str(), 0700) == 0) {
      // Another process's clean-up may take a folder before it is locked
      // here; then another name is tried (the empty folder goes, when it is
      // still there).
      if (!Locks().Lock(folder)) {
        ::rmdir(folder.c_str());
        continue;
      }
      path = folder;
      return kArcOk;
    }
    if (errno != EEXIST) return ArcErrorFromErrno(errno) == kArcDiskFull ? kArcDiskFull : kArcCannotOpen;
  }
  return kArcCannotOpen;
}

int ArcRemoveFolderFiles(const std::string& folder) {
  if (!platform::IsDirectory(folder)) return kArcNoFolder;
  for (const std::string& name : platform::ListDirectory(folder)) ::unlink(platform::JoinPath(folder, name).c_str());
  if (::rmdir(folder.c_str()) != 0) return kArcCannotRemove;
  Locks().Unlock(folder);
  return kArcOk;
}

int ArcRemoveStaleTempFolders() {
  int removed = 0;
  for (const std::string& base : platform::OwnTempFolderPlaces()) {
    for (const std::string& name : platform::ListDirectory(base, platform::ListKind::kFolders)) {
      // Only a process's own folder with the program's mark: a folder a
      // user named alike stays.
      const std::string path = platform::JoinPath(base, name);
      if (!platform::IsOwnTempFolder(path)) continue;
      const int lock = LockStaleFolder(path);
      if (lock < 0) continue;
      // Removed while locked here, folders inside and all; links are
      // removed, never followed.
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
