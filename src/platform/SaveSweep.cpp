// The temporaries a save leaves when it is killed: their form, their mark,
// and their removal by the next save in that folder, all through the
// folder's descriptor.
#include "platform/detail/SaveSweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "platform/Descriptor.h"
#include "platform/FileTrust.h"
#include "platform/FolderWalk.h"
#include "platform/TempFiles.h"

namespace platform {
namespace {

constexpr std::string_view kSaveTempSuffix = ".tmp";
// The extended attribute that marks a document save's temporary as this
// program's: a file a user named the same way does not carry it.
constexpr const char* kSaveMarkName = "user.pennet.save";
constexpr std::string_view kSaveMarkValue = "Pennet";
// A save's work folder holds the pieces of a package, and a scene's
// package its own work folder: nothing deeper is the program's.
constexpr int kDeepestWork = 4;

// The names in the open folder ("." and ".." left out).
std::vector<std::string> NamesAt(int folderFd) {
  std::vector<std::string> names;
  const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return names;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

bool RemoveContents(int folderFd, int depth) {
  bool all = true;
  for (const std::string& name : NamesAt(folderFd)) {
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

}  // namespace

bool IsSaveTemporaryName(std::string_view fileName) {
  // "." + a name + "." + the unique letters + ".tmp".
  if (fileName.size() < 1 + 1 + 1 + kUniqueLetters + kSaveTempSuffix.size() || fileName.front() != '.' ||
      !fileName.ends_with(kSaveTempSuffix))
    return false;
  fileName.remove_suffix(kSaveTempSuffix.size());
  if (!AreUniqueLetters(fileName.substr(fileName.size() - kUniqueLetters))) return false;
  fileName.remove_suffix(kUniqueLetters);
  return fileName.ends_with('.');
}

namespace detail {

void PutSaveMark(int fd) { ::fsetxattr(fd, kSaveMarkName, kSaveMarkValue.data(), kSaveMarkValue.size(), 0); }

bool CarriesSaveMark(int fd) {
  char value[16] = {};
  const ssize_t length = ::fgetxattr(fd, kSaveMarkName, value, sizeof value);
  return length == static_cast<ssize_t>(kSaveMarkValue.size()) &&
         std::string_view(value, static_cast<std::size_t>(length)) == kSaveMarkValue;
}

void RemoveStaleTemporaries(int folderFd) {
  // Names first: only a name of that form costs a look at the file (a
  // folder such as the documents folder may hold many others).
  for (const std::string& name : NamesAt(folderFd)) {
    if (!IsSaveTemporaryName(name)) continue;
    struct stat status {};
    if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != ::geteuid())
      continue;
    const bool folder = S_ISDIR(status.st_mode);
    if (!folder && !(S_ISREG(status.st_mode) && status.st_nlink == 1)) continue;
    const Descriptor held(
        ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (folder ? O_DIRECTORY : 0)));
    if (!held.IsOpen() || !CarriesSaveMark(held.Get()) || ::flock(held.Get(), LOCK_EX | LOCK_NB) != 0 ||
        !StillAtIn(held.Get(), folderFd, name))
      continue;
    if (folder)
      RemoveFolderAt(folderFd, name);
    else
      ::unlinkat(folderFd, name.c_str(), 0);
  }
}

bool RemoveFolderAt(int folderFd, const std::string& name) {
  const Descriptor folder(::openat(folderFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.IsOpen()) return false;
  const bool contents = RemoveContents(folder.Get(), 1);
  return ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) == 0 && contents;
}

}  // namespace detail

void RemoveStaleTemporaries(const std::string& folder) {
  // Walked to as a save walks to it: no other user's link on the way.
  WalkResult walk;
  const Descriptor opened = OpenFolderSafely(folder, walk);
  if (opened.IsOpen()) detail::RemoveStaleTemporaries(opened.Get());
}

}  // namespace platform
