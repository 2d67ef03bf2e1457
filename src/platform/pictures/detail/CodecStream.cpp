#include "platform/pictures/detail/CodecStream.h"

#include <algorithm>
#include <cstring>

namespace platform::detail {
namespace {

constexpr qint64 kWindow = 64 * 1024;

}  // namespace

CodecStream::CodecStream(const EncodedReader& read, const EncodedPicture& picture)
    : read_(read), picture_(picture), window_(static_cast<std::size_t>(kWindow)) {
  starts_.reserve(picture.parts.size() + 1);
  for (const CodecPart& part : picture.parts) {
    starts_.push_back(size_);
    size_ += part.length;
  }
  starts_.push_back(size_);
}

bool CodecStream::seek(qint64 position) {
  if (position < 0 || !QIODevice::seek(position)) return false;
  at_ = position;
  return true;
}

qint64 CodecStream::Gather(qint64 at, char* out, qint64 n) const {
  qint64 done = 0;
  // The part holding `at`: the last whose start is not past it.
  auto part = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
  for (std::size_t k = part == 0 ? 0 : part - 1; k < picture_.parts.size() && done < n; ++k) {
    const CodecPart& p = picture_.parts[k];
    const qint64 into = at + done - starts_[k];
    const qint64 run = std::min(n - done, p.length - into);
    if (run <= 0) continue;
    if (p.own) {
      std::memcpy(out + done, picture_.ownBytes.data() + p.from + into, static_cast<std::size_t>(run));
      done += run;
      continue;
    }
    const auto got = static_cast<qint64>(read_(p.from + into, out + done, static_cast<std::size_t>(run)));
    done += got;
    if (got < run) break;  // the file ended early
  }
  return done;
}

qint64 CodecStream::readData(char* data, qint64 most) {
  qint64 done = 0;
  while (done < most && at_ < size_) {
    if (at_ >= windowAt_ && at_ < windowAt_ + windowHeld_) {
      const qint64 run = std::min(most - done, windowAt_ + windowHeld_ - at_);
      std::memcpy(data + done, window_.data() + (at_ - windowAt_), static_cast<std::size_t>(run));
      done += run;
      at_ += run;
      continue;
    }
    // A large read goes straight to the caller; a small one fills the window.
    if (most - done >= kWindow) {
      const qint64 got = Gather(at_, data + done, most - done);
      done += got;
      at_ += got;
      break;
    }
    windowAt_ = at_;
    windowHeld_ = Gather(at_, window_.data(), kWindow);
    if (windowHeld_ == 0) break;
  }
  return done;
}

}  // namespace platform::detail
