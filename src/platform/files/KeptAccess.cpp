// Who may read a replaced file, carried over to the file that replaces it.
#include "platform/files/detail/KeptAccess.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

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
constexpr std::uint16_t kAclUserObject = 0x01, kAclUser = 0x02, kAclGroupObject = 0x04, kAclGroup = 0x08,
                        kAclMask = 0x10, kAclOther = 0x20;

bool IsKeptAttribute(std::string_view name) {
  // A page saved before the program stopped marking its temporaries may
  // carry the mark: it goes with the next save.
  return name == kAccessAclName || (name.starts_with("user.") && name != kSaveMarkName);
}

bool KeepsNoAttributes(int error) { return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS; }

std::uint16_t Read16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t Read32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(Read16(bytes, at)) | static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16;
}

void Write16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// The attributes of the open file: through its descriptor, or where it is
// open only as a path (not the user's to read), through the path that
// leads to it by that descriptor.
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

// The kept attributes, or false when they cannot be read whole.
bool ReadAttributes(const AttributeSource& source, std::vector<std::pair<std::string, std::string>>& kept) {
  std::string list(kAttributeRoom, '\0');
  const ssize_t listed = source.List(list.data(), list.size());
  // A list past the room (E2BIG) cannot be read at all: which of its names
  // is an ACL is not known.
  if (listed < 0) return KeepsNoAttributes(errno);
  list.resize(static_cast<std::size_t>(listed));
  std::string value(kAttributeRoom, '\0');
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find('\0', at), list.size());
    const std::string name = list.substr(at, end - at);
    at = end + 1;
    if (!IsKeptAttribute(name)) continue;
    const ssize_t got = source.Get(name.c_str(), value.data(), value.size());
    if (got >= 0) {
      kept.emplace_back(name, value.substr(0, static_cast<std::size_t>(got)));
    } else if (name == kAccessAclName && errno != ENODATA) {
      return false;
    }
  }
  return true;
}

}  // namespace

KeptAccess ReadKeptAccess(int fd) {
  KeptAccess access;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    access.whole = false;
    return access;
  }
  access.group = status.st_gid;
  access.mode = status.st_mode & 0777;
  AttributeSource source{fd, {}};
  if ((::fcntl(fd, F_GETFL) & O_PATH) != 0) {
    source.path = PathThroughDescriptor(fd);
    if (source.path.empty()) {
      access.whole = false;
      return access;
    }
  }
  access.whole = ReadAttributes(source, access.attributes);
  if (!access.whole) access.attributes.clear();
  return access;
}

bool SetBits(int fd, mode_t mode, mode_t bound) {
  if (::fchmod(fd, mode) == 0) return true;
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  struct stat now {};
  return ::fstat(fd, &now) == 0 && (now.st_mode & 077 & ~(bound & 077)) == 0;
}

mode_t NarrowedForAnotherGroup(mode_t mode) {
  const mode_t both = (mode >> 3) & mode & 07;
  return (mode & 0700) | both << 3 | both;
}

std::string NarrowedAclForAnotherGroup(std::string acl) {
  if (acl.size() < kAclHead || (acl.size() - kAclHead) % kAclEntry != 0 || Read32(acl, 0) != kAclVersion) return acl;
  std::uint16_t group = 0, mask = 07, others = 0;
  for (std::size_t at = kAclHead; at < acl.size(); at += kAclEntry) {
    const std::uint16_t tag = Read16(acl, at), perm = Read16(acl, at + 2);
    if (tag == kAclGroupObject) group = perm;
    if (tag == kAclMask) mask = perm;
    if (tag == kAclOther) others = perm;
  }
  const auto both = static_cast<std::uint16_t>(group & mask & others);
  for (std::size_t at = kAclHead; at < acl.size(); at += kAclEntry)
    if (Read16(acl, at) == kAclGroupObject || Read16(acl, at) == kAclOther) Write16(acl, at + 2, both);
  return acl;
}

