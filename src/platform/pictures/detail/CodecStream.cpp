/*
 * Serves the codec's reads from the gate's given parts: reads under 16 KiB come from a read-ahead
 * window, larger ones go straight into the codec's buffer.
 */
#include "platform/pictures/detail/CodecStream.h"

#include <algorithm>
#include <cstring>

namespace platform::detail {

std::size_t CodecStream::Copy(qint64 at, char* out, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    // GivenAt may fill `out` itself; only a view held elsewhere is copied, and an empty view ends
    // the data.
    const std::string_view given = GivenAt(read_, picture_, at + static_cast<qint64>(done), out + done, n - done);
    if (given.empty()) break;
    if (given.data() != out + done) std::memcpy(out + done, given.data(), given.size());
    done += given.size();
  }
  return done;
}

qint64 CodecStream::readData(char* data, qint64 most) {
  qint64 done = 0;
  if (most < static_cast<qint64>(kAhead)) {
    const auto want = static_cast<std::size_t>(most);
    // Refills only when the request starts before the window or runs past it.
    if (at_ < aheadAt_ || at_ + most > aheadAt_ + static_cast<qint64>(aheadSize_)) {
      ahead_.resize(kAhead);
      aheadAt_ = at_;
      aheadSize_ = Copy(at_, ahead_.data(), kAhead);
    }
    const std::size_t from = static_cast<std::size_t>(at_ - aheadAt_);
    // A short window at the end clamps the run: with 10 bytes held, from 8 and 4 wanted, run is 2.
    const std::size_t run = std::min(want, aheadSize_ - std::min(from, aheadSize_));
    std::memcpy(data, ahead_.data() + from, run);
    done = static_cast<qint64>(run);
  } else {
    done = static_cast<qint64>(Copy(at_, data, static_cast<std::size_t>(most)));
  }
  at_ += done;
  return done;
}

}  // namespace platform::detail
