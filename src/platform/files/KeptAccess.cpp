// Who may read a replaced file, carried over to the file that replaces it.
#include "platform/files/detail/KeptAccess.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/files/Descriptor.h"
#include "platform/files/FileTrust.h"
#include "platform/files/FolderWalk.h"
#include "platform/files/detail/SaveSweep.h"

namespace platform::detail {
namespace {

// The system's bound on an attribute's value and on a file's list of
// attribute names.
constexpr std::size_t kAttributeRoom = std::size_t{64} << 10;

// The layout of an access ACL's value: a version, then entries of a tag,
// the permissions and an id (little-endian, as the system stores them).
constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kAclHead = 4, kAclEntry = 8;
constexpr std::uint16_t kAclGroupObject = 0x04, kAclOther = 0x20;

bool IsKeptAttribute(std::string_view name) {
  return name == kAccessAclName || (name.starts_with("user.") && name != kSaveMarkName);
}

std::uint16_t Read16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t Read32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Read16(bytes, at)) | static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16;
}

// The attributes of the open file: through its descriptor, or where it is
// open only as a path (no read permission), through the path that leads to
// it by that descriptor.
struct AttributeSource {
  int fd = -1;
  std::string path;  // set for an O_PATH descriptor
  ssize_t List(char* list, std::size_t size) const {
    return path.empty() ? ::flistxattr(fd, list, size) : ::listxattr(path.c_str(), list, size);
  }
  ssize_t Get(const char* name, char* value, std::size_t size) const {
    return path.empty() ? ::fgetxattr(fd, name, value, size) : ::getxattr(path.c_str(), name, value, size);
  }
};

std::vector<std::pair<std::string, std::string>> ReadAttributes(const AttributeSource& source) {
  std::vector<std::pair<std::string, std::string>> kept;
  std::string list(kAttributeRoom, '\0');
  const ssize_t listed = source.List(list.data(), list.size());
  if (listed <= 0) return kept;
  list.resize(static_cast<std::size_t>(listed));
  std::string value(kAttributeRoom, '\0');
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find('\0', at);
    const std::string name = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? list.size() : end + 1;
    if (!IsKeptAttribute(name)) continue;
    const ssize_t got = source.Get(name.c_str(), value.data(), value.size());
    if (got >= 0) kept.emplace_back(name, value.substr(0, static_cast<std::size_t>(got)));
  }
  return kept;
}

}  // namespace

KeptAccess ReadKeptAccess(int folderFd, const std::string& name, const struct stat& seen) {
  KeptAccess access{seen.st_gid, seen.st_mode & 0777, {}};
  // Opened without waiting (a FIFO put at the name meanwhile) and without
  // following a link; only a regular file gives its access.
  Descriptor file(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  AttributeSource source;
  if (!file.IsOpen()) {
    file.Reset(::openat(folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    source.path = file.IsOpen() ? PathThroughDescriptor(file.Get()) : std::string();
    if (source.path.empty()) return access;
  }
  struct stat now {};
  if (::fstat(file.Get(), &now) != 0 || !S_ISREG(now.st_mode)) return access;
  source.fd = file.Get();
  access.group = now.st_gid;
  access.mode = now.st_mode & 0777;
  access.attributes = ReadAttributes(source);
  return access;
}

bool SetBits(int fd, mode_t mode, mode_t bound) {
  if (::fchmod(fd, mode) == 0) return true;
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  struct stat now {};
  return ::fstat(fd, &now) == 0 && (now.st_mode & 077 & ~(bound & 077)) == 0;
}

mode_t NarrowedForAnotherGroup(mode_t mode) {
  const mode_t others = mode & 07;
  return (mode & ~mode_t{070}) | ((mode >> 3) & others) << 3;
}

std::string NarrowedAclForAnotherGroup(std::string acl) {
  if (acl.size() < kAclHead || (acl.size() - kAclHead) % kAclEntry != 0 || Read32(acl, 0) != kAclVersion) return acl;
  std::uint16_t others = 0;
  for (std::size_t at = kAclHead; at < acl.size(); at += kAclEntry)
    if (Read16(acl, at) == kAclOther) others = Read16(acl, at + 2);
  for (std::size_t at = kAclHead; at < acl.size(); at += kAclEntry) {
    if (Read16(acl, at) != kAclGroupObject) continue;
    const auto narrowed = static_cast<std::uint16_t>(Read16(acl, at + 2) & others);
    acl[at + 2] = static_cast<char>(narrowed & 0xFF);
    acl[at + 3] = static_cast<char>(narrowed >> 8);
  }
  return acl;
}

AccessGiven GiveKeptAccess(int fd, const KeptAccess& access) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return AccessGiven::kFailed;
  // A user may give her file any group she is in; another group is not
  // hers to give.
  const bool groupKept = now.st_gid == access.group || ::fchown(fd, static_cast<uid_t>(-1), access.group) == 0;
  const mode_t mode = groupKept ? access.mode : NarrowedForAnotherGroup(access.mode);
  // The new file may have taken the folder's default ACL: the old file's
  // own (or none) is what holds.
  const bool hadAcl = std::any_of(access.attributes.begin(), access.attributes.end(),
                                  [](const auto& attribute) { return attribute.first == kAccessAclName; });
  if (!hadAcl && ::fremovexattr(fd, kAccessAclName) != 0 && errno != ENODATA && errno != ENOTSUP) {
    if (!SetBits(fd, mode & 0700, access.mode)) return AccessGiven::kFailed;
    return AccessGiven::kNarrowed;
  }
  if (!SetBits(fd, mode, access.mode)) return AccessGiven::kFailed;
  bool narrowed = !groupKept;
  for (const auto& [name, value] : access.attributes) {
    const bool acl = name == kAccessAclName;
    const std::string given = acl && !groupKept ? NarrowedAclForAnotherGroup(value) : value;
    if (::fsetxattr(fd, name.c_str(), given.data(), given.size(), 0) == 0 || !acl) continue;
    // An ACL may keep out someone the bits let in: without it, only the
    // owner keeps the access.
    if (!SetBits(fd, mode & 0700, access.mode)) return AccessGiven::kFailed;
    narrowed = true;
  }
  return narrowed ? AccessGiven::kNarrowed : AccessGiven::kAll;
}

}  // namespace platform::detail
