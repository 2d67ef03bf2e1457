#include "platform/pictures/detail/CodecStream.h"

#include <algorithm>
#include <cstring>

#include "platform/pictures/detail/PngRows.h"
#include "platform/pictures/detail/PngRunWalk.h"

namespace platform::detail {
namespace {

constexpr qint64 kWindow = 64 * 1024;

// What may follow 0xFF inside a JPEG's scan data: a stuffed zero, a restart
// marker, or another 0xFF (fill before the marker that ends the data).
bool InsideData(unsigned char next) { return next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7); }

}  // namespace

CodecStream::CodecStream(const EncodedReader& read, const EncodedPicture& picture)
    : read_(read), picture_(picture), window_(static_cast<std::size_t>(kWindow)) {
  starts_.reserve(picture.parts.size() + 1);
  for (const CodecPart& part : picture.parts) {
    starts_.push_back(size_);
    size_ += part.length;
    if (part.kind == CodecPart::Kind::kPngRows && rows_ == nullptr)
      rows_ = std::make_unique<GivenPngRows>(read, picture.pngRun);
    if (part.kind == CodecPart::Kind::kPngData && run_ == nullptr)
      run_ = std::make_unique<WalkedPngRun>(read, picture.pngRun);
  }
  starts_.push_back(size_);
}

CodecStream::~CodecStream() = default;

bool CodecStream::seek(qint64 position) {
  if (position < 0 || !QIODevice::seek(position)) return false;
  at_ = position;
  return true;
}

bool CodecStream::HoldsNoMarker(std::size_t k, qint64 into, qint64 at, const char* out, qint64 n) {
  // The byte before: the last one gathered where these follow it; else read
  // again (the codec went back), and none at the data's start.
  int before = -1;
  if (into > 0) {
    unsigned char again = 0;
    before = at == lastEnd_ ? lastByte_
                            : (read_(picture_.parts[k].from + into - 1, &again, 1) == 1 ? again : -1);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(out);
  if (before == 0xFF && n > 0 && !InsideData(bytes[0])) return false;
  for (const unsigned char* ff = bytes; n > 1;) {
    ff = static_cast<const unsigned char*>(std::memchr(ff, 0xFF, static_cast<std::size_t>(bytes + n - 1 - ff)));
    if (ff == nullptr) break;
    if (!InsideData(ff[1])) return false;
    ++ff;
  }
  return true;
}

qint64 CodecStream::Gather(qint64 at, char* out, qint64 n) {
  qint64 done = 0;
  // The part holding `at`: the last whose start is not past it.
  auto part = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
  for (std::size_t k = part == 0 ? 0 : part - 1; k < picture_.parts.size() && done < n && damage_.empty(); ++k) {
    const CodecPart& p = picture_.parts[k];
    const qint64 into = at + done - starts_[k];
    const qint64 run = std::min(n - done, p.length - into);
    if (run <= 0) continue;
    qint64 got = 0;
    switch (p.kind) {
      case CodecPart::Kind::kOwn:
        std::memcpy(out + done, picture_.ownBytes.data() + p.from + into, static_cast<std::size_t>(run));
        got = run;
        break;
      case CodecPart::Kind::kPngRows:
        got = rows_->Read(into, out + done, run);
        if (got < run) damage_ = rows_->Damage();
        break;
      case CodecPart::Kind::kPngData:
        got = run_->Read(into, out + done, run);
        if (got < run) damage_ = run_->Damage();
        break;
      case CodecPart::Kind::kFile:
      case CodecPart::Kind::kJpegData:
        got = static_cast<qint64>(read_(p.from + into, out + done, static_cast<std::size_t>(run)));
        if (p.kind == CodecPart::Kind::kJpegData && !HoldsNoMarker(k, into, at + done, out + done, got)) {
          damage_ = "it changed while it was read";
          return 0;
        }
        break;
    }
    done += got;
    if (got > 0) {
      lastEnd_ = at + done;
      lastByte_ = static_cast<unsigned char>(out[done - 1]);
    }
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
    windowAt_ = at_;
    windowHeld_ = Gather(at_, window_.data(), kWindow);
    if (windowHeld_ == 0) break;
  }
  return done;
}

}  // namespace platform::detail
