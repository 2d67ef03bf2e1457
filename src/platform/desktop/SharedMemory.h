#pragma once
// Named shared memory that another program hands over (a POSIX
// shared-memory object, the stand-in for a named file mapping).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class SharedMemoryRead {
  kRead,        // the whole object is in `out`
  kMissing,     // no object of that name (or no name)
  kNotOwn,      // not a plain object of the owner's alone: not read
  kTooLarge,    // larger than allowed: not read
  kUnreadable,  // it could not be opened or read
};

// Copies the whole object `name` (a leading "/" is added when missing) into
// `out`, read-only, when it is a plain shared-memory object that `owner`
// owns and no one else may write, of at most `maxBytes`: what another user
// made, or may change between the look and the read, is never taken, and
// no foreign object makes the program read past its end, allocate without
// bound or wait (a FIFO at the name). Everything is asked of the opened
// descriptor. `out` is empty unless the answer is kRead; `reason` (optional)
// says why not.
SharedMemoryRead ReadSharedMemory(const std::string& name, std::size_t maxBytes, uid_t owner,
                                  std::vector<std::uint8_t>& out, std::string* reason = nullptr);

}  // namespace platform
