#pragma once
// The two roads of a save's temporary: without a name until it is whole
// where the folder's file system makes such files (O_TMPFILE: ext4, btrfs,
// xfs, tmpfs), else named from the start (FAT, NFS, FUSE). A test takes the
// named road on any file system while a NamedTemporaries lives, as a save
// on FAT takes it, and asks which road a folder's file system gives.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/files/detail/UnnamedTemporaries.h"

namespace testsupport {

class NamedTemporaries {
 public:
  NamedTemporaries() : was_(platform::detail::SetUnnamedTemporaries(false)) {}
  ~NamedTemporaries() { platform::detail::SetUnnamedTemporaries(was_); }
  NamedTemporaries(const NamedTemporaries&) = delete;
  NamedTemporaries& operator=(const NamedTemporaries&) = delete;

 private:
  bool was_;
};

// Whether the folder's file system makes files without a name.
inline bool MakesUnnamedFiles(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace testsupport
