#include "platform/files/FileTrust.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "platform/files/detail/MappedOwners.h"

namespace platform {
namespace {

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A buffer the reentrant database calls fill, grown while they ask for more.
template <class Call>
bool AskWithRoom(Call call) {
  std::vector<char> buffer(16384);
  for (;;) {
    const int error = call(buffer);
    if (error != ERANGE || buffer.size() >= (std::size_t{1} << 24)) return error == 0;
    buffer.resize(buffer.size() * 2);
  }
}

// Asks the group and user databases whether anyone but the user belongs to
// the group.
bool GroupHasNoOtherMember(gid_t group, uid_t user) {
  std::string userName;
  const bool knowsUser = AskWithRoom([&](std::vector<char>& buffer) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
    if (error == 0 && found != nullptr && found->pw_name != nullptr) userName = found->pw_name;
    return error != 0 ? error : found == nullptr ? ENOENT : 0;
  });
  if (!knowsUser) return false;
  bool alone = false;
  const bool knowsGroup = AskWithRoom([&](std::vector<char>& buffer) {
    struct group entry {};
    struct group* found = nullptr;
    const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
    if (error != 0) return error;
    if (found == nullptr) return ENOENT;
    alone = true;
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member)
      if (userName != *member) alone = false;
    return 0;
  });
  if (!knowsGroup || !alone) return false;
  // Anyone whose primary group it is belongs to it without being listed.
  ::setpwent();
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 24)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) break;
    if (found->pw_gid == group && found->pw_uid != user) {
      alone = false;
      break;
    }
  }
  ::endpwent();
  return alone;
}

}  // namespace

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool StillAt(int fd, const std::string& path) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(open, named);
}

bool StillAtIn(int fd, int folderFd, const std::string& name) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && open.st_nlink > 0 &&
         ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(open, named);
}

std::optional<timespec> BirthTimeIn(const struct statx& status) {
  if ((status.stx_mask & STATX_BTIME) == 0) return std::nullopt;
  if (status.stx_btime.tv_sec == 0 && status.stx_btime.tv_nsec == 0) return std::nullopt;
  return timespec{status.stx_btime.tv_sec, static_cast<long>(status.stx_btime.tv_nsec)};
}

bool BirthTimeOf(int fd, timespec& born) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0) return false;
  const std::optional<timespec> kept = BirthTimeIn(status);
  if (kept) born = *kept;
  return kept.has_value();
}

bool FileIdentity::IsFile(const FileIdentity& now) const {
  if (!Tells() || now.inode != inode) return false;
  if (born && !(now.born && now.born->tv_sec == born->tv_sec && now.born->tv_nsec == born->tv_nsec)) return false;
  return !generation || now.generation == generation;
}

FileIdentity IdentityOf(int fd) {
  FileIdentity identity;
  struct stat status {};
  if (::fstat(fd, &status) != 0) return identity;
  identity.inode = status.st_ino;
  if (timespec born{}; BirthTimeOf(fd, born)) identity.born = born;
  // The ioctl takes an int; a descriptor open only as a path cannot be asked.
  if (int generation = 0; ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0)
    identity.generation = static_cast<std::uint32_t>(generation);
  return identity;
}

namespace {

std::atomic<bool> mappedOwnersPlayed{false};

}  // namespace

namespace detail {

bool PlayMappedOwners(bool played) { return mappedOwnersPlayed.exchange(played); }

}  // namespace detail

bool OwnersShownAreReal(int fd) {
  if (mappedOwnersPlayed.load()) return false;
  struct statfs kind {};
  if (::fstatfs(fd, &kind) != 0) return false;
  // The file systems' magic numbers (linux/magic.h), written out: not every
  // system's header names them all.
  constexpr unsigned long kReal[] = {
      0xEF53,      // ext2, ext3, ext4
      0x9123683E,  // btrfs
      0x58465342,  // xfs
      0x01021994,  // tmpfs
      0x858458F6,  // ramfs
      0xF2F52010,  // f2fs
      0x3153464A,  // jfs
      0x52654973,  // reiserfs
      0x2FC12FC1,  // zfs
      0xCA451A4E,  // bcachefs
      0x3434,      // nilfs2
      0x794C7630,  // overlayfs, whose owners are its layers'
  };
  const auto type = static_cast<unsigned long>(kind.f_type) & 0xFFFFFFFFUL;
  return std::find(std::begin(kReal), std::end(kReal), type) != std::end(kReal);
}

timespec FileClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

bool Earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool IsPrivateGroup(gid_t group, uid_t user) {
  // The databases are asked once a run for each pair: walking every user
  // may be slow on a networked directory. One thread at a time walks them
  // (the walk's position is the process's).
  static auto* mutex = new std::mutex;
  static auto* known = new std::map<std::pair<gid_t, uid_t>, bool>;
  const std::lock_guard lock(*mutex);
  const auto key = std::make_pair(group, user);
  if (const auto found = known->find(key); found != known->end()) return found->second;
  const bool alone = GroupHasNoOtherMember(group, user);
  known->emplace(key, alone);
  return alone;
}

bool OthersMayWrite(const struct stat& folder) {
  if ((folder.st_mode & S_IWOTH) != 0) return true;
  return (folder.st_mode & S_IWGRP) != 0 && !IsPrivateGroup(folder.st_gid, folder.st_uid);
}

bool OnlyUserCanUse(const struct stat& folder, uid_t user) {
  if (!S_ISDIR(folder.st_mode) || folder.st_uid != user || (folder.st_mode & S_IRWXO) != 0) return false;
  return (folder.st_mode & S_IRWXG) == 0 || IsPrivateGroup(folder.st_gid, user);
}

bool NoOneElseCanWrite(const struct stat& folder, uid_t user) {
  return S_ISDIR(folder.st_mode) && folder.st_uid == user && !OthersMayWrite(folder);
}

bool NoOneElseCanRenameIn(const struct stat& folder, uid_t user) {
  if (!S_ISDIR(folder.st_mode) || (folder.st_uid != user && folder.st_uid != 0)) return false;
  return (folder.st_mode & S_ISVTX) != 0 || !OthersMayWrite(folder);
}

bool MayFollowOnTheWay(const struct stat& link, const struct stat& folder, uid_t user, bool ownersReal) {
  if (!ownersReal) return false;
  if (link.st_uid == user) return true;
  return link.st_uid == folder.st_uid && !OthersMayWrite(folder);
}

bool MayFollowAtTheName(const struct stat& link, const struct stat& folder, uid_t user, bool ownersReal) {
  return ownersReal && link.st_uid == user && NoOneElseCanWrite(folder, user);
}

std::string UniqueName(std::string_view prefix, std::string_view suffix) {
  unsigned char random[kUniqueLetters];
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without the system's randomness a name is only less hard to guess:
    // what is made with it is still made with O_EXCL.
    static thread_local std::mt19937 fallback{std::random_device{}()};
    for (unsigned char& r : random) r = static_cast<unsigned char>(fallback());
  }
  std::string name(prefix);
  for (const unsigned char r : random) name += kLetters[r % kLetters.size()];
  name += suffix;
  return name;
}

std::string MakeUnderUniqueName(std::string_view prefix, std::string_view suffix,
                                const std::function<bool(const std::string& name)>& make, int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string name = UniqueName(prefix, suffix);
    if (make(name)) return name;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

bool AreUniqueLetters(std::string_view text) {
  if (text.size() != kUniqueLetters) return false;
  for (const char c : text)
    if (kLetters.find(c) == std::string_view::npos) return false;
  return true;
}

}  // namespace platform
