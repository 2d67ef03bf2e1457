#pragma once
// What a path may name besides a regular file (a FIFO, a socket, a folder, a
// device), made in a test's own folder, and a guard for code that might wait
// on one for good: the work runs on a thread of its own and, when it has not
// come back within its bound, every FIFO given is opened from both ends
// (which ends an open or a read waiting on it) until the thread comes back,
// and the guard answers that it blocked. A test then fails instead of
// hanging. Nothing is timed: no one ever opens a FIFO's other end, so code
// that waits on one waits for good, and the bound (kHangBound) only tells
// that from a slow machine.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/HangBound.h"

namespace testsupport {

enum class SpecialKind { kFifo, kSocket, kFolder, kDevice };

inline const char* SpecialKindName(SpecialKind kind) {
  switch (kind) {
    case SpecialKind::kFifo: return "a FIFO";
    case SpecialKind::kSocket: return "a socket";
    case SpecialKind::kFolder: return "a folder";
    case SpecialKind::kDevice: return "a device";
  }
  return "?";
}

// Makes one at `path`. A device is a node of its own for the zero device
// (endless bytes to whoever reads it, a sink to whoever writes) where the
// test may make one; else a link to /dev/zero, which is safe from a faulty
// writer only because such a test may not replace anything in /dev.
inline void MakeSpecial(const std::string& path, SpecialKind kind) {
  bool made = false;
  switch (kind) {
    case SpecialKind::kFifo:
      made = ::mkfifo(path.c_str(), 0600) == 0;
      break;
    case SpecialKind::kSocket: {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (fd >= 0 && path.size() < sizeof address.sun_path) {
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      }
      if (fd >= 0) ::close(fd);  // the socket file stays, with no one listening
      break;
    }
    case SpecialKind::kFolder:
      made = std::filesystem::create_directory(path);
      break;
    case SpecialKind::kDevice:
      made = ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0 || ::symlink("/dev/zero", path.c_str()) == 0;
      break;
  }
  if (!made) throw std::runtime_error("cannot make " + std::string(SpecialKindName(kind)) + " at " + path);
}

inline const std::vector<SpecialKind>& AllSpecialKinds() {
  static const std::vector<SpecialKind> kinds = {SpecialKind::kFifo, SpecialKind::kSocket, SpecialKind::kFolder,
                                                 SpecialKind::kDevice};
  return kinds;
}

// Opens each FIFO from both ends without waiting and closes it again: an
// open waiting for the other end goes on, and a read then sees the end.
inline void ReleaseFifos(const std::vector<std::string>& fifos) {
  for (const std::string& fifo : fifos) {
    for (const int mode : {O_WRONLY, O_RDONLY}) {
      const int fd = ::open(fifo.c_str(), mode | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
}

// Runs `work` on a thread and waits up to `bound` for it. False when it did
// not come back in time (it has come back when this returns: the FIFOs were
// released until it did). What the work throws is thrown again here. Once
// one work of the process was let go, its test has failed, and the later
// ones are let go after a few seconds, so that a fault met at every door
// fails the run soon.
inline bool FinishesWithin(const std::function<void()>& work, const std::vector<std::string>& fifos,
                           std::chrono::milliseconds bound = kHangBound) {
  static std::atomic<bool> letGoBefore{false};
  if (letGoBefore) bound = std::min(bound, std::chrono::milliseconds(3000));
  // A writer let go on a FIFO whose reader is gone must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread thread([&] {
    try {
      work();
      finished.set_value();
    } catch (...) {
      finished.set_exception(std::current_exception());
    }
  });
  const bool inTime = done.wait_for(bound) == std::future_status::ready;
  if (!inTime) letGoBefore = true;
  while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) ReleaseFifos(fifos);
  thread.join();
  done.get();  // what the work threw, thrown here
  return inTime;
}

}  // namespace testsupport
