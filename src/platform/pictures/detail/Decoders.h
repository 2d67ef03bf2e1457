#pragma once
// Private to ImageCodec.cpp: PNG and JPEG decoded by their formats' own
// libraries (libpng, libjpeg) from what the gate gives them
// (detail/EncodedPicture), each row straight into the program's picture.
// What sizes and shapes the picture is the gate's: the libraries are held
// to the size it judged and stop where the picture's rows end, reading and
// inflating nothing past them.
#include <string>

#include "platform/drawing/Image.h"
#include "platform/pictures/detail/EncodedPicture.h"

namespace platform::detail {

// How a decode ended: read, refused as damaged (`damage` says why), or no
// memory for the picture.
struct Decoded {
  bool read = false;
  bool noRoom = false;
  std::string damage;
};

// The picture into `out`, in its own form (1 or 8 bits with its palette)
// where it has one, no alpha and `trueColour` is not asked, else as 32
// bits, with alpha where the gate found it.
Decoded DecodePng(const EncodedReader& read, const EncodedPicture& picture, bool trueColour, Image& out);
Decoded DecodeJpeg(const EncodedReader& read, const EncodedPicture& picture, bool trueColour, Image& out);

// Whether the picture is read in its own form of 1 or 8 bits.
inline bool KeepsItsForm(const EncodedPicture& picture, bool trueColour) {
  return !trueColour && picture.codecBits <= 8 && !picture.alpha;
}

// The image the decoder writes into, in the form it is read in; false
// where memory has no room for it.
inline bool MakeDecodedImage(const EncodedPicture& picture, bool trueColour, Image& out) {
  const int bits = KeepsItsForm(picture, trueColour) ? picture.codecBits : 32;
  return out.CreateReusing(picture.width, picture.height, bits,
                           {.hasAlpha = bits == 32 && picture.alpha, .zero = false, .prefault = false});
}

}  // namespace platform::detail
