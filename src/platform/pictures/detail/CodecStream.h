#pragma once
// Private to ImageCodec.cpp: what the gate gives the system's codec of a
// GIF or a BMP (detail/EncodedPicture), read by it as one file: the gate's
// own bytes and its copy where they lie, a stretch of the source through a
// window.
#include <QIODevice>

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
  const EncodedReader& read_;
  const EncodedPicture& picture_;
  qint64 at_ = 0;
};

}  // namespace platform::detail
