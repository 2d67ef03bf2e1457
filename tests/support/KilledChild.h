#pragma once
// Runs work in a child process and kills it (SIGKILL) in the middle of it:
// a process killed that way removes nothing behind itself, as a user's
// kill or a crash leaves things.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

// Tells the parent that the work is under way (one byte through the pipe).
inline void SayReady(int readyFd) { (void)!::write(readyFd, "r", 1); }

// Forks; the child runs `work`, which calls SayReady once it is where the
// kill should find it (and then goes on or waits). The parent waits for
// that, lets `afterReadyMicroseconds` pass and kills the child.
inline void KillWhenReady(const std::function<void(int readyFd)>& work, useconds_t afterReadyMicroseconds = 0) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    work(ready[1]);
    for (;;) ::pause();  // the work came back: wait for the kill
  }
  ::close(ready[1]);
  char byte = 0;
  EXPECT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  if (afterReadyMicroseconds > 0) ::usleep(afterReadyMicroseconds);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace testsupport