namespace {

bool IsAcl(const std::string& acl) {
  return acl.size() >= kAclHead && (acl.size() - kAclHead) % kAclEntry == 0 && Read32(acl, 0) == kAclVersion;
}

const std::string* AclOf(const KeptAccess& access) {
  for (const auto& [name, value] : access.attributes)
    if (name == kAccessAclName && IsAcl(value)) return &value;
  return nullptr;
}

// What a file gives each besides its owner: its owning group, others, and
// the users and groups its ACL names (by tag and id), each as its mask
// lets it.
struct Grants {
  std::uint16_t ownGroup = 0, others = 0;
  std::map<std::pair<std::uint16_t, std::uint32_t>, std::uint16_t> named;
};

Grants GrantsOf(const KeptAccess& access) {
  Grants grants;
  const std::string* acl = AclOf(access);
  if (acl == nullptr) {
    grants.ownGroup = static_cast<std::uint16_t>((access.mode >> 3) & 07);
    grants.others = static_cast<std::uint16_t>(access.mode & 07);
    return grants;
  }
  std::uint16_t mask = 07;
  for (std::size_t at = kAclHead; at < acl->size(); at += kAclEntry)
    if (Read16(*acl, at) == kAclMask) mask = Read16(*acl, at + 2) & 07;
  for (std::size_t at = kAclHead; at < acl->size(); at += kAclEntry) {
    const std::uint16_t tag = Read16(*acl, at), perm = Read16(*acl, at + 2) & 07;
    if (tag == kAclGroupObject) grants.ownGroup = perm & mask;
    if (tag == kAclOther) grants.others = perm;
    if (tag == kAclUser || tag == kAclGroup) grants.named[{tag, Read32(*acl, at + 4)}] = perm & mask;
  }
  return grants;
}

bool Within(std::uint16_t perm, std::uint16_t bound) { return (perm & ~bound) == 0; }

}  // namespace

bool GrantsNoMoreThan(const KeptAccess& access, const KeptAccess& known) {
  // Access not read whole is given as the user's alone.
  if (!access.whole) return true;
  if (!known.whole) return false;
  const Grants now = GrantsOf(access), then = GrantsOf(known);
  if (access.group != known.group && now.ownGroup != 0) return false;
  if (!Within(now.ownGroup, access.group == known.group ? then.ownGroup : 0) || !Within(now.others, then.others))
    return false;
  // A named entry left out lets its user in as a group member or another;
  // one added may let someone in (or only keep them out).
  for (const auto& [who, perm] : then.named)
    if (now.named.find(who) == now.named.end()) return false;
  for (const auto& [who, perm] : now.named) {
    const auto had = then.named.find(who);
    if (!Within(perm, had == then.named.end() ? 0 : had->second)) return false;
  }
  return true;
}

bool AclLetsOthersWrite(int folderFd, const struct stat& folder) {
  AttributeSource source{folderFd, {}};
  if ((::fcntl(folderFd, F_GETFL) & O_PATH) != 0) {
    source.path = PathThroughDescriptor(folderFd);
    if (source.path.empty()) return true;
  }
  std::string acl(kAttributeRoom, '\0');
  const ssize_t got = source.Get(kAccessAclName, acl.data(), acl.size());
  if (got < 0) return errno != ENODATA && !KeepsNoAttributes(errno);
  acl.resize(static_cast<std::size_t>(got));
  if (!IsAcl(acl)) return true;
  std::uint16_t mask = 07;
  for (std::size_t at = kAclHead; at < acl.size(); at += kAclEntry)
    if (Read16(acl, at) == kAclMask) mask = Read16(acl, at + 2) & 07;
  for (std::size_t at = kAclHead; at < acl.size(); at += kAclEntry) {
    const std::uint16_t tag = Read16(acl, at), writes = Read16(acl, at + 2) & mask & 02;
    const std::uint32_t id = Read32(acl, at + 4);
    if (writes != 0 && tag == kAclUser && id != folder.st_uid) return true;
    if (writes != 0 && tag == kAclGroup && !IsPrivateGroup(id, folder.st_uid)) return true;
  }
  return false;
}

