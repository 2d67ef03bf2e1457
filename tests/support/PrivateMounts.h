#pragma once
// Mounts a test may make without root: a forked child enters a mount
// namespace of its own (as root), or a user namespace of its own with it
// (as any other user, where the system allows them: the user keeps her uid
// and may mount tmpfs and bind mounts there), so that what it mounts (a
// small disk in memory, something laid over /proc or /dev/fuse) is seen by
// it alone and goes with it. No second user can be played there: a rule
// that needs one still needs root.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace testsupport {

namespace private_mounts {

inline bool WriteWhole(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

}  // namespace private_mounts

// Enters a mount namespace of the calling process's own, its mounts
// private. For a child process that runs one thread (a user namespace is
// entered by such alone). False where the system refuses.
inline bool EnterPrivateMounts() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        !private_mounts::WriteWhole("/proc/self/setgroups", "deny") ||
        !private_mounts::WriteWhole("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !private_mounts::WriteWhole("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      return false;
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs `work` in a child process in mounts of its own; answers what it
// answered (what went wrong, as text; "" when all held), or nothing where
// no such mounts can be had here.
inline std::optional<std::string> WithPrivateMounts(const std::function<std::string()>& work) {
  int answer[2];
  if (::pipe(answer) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(answer[0]);
    const std::string said = EnterPrivateMounts() ? "y" + work() : "n";
    (void)!::write(answer[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(answer[1]);
  std::string said;
  char piece[4096];
  for (ssize_t got; (got = ::read(answer[0], piece, sizeof piece)) > 0;) said.append(piece, static_cast<std::size_t>(got));
  ::close(answer[0]);
  ::waitpid(child, nullptr, 0);
  if (said.empty()) return std::string("the child process ended without an answer");
  if (said[0] != 'y') return std::nullopt;
  return said.substr(1);
}

}  // namespace testsupport
