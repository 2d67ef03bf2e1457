// The program's own temporary files: one private folder per process, in a
// place no one else can take it away from, and names made in it through
// its descriptor. Replacing a file the user named is FileReplace.cpp's.
#include "platform/files/TempFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/files/Descriptor.h"
#include "platform/files/FileTrust.h"
#include "platform/files/FolderWalk.h"
#include "platform/files/Paths.h"
#include "platform/files/RuntimeFolder.h"
#include "platform/files/UserFolders.h"
#include "platform/process/Hooks.h"
#include "platform/process/ResStrings.h"

namespace platform {
namespace {

constexpr std::string_view kOwnFolderPrefix = "pennet-";
constexpr std::string_view kOwnFolderMarkText = "Pennet: this process's temporary files\n";
constexpr std::string_view kEngineTempPrefix = "CRV";
// The folder of the user's own under the cache home that holds the own
// folders when neither the temporary folder nor the runtime folder can.
constexpr std::string_view kCachePlaceName = "pennet";
// Tries at a fresh name before giving up (each made with O_EXCL).
constexpr int kNameAttempts = 64;

// The folders this process made, one per set of places it was asked in.
// Held open (and so locked) for the process's life, and never destroyed:
// the folders go at exit (RemoveOwnTempFolders).
struct OwnFolder {
  std::string places;  // the places it was chosen among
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

// The folder under the cache home ($XDG_CACHE_HOME, else ~/.cache); empty
// without either.
std::string CachePlace() { return UserPlace(BaseFolder::kCache, kCachePlaceName).folder; }

// The cache home's folder, made (0700) with the cache home itself when
// they are missing, each only once the folders above it passed the check
// (MakeOwnPlace): nothing above the cache home (the home folder) is ever
// made, nor anything inside another user's folder.
void MakeCachePlace() { MakeOwnPlace(UserPlace(BaseFolder::kCache, kCachePlaceName)); }

bool WriteMark(int folderFd) {
  const int fd = ::openat(folderFd, kOwnFolderMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, kOwnFolderMarkText.data(), kOwnFolderMarkText.size()) ==
                       static_cast<ssize_t>(kOwnFolderMarkText.size());
  return ::close(fd) == 0 && written;
}

// Makes, marks and locks a new own folder in `place`, when every folder on
// the way there is one no one else can rename into.
bool MakeOwnFolder(const std::string& place, OwnFolder& out) {
  const uid_t user = ::geteuid();
  WalkResult walked;
  const Descriptor placeFd = OpenSafePlace(place, walked);
  if (!placeFd.IsOpen()) return false;
  const std::string name = MakeUnderUniqueName(
      kOwnFolderPrefix, "", [&](const std::string& candidate) { return ::mkdirat(placeFd.Get(), candidate.c_str(), 0700) == 0; },
      kNameAttempts);
  if (name.empty()) return false;
  // No one else can rename anything in the place: the name is the folder made.
  Descriptor fd(::openat(placeFd.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  const bool ours = fd.IsOpen() && ::fstat(fd.Get(), &status) == 0 && OnlyUserCanUse(status, user) &&
                    ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 && StillAtIn(fd.Get(), placeFd.Get(), name) &&
                    WriteMark(fd.Get());
  if (!ours) {
    if (fd.IsOpen()) {
      ::unlinkat(fd.Get(), kOwnFolderMark, 0);
      if (StillAtIn(fd.Get(), placeFd.Get(), name)) ::unlinkat(placeFd.Get(), name.c_str(), AT_REMOVEDIR);
    }
    return false;
  }
  out.path = JoinPath(place, name);
  out.fd = fd.Release();
  out.maker = ::getpid();
  return true;
}

// The places asked, in order: the temporary folder, the private runtime
// folder, the folder under the cache home.
std::string PlacesKey() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return TempFolder() + '\n' + (runtime != nullptr ? runtime : "") + '\n' + CachePlace();
}

// The first place that takes an own folder.
bool MakeOwnFolderSomewhere(OwnFolder& made) {
  if (MakeOwnFolder(TempFolder(), made)) return true;
  if (const std::string runtime = PrivateRuntimeFolder(::geteuid()); !runtime.empty() && MakeOwnFolder(runtime, made))
    return true;
  const std::string cache = CachePlace();
  MakeCachePlace();
  return !cache.empty() && MakeOwnFolder(cache, made);
}

// This process's own folder for the places asked now (`places`, made by
// `make` when it has none there); its path goes to `path`. A copy of the
// folder's descriptor, or an invalid one when none can be had.
Descriptor HeldOwnFolder(std::string& path, const std::string& places,
                         const std::function<bool(OwnFolder&)>& make) {
  const std::lock_guard guard(OwnFoldersMutex());
  std::vector<OwnFolder>& folders = OwnFolders();
  for (auto it = folders.begin(); it != folders.end(); ++it) {
    if (it->places != places || it->maker != ::getpid()) continue;
    if (StillAt(it->fd, it->path)) {
      path = it->path;
      return Descriptor(::fcntl(it->fd, F_DUPFD_CLOEXEC, 0));
    }
    // Gone (a test's temporary folder removed with it): a new one is made.
    ::close(it->fd);
    folders.erase(it);
    break;
  }
  OwnFolder made;
  made.places = places;
  if (!make(made)) return {};
  static const bool registered = std::atexit(RemoveOwnTempFolders) == 0;
  (void)registered;
  folders.push_back(made);
  path = made.path;
  return Descriptor(::fcntl(made.fd, F_DUPFD_CLOEXEC, 0));
}

Descriptor HeldOwnFolder(std::string& path) { return HeldOwnFolder(path, PlacesKey(), MakeOwnFolderSomewhere); }

bool MakeFolderIn(int folderFd, const std::string& folderPath, std::string_view prefix, std::string& outPath) {
  const std::string name = MakeUnderUniqueName(
      prefix, "", [folderFd](const std::string& candidate) { return ::mkdirat(folderFd, candidate.c_str(), 0700) == 0; },
      kNameAttempts);
  if (name.empty()) return false;
  outPath = JoinPath(folderPath, name);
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
    // Links inside are removed, never followed; nobody else can enter it
    // nor rename anything on the way to it.
    if (StillAt(it->fd, it->path)) {
      std::error_code ignored;
      std::filesystem::remove_all(it->path, ignored);
    }
    ::close(it->fd);
    it = folders.erase(it);
  }
}

std::string OwnCachePlace(bool make) {
  if (make) MakeCachePlace();
  return CachePlace();
}

std::string OwnTempFolder() {
  std::string path;
  return HeldOwnFolder(path).IsOpen() ? path : std::string();
}

bool TellWhenNoOwnTempFolder() {
  if (!OwnTempFolder().empty()) return true;
  const std::string cache = CachePlace();
  const std::string named = cache.empty() ? TempFolder() : cache;
  {
    // Once for each place: the places do not change in a run.
    static auto* mutex = new std::mutex;
    static auto* told = new std::vector<std::string>;
    const std::lock_guard lock(*mutex);
    if (std::find(told->begin(), told->end(), named) != told->end()) return false;
    told->push_back(named);
  }
  ShowMessage(LoadResString(kNoOwnTempFolderText,
                            "No folder of the program's own for its temporary files can be made (%s). Pages are "
                            "still saved into folders only you can write; pasting pictures, printing to PDF and "
                            "downloads cannot be done.",
                            {named}),
              "Pennet", kMbOk | kMbIconWarning);
  return false;
}

bool IsOwnTempFolder(const std::string& path) {
  const std::string name = FileNameOf(path);
  if (!name.starts_with(kOwnFolderPrefix) || !AreUniqueLetters(std::string_view(name).substr(kOwnFolderPrefix.size())))
    return false;
  struct stat folder {}, mark {};
  return ::lstat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() &&
         ::lstat(JoinPath(path, kOwnFolderMark).c_str(), &mark) == 0 && S_ISREG(mark.st_mode) &&
         mark.st_uid == ::geteuid();
}

std::vector<std::string> OwnTempFolderPlaces() {
  std::vector<std::string> places;
  const auto add = [&places](const std::string& place) {
    if (!place.empty() && std::find(places.begin(), places.end(), place) == places.end() && IsSafePlace(place))
      places.push_back(place);
  };
  add(TempFolder());
  add(ExistingPrivateRuntimeFolder(::geteuid()));
  add(CachePlace());
  return places;
}

bool MakeTempFile(std::string_view prefix, std::string& outPath, std::string_view suffix) {
  outPath.clear();
  std::string folder;
  const Descriptor own = HeldOwnFolder(folder);
  if (!own.IsOpen()) return false;
  const std::string name = MakeUnderUniqueName(
      prefix, suffix,
      [&own](const std::string& candidate) {
        const Descriptor made(
            ::openat(own.Get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        return made.IsOpen();
      },
      kNameAttempts);
  if (name.empty()) return false;
  outPath = JoinPath(folder, name);
  return true;
}

bool PnUtilMakeTempFileName(std::string& outPath) { return MakeTempFile(kEngineTempPrefix, outPath); }

bool MakeTempFolder(std::string_view prefix, std::string& outPath) {
  outPath.clear();
  std::string folder;
  const Descriptor own = HeldOwnFolder(folder);
  return own.IsOpen() && MakeFolderIn(own.Get(), folder, prefix, outPath);
}

bool MakeTempFolderInside(const std::string& folder, std::string_view prefix, std::string& outPath) {
  outPath.clear();
  WalkResult walked;
  const Descriptor inside = OpenFolderSafely(folder, walked);
  return inside.IsOpen() && MakeFolderIn(inside.Get(), folder, prefix, outPath);
}

bool PnUtilMakeTempFolder(std::string& outPath) { return MakeTempFolder(kEngineTempPrefix, outPath); }

}  // namespace platform
