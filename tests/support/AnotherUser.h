#pragma once
// Plays another local user: work run in a forked child that gave up root
// for the account "nobody" (uid and gid 65534), as a second person logged
// in on the same machine would run it. The tests run as root; without root
// the tests that need this skip themselves.
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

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

// Runs `work` as the other user in a child process; true when it answered
// true there.
inline bool RunAsAnotherUser(const std::function<bool()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kAnotherUser) != 0 || ::setuid(kAnotherUser) != 0) ::_exit(3);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
