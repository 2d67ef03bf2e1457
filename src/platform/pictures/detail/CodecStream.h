#pragma once
// Private to ImageCodec.cpp: the parts of a picture file the gate chose
// (detail/EncodedPicture), read by the codec as one file. Nothing is copied
// but a window of what is read at a time: a file on disk is read at offsets
// through its descriptor, bytes in memory where they lie.
#include <QIODevice>

#include <cstdint>
#include <vector>

#include "platform/pictures/detail/EncodedPicture.h"

namespace platform::detail {

class CodecStream : public QIODevice {
 public:
  // `read` reads the file; `picture` holds the parts. Both outlive the
  // stream.
  CodecStream(const EncodedReader& read, const EncodedPicture& picture);
  bool isSequential() const override { return false; }
  qint64 size() const override { return size_; }
  bool seek(qint64 position) override;

 protected:
  qint64 readData(char* data, qint64 most) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  // The stream's bytes from `at` into `out`, at most n; answers the count.
  qint64 Gather(qint64 at, char* out, qint64 n) const;

  const EncodedReader& read_;
  const EncodedPicture& picture_;
  std::vector<qint64> starts_;  // each part's place in the stream, and its end last
  qint64 size_ = 0;
  qint64 at_ = 0;
  // What was read last, so that the codec's many small reads cost one read
  // of the file a window.
  std::vector<char> window_;
  qint64 windowAt_ = 0, windowHeld_ = 0;
};

}  // namespace platform::detail
