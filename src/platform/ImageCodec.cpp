#include "platform/ImageCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/detail/EncodedPicture.h"
#include "platform/detail/QtBridge.h"

namespace platform {
namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool Fail(ImageReadFailure why, const std::string& text, Image& out, std::string* error, ImageReadFailure* failure) {
  out.Destroy();
  SetError(error, text);
  if (failure) *failure = why;
  return false;
}

// The codec's own ceiling on what it allocates for one picture stays out of
// the way of every picture an image holds: it decodes some (16 bits a
// channel) at twice the bytes of their 32-bit form. The caller's bound is
// checked before decoding, from the header.
void LiftDecoderLimit() {
  static const bool lifted = [] {
    QImageReader::setAllocationLimit(static_cast<int>(2 * kMaxImageBytes / (1 << 20) + 1));
    return true;
  }();
  (void)lifted;
}

// Whether a picture of that size is within the caller's bound and what an
// image holds.
bool Allowed(QSize size, std::int64_t maxBytes) {
  return TrueColourBytes(size.width(), size.height()) <= std::min(maxBytes, kMaxImageBytes);
}

// Pictures up to this size are read without asking the system what memory
// is free: asking costs more than decoding them (the program's buttons and
// icons, dozens of them at start-up, are all far smaller), and a system
// without twice this much free could not draw the window anyway.
constexpr std::int64_t kReadWithoutAskingBytes = std::int64_t{4} << 20;

// The codec decodes pictures of these forms straight into ours (both are
// 32-bit, the bytes in our order): no second picture is held.
bool DecodedInPlace(QImage::Format format) {
  return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32;
}

// The most memory decoding a picture of that size and form holds at once:
// ours alone when the codec decodes into it, else the codec's picture
// beside ours (for a true-colour picture, ours at 32 bits).
std::int64_t DecodePeak(QSize size, QImage::Format format, bool trueColour) {
  const std::int64_t pixels = static_cast<std::int64_t>(size.width()) * size.height();
  if (DecodedInPlace(format)) return pixels * 4;
  const int codecBits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
  const std::int64_t codecBytes = (pixels * codecBits + 7) / 8;
  return codecBytes + (trueColour ? pixels * 4 : codecBytes);
}

// Whether the memory free now has room for what decoding a picture of that
// size and form holds at once.
bool MemoryHolds(QSize size, QImage::Format format, bool trueColour) {
  if (TrueColourBytes(size.width(), size.height()) <= kReadWithoutAskingBytes) return true;
  const std::uint64_t free = AvailableMemory();
  return free == 0 || static_cast<std::uint64_t>(DecodePeak(size, format, trueColour)) <= free;
}

// The form a true-colour picture of the codec's picture takes: with alpha
// where the picture has an alpha channel of its own; pictures of a palette,
// grey or 24 bits are opaque, as their 32-bit copies always were.
QImage::Format TrueColourFormat(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_BGR888:
    case QImage::Format_RGB888:
      return QImage::Format_RGB32;
    default:
      return image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  }
}

// The codec's picture as a 32-bit picture, converted a band of rows at a
// time so that no third picture is held.
bool ConvertToTrueColour(const QImage& source, Image& out) {
  const QImage::Format format = TrueColourFormat(source);
  if (!out.CreateReusing(source.width(), source.height(), 32,
                         {.hasAlpha = format == QImage::Format_ARGB32, .zero = false}))
    return false;
  constexpr int kBand = 64;
  for (int top = 0; top < source.height(); top += kBand) {
    const int rows = std::min(kBand, source.height() - top);
    QImage band(source.constBits() + static_cast<qsizetype>(top) * source.bytesPerLine(), source.width(), rows,
                source.bytesPerLine(), source.format());
    band.setColorTable(source.colorTable());
    const QImage converted = band.convertToFormat(format);
    if (converted.isNull()) return false;
    for (int y = 0; y < rows; ++y)
      std::memcpy(out.Row(top + y), converted.constScanLine(y), static_cast<std::size_t>(source.width()) * 4);
  }
  return true;
}

