#include "platform/TempFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/Paths.h"

namespace platform {
namespace {

constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::string_view kEngineTempPrefix = "CRV";

// A writable, terminated "<folder>/<prefix>XXXXXX<suffix>" for mkstemps and
// mkdtemp, which fill in the X's.
std::vector<char> Template(const std::string& folder, std::string_view prefix, std::string_view suffix) {
  std::string text = JoinPath(folder, prefix);
  text += "XXXXXX";
  text += suffix;
  std::vector<char> out(text.begin(), text.end());
  out.push_back('\0');
  return out;
}

std::string ErrnoText(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The process's file creation mask, read without changing it (umask() can
// only be read by setting it, which would race with other threads).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// Permission bits for the finished file: those of the file it replaces, or
// what a newly created file would get under the current umask (mkstemp makes
// the temporary private).
mode_t FinalMode(const std::string& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  return 0666 & ~CurrentUmask();
}

// Flushes the finished temporary to the disk before it replaces the target,
// so a crash right after the rename cannot leave an empty file behind.
bool SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Whether the open file is still the one the path names: a file another
// process removed (or replaced) after it was opened is not.
bool StillAt(int fd, const std::string& path) {
  struct stat open, named;
  return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// A new file "<prefix>XXXXXX.tmp" in the folder, locked (flock) from the
// moment it is known to be ours until the answered descriptor closes, so
// that the clean-up of another process can tell it from one a killed
// process left: a file that clean-up took first is let go and another
// name tried. -1 when no file can be made.
int MakeLockedTempFileIn(const std::string& folder, std::string_view prefix, std::string& outPath) {
  outPath.clear();
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::vector<char> name = Template(folder, prefix, kTempSuffix);
    const int fd = ::mkstemps(name.data(), static_cast<int>(kTempSuffix.size()));
    if (fd < 0) return -1;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillAt(fd, name.data())) {
      outPath = name.data();
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Removes the temporaries of earlier document saves beside files like the
// target that no running save holds: those killed saves left. Each is
// removed while locked here, so a save that made it a moment ago either
// holds it already or finds it gone and takes another.
void RemoveStaleTemporaries(const std::string& folder, const std::string& targetName) {
  // Names first: only a name of that form costs a look at the file (a
  // folder such as the documents folder may hold many others).
  for (const std::string& name : ListDirectory(folder)) {
    if (!IsSaveTemporaryOf(name, targetName)) continue;
    const std::string path = JoinPath(folder, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillAt(fd, path)) ::unlink(path.c_str());
    ::close(fd);
  }
}

// Closes the descriptor when the scope ends.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int fd) : fd_(fd) {}
  ~ScopedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;

 private:
  int fd_;
};

}  // namespace

std::string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  if (env && *env) return env;
  return "/tmp";
}

bool MakeTempFileIn(const std::string& folder, std::string_view prefix, std::string& outPath) {
  const int fd = MakeLockedTempFileIn(folder, prefix, outPath);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool MakeTempFile(std::string_view prefix, std::string& outPath) {
  return MakeTempFileIn(TempFolder(), prefix, outPath);
}

bool PnUtilMakeTempFileName(std::string& outPath) { return MakeTempFile(kEngineTempPrefix, outPath); }

bool MakeTempFolder(std::string_view prefix, std::string& outPath) {
  outPath.clear();
  std::vector<char> name = Template(TempFolder(), prefix, "");
  if (!::mkdtemp(name.data())) return false;
  outPath = name.data();
  return true;
}

bool PnUtilMakeTempFolder(std::string& outPath) { return MakeTempFolder(kEngineTempPrefix, outPath); }

bool IsSaveTemporaryOf(std::string_view fileName, const std::string& targetName) {
  // "." + the file's name + "." + six characters mkstemps chose + ".tmp".
  constexpr std::size_t kUnique = 6;
  if (fileName.size() < 1 + 1 + kUnique + kTempSuffix.size() || fileName.front() != '.' ||
      !fileName.ends_with(kTempSuffix))
    return false;
  fileName.remove_suffix(kTempSuffix.size());
  const std::string_view unique = fileName.substr(fileName.size() - kUnique);
  for (const char c : unique)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  fileName.remove_suffix(kUnique);
  if (!fileName.ends_with('.')) return false;
  const std::string_view saved = fileName.substr(1, fileName.size() - 2);
  const std::size_t dot = targetName.rfind('.');
  if (dot == std::string::npos || dot == 0) return saved == targetName;
  const std::string_view extension = std::string_view(targetName).substr(dot);
  return saved.size() > extension.size() && AsciiEqualNoCase(saved.substr(saved.size() - extension.size()), extension);
}

bool SaveFileSafely(const std::string& target, const FileWriter& write, std::string* error, SaveKind kind) {
  // Write beside the target (same file system, so the rename is atomic),
  // behind the target's own link when it is a symbolic link.
  std::string real = target;
  if (char* resolved = ::realpath(target.c_str(), nullptr)) {
    real = resolved;
    std::free(resolved);
  }
  std::string folder = FolderOf(real);
  if (folder.empty()) folder = ".";
  const std::string prefix = "." + FileNameOf(real) + ".";
  const bool durable = kind == SaveKind::kDocument;
  if (durable) RemoveStaleTemporaries(folder, FileNameOf(real));
  std::string temp;
  const ScopedDescriptor lock(MakeLockedTempFileIn(folder, prefix, temp));
  if (temp.empty()) {
    SetError(error, ErrnoText("Cannot create a temporary file beside", target));
    return false;
  }
  const mode_t mode = FinalMode(real);
  try {
    if (!write(temp)) {
      ::unlink(temp.c_str());
      SetError(error, "Writing " + target + " failed; the previous file is unchanged.");
      return false;
    }
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (::chmod(temp.c_str(), mode) != 0 || (durable && !SyncFile(temp)) || ::rename(temp.c_str(), real.c_str()) != 0) {
    SetError(error, ErrnoText("Cannot replace", target));
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool WriteFileSafely(const std::string& target, std::string_view bytes, std::string* error) {
  return SaveFileSafely(
      target,
      [bytes](const std::string& tempPath) {
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return false;
        bool ok = WriteAll(fd, bytes);
        return ::close(fd) == 0 && ok;
      },
      error);
}

}  // namespace platform
