#pragma once
// Saves stopped in the middle of writing, each in a child process that
// holds its temporary until it is killed, as a save killed by the user or
// a crash leaves it. They take the road of a file system that makes no file
// without a name (FAT, NFS, FUSE), where a killed save leaves its temporary
// under its name: elsewhere it leaves nothing.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/files/detail/UnnamedTemporaries.h"
#include "support/TempDir.h"

namespace testsupport {

// While it lives, saves keep their records (the user's record of running
// saves, under the cache home) in a cache home of the test's own: the
// start-up sweep of another test's program, in another process, then
// never removes what this test's killed saves left before it looks.
class OwnSaveRecords {
 public:
  OwnSaveRecords() : env_("XDG_CACHE_HOME", cache_.Path()) {}
  const std::string& CacheHome() const { return cache_.Path(); }
  // The records there (one per running or killed save).
  std::vector<std::string> Records() const { return platform::ListDirectory(cache_.Path() + "/pennet/saves"); }
  // The path of the record `name`.
  std::string RecordPath(const std::string& name) const { return cache_.Path() + "/pennet/saves/" + name; }

 private:
  TempDir cache_;
  ScopedEnv env_;
};

// A killed save's record, read and written back as `edit` changes its
// fields: a record is the head line, then fields ending in NUL (the
// folder's birth time, seconds and nanoseconds; the time the save began,
// seconds and nanoseconds; the path; then the names and the fields of the
// form "@what:value").
inline bool EditRecordFields(const std::string& record, const std::function<void(std::vector<std::string>&)>& edit) {
  const std::string bytes = ReadText(record);
  const std::size_t head = bytes.find('\n');
  if (head == std::string::npos) return false;
  std::vector<std::string> fields;
  for (std::size_t at = head + 1, end; (end = bytes.find('\0', at)) != std::string::npos; at = end + 1)
    fields.push_back(bytes.substr(at, end - at));
  edit(fields);
  std::string changed = bytes.substr(0, head + 1);
  for (const std::string& field : fields) changed += field + '\0';
  WriteText(record, changed);
  return true;
}

class StoppedSaves {
 public:
  StoppedSaves() = default;
  StoppedSaves(const StoppedSaves&) = delete;
  StoppedSaves& operator=(const StoppedSaves&) = delete;
  ~StoppedSaves() { KillAll(); }
  // Starts a save of `target` that stops once it has written part of its
  // temporary ("half a fi"); answers the temporary's name (empty when none
  // was made). With `headWrittenLast` its writer leaves the file's first
  // bytes for last, as a package's does, and writes after them.
  std::string Start(const std::string& target, bool headWrittenLast = false) {
    const std::vector<std::string> before = platform::ListDirectory(platform::FolderOf(target));
    int ready[2];
    if (::pipe(ready) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
      ::close(ready[0]);
      platform::detail::SetUnnamedTemporaries(false);
      platform::SaveOptions options;
      options.headWrittenLast = headWrittenLast;
      platform::SaveFileSafely(
          target,
          [&](platform::SaveTemporary& temp) {
            if (headWrittenLast) ::lseek(temp.Descriptor(), platform::kHeadWrittenLast, SEEK_SET);
            platform::WriteAllTo(temp.Descriptor(), "half a fi");
            (void)!::write(ready[1], "r", 1);
            for (;;) ::pause();
            return true;
          },
          nullptr, options);
      ::_exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    children_.push_back(child);
    if (!started) return {};
    for (const std::string& name : platform::ListDirectory(platform::FolderOf(target)))
      if (std::find(before.begin(), before.end(), name) == before.end() && platform::IsSaveTemporaryName(name))
        return name;
    return {};
  }
  // Kills every save still stopped and waits for each to be gone.
  void KillAll() {
    for (const pid_t child : children_) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    children_.clear();
  }

 private:
  std::vector<pid_t> children_;
};

}  // namespace testsupport
