// JPEG: the markers walked from the start to the end of the image, the
// frame's size and components read, every scan counted with the blocks it
// passes over, the entropy-coded bytes between markers summed, and the
// markers the codec keeps counted.
#include <algorithm>
#include <array>

#include "platform/pictures/detail/EncodedBytes.h"

namespace platform::detail {
namespace {

// Sequential and progressive frames with Huffman or arithmetic codes: the
// ones the codec decodes. Lossless and hierarchical frames are not taken.
bool TakenFrame(int marker) {
  return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}
bool OtherFrame(int marker) {
  return marker == 0xC3 || (marker >= 0xC5 && marker <= 0xC7) || marker == 0xCB ||
         (marker >= 0xCD && marker <= 0xCF);
}
// Markers that stand alone, with no length after them.
bool StandsAlone(int marker) { return marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7); }

// The markers the codec keeps whole while it reads: comments (which it
// also turns into texts), EXIF and ICC profiles (which it also gathers into
// one block each).
constexpr int kComment = 0xFE, kExif = 0xE1, kColourProfile = 0xE2;
// What the codec holds for each byte it keeps, and for each marker (its
// list's entry, a comment's texts and their keys), as measured with a
// margin: a comment's byte about 5 times, an EXIF or ICC byte up to 3
// times (the block it gathers them into grows by copies).
constexpr std::int64_t kCommentByteCost = 6, kNoteByteCost = 3, kKeptMarkerCost = 256;

struct Component {
  int id = -1;
  std::int64_t blocksWide = 0, blocksHigh = 0;  // its 8 x 8 blocks over the picture
  int h = 1, v = 1;                             // its sampling
  std::int64_t Blocks() const { return blocksWide * blocksHigh; }
};

struct Walk {
  bool frame = false;
  bool progressive = false;  // several scans over the picture (progressive, or components scanned apart)
  std::array<Component, 4> components{};
  int componentCount = 0;
  int scans = 0;
  Wide blockPasses = 0;  // the blocks every scan passes over, summed
  Wide entropyBytes = 0;
  int keptMarkers = 0;  // the markers the codec keeps, and their bytes
  std::int64_t commentBytes = 0, noteBytes = 0;
  bool ended = false;
};

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// The frame header: 8-bit samples, a size, 1 to 4 components each sampled
// 1 to 4 times a unit.
bool ReadFrame(EncodedBytes& bytes, std::int64_t at, std::int64_t length, EncodedPicture& picture, Walk& walk) {
  bool ok = true;
  const int precision = bytes.Byte(at + 4);
  const std::int64_t height = bytes.Be16(at + 5, ok), width = bytes.Be16(at + 7, ok);
  const int count = bytes.Byte(at + 9);
  if (!ok || count < 1 || count > 4 || length < 8 + 3 * count) {
    picture.damage = "its frame header is not valid";
    return false;
  }
  if (precision != 8) {
    picture.format = PictureFormat::kNone;  // 12- and 16-bit samples: not taken
    return false;
  }
  // A height of 0 is given after the first scan (a DNL marker): not taken.
  if (width == 0 || height == 0) {
    picture.damage = "its frame header gives no size";
    return false;
  }
  std::array<int, 4> h{}, v{};
  int hMost = 1, vMost = 1;
  for (int i = 0; i < count; ++i) {
    const int sampling = bytes.Byte(at + 11 + 3 * i);
    h[i] = sampling >> 4;
    v[i] = sampling & 15;
    if (h[i] < 1 || h[i] > 4 || v[i] < 1 || v[i] > 4) {
      picture.damage = "its frame header is not valid";
      return false;
    }
    hMost = std::max(hMost, h[i]);
    vMost = std::max(vMost, v[i]);
    walk.components[i].id = bytes.Byte(at + 10 + 3 * i);
  }
  for (int i = 0; i < count; ++i) {
    Component& c = walk.components[i];
    c.blocksWide = CeilDiv(width * h[i], hMost * 8);
    c.blocksHigh = CeilDiv(height * v[i], vMost * 8);
    c.h = h[i];
    c.v = v[i];
  }
  walk.componentCount = count;
  walk.frame = true;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.frames = 1;
  // Grey decodes to 8 bits a pixel, the rest to 32-bit colour.
  picture.intoOurs = count != 1;
  picture.codecBits = count == 1 ? 8 : 32;
  return true;
}

// A scan header: the blocks of its components counted once more.
bool ReadScan(EncodedBytes& bytes, std::int64_t at, EncodedPicture& picture, Walk& walk) {
  const int count = bytes.Byte(at + 4);
  if (!walk.frame || count < 1 || count > walk.componentCount) {
    picture.damage = "a scan does not fit its frame";
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const int id = bytes.Byte(at + 5 + 2 * i);
    const auto found = std::find_if(walk.components.begin(), walk.components.begin() + walk.componentCount,
                                    [id](const Component& c) { return c.id == id; });
    if (id < 0 || found == walk.components.begin() + walk.componentCount) {
      picture.damage = "a scan does not fit its frame";
      return false;
    }
    walk.blockPasses += static_cast<Wide>(found->Blocks());
  }
  // A first scan of fewer components than the frame has means several.
  if (walk.scans == 0 && count < walk.componentCount) walk.progressive = true;
  if (++walk.scans > kMostJpegScans) {
    picture.damage = "it has more scans than a picture needs";
    return false;
  }
  return true;
}

// The offset of the marker that ends entropy-coded data beginning at
// `from` (fill bytes 0xFF 0x00 and restart markers belong to the data); -1
// when the bytes end first.
std::int64_t EndOfEntropyData(EncodedBytes& bytes, std::int64_t from) {
  for (std::int64_t at = from;;) {
    at = bytes.Find(at, 0xFF);
    if (at < 0) return -1;
    const int next = bytes.Byte(at + 1);
    if (next < 0) return -1;
    if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
      at += next == 0xFF ? 1 : 2;
      continue;
    }
    return at;
  }
}

