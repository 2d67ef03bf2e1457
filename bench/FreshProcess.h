#pragma once
// Running a program as a new process and reading what it writes: for the
// benchmarks that time what a fresh process pays (start-up, a first open).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

inline long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// This process's environment without the variables named.
inline std::vector<std::string> EnvironmentWithout(std::initializer_list<const char*> names) {
  std::vector<std::string> kept;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const bool named = std::any_of(names.begin(), names.end(), [&](const char* name) {
      const std::size_t length = std::strlen(name);
      return entry.size() > length && entry.compare(0, length, name) == 0 && entry[length] == '=';
    });
    if (!named) kept.push_back(entry);
  }
  return kept;
}

// Runs argv[0] with `argv` and the environment `env` ("NAME=value"), its
// standard error put away, and answers its standard output once it ended;
// nothing when it could not be started. `spawnedNs` (optional) gets the
// CLOCK_MONOTONIC time just before the process was made.
inline std::optional<std::string> RunAndRead(std::vector<std::string> argv, std::vector<std::string> env,
                                             long long* spawnedNs = nullptr) {
  std::vector<char*> args, settings;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  for (std::string& entry : env) settings.push_back(entry.data());
  settings.push_back(nullptr);
  int out[2];
  if (argv.empty() || pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (spawnedNs != nullptr) *spawnedNs = MonotonicNs();
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), settings.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

}  // namespace bench
