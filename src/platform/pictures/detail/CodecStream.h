#pragma once
// Private to ImageCodec.cpp: the parts of a picture file the gate chose
// (detail/EncodedPicture), read by the codec as one file. Nothing is copied
// but a window of what is read at a time: a file on disk is read at offsets
// through its descriptor, bytes in memory where they lie; the gate's own
// bytes (everything that sizes and shapes the picture) from its copy. What
// is read of the file again is held to what the gate judged of it: a PNG's
// data is inflated here and handed over as its rows (detail/PngRows), or as
// the file holds it once a walk beside the codec passed it
// (detail/PngRunWalk); a JPEG's scan data must hold no marker, whatever the
// file holds by then.
#include <QIODevice>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pictures/detail/EncodedPicture.h"

namespace platform::detail {

class GivenPngRows;
class WalkedPngRun;

class CodecStream : public QIODevice {
 public:
  // `read` reads the file; `picture` holds the parts. Both outlive the
  // stream.
  CodecStream(const EncodedReader& read, const EncodedPicture& picture);
  ~CodecStream() override;
  bool isSequential() const override { return false; }
  qint64 size() const override { return size_; }
  bool seek(qint64 position) override;
  // Why what the file gave is not what the gate judged, or cannot make the
  // picture (it changed while it was read; a PNG's data does not inflate to
  // its rows): the codec was handed nothing after it. Empty while it is.
  const std::string& Damage() const { return damage_; }

 protected:
  qint64 readData(char* data, qint64 most) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  // The stream's bytes from `at` into `out`, at most n; answers the count.
  qint64 Gather(qint64 at, char* out, qint64 n);
  // Whether the n bytes of a JPEG's scan data at `out`, `into` its part
  // (the k-th) and at `at` in the stream, hold no marker, with the byte
  // before them.
  bool HoldsNoMarker(std::size_t k, qint64 into, qint64 at, const char* out, qint64 n);

  const EncodedReader& read_;
  const EncodedPicture& picture_;
  std::vector<qint64> starts_;  // each part's place in the stream, and its end last
  qint64 size_ = 0;
  qint64 at_ = 0;
  // What was read last, so that the codec's many small reads cost one read
  // of the file a window.
  std::vector<char> window_;
  qint64 windowAt_ = 0, windowHeld_ = 0;
  // Where the last bytes gathered ended, and the last of them.
  qint64 lastEnd_ = -1;
  int lastByte_ = -1;
  std::unique_ptr<GivenPngRows> rows_;
  std::unique_ptr<WalkedPngRun> run_;
  std::string damage_;
};

}  // namespace platform::detail
