#include "platform/desktop/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

void SetReason(std::string* reason, const std::string& text) {
  if (reason != nullptr) *reason = text;
}

// Whether the opened object may be taken: a plain object of the owner's
// that nobody else may write, within the bound.
SharedMemoryRead CheckObject(const struct stat& status, std::size_t maxBytes, uid_t owner, const std::string& name,
                             std::string* reason) {
  if (!S_ISREG(status.st_mode)) {
    SetReason(reason, name + ": not a shared-memory object");
    return SharedMemoryRead::kNotOwn;
  }
  if (status.st_uid != owner) {
    SetReason(reason, name + ": made by another user (" + std::to_string(status.st_uid) + ")");
    return SharedMemoryRead::kNotOwn;
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    SetReason(reason, name + ": other users may write it");
    return SharedMemoryRead::kNotOwn;
  }
  if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > maxBytes) {
    SetReason(reason, name + ": larger than " + std::to_string(maxBytes) + " bytes");
    return SharedMemoryRead::kTooLarge;
  }
  return SharedMemoryRead::kRead;
}

}  // namespace

// The object is read, not mapped: a writer that shrinks it meanwhile makes
// the copy short instead of faulting on a mapped page that is gone.
SharedMemoryRead ReadSharedMemory(const std::string& name, std::size_t maxBytes, uid_t owner,
                                  std::vector<std::uint8_t>& out, std::string* reason) {
  out.clear();
  if (name.empty()) return SharedMemoryRead::kMissing;
  const std::string objectName = name.front() == '/' ? name : "/" + name;
  // Never waits on a FIFO someone put at the name; never follows a link.
  const int fd = ::shm_open(objectName.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0);
  if (fd < 0) {
    const int error = errno;
    SetReason(reason, objectName + ": " + std::strerror(error));
    return error == ENOENT ? SharedMemoryRead::kMissing : SharedMemoryRead::kUnreadable;
  }
  struct stat status {};
  SharedMemoryRead result = SharedMemoryRead::kUnreadable;
  if (::fstat(fd, &status) != 0)
    SetReason(reason, objectName + ": " + std::strerror(errno));
  else
    result = CheckObject(status, maxBytes, owner, objectName, reason);
  if (result == SharedMemoryRead::kRead) {
    out.resize(static_cast<std::size_t>(status.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
  }
  ::close(fd);
  if (result != SharedMemoryRead::kRead) out.clear();
  return result;
}

}  // namespace platform
