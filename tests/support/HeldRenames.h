#pragma once
// Holds renames (or any system calls named) at the moment before they
// happen, so that a test can act there (as another member of a folder
// might, by chance, at that moment): a seccomp filter hands each such call
// of the thread that installs it, and of the threads it starts afterwards,
// to a listener, which runs the test's work and then lets the call go on.
// The filter stays with its thread for the thread's life (the system gives
// no way to take it off), and a call it holds once no one listens fails:
// install it on a thread of the test's own, or in a process that ends with
// the test (a death test's).
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

namespace testsupport {

// Installs the filter holding the system calls numbered `calls` on the
// calling thread; answers the listener's descriptor, or -1 where the
// system hands no system call to another thread (no seccomp notices).
inline int HoldSystemCallsOfThisThread(std::initializer_list<long> calls) {
  // The architecture, the call's number, a jump to the hold for each call
  // named, and what the filter answers: go on, or hold.
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  const std::size_t named = calls.size();
  std::size_t index = 0;
  for (const long call : calls)
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call),
                              static_cast<__u8>(named - index++), 0));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(
      ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

// Answers each call the listener hands over, `beforeCall` first (given the
// call's number and arguments), until `done` is set (looked at every 50 ms).
inline void AnswerHeldCalls(int listener, const std::atomic<bool>& done,
                            const std::function<void(const seccomp_data&)>& beforeCall) {
  while (!done) {
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0 || (waiting.revents & POLLIN) == 0) continue;
    seccomp_notif notice{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &notice) != 0) continue;
    beforeCall(notice.data);
    seccomp_notif_resp response{};
    response.id = notice.id;
    response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
  }
}

// The filter holding the calling thread's renames.
inline int HoldRenamesOfThisThread() {
  return HoldSystemCallsOfThisThread({__NR_rename, __NR_renameat, __NR_renameat2});
}

// Answers each rename the listener hands over, `beforeRename` first, until
// `done` is set (looked at every 50 ms).
inline void AnswerHeldRenames(int listener, const std::atomic<bool>& done,
                              const std::function<void()>& beforeRename) {
  AnswerHeldCalls(listener, done, [&beforeRename](const seccomp_data&) { beforeRename(); });
}

// Whether a thread here can have its renames held (seccomp notices).
inline bool CanHoldRenames() {
  int listener = -1;
  std::thread probe([&listener] { listener = HoldRenamesOfThisThread(); });
  probe.join();
  if (listener >= 0) ::close(listener);
  return listener >= 0;
}

// Holds the calling thread's renames, and those of the threads it starts
// afterwards, for the rest of the process (a death test's: the filter
// cannot be taken off), each answered on a thread of its own (whose renames
// are free) once `beforeRename` has run there. False where the system
// hands no system call to another thread.
inline bool HoldRenamesForTheRestOfTheProcess(std::function<void()> beforeRename) {
  const auto listener = std::make_shared<std::atomic<int>>(-2);
  std::thread answering([listener, beforeRename = std::move(beforeRename)] {
    static const std::atomic<bool> never{false};
    while (*listener == -2) std::this_thread::yield();
    if (*listener >= 0) AnswerHeldRenames(*listener, never, beforeRename);
  });
  answering.detach();
  *listener = HoldRenamesOfThisThread();
  return *listener >= 0;
}

}  // namespace testsupport
