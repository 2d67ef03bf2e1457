// The one way the program replaces a file the user named: the name looked
// at as it stands, a temporary beside the file, the rename; and the
// clean-up of the temporaries killed saves left.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TempFiles.h"
#include "platform/detail/FileIdentity.h"

namespace platform {
namespace {

constexpr std::string_view kSaveTempSuffix = ".tmp";
constexpr std::size_t kSaveTempUnique = 6;  // the X's mkostemps fills in
// The extended attribute that marks a document save's temporary as this
// program's: a file a user named the same way does not carry it.
constexpr const char* kSaveMarkName = "user.pennet.save";
constexpr std::string_view kSaveMarkValue = "Pennet";
// As many links as the system itself follows in one path.
constexpr int kMostLinks = 40;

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

FileStamp StampOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

// A folder only this user may write: theirs, open to no one else's writing.
bool OnlyOwnerWrites(const std::string& folder) {
  struct stat status {};
  return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
         (status.st_mode & 022) == 0;
}

// Where the file a save replaces lies: the name itself, or, along links
// this user made in folders only they may write, the name those lead to.
struct SaveTarget {
  std::string path;
  bool exists = false;
  struct stat status {};
};

bool Refuse(SaveRefusal why, int errorNumber, std::string reason, SaveRefusal& refusal, std::string& message) {
  refusal = why;
  errno = errorNumber;
  message = std::move(reason);
  return false;
}

bool FindSaveTarget(const std::string& name, SaveTarget& target, SaveRefusal& refusal, std::string& message) {
  std::string path = name;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) {
        message = ErrnoText("Cannot look at", path);
        return false;
      }
      target.path = path;
      target.exists = false;
      return true;
    }
    if (S_ISREG(status.st_mode)) {
      target.path = path;
      target.exists = true;
      target.status = status;
      return true;
    }
    if (!S_ISLNK(status.st_mode))
      return Refuse(SaveRefusal::kNotAFile, S_ISDIR(status.st_mode) ? EISDIR : EINVAL,
                    path + " is no regular file; nothing was written.", refusal, message);
    const std::string folder = FolderOf(path).empty() ? std::string(".") : FolderOf(path);
    if (status.st_uid != ::geteuid())
      return Refuse(SaveRefusal::kForeignLink, ELOOP,
                    path + " is a link of another user's; it is not followed and nothing was written.", refusal,
                    message);
    if (!OnlyOwnerWrites(folder))
      return Refuse(SaveRefusal::kForeignLink, ELOOP,
                    path + " is a link in a folder others may write; it is not followed and nothing was written.",
                    refusal, message);
    std::vector<char> next(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 4095) + 1);
    const ssize_t length = ::readlink(path.c_str(), next.data(), next.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= next.size()) {
      message = ErrnoText("Cannot read the link", path);
      return false;
    }
    const std::string to(next.data(), static_cast<std::size_t>(length));
    path = to.front() == '/' ? to : JoinPath(folder, to);
  }
  return Refuse(SaveRefusal::kForeignLink, ELOOP, name + ": too many links; nothing was written.", refusal, message);
}

