// GIF: the screen, then every block walked to the trailer: each frame's
// place and size, and the bytes of its codes, which bound the pixels it can
// spell.
#include <algorithm>

#include "platform/detail/EncodedBytes.h"

namespace platform::detail {
namespace {

// The sub-blocks of a GIF walked at most.
constexpr int kMostGifSteps = 1 << 20;

// The most pixels n codes of GIF's LZW can spell: the i-th code spells at
// most i pixels (each entry of the table is one longer than one before it),
// and no entry is longer than the table's 4096 entries.
Wide GifMostPixels(Wide codes) {
  constexpr Wide kLongest = 4096;
  if (codes <= kLongest) return codes * (codes + 1) / 2;
  return kLongest * (kLongest + 1) / 2 + (codes - kLongest) * kLongest;
}

// The bytes of the colour table a flags byte announces.
std::int64_t ColourTableBytes(int flags) { return (flags & 0x80) != 0 ? 3 * (std::int64_t{2} << (flags & 7)) : 0; }

struct Frame {
  std::int64_t left = 0, top = 0, width = 0, height = 0;
  Wide spellable = 0;  // the pixels its codes can spell
};

// The sub-blocks from `at`: answers the offset past their end (the empty
// block) and adds the bytes present to `data`; -1 when the bytes end first.
std::int64_t SkipSubBlocks(EncodedBytes& bytes, std::int64_t at, Wide& data, int& steps) {
  for (; steps < kMostGifSteps; ++steps) {
    const int size = bytes.Byte(at);
    if (size < 0) return -1;
    if (size == 0) return at + 1;
    data += static_cast<Wide>(std::clamp<std::int64_t>(bytes.Size() - at - 1, 0, size));
    at += 1 + size;
  }
  return -1;
}

}  // namespace

void ReadGifHeader(EncodedBytes& bytes, EncodedPicture& picture) {
  bool ok = true;
  const std::int64_t screenWidth = bytes.Le16(6, ok), screenHeight = bytes.Le16(8, ok);
  const int screenFlags = bytes.Byte(10);
  if (!ok || screenFlags < 0) {
    picture.damage = "its screen is cut short";
    return;
  }
  std::int64_t at = 13 + ColourTableBytes(screenFlags);
  int steps = 0;
  bool transparentFirst = false;
  Frame first;
  Wide covered = 0;  // what every frame's codes can spell of its place
  int frames = 0;
  while (steps < kMostGifSteps) {
    const int block = bytes.Byte(at);
    if (block == 0x21) {  // an extension: its label, then its sub-blocks
      // A transparent colour before the first frame gives it alpha.
      if (frames == 0 && bytes.Byte(at + 1) == 0xF9 && bytes.Byte(at + 2) >= 4 && bytes.Byte(at + 3) >= 0)
        transparentFirst = (bytes.Byte(at + 3) & 1) != 0;
      Wide ignored = 0;
      at = SkipSubBlocks(bytes, at + 2, ignored, steps);
      if (at < 0) break;
      continue;
    }
    if (block != 0x2C) break;  // the trailer, or the file cut or ending in something else
    Frame frame;
    frame.left = bytes.Le16(at + 1, ok);
    frame.top = bytes.Le16(at + 3, ok);
    frame.width = bytes.Le16(at + 5, ok);
    frame.height = bytes.Le16(at + 7, ok);
    const int flags = bytes.Byte(at + 9);
    if (!ok || flags < 0) break;
    at += 10 + ColourTableBytes(flags);
    const int codeSize = bytes.Byte(at++);
    if (codeSize < 0) break;
    // Every code is at least the first code width (code size + 1 bits).
    const Wide codeBits = static_cast<Wide>(std::clamp(codeSize, 1, 11) + 1);
    Wide data = 0;
    const std::int64_t next = SkipSubBlocks(bytes, at, data, steps);
    frame.spellable = GifMostPixels(data * 8 / codeBits);
    covered += std::min(frame.spellable, Product(frame.width, frame.height));
    if (frames++ == 0) first = frame;
    if (next < 0) break;
    at = next;
  }
  if (frames == 0) {
    picture.damage = "it holds no picture";
    return;
  }
  // The codec decodes onto the screen; a screen without width or height
  // takes the first frame's extent.
  const std::int64_t width = screenWidth > 0 ? screenWidth : first.left + first.width;
  const std::int64_t height = screenHeight > 0 ? screenHeight : first.top + first.height;
  if (width <= 0 || height <= 0) {
    picture.damage = "its screen has no size";
    return;
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.frames = frames;
  picture.intoOurs = true;
  picture.alpha = transparentFirst;
  picture.codecBits = 32;
  if (!JudgedByItsBytes(picture.width, picture.height)) return;
  // The frame read must be spelt by its codes; the screen around it is
  // canvas, which past kFreeCanvasPixels the frames together must cover.
  if (first.spellable < Product(first.width, first.height))
    picture.damage = "its data is too short for its size";
  else if (Product(width, height) > std::max<Wide>(kFreeCanvasPixels, covered))
    picture.damage = "its screen is larger than its pictures cover";
}

}  // namespace platform::detail
