#pragma once
// Plays another local user: work run in a forked child that gave up root
// for the account "nobody" (uid and gid 65534), as a second person logged
// in on the same machine would run it, or locks such a child holds. The tests run as root; without root
// the tests that need this skip themselves.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

inline constexpr uid_t kAnotherUser = 65534;
// A group other people are in: "nogroup", the primary group of "nobody"
// and of other system accounts. Folders given it as root are open to them.
inline constexpr gid_t kSharedGroup = 65534;

// Whether the user's own primary group lists no member (the group each
// user gets on systems that give every user a group of their own): a
// folder of that group is still the user's alone.
inline bool OwnGroupListsNoMember() {
  const group* own = ::getgrgid(::getegid());
  return own != nullptr && (own->gr_mem == nullptr || own->gr_mem[0] == nullptr);
}

inline bool CanPlayAnotherUser() { return ::geteuid() == 0; }

// A third person on the machine, with no account of a name: a member of
// the group of the same number alone.
inline constexpr uid_t kThirdUser = 4242;

// Runs `work` as the user `uid` (in the group `gid` alone) in a child
// process; true when it answered true there.
inline bool RunAsUser(uid_t uid, gid_t gid, const std::function<bool()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `work` as the other user in a child process; true when it answered
// true there.
inline bool RunAsAnotherUser(const std::function<bool()>& work) {
  return RunAsUser(kAnotherUser, kAnotherUser, work);
}

// Whether the other user can open `path` for reading.
inline bool AnotherUserCanRead(const std::string& path) {
  return RunAsAnotherUser([&] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  });
}

// While it lives: the other user, in a child process, holds an exclusive
// lock (flock) on each of the paths he can open (a folder open to him, a
// file he may read), as anyone on the machine may. Held() says how many.
class LocksHeldByAnotherUser {
 public:
  explicit LocksHeldByAnotherUser(const std::vector<std::string>& paths) {
    int ready[2], release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
      ::close(ready[0]), ::close(ready[1]);
      return;
    }
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]), ::close(release[1]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(kAnotherUser) != 0 || ::setuid(kAnotherUser) != 0) ::_exit(3);
      char held = 0;
      for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ++held;
      }
      if (::write(ready[1], &held, 1) != 1) ::_exit(4);
      char until = 0;
      while (::read(release[0], &until, 1) < 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]), ::close(release[0]);
    release_ = release[1];
    char held = 0;
    if (child_ > 0 && ::read(ready[0], &held, 1) == 1) held_ = held;
    ::close(ready[0]);
  }
  ~LocksHeldByAnotherUser() {
    if (release_ >= 0) ::close(release_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  LocksHeldByAnotherUser(const LocksHeldByAnotherUser&) = delete;
  LocksHeldByAnotherUser& operator=(const LocksHeldByAnotherUser&) = delete;
  int Held() const { return held_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  int held_ = 0;
};

}  // namespace testsupport
