// The temporary a save leaves when it is killed: its form and its removal,
// all through the descriptor of the folder it lies in and of what was
// checked. Which names and files a killed save left is the record of
// saves' to say (SaveJournal.cpp).
#include "platform/files/detail/SaveSweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/FileTrust.h"
#include "platform/files/TempFiles.h"

namespace platform {
namespace {

std::atomic<std::int64_t> sweepLooks{0};
std::atomic<std::int64_t> namesRead{0};

// Hands the names in the open folder ("." and ".." left out) to `take`
// one at a time until it answers false, reading the folder through a
// description of its own opened at the descriptor (never by its path; the
// descriptor may be O_PATH, and its offset stays where it was). True when
// the folder could be read up to where `take` stopped or to its end.
template <typename Take>
bool ReadNamesAt(int folderFd, Take take) {
  const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return false;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return false;
  }
  bool read = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      read = errno == 0;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    namesRead.fetch_add(1, std::memory_order_relaxed);
    if (!take(name)) break;
  }
  ::closedir(dir);
  return read;
}

}  // namespace

bool IsSaveTemporaryName(std::string_view fileName) {
  // "." + a name + "." + the unique letters + ".tmp".
  const std::string_view suffix = detail::kSaveTemporarySuffix;
  if (fileName.size() < 1 + 1 + 1 + kUniqueLetters + suffix.size() || fileName.front() != '.' ||
      !fileName.ends_with(suffix))
    return false;
  fileName.remove_suffix(suffix.size());
  if (!AreUniqueLetters(fileName.substr(fileName.size() - kUniqueLetters))) return false;
  fileName.remove_suffix(kUniqueLetters);
  return fileName.ends_with('.');
}

namespace detail {

std::vector<std::string> NamesAt(int folderFd) {
  std::vector<std::string> names;
  ReadNamesAt(folderFd, [&](std::string_view name) {
    names.emplace_back(name);
    return true;
  });
  return names;
}

std::int64_t NamesRead() { return namesRead.load(); }

bool RemoveKilledTemporary(int folderFd, const std::string& name, const timespec& madeSince,
                           const std::vector<FileIdentity>& files) {
  if (!IsSaveTemporaryName(name)) return false;
  sweepLooks.fetch_add(1, std::memory_order_relaxed);
  struct stat status {};
  if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != ::geteuid() ||
      !S_ISREG(status.st_mode) || status.st_nlink != 1)
    return false;
  const Descriptor held(::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat opened {};
  if (!held.IsOpen() || ::fstat(held.Get(), &opened) != 0 || opened.st_uid != ::geteuid() ||
      !S_ISREG(opened.st_mode) || opened.st_nlink != 1 || ::flock(held.Get(), LOCK_EX | LOCK_NB) != 0 ||
      !StillAtIn(held.Get(), folderFd, name))
    return false;
  const FileIdentity now = IdentityOf(held.Get());
  const bool made = std::any_of(files.begin(), files.end(), [&](const FileIdentity& f) { return f.IsFile(now); });
  if (!made) {
    if (opened.st_size != 0) return false;
    timespec born = opened.st_mtim;
    BirthTimeOf(held.Get(), born);
    if (Earlier(born, madeSince)) return false;
  }
  // The name goes as it was looked at: only a file can be at it (the
  // folder's other writers could remove that name themselves).
  return ::unlinkat(folderFd, name.c_str(), 0) == 0;
}

bool UsersOwnLiesAt(int folderFd, const std::string& name) {
  struct stat status {};
  return ::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_uid == ::geteuid();
}

std::int64_t SweepLooks() { return sweepLooks.load(); }

}  // namespace detail
}  // namespace platform
