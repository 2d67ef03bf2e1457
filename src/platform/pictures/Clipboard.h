#pragma once
// The system clipboard's pictures: the bytes of a PNG file (the desktop's
// registered "PNG" format, "image/png" here) and a bitmap. This platform has
// no enhanced metafile; callers treat that format as not available.
//
// Call from the user-interface thread (the main thread of a headless
// process, which gets an offscreen application on first use).
#include <optional>
#include <string>

#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"

namespace platform {

struct ClipboardFormats {
  bool png = false;
  bool bitmap = false;
};

// Which picture formats the clipboard holds now: a bitmap only as a picture
// file of the formats read here, or as a picture this process placed.
ClipboardFormats ClipboardPictureFormats();

// Empties the clipboard and places the PNG bytes and the bitmap, each when
// given (non-null). False when there was nothing to place.
bool SetClipboardPictures(const std::string* pngBytes, const Image* bitmap);

// Empties the clipboard.
void ClearClipboard();

// The PNG bytes on the clipboard; nothing when it holds none.
std::optional<std::string> GetClipboardPng();

// The clipboard's PNG read as a 32-bit picture, as LoadImageBytesTrueColour
// reads it (as large as an image holds); false (and `out` null) when it
// holds none (`failure` kNone) or it cannot be read.
bool LoadClipboardPng(Image& out, ImageReadFailure* failure = nullptr);

// The clipboard's bitmap as a 32-bit image; false (and `out` null) when it
// holds none or it cannot be read, with the reason in `failure` (kNone when
// there is none). Another program offers its picture as a picture file's
// bytes of the formats read here ("image/bmp", "image/jpeg", "image/gif";
// another type, TIFF or WebP, is no bitmap here), read as
// LoadImageBytesTrueColour reads them, as large as an image holds: a
// damaged one is told apart from one too large for memory. A picture
// placed by this process is taken as it is. `ownAlpha` (optional) tells
// whether the picture's alpha is its file's own transparency (a GIF's
// transparent colour), which a bitmap's fourth byte is not.
bool GetClipboardBitmap(Image& out, ImageReadFailure* failure = nullptr, bool* ownAlpha = nullptr);

// Empties the clipboard and places a picture file's bytes under its MIME
// type ("image/bmp", ...), as another program offers its picture.
void PlaceClipboardPictureFile(const std::string& mimeType, const std::string& bytes);

}  // namespace platform
