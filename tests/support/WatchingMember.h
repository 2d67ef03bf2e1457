#pragma once
// Another member of a team folder, played by the other user in a child
// process: he watches the folder (inotify) and, whenever a name of a
// save's temporary appears, tries to open it for reading over and over
// until it is gone, counting the temporaries he opened; asked to, he first
// renames a new file of his (0644) over the page as the temporary appears.
// Needs root to play him; Watching() says whether he is at it.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/files/TempFiles.h"
#include "support/AnotherUser.h"

namespace testsupport {

class WatchingMember {
 public:
  // `renameOver`: the page he renames a file of his over, "" for none.
  explicit WatchingMember(const std::string& folder, const std::string& renameOver = "") {
    int ready[2], stop[2], result[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0 || ::pipe(result) != 0 || ::pipe(done) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]), ::close(stop[1]), ::close(result[0]), ::close(done[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(kAnotherUser) != 0 || ::setuid(kAnotherUser) != 0) ::_exit(3);
      std::int64_t counts[2] = {-1, 0};  // opened, seen
      Watch(folder, renameOver, ready[1], stop[0], done[1], counts);
      (void)!::write(result[1], counts, sizeof counts);
      ::_exit(0);
    }
    ::close(ready[1]), ::close(stop[0]), ::close(result[1]), ::close(done[1]);
    stop_ = stop[1];
    done_ = done[0];
    result_ = result[0];
    char byte = 0;
    watching_ = child_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
  }
  ~WatchingMember() { Stop(); }
  WatchingMember(const WatchingMember&) = delete;
  WatchingMember& operator=(const WatchingMember&) = delete;

  bool Watching() const { return watching_; }
  // Waits until he is through with the next temporary he saw (one a save:
  // a save waits for him, so that he never acts on a save gone by). False
  // when he saw none within a minute, which no save takes.
  bool WaitForOne() const {
    pollfd ready{done_, POLLIN, 0};
    char byte = 0;
    return ::poll(&ready, 1, 60000) == 1 && ::read(done_, &byte, 1) == 1;
  }
  // Stops him: how many temporaries he opened (-1 when he was not at it).
  // Seen() then says how many he saw appear.
  std::int64_t Stop() {
    if (child_ <= 0) return -1;
    ::close(stop_);
    std::int64_t counts[2] = {-1, 0};
    if (::read(result_, counts, sizeof counts) != sizeof counts) counts[0] = -1;
    seen_ = counts[1];
    ::close(result_);
    ::close(done_);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
    return watching_ ? counts[0] : -1;
  }
  std::int64_t Seen() const { return seen_; }

 private:
  static void Watch(const std::string& folder, const std::string& renameOver, int ready, int stop, int done,
                    std::int64_t (&counts)[2]) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    const bool watching = watch >= 0 && ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) >= 0;
    (void)!::write(ready, watching ? "y" : "n", 1);
    if (!watching) return;
    std::int64_t& opened = counts[0];
    std::int64_t& seen = counts[1];
    opened = 0;
    alignas(inotify_event) char events[64 * 1024];
    for (int mine = 0;;) {
      pollfd fds[2] = {{watch, POLLIN, 0}, {stop, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if ((fds[1].revents & (POLLIN | POLLHUP)) != 0 && (fds[0].revents & POLLIN) == 0) break;
      const ssize_t got = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const std::string name = event->len > 0 ? event->name : "";
        if (!platform::IsSaveTemporaryName(name)) continue;
        ++seen;
        if (!renameOver.empty()) {
          const std::string his = folder + "/his-" + std::to_string(mine++);
          const int fd = ::open(his.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
          if (fd >= 0) {
            (void)!::write(fd, "his page", 8);
            ::fchmod(fd, 0644);
            ::close(fd);
            ::rename(his.c_str(), renameOver.c_str());
          }
        }
        // Until it is gone: it goes when the save ends, either way.
        const std::string path = folder + "/" + name;
        for (;;) {
          const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd >= 0) {
            ++opened;
            ::close(fd);
            break;
          }
          if (errno != EACCES) break;
        }
        (void)!::write(done, "d", 1);
      }
    }
  }

  pid_t child_ = -1;
  int stop_ = -1, result_ = -1, done_ = -1;
  bool watching_ = false;
  std::int64_t seen_ = 0;
};

}  // namespace testsupport
