#pragma once
// Mounts a test may make without root: a forked child enters a mount
// namespace of its own (as root), or a user namespace of its own with it
// (as any other user, where the system allows them: the user keeps her uid
// and may mount tmpfs and bind mounts there), so that what it mounts (a
// small disk in memory, something laid over /proc or /dev/fuse) is seen by
// it alone and goes with it. No second user can be played there: a rule
// that needs one still needs root. A test's checks may run there as they
// stand (CheckInPrivateMounts): what failed in the child fails the test.
// A test whose program runs threads (which a forked child does not have)
// is run again whole, in a test program started afresh in mounts of its
// own (RunThisTestInOwnMounts).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

namespace private_mounts {

// Set in the environment of a test program run again to run one test in
// mounts of its own.
inline constexpr const char* kAskedAtStart = "PENNET_TEST_IN_OWN_MOUNTS";

// Whether this process entered mounts of its own as it started, asked to
// (1), asked to and refused (0), or not asked (-1). The mounts are entered
// before main, while the process runs one thread alone (a user namespace is
// entered by such alone), and the ask is taken from the environment, so
// that the processes the test starts start as any other.
inline int EnteredAtStart() {
  static const int entered = [] {
    if (std::getenv(kAskedAtStart) == nullptr) return -1;
    ::unsetenv(kAskedAtStart);
    return EnterPrivateMounts() ? 1 : 0;
  }();
  return entered;
}
// Asked once before main, in every test program that holds this header.
inline const int kEnteredAtStart = EnteredAtStart();

}  // namespace private_mounts

// Whether this test program runs in mounts of its own (run again so by
// RunThisTestInOwnMounts): it may mount tmpfs and bind mounts, as root may.
inline bool InMountsOfItsOwn() { return private_mounts::EnteredAtStart() == 1; }

// What the test run again in mounts of its own did.
struct OwnMountsRun {
  bool passed = false;
  bool skipped = false;
  std::string reason;  // why it skipped
  std::string output;  // all it printed
};

// Runs the running test again, alone, in a test program of its own started
// afresh in mounts of its own (a user namespace's where the user is not
// root), for a test whose work needs mounts no plain user may make (a
// small disk in memory) and cannot be done in a forked child (the test's
// program runs threads: a toolkit's, a pool's). What it printed is printed
// here too, each line indented.
inline OwnMountsRun RunThisTestInOwnMounts() {
  OwnMountsRun run;
  const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name();
  std::string program(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
  if (length <= 0) {
    run.skipped = true;
    run.reason = "the test program cannot be found to run again";
    return run;
  }
  program.resize(static_cast<std::size_t>(length));
  // Made before the fork: the child only runs the program.
  std::vector<std::string> environment = {std::string(private_mounts::kAskedAtStart) + "=1"};
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp, argv = {program.data(), const_cast<char*>(filter.c_str()),
                                   const_cast<char*>("--gtest_color=no"), nullptr};
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) {
    run.skipped = true;
    run.reason = "no pipe";
    return run;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(output[1], STDERR_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(output[1]);
  char piece[4096];
  for (ssize_t got; (got = ::read(output[0], piece, sizeof piece)) > 0;)
    run.output.append(piece, static_cast<std::size_t>(got));
  ::close(output[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) status = -1;
  std::string indented = "    ";
  for (const char c : run.output) indented += c == '\n' ? std::string("\n    ") : std::string(1, c);
  std::printf("[   info   ] run again in mounts of its own:\n%s\n", indented.c_str());
  run.skipped = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                run.output.find("[  SKIPPED ] 1 test") != std::string::npos;
  run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !run.skipped &&
               run.output.find("[  PASSED  ] 1 test") != std::string::npos;
  if (run.skipped) {
    // GoogleTest says "Skipped" on a line of its own, then why.
    const std::size_t said = run.output.find("Skipped\n");
    const std::size_t end = said == std::string::npos ? said : run.output.find("\n[", said);
    run.reason = said == std::string::npos ? "skipped" : run.output.substr(said + 8, end - said - 8);
  }
  return run;
}

// At a test's start: where the user is not root and the test runs outside
// mounts of its own, runs it again there (RunThisTestInOwnMounts) and ends
// it here with what it did there: a skip with its reason, or a failure
// with all it printed.
#define RUN_IN_OWN_MOUNTS_UNLESS_ROOT()                                                      \
  if (::geteuid() != 0 && !::testsupport::InMountsOfItsOwn()) {                                \
    const ::testsupport::OwnMountsRun ownMountsRun = ::testsupport::RunThisTestInOwnMounts();  \
    if (ownMountsRun.skipped) GTEST_SKIP() << "in mounts of its own: " << ownMountsRun.reason; \
    EXPECT_TRUE(ownMountsRun.passed) << "in mounts of its own:\n" << ownMountsRun.output;     \
    return;                                                                                   \
  }

// Runs `work` in a child process in mounts of its own; answers what it
// answered (what went wrong, as text; "" when all held), or nothing where
// no such mounts can be had here.
inline std::optional<std::string> WithPrivateMounts(const std::function<std::string()>& work) {
  int answer[2];
  if (::pipe(answer) != 0) return std::nullopt;
  // What the test printed so far is printed once, by this process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(answer[0]);
    const std::string said = EnterPrivateMounts() ? "y" + work() : "n";
    (void)!::write(answer[1], said.data(), said.size());
    std::fflush(nullptr);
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

// Runs `test` in a child process in mounts of its own, GoogleTest's checks
// and all: each check that failed there fails the test here, said at its
// place in the test's file. Answers what `test` answered (false where the
// child ended first), or nothing where no such mounts can be had here.
inline std::optional<bool> CheckInPrivateMounts(const std::function<bool()>& test) {
  const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
  const int before = result.total_part_count();
  const std::optional<std::string> said = WithPrivateMounts([&] {
    // Failures are printed once, where they are carried to.
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    std::string answer(1, test() ? '1' : '0');
    for (int i = before; i < result.total_part_count(); ++i) {
      const testing::TestPartResult& part = result.GetTestPartResult(i);
      if (!part.failed()) continue;
      answer += std::string(part.file_name() != nullptr ? part.file_name() : "") + '\0' +
                std::to_string(part.line_number()) + '\0' + part.message() + '\0';
    }
    return answer;
  });
  if (!said) return std::nullopt;
  if (said->empty() || (said->front() != '1' && said->front() != '0')) {
    ADD_FAILURE() << "the child process in mounts of its own: " << *said;
    return false;
  }
  std::string_view rest = std::string_view(*said).substr(1);
  const auto field = [&rest] {
    const std::size_t end = rest.find('\0');
    const std::string_view got = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return std::string(got);
  };
  while (!rest.empty()) {
    const std::string file = field(), line = field(), message = field();
    ADD_FAILURE_AT(file.c_str(), std::atoi(line.c_str())) << "in mounts of its own: " << message;
  }
  return said->front() == '1';
}

}  // namespace testsupport
