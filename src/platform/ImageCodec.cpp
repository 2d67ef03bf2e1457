#include "platform/ImageCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <limits>

#include "platform/Memory.h"
#include "platform/Paths.h"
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
// channel) at twice the bytes of their 32-bit form. The real bound is
// checked before decoding, from the header.
void LiftDecoderLimit() {
  static const bool lifted = [] {
    QImageReader::setAllocationLimit(static_cast<int>(2 * kMaxImageBytes / (1 << 20) + 1));
    return true;
  }();
  (void)lifted;
}

// Whether a picture of that size can be held: an image of it fits, and the
// memory free now has room for it twice (the decoder's picture and ours).
bool Fits(QSize size) {
  if (!size.isValid()) return true;  // the codec cannot tell beforehand; the image's own bound holds
  const std::int64_t bytes = TrueColourBytes(size.width(), size.height());
  if (bytes > kMaxImageBytes) return false;
  const std::uint64_t free = AvailableMemory();
  return free == 0 || static_cast<std::uint64_t>(bytes) * 2 <= free;
}

bool ReadImage(QImageReader& reader, const std::string& name, Image& out, std::string* error,
               ImageReadFailure* failure) {
  out.Destroy();
  if (failure) *failure = ImageReadFailure::kNone;
  LiftDecoderLimit();
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (!Fits(size))
    return Fail(ImageReadFailure::kTooLarge,
                "Not enough memory for the picture " + name + " (" + std::to_string(size.width()) + " x " +
                    std::to_string(size.height()) + ").",
                out, error, failure);
  const QImage image = reader.read();
  if (image.isNull())
    return Fail(ImageReadFailure::kUnreadable,
                "Cannot read the picture " + name + ": " + reader.errorString().toStdString(), out, error, failure);
  if (!detail::FromQImage(image, out))
    return Fail(ImageReadFailure::kTooLarge, "Not enough memory for the picture " + name + ".", out, error, failure);
  return true;
}

// A buffer that views bytes in memory (the reader only reads: they are not
// copied). False when there are too many of them for the codec.
bool OpenBuffer(std::string_view bytes, QBuffer& buffer) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
  buffer.setData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return buffer.open(QIODevice::ReadOnly);
}

}  // namespace

bool LoadImageFile(const std::string& path, Image& out, std::string* error, ImageReadFailure* failure) {
  QImageReader reader(detail::ToQString(path));
  return ReadImage(reader, path, out, error, failure);
}

bool LoadImageBytes(std::string_view bytes, Image& out, std::string* error, ImageReadFailure* failure) {
  QBuffer buffer;
  if (!OpenBuffer(bytes, buffer))
    return Fail(ImageReadFailure::kTooLarge, "The picture is too large to read.", out, error, failure);
  QImageReader reader(&buffer);
  return ReadImage(reader, "in memory", out, error, failure);
}

bool ReadImageSize(std::string_view bytes, int& width, int& height) {
  width = height = 0;
  QBuffer buffer;
  if (!OpenBuffer(bytes, buffer)) return false;
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return false;
  width = size.width();
  height = size.height();
  return true;
}

bool SaveImageFile(const Image& image, const std::string& path, std::string_view format, std::string* error) {
  if (image.IsNull()) {
    SetError(error, "There is no picture to save.");
    return false;
  }
  const std::string name = format.empty() ? ExtensionOf(path) : std::string(format);
  const QByteArray qformat = QByteArray::fromStdString(name).toLower();
  if (qformat.isEmpty() || !QImageWriter::supportedImageFormats().contains(qformat)) {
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

}  // namespace platform