// Decodes straight into `out` when the codec's form allows; a codec that
// made a picture of its own after all is copied.
QImage Decode(QImageReader& reader, QSize size, QImage::Format format, Image& out, bool& intoOut) {
  intoOut = false;
  if (!size.isValid() || !DecodedInPlace(format) ||
      !out.CreateReusing(size.width(), size.height(), 32,
                         {.hasAlpha = format == QImage::Format_ARGB32, .zero = false}))
    return reader.read();
  QImage view(out.Bits(), out.Width(), out.Height(), out.Pitch(), format);
  if (!reader.read(&view)) return QImage();
  intoOut = view.constBits() == out.Bits() && view.format() == format;
  return view;
}

// The encoded bytes the reader reads, for a look at them beside it (the
// reader's own position is left alone).
struct EncodedSource {
  detail::EncodedReader read;
  std::int64_t size = 0;
};

// The size a picture decodes to, as far as it is known before decoding:
// the codec's word, or the header's where that says more (a GIF's screen).
QSize DecodedSize(QImageReader& reader, const EncodedSource& source) {
  const QSize told = reader.size();
  int width = 0, height = 0;
  if (!detail::EncodedScreenSize(source.read, source.size, width, height)) return told;
  return told.isValid() ? told.expandedTo(QSize(width, height)) : QSize(width, height);
}

bool ReadImage(QImageReader& reader, const std::string& name, const EncodedSource& source, Image& out,
               std::string* error, ImageReadFailure* failure, std::int64_t maxBytes, bool trueColour = false) {
  out.Destroy();
  if (failure) *failure = ImageReadFailure::kNone;
  LiftDecoderLimit();
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  const QSize size = DecodedSize(reader, source);
  const QImage::Format format = reader.imageFormat();
  const std::string sized =
      " (" + std::to_string(size.width()) + " x " + std::to_string(size.height()) + ")";
  // The codec cannot always tell beforehand; a picture is checked once read.
  if (size.isValid() && !Allowed(size, maxBytes))
    return Fail(ImageReadFailure::kTooLarge, "The picture " + name + sized + " is too large to read.", out, error,
                failure);
  // A large picture whose data cannot fill it is damaged (a file cut
  // short), known before its pixels are allocated and told apart from one
  // the memory has no room for.
  if (size.isValid() && TrueColourBytes(size.width(), size.height()) > kReadWithoutAskingBytes &&
      !detail::EncodedBytesCanHold(source.read, source.size, size.width(), size.height()))
    return Fail(ImageReadFailure::kUnreadable,
                "The picture " + name + sized + " is damaged: its data is too short for its size.", out, error,
                failure);
  if (size.isValid() && !MemoryHolds(size, format, trueColour))
    return Fail(ImageReadFailure::kTooLarge, "The picture " + name + sized + " is too large to read.", out, error,
                failure);
  bool intoOut = false;
  const QImage image = Decode(reader, size, format, out, intoOut);
  if (image.isNull())
    return Fail(ImageReadFailure::kUnreadable,
                "The picture " + name + " is damaged or is no picture: " + reader.errorString().toStdString(), out,
                error, failure);
  if (!Allowed(image.size(), maxBytes))
    return Fail(ImageReadFailure::kTooLarge, "The picture " + name + " is too large to read.", out, error, failure);
  if (intoOut) return true;
  if (!(trueColour ? ConvertToTrueColour(image, out) : detail::FromQImage(image, out)))
    return Fail(ImageReadFailure::kTooLarge, "The picture " + name + " is too large to read.", out, error, failure);
  return true;
}

// A buffer that views bytes in memory (the reader only reads: they are not
// copied). False when there are too many of them for the codec.
bool OpenBuffer(std::string_view bytes, QBuffer& buffer) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  buffer.setData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return buffer.open(QIODevice::ReadOnly);
}

// The look beside the reader at bytes in memory.
EncodedSource BytesSource(std::string_view bytes) {
  return {[bytes](std::int64_t offset, void* to, std::size_t n) {
            if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return std::size_t{0};
            const std::size_t got = std::min(n, bytes.size() - static_cast<std::size_t>(offset));
            std::memcpy(to, bytes.data() + offset, got);
            return got;
          },
          static_cast<std::int64_t>(bytes.size())};
}

}  // namespace

