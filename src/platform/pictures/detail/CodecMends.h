#pragma once
// Private to ImageCodec.cpp: what the reader mends of the codec's reading,
// where the codec reads a format otherwise than the format means it (the
// gate, detail/EncodedPicture, finds these cases in the header).
#include <array>

#include "platform/drawing/Image.h"

class QImage;

namespace platform::detail {

// The palette of a 1- or 8-bit picture of the codec's filled up to the
// depth's every index with its first entry: indices past a file's palette
// read as that entry whichever way the picture is read (as an independent
// decoder reads them, and as pixels a file's data leaves out read), where
// the codec's conversion would make them clear black and a picture of ours
// the grey its palette starts as.
void FillPalette(QImage& image);

// The channels of a 32-bit picture stored in fewer bits (`bits`: red,
// green, blue, alpha; 0 for 8 or none), which the codec widened by a shift
// alone, widened again by repeating their bits: 5 bits of 31 read 255.
void WidenNarrowChannels(const std::array<int, 4>& bits, Image& out);

}  // namespace platform::detail