// A new file "<prefix>XXXXXX.tmp" in the folder, locked (flock) from the
// moment it is known to be ours until the answered descriptor closes, so
// that the clean-up of another process can tell it from one a killed
// process left: a file that clean-up took first is let go and another
// name tried. -1 when no file can be made.
int MakeLockedTempFileIn(const std::string& folder, std::string_view prefix, std::string& outPath) {
  outPath.clear();
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string text = JoinPath(folder, prefix);
    text.append(kSaveTempUnique, 'X');
    text += kSaveTempSuffix;
    std::vector<char> name(text.begin(), text.end());
    name.push_back('\0');
    const int fd = ::mkostemps(name.data(), static_cast<int>(kSaveTempSuffix.size()), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && detail::StillAt(fd, name.data())) {
      outPath = name.data();
      return fd;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

bool CarriesSaveMark(int fd) {
  char value[16] = {};
  const ssize_t length = ::fgetxattr(fd, kSaveMarkName, value, sizeof value);
  return length == static_cast<ssize_t>(kSaveMarkValue.size()) &&
         std::string_view(value, static_cast<std::size_t>(length)) == kSaveMarkValue;
}

}  // namespace

// Each is removed while locked here, so a save that made it a moment ago
// either holds it already or finds it gone and takes another.
void RemoveStaleTemporaries(const std::string& folder) {
  // Names first: only a name of that form costs a look at the file (a
  // folder such as the documents folder may hold many others).
  for (const std::string& name : ListDirectory(folder)) {
    if (!IsSaveTemporaryName(name)) continue;
    const std::string path = JoinPath(folder, name);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        status.st_nlink != 1)
      continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    if (CarriesSaveMark(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && detail::StillAt(fd, path))
      ::unlink(path.c_str());
    ::close(fd);
  }
}

namespace {

// Closes the descriptor when the scope ends.
class ScopedDescriptor {
 public:
  explicit ScopedDescriptor(int fd) : fd_(fd) {}
  ~ScopedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Removes the temporary when the save did not finish, and only while the
// name is still the file made for it.
class TemporaryGuard {
 public:
  TemporaryGuard(int fd, const std::string& path) : fd_(fd), path_(path) {}
  ~TemporaryGuard() {
    if (!kept_ && detail::StillAt(fd_, path_)) ::unlink(path_.c_str());
  }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;
  void Keep() { kept_ = true; }

 private:
  int fd_;
  const std::string& path_;
  bool kept_ = false;
};

}  // namespace

std::optional<FileStamp> StampOfFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return StampOf(status);
}

bool IsSaveTemporaryName(std::string_view fileName) {
  // "." + a name + "." + six characters mkostemps chose + ".tmp".
  if (fileName.size() < 1 + 1 + 1 + kSaveTempUnique + kSaveTempSuffix.size() || fileName.front() != '.' ||
      !fileName.ends_with(kSaveTempSuffix))
    return false;
  fileName.remove_suffix(kSaveTempSuffix.size());
  const std::string_view unique = fileName.substr(fileName.size() - kSaveTempUnique);
  for (const char c : unique)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  fileName.remove_suffix(kSaveTempUnique);
  return fileName.ends_with('.');
}

bool SaveFileSafely(const std::string& target, const FileWriter& write, std::string* error,
                    const SaveOptions& options) {
  SaveRefusal refused = SaveRefusal::kNone;
  struct ReportRefusal {
    const SaveOptions& options;
    const SaveRefusal& refused;
    ~ReportRefusal() {
      if (options.refusal != nullptr) *options.refusal = refused;
    }
  } report{options, refused};

  SaveTarget file;
  std::string message;
  if (!FindSaveTarget(target, file, refused, message)) {
    const int kept = errno;
    SetError(error, message);
    errno = kept;
    return false;
  }
  // Written beside the file: the same file system, so the rename is atomic.
  std::string folder = FolderOf(file.path);
  if (folder.empty()) folder = ".";
  const bool durable = options.kind == SaveKind::kDocument;
  if (durable) RemoveStaleTemporaries(folder);
  std::string temp;
  const ScopedDescriptor held(MakeLockedTempFileIn(folder, "." + FileNameOf(file.path) + ".", temp));
  if (temp.empty()) {
    SetError(error, ErrnoText("Cannot create a temporary file beside", target));
    return false;
  }
  TemporaryGuard guard(held.Get(), temp);
  // Marked as soon as it is made: a save killed from here on leaves a
  // temporary the next save can prove to be this program's. A file system
  // without extended attributes keeps it unmarked, and it stays.
  if (durable)
    ::fsetxattr(held.Get(), kSaveMarkName, kSaveMarkValue.data(), kSaveMarkValue.size(), 0);
  const mode_t mode = file.exists ? (file.status.st_mode & 0777) : (0666 & ~CurrentUmask());
  if (!write(temp)) {
    SetError(error, "Writing " + target + " failed; the previous file is unchanged.");
    return false;
  }
  // The writers open the temporary by its name: it must still be the file
  // made for it, not something put in its place meanwhile.
  if (!detail::StillAt(held.Get(), temp)) {
    errno = EEXIST;
    SetError(error, "The temporary file beside " + target + " was replaced while it was written; nothing was saved.");
    return false;
  }
  if (::fchmod(held.Get(), mode) != 0 || (durable && ::fsync(held.Get()) != 0)) {
    SetError(error, ErrnoText("Cannot finish", target));
    return false;
  }
  if (options.unchangedSince) {
    struct stat now {};
    if (::lstat(file.path.c_str(), &now) == 0 && !(StampOf(now) == *options.unchangedSince)) {
      refused = SaveRefusal::kChangedOnDisk;
      errno = ESTALE;
      SetError(error, target + " was changed by another program; it was left as it is.");
      return false;
    }
  }
  if (::rename(temp.c_str(), file.path.c_str()) != 0) {
    SetError(error, ErrnoText("Cannot replace", target));
    return false;
  }
  guard.Keep();
  struct stat written {};
  if (options.written != nullptr && ::fstat(held.Get(), &written) == 0) *options.written = StampOf(written);
  return true;
}

bool WriteFileSafely(const std::string& target, std::string_view bytes, std::string* error,
                     const SaveOptions& options) {
  return SaveFileSafely(
      target,
      [bytes](const std::string& tempPath) {
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return false;
        bool ok = WriteAll(fd, bytes);
        return ::close(fd) == 0 && ok;
      },
      error, options);
}

bool CopyFileSafely(const std::string& source, const std::string& target, std::string* error,
                    const SaveOptions& options) {
  int from = -1;
  try {
    from = OpenRegularFile(source, O_RDONLY);
  } catch (const FileError& e) {
    SetError(error, e.what());
    return false;
  }
  const ScopedDescriptor closeFrom(from);
  return SaveFileSafely(
      target,
      [from](const std::string& tempPath) {
        const int to = ::open(tempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
        if (to < 0) return false;
        std::vector<char> piece(std::size_t{1} << 20);
        bool ok = true;
        for (;;) {
          const ssize_t n = ::read(from, piece.data(), piece.size());
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            ok = n == 0;
            break;
          }
          if (!WriteAll(to, std::string_view(piece.data(), static_cast<std::size_t>(n)))) {
            ok = false;
            break;
          }
        }
        return ::close(to) == 0 && ok;
      },
      error, options);
}

}  // namespace platform
