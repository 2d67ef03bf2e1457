#pragma once
// Access ACLs and extended attributes as tests give them to files: an ACL's
// value built as the system stores it, and an attribute read back.
#include <sys/xattr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One entry of an ACL: a tag, the permissions and an id.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id = 0xFFFFFFFF;
};
inline constexpr std::uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08,
                               kAclMask = 0x10, kAclOther = 0x20;

// The value of an ACL of these entries, given in the system's order (owner,
// named users, owning group, named groups, mask, others), little-endian.
inline std::string AclValue(const std::vector<AclEntry>& entries) {
  std::string value;
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) value += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return value;
}

// The value of the file's attribute `name`, "(none)" when it has none.
inline std::string AttributeOf(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
  return got < 0 ? std::string("(none)") : value.substr(0, static_cast<std::size_t>(got));
}

}  // namespace testsupport
