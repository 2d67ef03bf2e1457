// The temporaries a save leaves when it is killed: their form, their mark,
// and their removal, all through the descriptor of the folder they lie in
// and of what was checked. Which names a killed save left is the record of
// saves' to say (SaveJournal.cpp).
#include "platform/files/detail/SaveSweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/FileTrust.h"
#include "platform/files/TempFiles.h"

namespace platform {
namespace {

constexpr std::string_view kSaveMarkValue = "Pennet";
// A save's work folder holds the pieces of a package, and a scene's
// package its own work folder: nothing deeper is the program's.
constexpr int kDeepestWork = 4;

std::atomic<std::int64_t> sweepLooks{0};
std::atomic<std::int64_t> namesRead{0};

std::mutex& WorkFolderHookMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

detail::WorkFolderHook& WorkFolderHookSlot() {
  static auto* hook = new detail::WorkFolderHook;
  return *hook;
}

// Removes what the open folder holds. The folder is one no one else may
// write (a save's work folder, 0700): the names in it stay what they were
// when looked at.
bool RemoveContents(int folderFd, int depth) {
  bool all = true;
  for (const std::string& name : detail::NamesAt(folderFd)) {
    struct stat status {};
    if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(status.st_mode)) {
      all = ::unlinkat(folderFd, name.c_str(), 0) == 0 && all;
      continue;
    }
    const Descriptor inner(::openat(folderFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    all = inner.IsOpen() && depth < kDeepestWork && RemoveContents(inner.Get(), depth + 1) &&
          ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && all;
  }
  return all;
}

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

bool HoldsNoName(int folderFd) {
  bool holds = false;
  const bool read = ReadNamesAt(folderFd, [&](std::string_view) {
    holds = true;
    return false;  // the first name tells
  });
  return read && !holds;
}

std::int64_t NamesRead() { return namesRead.load(); }

void PutSaveMark(int fd) { ::fsetxattr(fd, kSaveMarkName, kSaveMarkValue.data(), kSaveMarkValue.size(), 0); }

bool CarriesSaveMark(int fd) {
  char value[16] = {};
  const ssize_t length = ::fgetxattr(fd, kSaveMarkName, value, sizeof value);
  return length == static_cast<ssize_t>(kSaveMarkValue.size()) &&
         std::string_view(value, static_cast<std::size_t>(length)) == kSaveMarkValue;
}

bool RemoveKilledTemporary(int folderFd, const std::string& name, const timespec& saveBegan) {
  if (!IsSaveTemporaryName(name)) return false;
  sweepLooks.fetch_add(1, std::memory_order_relaxed);
  struct stat status {};
  if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != ::geteuid())
    return false;
  const bool folder = S_ISDIR(status.st_mode);
  if (!folder && !(S_ISREG(status.st_mode) && status.st_nlink == 1)) return false;
  const Descriptor held(
      ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (folder ? O_DIRECTORY : 0)));
  struct stat opened {};
  if (!held.IsOpen() || ::fstat(held.Get(), &opened) != 0 || opened.st_uid != ::geteuid() ||
      (!folder && opened.st_nlink != 1) || ::flock(held.Get(), LOCK_EX | LOCK_NB) != 0 ||
      !StillAtIn(held.Get(), folderFd, name))
    return false;
  // A save killed between making a work folder (or a temporary made by
  // name) and marking it leaves it unmarked, and still empty: such a one
  // goes too, born after the save began (its last change, where no birth
  // time is kept). Anything unmarked that holds something stays.
  const bool marked = CarriesSaveMark(held.Get());
  if (!marked && !(folder ? HoldsNoName(held.Get()) : opened.st_size == 0)) return false;
  timespec born = opened.st_mtim;
  const bool knowsBirth = BirthTimeOf(held.Get(), born);
  if ((knowsBirth || !marked) && Earlier(born, saveBegan)) return false;
  if (folder) return RemoveHeldFolder(folderFd, name, held.Get()) == HeldRemoval::kRemoved;
  // A file's name goes as it was looked at: only a file can be at it (the
  // folder's other writers could remove that name themselves).
  return ::unlinkat(folderFd, name.c_str(), 0) == 0;
}

bool UsersOwnLiesAt(int folderFd, const std::string& name) {
  struct stat status {};
  return ::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_uid == ::geteuid();
}

HeldRemoval RemoveHeldFolder(int parentFd, const std::string& name, int heldFd) {
  if (!RemoveContents(heldFd, 1)) return HeldRemoval::kFailed;
  AtWorkFolderMoment(WorkFolderMoment::kEmptied, parentFd, name);
  if (!StillAtIn(heldFd, parentFd, name)) return HeldRemoval::kMoved;
  AtWorkFolderMoment(WorkFolderMoment::kChecked, parentFd, name);
  if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0) return HeldRemoval::kRemoved;
  // Something else came to the name between the look and the removal (and
  // was not empty, so it stays).
  return StillAtIn(heldFd, parentFd, name) ? HeldRemoval::kFailed : HeldRemoval::kMoved;
}

std::int64_t SweepLooks() { return sweepLooks.load(); }

void SetWorkFolderHook(WorkFolderHook hook) {
  const std::lock_guard lock(WorkFolderHookMutex());
  WorkFolderHookSlot() = std::move(hook);
}

void AtWorkFolderMoment(WorkFolderMoment moment, int parentFd, const std::string& name) {
  WorkFolderHook hook;
  {
    const std::lock_guard lock(WorkFolderHookMutex());
    hook = WorkFolderHookSlot();
  }
  if (hook) hook(moment, parentFd, name);
}

}  // namespace detail
}  // namespace platform
