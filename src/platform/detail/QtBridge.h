#pragma once
// Private to src/platform: the meeting point of the platform's plain types
// and Qt. Nothing outside src/platform includes this header.
#include <QImage>
#include <QString>
#include <string_view>

#include "platform/Image.h"

namespace platform::detail {

// The QImage format with the same bytes as the image: RGB32 or ARGB32
// (straight alpha) for 32 bits, BGR888 for 24, Indexed8 for 8, Mono for 1;
// Format_Invalid for a null image.
QImage::Format QtFormatOf(const Image& image);

// A QImage that views the image's own memory (no copy), palette included.
// Stays valid while the image is neither recreated nor destroyed.
// `opaque`: a 32-bit image all of whose pixels are opaque is seen as one
// without alpha (Qt writes alpha 255 there, as the pixels hold).
QImage WrapImage(Image& image, bool opaque = false);

// Copies into a QImage that owns its memory. The unused fourth byte of a
// 32-bit image without alpha comes out as 0xFF, as Qt expects.
QImage ToQImage(const Image& image);
// The image as a writer reads it: a view of its own memory (a writer only
// reads), or, for a 32-bit image without alpha, whose unused fourth byte
// Qt expects to be 0xFF, a copy (ToQImage). Stays valid while the image is
// neither changed nor destroyed.
QImage ViewForWriting(const Image& image);

// Copies a QImage of any format into an image: 1-bit and 8-bit indexed
// images keep their depth and palette, 24-bit RGB stays 24-bit, anything
// with an alpha channel becomes 32-bit with alpha, the rest 32-bit. False
// (and `out` null) for a null QImage or when memory runs out.
bool FromQImage(const QImage& source, Image& out);

// Makes sure a QGuiApplication exists, as Qt's font and text code need one;
// false when there is none and none may be made here. The program makes its
// own in main. A headless user of the platform layer (a test, a tool, a
// benchmark) gets one made on its main thread, the thread Qt then takes for
// its own, that uses the offscreen platform unless QT_QPA_PLATFORM says
// otherwise and lives until the process ends; once, and never while another
// thread reads or writes a picture through Qt (Qt's start would race it).
// Off the main thread none is made (a worker's would become Qt's main
// thread): such a process makes it on its main thread before its workers
// need it (MakeHeadlessGuiApplication).
bool EnsureGuiApplication();

// Held while a picture is read or written through Qt's image plugins in a
// process that has no application object yet: the making of one waits for
// it, and it for the making.
class QtImageWork {
 public:
  QtImageWork();
  ~QtImageWork();
  QtImageWork(const QtImageWork&) = delete;
  QtImageWork& operator=(const QtImageWork&) = delete;

 private:
  bool holds_ = false;
};

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace platform::detail
