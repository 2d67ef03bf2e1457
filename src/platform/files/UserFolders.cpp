#include "platform/files/UserFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/files/FileTrust.h"
#include "platform/files/FolderWalk.h"
#include "platform/files/Paths.h"

namespace platform {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr)
    return account->pw_dir;
  return {};
}

std::string DocumentsFolder() {
  // Qt reads the desktop's user-dirs file and falls back to "<home>/Documents".
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

namespace {

// Whether the user may make and remove names in the open folder, theirs:
// its owner's write and search bits (root needs none), on a file system
// that takes writes.
bool UserMayWrite(int folderFd, const struct stat& folder) {
  if (::faccessat(folderFd, "", W_OK | X_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // An older system takes no empty path here: the same answer from the
  // bits, and from the file system's read-only flag.
  struct statvfs system {};
  if (::fstatvfs(folderFd, &system) != 0 || (system.f_flag & ST_RDONLY) != 0) return false;
  return ::geteuid() == 0 || ((folder.st_mode & S_IWUSR) != 0 && (folder.st_mode & S_IXUSR) != 0);
}

// Whether `folder` is the home folder, or one above it.
bool IsHomeOrAbove(const std::filesystem::path& folder) {
  const std::string home = HomeFolder();
  if (!home.starts_with('/')) return false;
  const std::filesystem::path at = folder.lexically_normal();
  const std::filesystem::path homePath = std::filesystem::path(home).lexically_normal();
  const auto [inFolder, inHome] = std::mismatch(at.begin(), at.end(), homePath.begin(), homePath.end());
  return inFolder == at.end() || (std::next(inFolder) == at.end() && inFolder->empty());
}

// The path from the root, without "." or ".." or a slash at its end; empty
// for an empty path.
std::filesystem::path Absolute(const std::string& path) {
  std::error_code error;
  if (path.empty()) return {};
  std::filesystem::path at = std::filesystem::absolute(path, error).lexically_normal();
  if (!at.has_filename() && at.has_relative_path()) at = at.parent_path();
  return at;
}

// The folders a walk passed, each with its path as walked (along the
// links followed).
using Passed = std::vector<std::pair<struct stat, std::string>>;

// Walks to `path` as a save walks (from "/", no link of another user's
// followed), keeping every folder passed.
Descriptor WalkKeeping(const std::string& path, Passed& passed, WalkResult& walked) {
  passed.clear();
  const FolderRule keep = [&passed](const struct stat& status, const std::string& at) {
    passed.emplace_back(status, at);
    return true;
  };
  return OpenFolderSafely(path, walked, keep);
}

// Whoever may write a folder passed on the way may rename the next one
// away and put another in its place, unless the sticky bit keeps each
// name its owner's (and the folder's owner may do so anyway). The first of
// the first `count` folders that lets someone else do so.
FolderDoubt DoubtOnTheWay(const Passed& passed, std::size_t count, uid_t user, std::string& at) {
  for (std::size_t i = 0; i < count && i < passed.size(); ++i) {
    const auto& [above, path] = passed[i];
    if (NoOneElseCanRenameIn(above, user)) continue;
    at = path;
    return above.st_uid != user && above.st_uid != 0 ? FolderDoubt::kAnotherUsers : FolderDoubt::kOthersMayMoveIt;
  }
  return FolderDoubt::kNone;
}

// The names of `folder` below `anchor`, or none when the anchor is not
// above it.
std::vector<std::string> NamesBelow(const std::filesystem::path& folder, const std::filesystem::path& anchor) {
  std::vector<std::string> names;
  const std::filesystem::path below = folder.lexically_relative(anchor);
  if (below.empty() || *below.begin() == "..") return {};
  for (const std::filesystem::path& name : below)
    if (!name.empty() && name != ".") names.push_back(name.string());
  return names;
}

// Makes the missing folders of `folder` below `anchor`, each in the folder
// above it through the descriptor of the walk that checked every folder
// passed to there. The descriptor of the last walk, its folders in
// `passed`; an invalid one with the doubt when a folder on the way fails.
Descriptor MakeBelow(const std::filesystem::path& folder, const std::filesystem::path& anchor, Passed& passed,
                     WalkResult& walked, FolderDoubt& doubt, std::string& at) {
  const uid_t user = ::geteuid();
  const std::vector<std::string> names = NamesBelow(folder, anchor);
  if (names.empty()) return {};
  std::filesystem::path here = anchor;
  Descriptor held = WalkKeeping(here.string(), passed, walked);
  for (const std::string& name : names) {
    if (!held.IsOpen()) return {};
    if ((doubt = DoubtOnTheWay(passed, passed.size(), user, at)) != FolderDoubt::kNone) return {};
    here /= name;
    Descriptor next = WalkKeeping(here.string(), passed, walked);
    if (!next.IsOpen() && walked.stop == WalkStop::kFailed && walked.errorNumber == ENOENT && !IsHomeOrAbove(here)) {
      // Only a name nothing holds: a link there that leads nowhere is
      // someone's, and not followed to make a folder at its end.
      struct stat status {};
      if (::fstatat(held.Get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
          (::mkdirat(held.Get(), name.c_str(), 0700) == 0 || errno == EEXIST))
        next = WalkKeeping(here.string(), passed, walked);
    }
    held = std::move(next);
  }
  return held;
}

}  // namespace

FolderDoubt OpenOwnPlace(const OwnPlace& place, Descriptor& out, std::string* reason) {
  const uid_t user = ::geteuid();
  out.Reset();
  const auto doubt = [reason](FolderDoubt why, const std::string& at) {
    if (reason != nullptr) *reason = at;
    return why;
  };
  const std::filesystem::path absolute = Absolute(place.folder);
  if (absolute.empty()) return doubt(FolderDoubt::kMissing, place.folder);
  Passed passed;
  WalkResult walked;
  Descriptor opened = WalkKeeping(absolute.string(), passed, walked);
  FolderDoubt onTheWay = FolderDoubt::kNone;
  std::string at;
  if (!opened.IsOpen() && walked.stop == WalkStop::kFailed && walked.errorNumber == ENOENT) {
    const std::filesystem::path anchor = place.anchor.empty() ? absolute.parent_path() : Absolute(place.anchor);
    opened = MakeBelow(absolute, anchor, passed, walked, onTheWay, at);
    if (onTheWay != FolderDoubt::kNone) return doubt(onTheWay, at);
  }
  if (!opened.IsOpen())
    return doubt(walked.stop == WalkStop::kForeignLink ? FolderDoubt::kAnotherUsers : FolderDoubt::kMissing,
                 place.folder);
  struct stat status {};
  if (::fstat(opened.Get(), &status) != 0 || !S_ISDIR(status.st_mode) || passed.empty())
    return doubt(FolderDoubt::kMissing, place.folder);
  const std::string& real = passed.back().second;
  if (status.st_uid != user) return doubt(FolderDoubt::kAnotherUsers, real);
  if (OthersMayWrite(status)) return doubt(FolderDoubt::kOthersMayWrite, real);
  if (!UserMayWrite(opened.Get(), status)) return doubt(FolderDoubt::kReadOnly, real);
  if ((onTheWay = DoubtOnTheWay(passed, passed.size() - 1, user, at)) != FolderDoubt::kNone)
    return doubt(onTheWay, at);
  if (reason != nullptr) reason->clear();
  out = std::move(opened);
  return FolderDoubt::kNone;
}

FolderDoubt MakeOwnPlace(const OwnPlace& place, std::string* reason) {
  Descriptor opened;
  return OpenOwnPlace(place, opened, reason);
}

FolderDoubt DoubtAboutOwnFolder(const std::string& folder, std::string* reason) {
  // Nothing is made: the anchor is the folder itself.
  Descriptor opened;
  return OpenOwnPlace({folder, folder}, opened, reason);
}

OwnPlace UserPlace(BaseFolder kind, std::string_view inside) {
  struct Base {
    const char* variable;
    const char* inHome;
  };
  static constexpr Base kBases[] = {{"XDG_CONFIG_HOME", ".config"}, {"XDG_CACHE_HOME", ".cache"},
                                    {"XDG_DATA_HOME", ".local/share"}};
  const Base& base = kBases[static_cast<int>(kind)];
  OwnPlace place;
  if (const char* named = std::getenv(base.variable); named != nullptr && named[0] == '/') {
    place.folder = named;
    place.anchor = Absolute(named).parent_path().string();
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    place.folder = JoinPath(home, base.inHome);
    place.anchor = home;
  } else {
    return {};
  }
  if (!inside.empty()) place.folder = JoinPath(place.folder, inside);
  return place;
}

}  // namespace platform
