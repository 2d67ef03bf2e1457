#pragma once
// Private to ImageCodec.cpp: what the reader mends of the codec's reading,
// where the codec reads a format otherwise than the format means it (the
// gate, detail/EncodedPicture, finds these cases in the header).
#include <QIODevice>

#include <array>
#include <cstdint>
#include <string>

#include "platform/drawing/Image.h"

class QImage;

namespace platform::detail {

// Another device's bytes as the codec is given them, read at any position:
// a stretch left out (a chunk it would misread), and the bytes from a
// position of what it reads replaced (`replacedAt` -1 for none).
class MendedDevice : public QIODevice {
 public:
  MendedDevice(QIODevice& source, qint64 from, qint64 length, qint64 replacedAt, std::string replacement);
  bool isSequential() const override { return false; }
  qint64 size() const override;
  bool seek(qint64 position) override;

 protected:
  qint64 readData(char* data, qint64 most) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QIODevice& source_;
  qint64 from_, length_;
  qint64 replacedAt_;
  std::string replacement_;
  qint64 at_ = 0;
};

// The pixels of a 64-bit picture whose colour is `colour` (16 bits a
// sample) made transparent in `out`, its 32-bit copy, which gets alpha.
void MarkTransparentColour(const QImage& source, const std::array<std::uint16_t, 3>& colour, Image& out);

// The palette of a 1- or 8-bit picture of the codec's filled up to the
// depth's every index with its first entry: indices past a file's palette
// read as that entry whichever way the picture is read (as an independent
// decoder reads them, and as pixels a file's data leaves out read), where
// the codec's conversion would make them clear black and a picture of ours
// the grey its palette starts as.
void FillPalette(QImage& image);

// The channels of a 32-bit picture stored in fewer bits (`bits`: red,
// green, blue, alpha; 0 for 8 or none), which the codec widened by a shift
// alone, widened again by repeating their bits: 5 bits of 31 read 255.
void WidenNarrowChannels(const std::array<int, 4>& bits, Image& out);

}  // namespace platform::detail