namespace {

// The access with the user's own attributes those of `known`: its ACL
// stays, attributes are never taken from a file that may be another's.
KeptAccess WithKnownAttributes(KeptAccess access, const KeptAccess& known) {
  std::erase_if(access.attributes, [](const auto& attribute) { return attribute.first != kAccessAclName; });
  for (const auto& attribute : known.attributes)
    if (attribute.first != kAccessAclName) access.attributes.push_back(attribute);
  return access;
}

}  // namespace

KeptAccess WithinKnown(const KeptAccess& found, const KeptAccess& known) {
  if (GrantsNoMoreThan(found, known)) return found.whole ? WithKnownAttributes(found, known) : found;
  KeptAccess given = known;
  if (!given.whole) return given;
  const auto groupClass = static_cast<std::uint16_t>((found.mode >> 3) & 07);
  const auto others = static_cast<std::uint16_t>(found.mode & 07);
  given.mode = (known.mode & 0700) | (known.mode & found.mode & 077);
  given.attributes = WithKnownAttributes({}, known).attributes;
  if (const std::string* acl = AclOf(known)) {
    // The mask bounds every group-class entry; without one, the owning
    // group's entry is the class.
    std::string cut = *acl;
    bool masked = false;
    for (std::size_t at = kAclHead; at < cut.size(); at += kAclEntry) masked |= Read16(cut, at) == kAclMask;
    for (std::size_t at = kAclHead; at < cut.size(); at += kAclEntry) {
      const std::uint16_t tag = Read16(cut, at), perm = Read16(cut, at + 2);
      if (tag == kAclMask || (!masked && tag == kAclGroupObject)) Write16(cut, at + 2, perm & groupClass);
      if (tag == kAclOther) Write16(cut, at + 2, perm & others);
    }
    given.attributes.emplace_back(kAccessAclName, std::move(cut));
  }
  return given;
}

KeptAccess CutToKnown(const KeptAccess& found, const KeptAccess& known) {
  KeptAccess given = known;
  given.attributes = WithKnownAttributes({}, known).attributes;
  if (!known.whole || !found.whole) {
    // Given as the user's alone; her page's group, never the file's.
    given.whole = false;
    given.attributes.clear();
    return given;
  }
  const Grants now = GrantsOf(found);
  const auto owner = static_cast<std::uint16_t>((found.mode >> 6) & 07);
  // Her page's group gets no more than the file gives it: its owning
  // group's where that is her group, else what both its group and others get.
  const auto herGroup = static_cast<std::uint16_t>(found.group == known.group ? now.ownGroup
                                                                              : now.ownGroup & now.others);
  const auto groupClass = static_cast<std::uint16_t>((found.mode >> 3) & 07);
  const std::string* acl = AclOf(known);
  if (acl == nullptr) {
    given.mode = (known.mode & 0700 & static_cast<mode_t>(owner << 6)) |
                 (known.mode & 070 & static_cast<mode_t>(herGroup << 3)) | (known.mode & 07 & now.others);
    return given;
  }
  std::string cut = *acl;
  std::uint16_t ownerPerm = 0, groupPerm = 0, maskPerm = 0, otherPerm = 0;
  bool masked = false;
  for (std::size_t at = kAclHead; at < cut.size(); at += kAclEntry) {
    const std::uint16_t tag = Read16(cut, at);
    std::uint16_t perm = Read16(cut, at + 2) & 07;
    if (tag == kAclUserObject) perm &= owner;
    if (tag == kAclGroupObject) perm &= herGroup;
    if (tag == kAclMask) perm &= groupClass;
    if (tag == kAclOther) perm &= now.others;
    if (tag == kAclUser || tag == kAclGroup) {
      // One the file names gets what it names; else no more than others.
      const auto named = now.named.find({tag, Read32(cut, at + 4)});
      perm &= named != now.named.end() ? named->second : now.others;
    }
    Write16(cut, at + 2, perm);
    if (tag == kAclUserObject) ownerPerm = perm;
    if (tag == kAclGroupObject) groupPerm = perm;
    if (tag == kAclMask) maskPerm = perm, masked = true;
    if (tag == kAclOther) otherPerm = perm;
  }
  given.mode = static_cast<mode_t>(ownerPerm << 6 | (masked ? maskPerm : groupPerm) << 3 | otherPerm);
  given.attributes.emplace_back(kAccessAclName, std::move(cut));
  return given;
}

