// The program's own temporary files: one private folder per process, and
// names made in it. Replacing a file the user named is FileReplace.cpp's.
#include "platform/TempFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/Paths.h"
#include "platform/RuntimeFolder.h"
#include "platform/detail/FileIdentity.h"

namespace platform {
namespace {

constexpr std::string_view kOwnFolderPrefix = "pennet-";
constexpr std::size_t kUniqueLetters = 6;  // the X's mkdtemp and mkstemps fill in
constexpr std::string_view kOwnFolderMarkText = "Pennet: this process's temporary files\n";
constexpr std::string_view kEngineTempPrefix = "CRV";

// A writable, terminated "<folder>/<prefix>XXXXXX<suffix>" for mkostemps
// and mkdtemp, which fill in the X's.
std::vector<char> Template(const std::string& folder, std::string_view prefix, std::string_view suffix) {
  std::string text = JoinPath(folder, prefix);
  text.append(kUniqueLetters, 'X');
  text += suffix;
  std::vector<char> out(text.begin(), text.end());
  out.push_back('\0');
  return out;
}

// Whether no one but this user (and the system) can remove or rename a
// folder of this user's in `place`: a place of this user's or of the
// system's that others may not write, or one with the sticky bit.
bool KeepsOwnFoldersSafe(const std::string& place) {
  struct stat status {};
  if (::stat(place.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  if (status.st_uid != 0 && status.st_uid != ::geteuid()) return false;
  return (status.st_mode & 022) == 0 || (status.st_mode & S_ISVTX) != 0;
}

// The folders this process made, one per temporary folder it was asked in.
// Held open (and so locked) for the process's life, and never destroyed:
// the folders go at exit (RemoveOwnTempFolders).
struct OwnFolder {
  std::string base;  // the temporary folder it was made for
  std::string path;
  int fd = -1;
  pid_t maker = 0;  // a forked child makes its own and leaves its parent's
};

std::mutex& OwnFoldersMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::vector<OwnFolder>& OwnFolders() {
  static auto* folders = new std::vector<OwnFolder>;
  return *folders;
}

bool WriteMark(int folderFd) {
  const int fd = ::openat(folderFd, kOwnFolderMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, kOwnFolderMarkText.data(), kOwnFolderMarkText.size()) ==
                       static_cast<ssize_t>(kOwnFolderMarkText.size());
  return ::close(fd) == 0 && written;
}

// Makes, marks and locks a new own folder in `place`.
bool MakeOwnFolder(const std::string& place, OwnFolder& out) {
  std::vector<char> name = Template(place, kOwnFolderPrefix, "");
  if (::mkdtemp(name.data()) == nullptr) return false;
  const std::string path = name.data();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  const bool ours = fd >= 0 && ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() &&
                    (status.st_mode & 077) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                    detail::StillAt(fd, path) && WriteMark(fd);
  if (!ours) {
    if (fd >= 0) ::close(fd);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    return false;
  }
  out.path = path;
  out.fd = fd;
  out.maker = ::getpid();
  return true;
}

}  // namespace

std::string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  if (env && *env) return env;
  return "/tmp";
}

void RemoveOwnTempFolders() {
  // A thread still running at exit may hold the list: then the next
  // start-up's clean-up removes the folders.
  const std::unique_lock guard(OwnFoldersMutex(), std::try_to_lock);
  if (!guard.owns_lock()) return;
  std::vector<OwnFolder>& folders = OwnFolders();
  for (auto it = folders.begin(); it != folders.end();) {
    if (it->maker != ::getpid()) {  // a parent's, in a forked child
      ++it;
      continue;
    }
    // Links inside are removed, never followed; nobody else can enter it.
    if (detail::StillAt(it->fd, it->path)) {
      std::error_code ignored;
      std::filesystem::remove_all(it->path, ignored);
    }
    ::close(it->fd);
    it = folders.erase(it);
  }
}

std::string OwnTempFolder() {
  const std::string base = TempFolder();
  const std::lock_guard guard(OwnFoldersMutex());
  std::vector<OwnFolder>& folders = OwnFolders();
  for (auto it = folders.begin(); it != folders.end(); ++it) {
    if (it->base != base || it->maker != ::getpid()) continue;
    if (detail::StillAt(it->fd, it->path)) return it->path;
    // Gone (a test's temporary folder removed with it): a new one is made.
    ::close(it->fd);
    folders.erase(it);
    break;
  }
  std::string place = base;
  if (!KeepsOwnFoldersSafe(place)) {
    // The runtime folder itself must lie where no one else can take it.
    place = PrivateRuntimeFolder(::geteuid());
    if (!place.empty() && !KeepsOwnFoldersSafe(FolderOf(place))) place.clear();
  }
  OwnFolder made;
  made.base = base;
  if (place.empty() || !MakeOwnFolder(place, made)) return {};
  static const bool registered = std::atexit(RemoveOwnTempFolders) == 0;
  (void)registered;
  folders.push_back(made);
  return made.path;
}

bool IsOwnTempFolder(const std::string& path) {
  const std::string name = FileNameOf(path);
  if (name.size() != kOwnFolderPrefix.size() + kUniqueLetters || !name.starts_with(kOwnFolderPrefix)) return false;
  for (const char c : std::string_view(name).substr(kOwnFolderPrefix.size()))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  struct stat folder {}, mark {};
  return ::lstat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() &&
         ::lstat(JoinPath(path, kOwnFolderMark).c_str(), &mark) == 0 && S_ISREG(mark.st_mode) &&
         mark.st_uid == ::geteuid();
}

std::vector<std::string> OwnTempFolderPlaces() {
  std::vector<std::string> places{TempFolder()};
  if (const std::string runtime = ExistingPrivateRuntimeFolder(::geteuid()); !runtime.empty() && runtime != places.front())
    places.push_back(runtime);
  return places;
}

bool MakeTempFile(std::string_view prefix, std::string& outPath, std::string_view suffix) {
  outPath.clear();
  const std::string folder = OwnTempFolder();
  if (folder.empty()) return false;
  std::vector<char> name = Template(folder, prefix, suffix);
  // mkostemps creates with O_EXCL (never through a link) and mode 0600.
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  ::close(fd);
  outPath = name.data();
  return true;
}

bool PnUtilMakeTempFileName(std::string& outPath) { return MakeTempFile(kEngineTempPrefix, outPath); }

bool MakeTempFolder(std::string_view prefix, std::string& outPath) {
  outPath.clear();
  const std::string folder = OwnTempFolder();
  if (folder.empty()) return false;
  std::vector<char> name = Template(folder, prefix, "");
  if (!::mkdtemp(name.data())) return false;
  outPath = name.data();
  return true;
}

bool PnUtilMakeTempFolder(std::string& outPath) { return MakeTempFolder(kEngineTempPrefix, outPath); }

}  // namespace platform
