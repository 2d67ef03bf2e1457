#pragma once
// Private to src/app: showing the page view's premultiplied pictures
// through Qt (every other picture through the platform's own view,
// platform/drawing/QtView.h).
#include <QImage>

#include "platform/drawing/Image.h"

namespace app {

// A read-only QImage over the top-left width × height part of a 32-bit
// image holding premultiplied colour (B, G, R, A bytes are Qt's
// premultiplied ARGB32 on this byte order). Valid while the image lives
// unchanged in size.
inline QImage ViewPremultiplied(const platform::Image& image, int width, int height) {
  return QImage(image.Bits(), width, height, image.Pitch(), QImage::Format_ARGB32_Premultiplied);
}

}  // namespace app
