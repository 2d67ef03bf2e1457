#pragma once
// Work done in a forked child inside a real memory limit (a cgroup the test
// makes, as a session's slice holds a program's scope), and a ballast that
// brings the child's room near its end: its exit code tells what came of
// the work, and the kernel must kill nothing. As root with a memory
// controller; elsewhere the caller skips with the reason.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/process/Memory.h"
#include "support/MemoryCgroup.h"

namespace pagetest {

// The exit code of a child that could not join its cgroup.
inline constexpr int kChildNotJoined = 14;

// Runs `work` in a child inside a cgroup of `limit`: its outcome, or (the
// test failed) -1 when it did not exit. `skipped` where no cgroup can be
// made; expects no kill.
inline int InsideMemoryLimit(std::uint64_t limit, const std::function<int()>& work, bool& skipped) {
  // Asked here first, as the program has asked long before: the child
  // moved into the cgroup must find its new limits.
  platform::AvailableMemory();
  testsupport::MemoryCgroup cgroup(limit);
  skipped = !cgroup.Why().empty();
  if (skipped) {
    GTEST_LOG_(INFO) << cgroup.Why();
    return -1;
  }
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (!cgroup.Join()) ::_exit(kChildNotJoined);
    ::_exit(work());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  EXPECT_EQ(cgroup.OomKills(), 0) << "the kernel killed a process of the cgroup";
  if (WIFSIGNALED(status)) ADD_FAILURE() << "ended by signal " << WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes and writes memory the program never asked for (as another part of
// the process, or the pages' own growth, would) until the room leaves
// `left` bytes; held for the process's life. False where the room is not
// known or already smaller.
inline bool TakeBallastLeaving(std::uint64_t left) {
  const std::optional<std::uint64_t> room = platform::AvailableMemory();
  if (!room || *room <= left) return false;
  const std::size_t bytes = static_cast<std::size_t>(*room - left);
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return false;
  std::memset(block, 1, bytes);
  return true;
}

}  // namespace pagetest