// A marker the codec keeps, counted: false (and the picture damaged) past
// what a picture holds.
bool CountKept(int marker, std::int64_t length, EncodedPicture& picture, Walk& walk) {
  (marker == kComment ? walk.commentBytes : walk.noteBytes) += length - 2;
  if (++walk.keptMarkers <= kMostJpegKeptMarkers && walk.commentBytes + walk.noteBytes <= kMostJpegKeptBytes)
    return true;
  picture.damage = "it holds more comments and metadata than a picture needs";
  return false;
}

}  // namespace

void ReadJpegHeader(EncodedBytes& bytes, EncodedPicture& picture) {
  Walk walk;
  std::int64_t at = 2;
  while (!walk.ended) {
    // Bytes where a marker belongs are passed over to the next 0xFF, as
    // the codec passes them (some writers leave padding between segments).
    if (bytes.Byte(at) != 0xFF && (at = bytes.Find(at, 0xFF)) < 0) break;
    while (bytes.Byte(at + 1) == 0xFF) ++at;  // fill bytes
    const int marker = bytes.Byte(at + 1);
    if (marker < 0) break;
    if (StandsAlone(marker)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9) break;
    bool ok = true;
    const std::int64_t length = bytes.Be16(at + 2, ok);
    if (!ok) break;
    if (length < 2) {
      picture.damage = "a marker's length is not valid";
      return;
    }
    if ((marker == kComment || marker == kExif || marker == kColourProfile) &&
        !CountKept(marker, length, picture, walk))
      return;
    if (OtherFrame(marker)) {
      picture.format = PictureFormat::kNone;  // lossless or hierarchical: not taken
      return;
    }
    if (TakenFrame(marker)) {
      if (walk.frame) {
        picture.damage = "it has two frames";
        return;
      }
      if (!ReadFrame(bytes, at, length, picture, walk)) return;
      walk.progressive = marker == 0xC2 || marker == 0xCA;
    } else if (marker == 0xDA) {
      if (!ReadScan(bytes, at, picture, walk)) return;
      const std::int64_t data = at + 2 + length;
      const std::int64_t end = EndOfEntropyData(bytes, data);
      walk.entropyBytes += static_cast<Wide>(std::max<std::int64_t>((end < 0 ? bytes.Size() : end) - data, 0));
      if (end < 0) break;
      at = end;
      continue;
    }
    at += 2 + length;
  }
  if (!walk.frame) {
    if (picture.damage.empty()) picture.damage = "it has no frame header";
    return;
  }
  if (walk.scans == 0) {
    picture.damage = "it has no scan";
    return;
  }
  picture.codecKeptBytes = walk.commentBytes * kCommentByteCost + walk.noteBytes * kNoteByteCost +
                           walk.keptMarkers * kKeptMarkerCost;
  Wide blocks = 0;
  for (int i = 0; i < walk.componentCount; ++i) blocks += static_cast<Wide>(walk.components[i].Blocks());
  // Decoding several scans keeps every block's 64 coefficients of 16 bits
  // (each component's blocks rounded up to whole units of its sampling).
  if (walk.progressive)
    for (int i = 0; i < walk.componentCount; ++i) {
      const Component& c = walk.components[i];
      picture.codecWorkBytes += CeilDiv(c.blocksWide, c.h) * c.h * CeilDiv(c.blocksHigh, c.v) * c.v * 128;
    }
  if (walk.blockPasses > std::max<Wide>(kFreeJpegBlockPasses, blocks * kMostJpegPassesPerBlock)) {
    picture.damage = "its scans pass over its blocks more often than a picture needs";
    return;
  }
  // Every 8 x 8 block costs at least a bit of its first scan, Huffman or
  // arithmetic codes alike.
  if (JudgedByItsBytes(picture.width, picture.height) &&
      (walk.entropyBytes + 64) * 8 < Product(picture.width / 8, picture.height / 8))
    picture.damage = "its data is too short for its size";
}

}  // namespace platform::detail
