// The temporary a save leaves when it is killed: its form and its removal,
// all through the descriptor of the folder it lies in and of what was
// checked. Which names and files a killed save left is the record of
// saves' to say (SaveJournal.cpp).
#include "platform/files/detail/SaveSweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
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
// A test's user for the sweep to judge for (detail::SetSweepUser); -1:
// the process's effective user.
std::atomic<std::int64_t> sweepUser{-1};

uid_t SweepUser() {
  const std::int64_t set = sweepUser.load();
  return set < 0 ? ::geteuid() : static_cast<uid_t>(set);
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

// Moves `size` bytes, `step(done)` moving what is left from `done` on (a
// pread, a pwrite, a getrandom), going on after an interruption; false
// when they did not all move.
template <typename Step>
bool MoveWhole(std::size_t size, Step step) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = step(done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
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

std::optional<SaveToken> DrawSaveToken() {
  SaveToken token{};
  if (!MoveWhole(token.size(), [&](std::size_t done) {
        return ::getrandom(token.data() + done, token.size() - done, 0);
      }))
    return std::nullopt;
  return token;
}

bool PutSaveToken(int fd, const SaveToken& token) {
  return MoveWhole(token.size(), [&](std::size_t done) {
    return ::pwrite(fd, token.data() + done, token.size() - done, static_cast<off_t>(done));
  });
}

bool BeginsWithToken(int fd, const SaveToken& token) {
  SaveToken head{};
  if (!MoveWhole(head.size(), [&](std::size_t done) {
        return ::pread(fd, head.data() + done, head.size() - done, static_cast<off_t>(done));
      }))
    return false;
  // Every byte looked at, whichever differs: how long the look takes tells
  // nothing of how much of the token a file guessed.
  unsigned char differs = 0;
  for (std::size_t i = 0; i < head.size(); ++i) differs |= static_cast<unsigned char>(head[i] ^ token[i]);
  return differs == 0;
}

bool RemoveKilledTemporary(int folderFd, const std::string& name, const timespec& madeSince,
                           const std::vector<FileIdentity>& files, const std::optional<SaveToken>& token) {
  if (!IsSaveTemporaryName(name)) return false;
  sweepLooks.fetch_add(1, std::memory_order_relaxed);
  struct stat status {};
  if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode) ||
      status.st_nlink != 1)
    return false;
  const Descriptor held(::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat opened {};
  if (!held.IsOpen() || ::fstat(held.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_nlink != 1 ||
      ::flock(held.Get(), LOCK_EX | LOCK_NB) != 0 || !StillAtIn(held.Get(), folderFd, name))
    return false;
  // Its identity, or its emptiness, proves the file only where it is this
  // user's: no one else's file is hers, and only a file system that keeps
  // owners as they are says whose it is (OwnersShownAreReal: a FUSE mount
  // may show every member's file as hers, a FAT mount every file as its
  // mount's owner's). The save's bytes at its start prove it whatever
  // owner the file system shows; where owners shown prove nothing, they
  // alone do.
  const bool real = OwnersShownAreReal(held.Get());
  const bool own = real && opened.st_uid == SweepUser();
  const FileIdentity now = IdentityOf(held.Get());
  const bool told = std::any_of(files.begin(), files.end(), [](const FileIdentity& f) { return f.Tells(); });
  bool proved = own && std::any_of(files.begin(), files.end(), [&](const FileIdentity& f) { return f.IsFile(now); });
  if (!proved && opened.st_size == 0) {
    timespec born = opened.st_mtim;
    BirthTimeOf(held.Get(), born);
    proved = own && !Earlier(born, madeSince);
  } else if (!proved && (!told || !real)) {
    proved = token && BeginsWithToken(held.Get(), *token);
  }
  if (!proved) return false;
  // The name goes while it still names the file held (the folder's other
  // writers could remove that name themselves).
  return StillAtIn(held.Get(), folderFd, name) && ::unlinkat(folderFd, name.c_str(), 0) == 0;
}

bool UsersOwnLiesAt(int folderFd, const std::string& name) {
  struct stat status {};
  return ::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_uid == SweepUser();
}

std::optional<uid_t> SetSweepUser(std::optional<uid_t> user) {
  const std::int64_t was = sweepUser.exchange(user ? static_cast<std::int64_t>(*user) : -1);
  if (was < 0) return std::nullopt;
  return static_cast<uid_t>(was);
}

std::int64_t SweepLooks() { return sweepLooks.load(); }

}  // namespace detail
}  // namespace platform
