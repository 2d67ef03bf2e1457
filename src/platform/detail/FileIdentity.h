#pragma once
// Whether a descriptor still names what a path names: the test between
// making a file or folder and using it by its name.
#include <sys/stat.h>

#include <string>

namespace platform::detail {

// Whether the open file or folder is still the one the path names (not a
// link to it): one another process removed or replaced after it was opened
// is not.
inline bool StillAt(int fd, const std::string& path) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace platform::detail