mode_t NewFileModeWithin(mode_t newMode, const KeptAccess& found) {
  return newMode & (0700 | (found.mode & 077));
}

bool SameAccess(const KeptAccess& a, const KeptAccess& b) {
  if ((a.mode & 0777) != (b.mode & 0777) || a.whole != b.whole) return false;
  auto left = a.attributes, right = b.attributes;
  std::sort(left.begin(), left.end());
  std::sort(right.begin(), right.end());
  return left == right;
}

std::string AccessText(const KeptAccess& access) {
  std::string text;
  for (int shift = 6; shift >= 0; shift -= 3) {
    const mode_t bits = (access.mode >> shift) & 07;
    text += (bits & 04) != 0 ? 'r' : '-';
    text += (bits & 02) != 0 ? 'w' : '-';
    text += (bits & 01) != 0 ? 'x' : '-';
  }
  if (AclOf(access) != nullptr) text += '+';
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(access.mode & 0777));
  return text + " (" + octal + ")";
}

namespace {

// The ACL with what it opens to anyone but the owner shut: its mask (or,
// without one, its owning group's entry) and the others' entry cut to
// nothing. The bits it gives are the owner's alone.
std::string ClosedAcl(std::string acl) {
  bool masked = false;
  for (std::size_t at = kAclHead; at + kAclEntry <= acl.size(); at += kAclEntry) masked |= Read16(acl, at) == kAclMask;
  for (std::size_t at = kAclHead; at + kAclEntry <= acl.size(); at += kAclEntry) {
    const std::uint16_t tag = Read16(acl, at);
    if (tag == kAclMask || tag == kAclOther || (!masked && tag == kAclGroupObject)) Write16(acl, at + 2, 0);
  }
  return acl;
}

}  // namespace

AccessGiven GiveKeptAccess(int fd, const KeptAccess& access) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return AccessGiven::kFailed;
  // A user may give her file any group she is in; another group is not
  // hers to give. While the file is hers alone, its group opens nothing.
  const bool groupKept = now.st_gid == access.group || ::fchown(fd, static_cast<uid_t>(-1), access.group) == 0;
  if (!access.whole) return AccessGiven::kUserAlone;
  const mode_t mode = groupKept ? access.mode : NarrowedForAnotherGroup(access.mode);
  const std::string* acl = nullptr;
  for (const auto& [name, value] : access.attributes) {
    if (name == kAccessAclName) {
      acl = &value;
      continue;
    }
    ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
  }
  if (acl != nullptr) {
    // The ACL sets the bits with it, but not in one step: a file system may
    // give the file its new bits a moment before the ACL that narrows them
    // (btrfs does), which against no ACL at all open it to its group. So
    // the ACL goes on first shut (the bits still the owner's alone), and
    // then whole: at every moment the bits or the ACL the system checks are
    // no wider than the end.
    const std::string given = groupKept ? *acl : NarrowedAclForAnotherGroup(*acl);
    const std::string shut = ClosedAcl(given);
    if (::fsetxattr(fd, kAccessAclName, shut.data(), shut.size(), 0) == 0 &&
        ::fsetxattr(fd, kAccessAclName, given.data(), given.size(), 0) == 0)
      return groupKept ? AccessGiven::kAll : AccessGiven::kNarrowed;
    // An ACL may keep out someone the bits let in: without it, only the
    // owner keeps the access.
    return SetBits(fd, mode & 0700, access.mode) ? AccessGiven::kNarrowed : AccessGiven::kFailed;
  }
  // The new file may have taken the folder's default ACL (masked by its
  // 0600 to nothing): the old file had none, so none holds.
  if (::fremovexattr(fd, kAccessAclName) != 0 && errno != ENODATA && !KeepsNoAttributes(errno))
    return SetBits(fd, mode & 0700, access.mode) ? AccessGiven::kNarrowed : AccessGiven::kFailed;
  if (!SetBits(fd, mode, access.mode)) return AccessGiven::kFailed;
  return groupKept ? AccessGiven::kAll : AccessGiven::kNarrowed;
}

}  // namespace platform::detail