bool LoadImageFile(const std::string& path, Image& out, std::string* error, ImageReadFailure* failure,
                   std::int64_t maxBytes) {
  // Qt's image plugins: never beside the making of its application object.
  const detail::QtImageWork qt;
  File file;
  std::int64_t length = 0;
  try {
    file.Open(path, File::Mode::kRead);
    length = file.GetLength();
  } catch (const FileError& e) {
    return Fail(ImageReadFailure::kCannotOpen, e.what(), out, error, failure);
  }
  // The codec reads the descriptor File opened; the look beside it reads
  // at offsets, leaving the codec's position alone.
  QFile device;
  if (!device.open(file.Descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    return Fail(ImageReadFailure::kCannotOpen, "Cannot open the picture " + path + ".", out, error, failure);
  const int fd = file.Descriptor();
  const EncodedSource source{[fd](std::int64_t offset, void* to, std::size_t n) {
                               const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(offset));
                               return got > 0 ? static_cast<std::size_t>(got) : std::size_t{0};
                             },
                             length};
  QImageReader reader(&device);
  return ReadImage(reader, path, source, out, error, failure, maxBytes);
}

bool LoadImageBytes(std::string_view bytes, Image& out, std::string* error, ImageReadFailure* failure,
                    std::int64_t maxBytes) {
  const detail::QtImageWork qt;
  QBuffer buffer;
  if (!OpenBuffer(bytes, buffer))
    return Fail(ImageReadFailure::kTooLarge, "The picture is too large to read.", out, error, failure);
  QImageReader reader(&buffer);
  return ReadImage(reader, "in memory", BytesSource(bytes), out, error, failure, maxBytes);
}

bool LoadImageBytesTrueColour(std::string_view bytes, Image& out, std::string* error, ImageReadFailure* failure,
                              std::int64_t maxBytes) {
  const detail::QtImageWork qt;
  QBuffer buffer;
  if (!OpenBuffer(bytes, buffer))
    return Fail(ImageReadFailure::kTooLarge, "The picture is too large to read.", out, error, failure);
  QImageReader reader(&buffer);
  return ReadImage(reader, "in memory", BytesSource(bytes), out, error, failure, maxBytes, true);
}

bool ReadImageDecodeCost(std::string_view bytes, int& width, int& height, std::int64_t& peakBytes) {
  const detail::QtImageWork qt;
  width = height = 0;
  peakBytes = 0;
  QBuffer buffer;
  if (!OpenBuffer(bytes, buffer)) return false;
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  const QSize size = DecodedSize(reader, BytesSource(bytes));
  if (!size.isValid() || size.isEmpty()) return false;
  width = size.width();
  height = size.height();
  peakBytes = DecodePeak(size, reader.imageFormat(), true);
  return true;
}

bool ReadImageSize(std::string_view bytes, int& width, int& height) {
  std::int64_t peakBytes = 0;
  return ReadImageDecodeCost(bytes, width, height, peakBytes);
}

bool SaveImageFile(const Image& image, const std::string& path, std::string_view format, std::string* error) {
  const detail::QtImageWork qt;
  if (image.IsNull()) {
    SetError(error, "There is no picture to save.");
    return false;
  }
  const std::string name = format.empty() ? ExtensionOf(path) : std::string(format);
  const QByteArray qformat = QByteArray::fromStdString(name).toLower();
  if (!CanSaveImageFormat(name)) {
    SetError(error, "Unknown picture format \"" + name + "\" for " + path + ".");
    return false;
  }
  const QImage copy = detail::ToQImage(image);
  if (copy.isNull()) {
    SetError(error, "Not enough memory to save " + path + ".");
    return false;
  }
  QImageWriter writer(detail::ToQString(path), qformat);
  if (!writer.write(copy)) {
    SetError(error, "Cannot write " + path + ": " + writer.errorString().toStdString());
    return false;
  }
  return true;
}

bool CanSaveImageFormat(std::string_view format) {
  const detail::QtImageWork qt;
  const QByteArray qformat = QByteArray(format.data(), static_cast<qsizetype>(format.size())).toLower();
  return !qformat.isEmpty() && QImageWriter::supportedImageFormats().contains(qformat);
}

}  // namespace platform
