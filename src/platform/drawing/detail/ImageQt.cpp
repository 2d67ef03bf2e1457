/*
 * Converts between the platform's Image and Qt's QImage in three ways: a view over the image's own
 * memory (WrapImage, QtView, ViewForWriting), an owning copy (ToQImage), and a copy back into an
 * Image (FromQImage). QtFormatOf picks the QImage format whose bytes match the image's depth.
 * ColorTableOf and PaletteOf carry palettes in each direction. CopyRows moves pixels row by row,
 * copying only UsedRowBytes, because the two sides' pitches may differ.
 */
#include "platform/drawing/detail/ImageQt.h"

#include <cstring>

#include "platform/drawing/QtView.h"

namespace platform::detail {
namespace {

QList<QRgb> ColorTableOf(const Image& image) {
  QList<QRgb> table;
  // Each palette entry's fourth byte is dropped, and qRgb gives every colour table entry alpha
  // 255.
  for (const Bgra& entry : image.Palette()) table.push_back(qRgb(entry.r, entry.g, entry.b));
  return table;
}

std::vector<Bgra> PaletteOf(const QImage& image) {
  std::vector<Bgra> palette;
  for (QRgb entry : image.colorTable())
    palette.push_back(Bgra{static_cast<std::uint8_t>(qBlue(entry)), static_cast<std::uint8_t>(qGreen(entry)),
                           static_cast<std::uint8_t>(qRed(entry)), 0});
  return palette;
}

// Copies rows between two bitmaps of the same size and depth whose pitches
// may differ.
void CopyRows(const std::uint8_t* src, qsizetype srcPitch, std::uint8_t* dst, qsizetype dstPitch, int height,
              qsizetype rowBytes) {
  // Only `rowBytes` per row are copied, so each side's row padding is neither read nor written.
  for (int y = 0; y < height; ++y) std::memcpy(dst + y * dstPitch, src + y * srcPitch, rowBytes);
}

// Bytes per row that carry pixels (the rest is padding).
qsizetype UsedRowBytes(int width, int bpp) { return (static_cast<qsizetype>(width) * bpp + 7) / 8; }

}  // namespace

QImage::Format QtFormatOf(const Image& image) {
  if (image.IsNull()) return QImage::Format_Invalid;
  switch (image.Bpp()) {
    case 32: return image.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    case 24: return QImage::Format_BGR888;
    case 8: return QImage::Format_Indexed8;
    // Any depth other than 32, 24 or 8 is taken as 1-bit Mono.
    default: return QImage::Format_Mono;
  }
}

namespace {

// A QImage over `bits`, the image's memory (writable or not).
template <class Bits>
QImage ViewOver(Bits bits, const Image& image, bool opaque) {
  if (image.IsNull()) return QImage();
  // `opaque` changes only 32-bit images, showing them as RGB32 so that Qt ignores the stored
  // fourth byte.
  const QImage::Format format = opaque && image.Bpp() == 32 ? QImage::Format_RGB32 : QtFormatOf(image);
  QImage view(bits, image.Width(), image.Height(), image.Pitch(), format);
  if (image.Bpp() <= 8) view.setColorTable(ColorTableOf(image));
  return view;
}

}  // namespace

QImage WrapImage(Image& image, bool opaque) { return ViewOver(image.Bits(), image, opaque); }

QImage ToQImage(const Image& image) {
  if (image.IsNull()) return QImage();
  QImage copy(image.Width(), image.Height(), QtFormatOf(image));
  // A null copy, from failed allocation, is returned as it is, with no rows copied.
  if (copy.isNull()) return copy;
  // For width 10 at 1 bit, (10 * 1 + 7) / 8 gives 2 bytes copied per row.
  CopyRows(image.Bits(), image.Pitch(), copy.bits(), copy.bytesPerLine(), image.Height(),
           UsedRowBytes(image.Width(), image.Bpp()));
  if (image.Bpp() <= 8) copy.setColorTable(ColorTableOf(image));
  // Qt's RGB32 expects 0xFF in each pixel's fourth byte, which an image without alpha need not
  // hold.
  if (image.Bpp() == 32 && !image.HasAlpha()) {
    for (int y = 0; y < copy.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
      for (int x = 0; x < copy.width(); ++x) row[x] |= 0xFF000000u;
    }
  }
  return copy;
}

QImage ViewForWriting(const Image& image) {
  // A view would show Qt the unused fourth byte as it stands, so this case goes through an owning
  // copy instead.
  if (image.Bpp() == 32 && !image.HasAlpha()) return ToQImage(image);
  // The view is handed on as a const picture: nothing writes through it.
  return WrapImage(const_cast<Image&>(image));
}

bool FromQImage(const QImage& source, Image& out) {
  // `out` is destroyed first, so a null source leaves it null.
  out.Destroy();
  if (source.isNull()) return false;

  QImage converted;
  int bpp = 32;
  bool alpha = false;
  switch (source.format()) {
    case QImage::Format_Mono:
      converted = source;
      bpp = 1;
      break;
    case QImage::Format_MonoLSB:
      converted = source.convertToFormat(QImage::Format_Mono);
      bpp = 1;
      break;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:  // keeps the grey ramp palette Create gives
      converted = source;
      bpp = 8;
      break;
    case QImage::Format_BGR888:
    case QImage::Format_RGB888:
      converted = source.convertToFormat(QImage::Format_BGR888);
      bpp = 24;
      break;
    default:
      // Every other format becomes ARGB32 or RGB32, chosen by whether Qt reports an alpha channel.
      alpha = source.hasAlphaChannel();
      converted = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      break;
  }
  // A failed conversion or Create returns false before any row is copied.
  if (converted.isNull() || !out.Create(converted.width(), converted.height(), bpp, alpha)) return false;
  CopyRows(converted.constBits(), converted.bytesPerLine(), out.Bits(), out.Pitch(), out.Height(),
           UsedRowBytes(out.Width(), bpp));
  if (bpp <= 8) out.SetPalette(PaletteOf(converted));
  return true;
}

}  // namespace platform::detail

namespace platform {

// This is the same view as WrapImage, made from a const image for the shell.
QImage QtView(const Image& image, bool opaque) { return detail::ViewOver(image.Bits(), image, opaque); }

}  // namespace platform
