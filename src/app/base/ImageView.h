#pragma once
// Private to src/app: showing the platform's images through Qt.
#include <QImage>
#include <QList>

#include "platform/drawing/Image.h"

namespace app {

// A read-only QImage over the top-left width × height part of a 32-bit
// image holding premultiplied colour (B, G, R, A bytes are Qt's
// premultiplied ARGB32 on this byte order). Valid while the image lives
// unchanged in size.
inline QImage ViewPremultiplied(const platform::Image& image, int width, int height) {
  return QImage(image.Bits(), width, height, image.Pitch(), QImage::Format_ARGB32_Premultiplied);
}

// A QImage of an image of any depth: 32 bits as `format32`, 24 as BGR888,
// both over the image's bytes (valid while it lives unchanged); 1 and 8
// bits (a thumbnail member read as another copy stored it, a grey JPEG)
// through their palette, which makes Qt take a copy. Null for a null image.
inline QImage ViewOf(const platform::Image& image, QImage::Format format32 = QImage::Format_ARGB32) {
  if (image.IsNull()) return {};
  const int bpp = image.Bpp();
  const QImage::Format format = bpp == 32   ? format32
                                : bpp == 24 ? QImage::Format_BGR888
                                : bpp == 8  ? QImage::Format_Indexed8
                                            : QImage::Format_Mono;
  QImage view(image.Bits(), image.Width(), image.Height(), image.Pitch(), format);
  if (bpp <= 8) {
    QList<QRgb> colours;
    for (const platform::Bgra& c : image.Palette()) colours.push_back(qRgb(c.r, c.g, c.b));
    view.setColorTable(colours);
  }
  return view;
}

}  // namespace app
