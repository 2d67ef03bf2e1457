#include "platform/files/HeadLastWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace platform {

bool HeadLastWriter::WriteAt(std::string_view bytes, std::int64_t at) {
  // A file kept in memory is memory: the room is asked before it grows.
  if (!temporary_.GrowTo(at + static_cast<std::int64_t>(bytes.size()))) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(temporary_.Descriptor(), bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  return true;
}

bool HeadLastWriter::Write(std::string_view bytes) {
  if (!large_ && kept_.size() + bytes.size() <= kHeldWhileSmall) {
    try {
      kept_.append(bytes);
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      return false;
    }
    written_ += static_cast<std::int64_t>(bytes.size());
    return true;
  }
  if (!large_) {
    // The file outgrows what is kept: the save's own bytes go first, then
    // all but the file's first bytes, which stay kept.
    const std::size_t take = std::min(bytes.size(), kHeadWrittenLast - std::min(kept_.size(), kHeadWrittenLast));
    kept_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (!temporary_.PutSaveBytes()) return false;
    const std::string_view past = std::string_view(kept_).substr(kHeadWrittenLast);
    if (!WriteAt(past, kHeadWrittenLast)) return false;
    temporary_.Wrote(past.data(), past.size(), kHeadWrittenLast);
    written_ = static_cast<std::int64_t>(kept_.size());
    kept_.resize(kHeadWrittenLast);
    large_ = true;
  }
  if (!WriteAt(bytes, written_)) return false;
  temporary_.Wrote(bytes.data(), bytes.size(), written_);
  written_ += static_cast<std::int64_t>(bytes.size());
  return true;
}

bool HeadLastWriter::Finish() {
  if (!WriteAt(kept_, 0)) return false;
  temporary_.Wrote(kept_.data(), kept_.size(), 0);
  return true;
}

}  // namespace platform
