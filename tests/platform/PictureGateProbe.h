#pragma once
// Looks at the picture gate from a test: what our reading of the header
// found of bytes in memory and what it gives the codec of them, and what
// one read through the reader answered with what the gate let through to
// decoding.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/detail/CodecStream.h"
#include "platform/pictures/detail/EncodedPicture.h"

namespace gateprobe {

// The bytes read where they lie, as the program reads bytes in memory (they
// outlive the reader).
inline platform::detail::EncodedReader MemoryReader(const std::string& bytes) {
  return [&bytes](std::int64_t offset, void* to, std::size_t n) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return std::size_t{0};
    const std::size_t got = std::min(n, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(to, bytes.data() + offset, got);
    return got;
  };
}

inline platform::detail::EncodedPicture Gate(const std::string& bytes) {
  return platform::detail::ReadEncodedPicture(MemoryReader(bytes), static_cast<std::int64_t>(bytes.size()));
}

// The codec's own picture of the whole file, read by the decoder of the
// format named (or, without one, whichever the codec finds by content).
inline QImage CodecPicture(const std::string& bytes, const char* format = nullptr) {
  QByteArray data = QByteArray::fromStdString(bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format ? QByteArray(format) : QByteArray());
  reader.setAutoTransform(false);
  return reader.read();
}

// The whole file as the codec reads it, as 32-bit pixels (null when it
// reads none).
inline QImage WholeFileRead(const std::string& bytes, const char* format) {
  const QImage image = CodecPicture(bytes, format);
  if (image.isNull()) return image;
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Whether our reading has the codec's pixels and alpha: the count of
// pixels that differ, -1 for another size or alpha.
inline int Differences(const platform::Image& ours, const QImage& codec) {
  if (ours.Width() != codec.width() || ours.Height() != codec.height() || ours.HasAlpha() != codec.hasAlphaChannel())
    return -1;
  int differ = 0;
  for (int y = 0; y < codec.height(); ++y)
    for (int x = 0; x < codec.width(); ++x) {
      const QRgb want = codec.pixel(x, y);
      const platform::Bgra got = ours.GetBgra(x, y);
      differ += got.r != qRed(want) || got.g != qGreen(want) || got.b != qBlue(want) ||
                (codec.hasAlphaChannel() && got.a != qAlpha(want));
    }
  return differ;
}

// The pixels as R, G, B, A bytes, rows from the top; a picture without the
// alpha flag is opaque.
inline std::string Rgba(const platform::Image& image) {
  std::string bytes;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const platform::Bgra p = image.GetBgra(x, y);
      bytes += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b),
                static_cast<char>(image.HasAlpha() ? p.a : 255)};
    }
  return bytes;
}

// The bytes the gate gives the codec of a picture it admits, as the codec
// reads them: the parts it chose, in order (a PNG's data as its rows).
inline std::string Given(const std::string& bytes) {
  const platform::detail::EncodedReader read = MemoryReader(bytes);
  const platform::detail::EncodedPicture picture = Gate(bytes);
  platform::detail::CodecStream stream(read, picture);
  stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  return stream.readAll().toStdString();
}

struct Read {
  bool read = false;
  platform::ImageReadFailure failure = platform::ImageReadFailure::kNone;
  std::string error;
  std::int64_t admitted = 0;  // what the gate let through to decoding
  bool alpha = false;         // the picture read came with the alpha flag
};

inline Read ReadBytes(const std::string& bytes) {
  Read result;
  platform::Image image;
  const std::int64_t before = platform::ImageBytesAdmitted();
  result.read = platform::LoadImageBytes(bytes, image, &result.error, &result.failure, platform::kMaxImageBytes);
  result.admitted = platform::ImageBytesAdmitted() - before;
  result.alpha = image.HasAlpha();
  return result;
}

}  // namespace gateprobe
