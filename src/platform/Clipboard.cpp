#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/detail/QtBridge.h"

namespace platform {
namespace {

const QString kPngMime = QStringLiteral("image/png");

QClipboard* SystemClipboard() {
  return detail::EnsureGuiApplication() ? QGuiApplication::clipboard() : nullptr;
}

const QMimeData* Content() {
  QClipboard* clipboard = SystemClipboard();
  return clipboard ? clipboard->mimeData() : nullptr;
}

// The picture file the clipboard offers, in the order taken: the common
// formats first, then any other picture type, PNG last (it is read first
// on its own). Another program's picture always comes as such a file, read
// by our reader; only a picture of this process's own is an image as it
// stands.
QString PictureFileFormat(const QMimeData& data) {
  for (const char* type : {"image/bmp", "image/x-bmp", "image/jpeg", "image/gif"})
    if (data.hasFormat(QString::fromLatin1(type))) return QString::fromLatin1(type);
  for (const QString& format : data.formats())
    if (format.startsWith(QStringLiteral("image/")) && format != kPngMime) return format;
  return data.hasFormat(kPngMime) ? kPngMime : QString();
}

}  // namespace

ClipboardFormats ClipboardPictureFormats() {
  ClipboardFormats formats;
  if (const QMimeData* data = Content()) {
    formats.png = data->hasFormat(kPngMime);
    formats.bitmap = data->hasImage() || !PictureFileFormat(*data).remove(kPngMime).isEmpty();
  }
  return formats;
}

bool SetClipboardPictures(const std::string* pngBytes, const Image* bitmap) {
  if (!pngBytes && (!bitmap || bitmap->IsNull())) return false;
  QClipboard* clipboard = SystemClipboard();
  if (!clipboard) return false;
  auto* data = new QMimeData;
  if (pngBytes) data->setData(kPngMime, QByteArray(pngBytes->data(), static_cast<qsizetype>(pngBytes->size())));
  if (bitmap && !bitmap->IsNull()) data->setImageData(detail::ToQImage(*bitmap));
  clipboard->setMimeData(data);  // the clipboard owns it now
  return true;
}

void ClearClipboard() {
  if (QClipboard* clipboard = SystemClipboard()) clipboard->clear();
}

std::optional<std::string> GetClipboardPng() {
  const QMimeData* data = Content();
  if (!data || !data->hasFormat(kPngMime)) return std::nullopt;
  const QByteArray bytes = data->data(kPngMime);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool GetClipboardBitmap(Image& out, ImageReadFailure* failure) {
  out.Destroy();
  if (failure) *failure = ImageReadFailure::kNone;
  const QMimeData* data = Content();
  if (!data) return false;
  Image read;
  // Another program's picture file: read by our reader, which tells damage
  // from size (the toolkit's own conversion says neither).
  if (const QString format = PictureFileFormat(*data); !format.isEmpty()) {
    const QByteArray bytes = data->data(format);
    if (!LoadImageBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), read, nullptr,
                        failure, kMaxImageBytes))
      return false;
  } else if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull() || !detail::FromQImage(image, read)) {
      if (failure) *failure = image.isNull() ? ImageReadFailure::kUnreadable : ImageReadFailure::kTooLarge;
      return false;
    }
  } else {
    return false;
  }
  if (read.Bpp() == 24 || read.Bpp() == 32) {
    out = std::move(read);
    return true;
  }
  // Palette pictures as 32-bit colour.
  const QImage wide = detail::ToQImage(read).convertToFormat(QImage::Format_ARGB32);
  if (wide.isNull() || !detail::FromQImage(wide, out)) {
    if (failure) *failure = ImageReadFailure::kTooLarge;
    return false;
  }
  return true;
}

void PlaceClipboardPictureFile(const std::string& mimeType, const std::string& bytes) {
  QClipboard* clipboard = SystemClipboard();
  if (!clipboard) return;
  auto* data = new QMimeData;
  data->setData(QString::fromStdString(mimeType),
                QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  clipboard->setMimeData(data);
}

}  // namespace platform
