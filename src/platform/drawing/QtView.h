#pragma once
// The one view of an Image through Qt, for the shell (src/app), which shows
// pictures with Qt: the platform's own (its files draw through the same,
// detail/ImageQt.h). Qt's image is only named here, never included: the
// caller includes <QImage>.
class QImage;

namespace platform {

class Image;

// A read-only QImage of the image's own memory in the form of the same
// bytes: 32 bits with alpha as the image's flag says (none when `opaque`),
// 24-bit BGR, 1 and 8 bits through their palette (for which Qt takes a
// copy). Valid while the image lives unchanged; null for a null image.
QImage QtView(const Image& image, bool opaque = false);

}  // namespace platform
