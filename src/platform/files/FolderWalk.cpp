#include "platform/files/FolderWalk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/files/FileTrust.h"
#include "platform/files/Paths.h"
#include "platform/files/detail/KeptAccess.h"

namespace platform {
namespace {

// As many links as the system itself follows in one path.
constexpr int kMostLinks = 40;

void Stop(WalkResult& result, WalkStop stop, int errorNumber, std::string reason) {
  result.stop = stop;
  result.errorNumber = errorNumber;
  result.reason = std::move(reason);
  errno = errorNumber;
}

bool Failed(WalkResult& result, const std::string& what) {
  const int error = errno;
  Stop(result, WalkStop::kFailed, error, "Cannot look at " + what + ": " + std::strerror(error));
  return false;
}

// The names of a path, in order ("" and "." left out).
std::deque<std::string> NamesOf(std::string_view path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    if (!name.empty() && name != ".") names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

// The text of a link, read through the descriptor of the link itself.
bool ReadLink(int linkFd, std::string& text) {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlinkat(linkFd, "", buffer.data(), buffer.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(length));
      return !text.empty();
    }
    if (buffer.size() >= (std::size_t{1} << 16)) {
      errno = ENAMETOOLONG;
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The links of the system's process folders (/proc/self, its fd/N) lead
// to what a process holds, not to the text they show.
bool OnProcessFolders(int folderFd) {
  struct statfs system {};
  return ::fstatfs(folderFd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// Whether the owners shown in the folder are the owners things have: the
// system's process folders show the process's own links as they are.
bool OwnersAreKnownIn(int folderFd) { return OnProcessFolders(folderFd) || OwnersShownAreReal(folderFd); }

// Walks `path` folder by folder; `links` counts the links followed by
// every walk of one look (a save follows links at the name too).
class Walk {
 public:
  Walk(const FolderRule& rule, WalkResult& result) : rule_(rule), result_(result), user_(::geteuid()) {}

  // An O_PATH descriptor on the folder, or an invalid one.
  Descriptor To(const std::string& path, int from) {
    path_ = path;
    Descriptor here;
    if (!path.starts_with('/') && from >= 0)
      here.Reset(::openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    else
      here.Reset(::open(path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    herePath_ = path.starts_with('/') ? "/" : ".";
    if (!here.IsOpen() || !Look(here.Get(), here_) || !Passes(here_)) return {};
    std::deque<std::string> names = NamesOf(path);
    while (!names.empty()) {
      const std::string name = std::move(names.front());
      names.pop_front();
      Descriptor next(::openat(here.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat status {};
      if (!next.IsOpen() || !Look(next.Get(), status)) {
        Failed(result_, path + " (at " + name + ")");
        return {};
      }
      if (S_ISLNK(status.st_mode)) {
        if (!MayFollow(status, name, here.Get())) return {};
        if (OnProcessFolders(here.Get())) {
          next.Reset(::openat(here.Get(), name.c_str(), O_PATH | O_CLOEXEC));
          if (!next.IsOpen() || !Look(next.Get(), status)) {
            Failed(result_, path + " (at " + name + ")");
            return {};
          }
        } else {
          std::string text;
          if (!ReadLink(next.Get(), text)) {
            Failed(result_, "the link " + name + " in " + path);
            return {};
          }
          std::deque<std::string> more = NamesOf(text);
          names.insert(names.begin(), more.begin(), more.end());
          if (text.starts_with('/')) {
            here.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            herePath_ = "/";
            if (!here.IsOpen() || !Look(here.Get(), here_) || !Passes(here_)) return {};
          }
          continue;
        }
      }
      if (!S_ISDIR(status.st_mode)) {
        Stop(result_, WalkStop::kFailed, ENOTDIR, "Cannot look at " + path + ": " + name + " is no folder");
        return {};
      }
      herePath_ = name == ".." ? (herePath_ == "/" ? herePath_ : FolderOf(herePath_)) : JoinPath(herePath_, name);
      if (herePath_.empty()) herePath_ = ".";
      if (!Passes(status)) return {};
      here = std::move(next);
      here_ = status;
    }
    return here;
  }

  // Counts a link and says whether the rules let it be followed from the
  // folder the walk is in (`folderFd`).
  bool MayFollow(const struct stat& link, const std::string& name, int folderFd) {
    if (++links_ > kMostLinks) {
      Stop(result_, WalkStop::kForeignLink, ELOOP, path_ + ": too many links; nothing was written.");
      return false;
    }
    const bool real = OwnersAreKnownIn(folderFd);
    if (MayFollowOnTheWay(link, here_, user_, real)) return true;
    Stop(result_, WalkStop::kForeignLink, ELOOP,
         path_ + ": " + name +
             (real ? " is a link of another user's on the way"
                   : " is a link on the way, on a disk that shows owners by a mapping, where no one can tell whose "
                     "it is") +
             "; it is not followed and nothing was written.");
    return false;
  }
  bool CountLink() {
    if (++links_ <= kMostLinks) return true;
    Stop(result_, WalkStop::kForeignLink, ELOOP, path_ + ": too many links; nothing was written.");
    return false;
  }

 private:
  bool Look(int fd, struct stat& status) { return ::fstat(fd, &status) == 0; }
  bool Passes(const struct stat& folder) {
    if (!rule_ || rule_(folder, herePath_)) return true;
    Stop(result_, WalkStop::kUnsafe, EPERM, path_ + ": others may take away or replace what lies in " + herePath_);
    return false;
  }

  const FolderRule& rule_;
  WalkResult& result_;
  uid_t user_;
  std::string path_;
  std::string herePath_;  // the folder the walk is in, as walked (along the links followed)
  struct stat here_ {};
  int links_ = 0;
};

}  // namespace

Descriptor OpenFolderSafely(const std::string& path, WalkResult& result, const FolderRule& rule, int from) {
  result = {};
  Walk walk(rule, result);
  return walk.To(path, from);
}

bool FindFileSafely(const std::string& path, FileInFolder& out, WalkResult& result) {
  result = {};
  const FolderRule none;
  Walk walk(none, result);
  std::string name = FileNameOf(path);
  std::string folderPath = FolderOf(path);
  Descriptor folder = walk.To(folderPath.empty() ? "." : folderPath, -1);
  for (;;) {
    if (!folder.IsOpen()) return false;
    if (name.empty() || name == "." || name == "..") {
      Stop(result, WalkStop::kNotAFile, EISDIR, path + " is no regular file; nothing was written.");
      return false;
    }
    struct stat status {};
    if (::fstat(folder.Get(), &out.folderStatus) != 0) return Failed(result, path);
    if (::fstatat(folder.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Failed(result, path);
      out.exists = false;
      break;
    }
    if (S_ISREG(status.st_mode)) {
      out.exists = true;
      out.status = status;
      break;
    }
    if (!S_ISLNK(status.st_mode)) {
      Stop(result, WalkStop::kNotAFile, S_ISDIR(status.st_mode) ? EISDIR : EINVAL,
           path + " is no regular file; nothing was written.");
      return false;
    }
    if (!walk.CountLink()) return false;
    const bool real = OwnersAreKnownIn(folder.Get());
    if (!MayFollowAtTheName(status, out.folderStatus, ::geteuid(), real) ||
        detail::AclLetsOthersWrite(folder.Get(), out.folderStatus)) {
      Stop(result, WalkStop::kForeignLink, ELOOP,
           path +
               (!real ? " is a link on a disk that shows owners by a mapping, where no one can tell whose it is"
                : status.st_uid != ::geteuid() ? " is a link of another user's"
                                               : " is a link in a folder others may write") +
               "; it is not followed and nothing was written.");
      return false;
    }
    Descriptor link(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    std::string text;
    if (!link.IsOpen() || !ReadLink(link.Get(), text)) return Failed(result, "the link " + path);
    out.followedLink = true;
    name = FileNameOf(text);
    const std::string textFolder = FolderOf(text);
    if (!textFolder.empty()) {
      folder = walk.To(textFolder, folder.Get());
      folderPath = text.starts_with('/') ? textFolder : JoinPath(folderPath.empty() ? "." : folderPath, textFolder);
    }
  }
  out.folder = std::move(folder);
  out.name = name;
  out.folderPath = folderPath.empty() ? "." : folderPath;
  return true;
}

bool RemoveFoundFile(const FileInFolder& found) {
  struct stat now {};
  if (!found.folder.IsOpen() || !found.exists || found.followedLink ||
      ::fstatat(found.folder.Get(), found.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode) ||
      !SameFile(now, found.status) || now.st_uid != ::geteuid())
    return false;
  return ::unlinkat(found.folder.Get(), found.name.c_str(), 0) == 0;
}

Descriptor OpenSafePlace(const std::string& path, WalkResult& result) {
  const uid_t user = ::geteuid();
  const FolderRule rule = [user](const struct stat& folder, const std::string&) {
    return NoOneElseCanRenameIn(folder, user);
  };
  return OpenFolderSafely(path, result, rule);
}

bool IsSafePlace(const std::string& path, WalkResult* result) {
  WalkResult own;
  return OpenSafePlace(path, result != nullptr ? *result : own).IsOpen();
}

std::string PathThroughDescriptor(int folderFd) {
  const std::string path = "/proc/self/fd/" + std::to_string(folderFd);
  struct stat through {}, held {};
  if (::stat(path.c_str(), &through) != 0 || ::fstat(folderFd, &held) != 0 || !SameFile(through, held)) return {};
  return path;
}

}  // namespace platform
