#include "platform/pictures/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <random>

#include "platform/drawing/detail/ImageQt.h"
#include "platform/process/detail/QtApplication.h"

namespace platform {
namespace {

const QString kPngMime = QStringLiteral("image/png");
// Marks a picture this process placed: a type whose bytes are a number
// drawn once for the process, which another program cannot offer.
const QString kOwnMarkMime = QStringLiteral("application/x-pennet-own-picture");

const QByteArray& OwnMark() {
  static const QByteArray mark = [] {
    std::random_device random;
    QByteArray bytes;
    for (int i = 0; i < 4; ++i) bytes += QByteArray::number(static_cast<quint32>(random()), 16) + '.';
    return bytes;
  }();
  return mark;
}

QClipboard* SystemClipboard() {
  return detail::EnsureGuiApplication() ? QGuiApplication::clipboard() : nullptr;
}

const QMimeData* Content() {
  QClipboard* clipboard = SystemClipboard();
  return clipboard ? clipboard->mimeData() : nullptr;
}

// The picture file another program offers, of the formats read here (PNG
// apart: it is read first on its own), the common types first; none for
// any other type (TIFF, WebP, icons...), which the gate would not read.
QString PictureFileFormat(const QMimeData& data) {
  for (const char* type : {"image/bmp", "image/x-bmp", "image/x-ms-bmp", "image/jpeg", "image/pjpeg", "image/gif"})
    if (data.hasFormat(QString::fromLatin1(type))) return QString::fromLatin1(type);
  return {};
}

// A picture of this process's own, taken as the image it placed; the
// toolkit's image of another program's data would be read by whatever
// codec it has, past the gate.
bool HoldsOwnImage(const QMimeData& data) {
  return data.hasImage() && data.hasFormat(kOwnMarkMime) && data.data(kOwnMarkMime) == OwnMark();
}

}  // namespace

ClipboardFormats ClipboardPictureFormats() {
  ClipboardFormats formats;
  if (const QMimeData* data = Content()) {
    formats.png = data->hasFormat(kPngMime);
    formats.bitmap = HoldsOwnImage(*data) || !PictureFileFormat(*data).isEmpty();
  }
  return formats;
}

bool SetClipboardPictures(const std::string* pngBytes, const Image* bitmap) {
  if (!pngBytes && (!bitmap || bitmap->IsNull())) return false;
  QClipboard* clipboard = SystemClipboard();
  if (!clipboard) return false;
  auto* data = new QMimeData;
  if (pngBytes) data->setData(kPngMime, QByteArray(pngBytes->data(), static_cast<qsizetype>(pngBytes->size())));
  if (bitmap && !bitmap->IsNull()) {
    data->setImageData(detail::ToQImage(*bitmap));
    data->setData(kOwnMarkMime, OwnMark());
  }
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

bool LoadClipboardPng(Image& out, ImageReadFailure* failure) {
  out.Destroy();
  if (failure) *failure = ImageReadFailure::kNone;
  const QMimeData* data = Content();
  if (!data || !data->hasFormat(kPngMime)) return false;
  // Read where the clipboard holds the bytes: no copy of them beside.
  const QByteArray bytes = data->data(kPngMime);
  return LoadImageBytesTrueColour(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), out,
                                  nullptr, failure, kMaxImageBytes);
}

bool GetClipboardBitmap(Image& out, ImageReadFailure* failure, bool* ownAlpha) {
  out.Destroy();
  if (failure) *failure = ImageReadFailure::kNone;
  if (ownAlpha) *ownAlpha = false;
  const QMimeData* data = Content();
  if (!data) return false;
  // Another program's picture file: read by our reader, which tells damage
  // from size (the toolkit's own conversion says neither).
  if (const QString format = PictureFileFormat(*data); !format.isEmpty()) {
    if (ownAlpha) *ownAlpha = format == QStringLiteral("image/gif");
    const QByteArray bytes = data->data(format);
    return LoadImageBytesTrueColour(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), out,
                                    nullptr, failure, kMaxImageBytes);
  }
  if (!HoldsOwnImage(*data)) return false;
  const QImage image = qvariant_cast<QImage>(data->imageData());
  const QImage wide = image.isNull() ? image
                                     : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                                     : QImage::Format_RGB32);
  if (wide.isNull() || !detail::FromQImage(wide, out)) {
    if (failure) *failure = image.isNull() ? ImageReadFailure::kUnreadable : ImageReadFailure::kTooLarge;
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
