#pragma once
// Private to ImageCodec.cpp: what the gate gives the system's codec of a
// GIF or a BMP (detail/EncodedPicture), read by it as one file: the gate's
// own bytes and its copy where they lie, a stretch of the source through a
// window.
#include <QIODevice>

#include <cstddef>
#include <vector>

#include "platform/pictures/detail/EncodedPicture.h"

namespace platform::detail {

class CodecStream : public QIODevice {
 public:
  // `read` reads the source; `picture` holds the parts. Both outlive the
  // stream.
  CodecStream(const EncodedReader& read, const EncodedPicture& picture) : read_(read), picture_(picture) {}
  bool isSequential() const override { return false; }
  qint64 size() const override { return picture_.GivenSize(); }
  bool seek(qint64 position) override {
    if (position < 0 || !QIODevice::seek(position)) return false;
    at_ = position;
    return true;
  }

 protected:
  qint64 readData(char* data, qint64 most) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  // Reads of fewer bytes than this (a codec reading a run-length BMP a byte
  // at a time) are served from a piece read ahead: where the pixel data
  // lies in the file, each would otherwise be a read of its own.
  static constexpr std::size_t kAhead = std::size_t{16} << 10;

  // Copies what is given from `at` on into `out`, up to n bytes; answers
  // how many (fewer only at the end).
  std::size_t Copy(qint64 at, char* out, std::size_t n) const;

  const EncodedReader& read_;
  const EncodedPicture& picture_;
  qint64 at_ = 0;
  std::vector<char> ahead_;
  qint64 aheadAt_ = 0;
  std::size_t aheadSize_ = 0;
};

}  // namespace platform::detail
