#include "platform/ImageCodec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <limits>

#include "platform/Paths.h"
#include "platform/detail/QtBridge.h"

namespace platform {
namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool ReadImage(QImageReader& reader, const std::string& name, Image& out, std::string* error) {
  out.Destroy();
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(false);
  const QImage image = reader.read();
  if (image.isNull()) {
    SetError(error, "Cannot read the picture " + name + ": " + reader.errorString().toStdString());
    return false;
  }
  if (!detail::FromQImage(image, out)) {
    SetError(error, "Not enough memory for the picture " + name + ".");
    return false;
  }
  return true;
}

}  // namespace

bool LoadImageFile(const std::string& path, Image& out, std::string* error) {
  QImageReader reader(detail::ToQString(path));
  return ReadImage(reader, path, out, error);
}

bool LoadImageBytes(std::string_view bytes, Image& out, std::string* error) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    out.Destroy();
    SetError(error, "The picture is too large to read.");
    return false;
  }
  // The reader only reads: the bytes are viewed, not copied.
  const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) {
    out.Destroy();
    SetError(error, "Cannot read the picture in memory.");
    return false;
  }
  QImageReader reader(&buffer);
  return ReadImage(reader, "in memory", out, error);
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
