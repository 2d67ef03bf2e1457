// JPEG: the markers walked from the start to the end of the image, the
// frame's size and components read, every scan counted with the blocks it
// passes over, the entropy-coded bytes between markers summed; the codec
// given the frame, the tables each scan decodes by, the scans and the end,
// and of the other markers only what changes how its colours read.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/pictures/detail/EncodedBytes.h"

namespace platform::detail {
namespace {

// Sequential and progressive frames with Huffman or arithmetic codes: the
// ones the codec decodes. Lossless and hierarchical frames (and the marker
// kept for extensions, 0xC8, which the codec takes for one) are not taken.
bool TakenFrame(int marker) {
  return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}
bool OtherFrame(int marker) {
  return marker == 0xC3 || (marker >= 0xC5 && marker <= 0xC8) || marker == 0xCB ||
         (marker >= 0xCD && marker <= 0xCF);
}
// Markers that stand alone, with no length after them (0x00 is none: a
// stuffed zero outside the data, passed over as the codec passes it).
bool StandsAlone(int marker) { return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }
// The tables the codec decodes by: quantisation, Huffman, arithmetic
// conditioning and the restart interval.
constexpr int kDqt = 0xDB, kDht = 0xC4, kDac = 0xCC, kDri = 0xDD;
bool Table(int marker) { return marker == kDqt || marker == kDht || marker == kDac || marker == kDri; }

// The tables a scan decodes by are the last of each defined before it (the
// decoder keeps no other): quantisation tables 0 to 3, Huffman tables 0 to
// 3 of each class, arithmetic conditioning 0 to 15 of each class, and the
// restart interval. Each table segment is read into them as it comes; at a
// scan, those defined since the one before that differ from the ones given
// are given, each in a segment of our own: a file of any number of tables
// costs what one set of them costs.
class Tables {
 public:
  // Reads a table segment (copied whole, from its marker) into the tables.
  // A segment the decoder would refuse (a table of another number, counts
  // past its bytes, a length its tables do not fill) is noted: the picture
  // is damaged if a scan follows it.
  void Take(const Copied& segment, int marker) {
    bool ok = true;
    const std::int64_t end = 2 + segment.Be16(2, ok);
    ok = ok && segment.Size() == end && (marker != kDri || end == 6);
    for (std::int64_t at = 4; ok && at < end;) {
      const int index = segment.Byte(at);
      std::int64_t bytes = 0;
      int slot = -1;
      switch (marker) {
        case kDqt:  // precision and number, then 64 values of 8 or 16 bits
          bytes = 1 + ((index >> 4) != 0 ? 128 : 64);
          slot = (index & 15) < 4 ? kQuantisation + (index & 15) : -1;
          break;
        case kDht: {  // class and number, 16 counts, then the symbols
          std::int64_t symbols = 0;
          for (int i = 1; i <= 16; ++i) symbols += std::max(segment.Byte(at + i), 0);
          bytes = end - at > 16 && symbols <= 256 ? 17 + symbols : end - at + 1;
          slot = (index & ~0x10) < 4 ? kHuffman + ((index & 0x10) != 0 ? 4 : 0) + (index & ~0x10) : -1;
          break;
        }
        case kDac:  // class and number, then its value (a DC one's lower bound at most its upper)
          bytes = 2;
          slot = index < 32 && (index >= 16 || (segment.Byte(at + 1) & 15) <= segment.Byte(at + 1) >> 4)
                     ? kConditioning + index
                     : -1;
          break;
        default:  // the restart interval: its two bytes alone
          bytes = 2;
          slot = kInterval;
          break;
      }
      ok = slot >= 0 && at + bytes <= end;
      if (ok) defined_[static_cast<std::size_t>(slot)] = segment.bytes.substr(static_cast<std::size_t>(at),
                                                                              static_cast<std::size_t>(bytes));
      at += bytes;
    }
    refused_ = refused_ || !ok;
  }
  bool Refused() const { return refused_; }
  // The tables defined since the last scan that differ from those given,
  // as segments of our own, now given.
  std::string Changed() {
    std::string segments;
    for (std::size_t slot = 0; slot < defined_.size(); ++slot) {
      if (defined_[slot].empty() || defined_[slot] == given_[slot]) continue;
      const int marker = slot >= kInterval ? kDri : slot >= kConditioning ? kDac : slot >= kHuffman ? kDht : kDqt;
      const std::size_t length = 2 + defined_[slot].size();
      segments += {'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
      segments += defined_[slot];
      given_[slot] = defined_[slot];
    }
    return segments;
  }

 private:
  static constexpr std::size_t kQuantisation = 0, kHuffman = 4, kConditioning = 12, kInterval = 44;
  std::array<std::string, kInterval + 1> defined_, given_;
  bool refused_ = false;
};

// The two markers beside the tables that change how the colours read: the
// JFIF marker says three components are YCbCr whatever their ids, the
// Adobe marker how three or four are transformed. The codec reads them
// once, at the first scan; they are given to it in a form of our own there
// (a JFIF marker of version 1.1, an Adobe marker with the last transform
// seen), and no other byte of theirs.
constexpr int kApp0 = 0xE0, kApp14 = 0xEE;
const char kJfifMarker[] = "\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00";
const char kAdobeMarker[] = "\xFF\xEE\x00\x0E" "Adobe\x00\x64\x00\x00\x00\x00";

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
  bool jfif = false;    // a JFIF marker before the first scan
  int adobe = -1;       // the last Adobe marker's transform before the first scan, -1 for none
  Tables tables;
};

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// The frame header (its segment copied whole, from its marker): 8-bit
// samples, a size, 1 to 4 components each sampled 1 to 4 times a unit, and
// the length that holds them, as the codec requires.
bool ReadFrame(const Copied& frame, EncodedPicture& picture, Walk& walk) {
  bool ok = true;
  const std::int64_t length = frame.Be16(2, ok);
  const int precision = frame.Byte(4);
  const std::int64_t height = frame.Be16(5, ok), width = frame.Be16(7, ok);
  const int count = frame.Byte(9);
  if (!ok || count < 1 || count > 4 || length != 8 + 3 * count || frame.Size() != 2 + length) {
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
    const int sampling = frame.Byte(11 + 3 * i);
    h[i] = sampling >> 4;
    v[i] = sampling & 15;
    if (h[i] < 1 || h[i] > 4 || v[i] < 1 || v[i] > 4) {
      picture.damage = "its frame header is not valid";
      return false;
    }
    hMost = std::max(hMost, h[i]);
    vMost = std::max(vMost, v[i]);
    walk.components[i].id = frame.Byte(10 + 3 * i);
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
  // Grey decodes to 8 bits a pixel, the rest to 32-bit colour, straight
  // into ours.
  picture.intoOurs = true;
  picture.codecBits = count == 1 ? 8 : 32;
  return true;
}

// A scan header (its segment copied whole): the blocks of its components
// counted once more. Its length is what its components take, as the codec
// requires.
bool ReadScan(const Copied& scan, EncodedPicture& picture, Walk& walk) {
  bool ok = true;
  const std::int64_t length = scan.Be16(2, ok);
  const int count = scan.Byte(4);
  if (!walk.frame || !ok || count < 1 || count > walk.componentCount || length != 6 + 2 * count ||
      scan.Size() != 2 + length) {
    picture.damage = "a scan does not fit its frame";
    return false;
  }
  for (int i = 0; i < count; ++i) {
    const int id = scan.Byte(5 + 2 * i);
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
    PastBound(picture, Bound::kScans, "it has more scans than this program reads");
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

// The JFIF or Adobe marker at `at`, of `length`, noted as the codec reads
// them: a JFIF marker holds at least 14 bytes, an Adobe marker 12.
void NoteColourMarker(EncodedBytes& bytes, std::int64_t at, int marker, std::int64_t length, Walk& walk) {
  std::uint8_t head[12];
  if (marker == kApp0 && length >= 16 && bytes.Get(at + 4, 5, head) && std::memcmp(head, "JFIF", 5) == 0)
    walk.jfif = true;
  if (marker == kApp14 && length >= 14 && bytes.Get(at + 4, 12, head) && std::memcmp(head, "Adobe", 5) == 0)
    walk.adobe = head[11];
}

// The colour markers seen, given in our own form just before the first
// scan.
bool GiveColourMarkers(const Walk& walk, EncodedPicture& picture) {
  std::string markers;
  if (walk.jfif) markers.append(kJfifMarker, sizeof kJfifMarker - 1);
  if (walk.adobe >= 0) {
    markers.append(kAdobeMarker, sizeof kAdobeMarker - 1);
    markers += static_cast<char>(walk.adobe);
  }
  return GiveOwn(picture, markers);
}

}  // namespace

namespace {

// Where the next marker begins at or after `at` (its last fill byte), or -1
// where the bytes end first. Bytes where a marker belongs are passed over
// to the next 0xFF, as the decoder passes them.
std::int64_t NextMarker(EncodedBytes& bytes, std::int64_t at) {
  if (bytes.Byte(at) != 0xFF) at = bytes.Find(at, 0xFF);
  if (at < 0) return -1;
  while (bytes.Byte(at + 1) == 0xFF) ++at;  // fill bytes
  return at;
}

// What a JPEG's scans may take of the file at most, from the first scan's
// data on: a kilobyte each pass over a block (Huffman's codes take at most
// some 420 bytes a block, stuffing included), kMostJpegPassesPerBlock
// passes a block, and the tables and scan headers between them.
std::int64_t MostJpegData(Wide blocks) {
  return Bytes(blocks * kMostJpegPassesPerBlock * 1024 + (4 << 20));
}

// Decoding several scans keeps every block's 64 coefficients of 16 bits
// (each component's blocks rounded up to whole units of its sampling).
void CountCoefficients(const Walk& walk, EncodedPicture& picture) {
  picture.codecWorkBytes = 0;
  if (!walk.progressive) return;
  for (int i = 0; i < walk.componentCount; ++i) {
    const Component& c = walk.components[i];
    picture.codecWorkBytes += CeilDiv(c.blocksWide, c.h) * c.h * CeilDiv(c.blocksHigh, c.v) * c.v * 128;
  }
}

Wide Blocks(const Walk& walk) {
  Wide blocks = 0;
  for (int i = 0; i < walk.componentCount; ++i) blocks += static_cast<Wide>(walk.components[i].Blocks());
  return blocks;
}

// A marker's segment at `at`, of `length` after the marker, given as the
// codec reads it where it is the frame, a table or a scan (the scan's data
// after it: answers where that ends, -1 at the end of the bytes), noted
// where it changes how the colours read, else left out. Answers where the
// next marker is looked for; -2 where the walk ends (the picture not taken,
// or damaged).
std::int64_t TakeSegment(EncodedBytes& bytes, std::int64_t at, int marker, std::int64_t length,
                         EncodedPicture& picture, Walk& walk) {
  constexpr std::int64_t kEnds = -2;
  if (OtherFrame(marker)) {
    picture.format = PictureFormat::kNone;  // lossless, hierarchical or an extension: not taken
    return kEnds;
  }
  if (TakenFrame(marker)) {
    if (walk.frame) {
      picture.damage = "it has two frames";
      return kEnds;
    }
    // Judged from the copy the codec is given.
    const Copied frame = bytes.Copy(at, 2 + length);
    if (!ReadFrame(frame, picture, walk)) return kEnds;
    walk.progressive = marker == 0xC2 || marker == 0xCA;
    return GiveOwn(picture, frame.bytes) ? at + 2 + length : kEnds;
  }
  if (marker == 0xDA) {
    const Copied scan = bytes.Copy(at, 2 + length);
    if (!ReadScan(scan, picture, walk)) return kEnds;
    if (walk.tables.Refused()) {
      picture.damage = "a table before a scan is not valid";
      return kEnds;
    }
    if (walk.scans == 1 && !GiveColourMarkers(walk, picture)) return kEnds;
    // The tables it decodes by, then the scan.
    if (!GiveOwn(picture, walk.tables.Changed()) || !GiveOwn(picture, scan.bytes)) return kEnds;
    const std::int64_t data = at + 2 + length;
    if (walk.scans == 1) {
      // Sized and shaped: the scans are read once into the copy.
      CountCoefficients(walk, picture);
      bytes.HoldCopy(data, MostJpegData(Blocks(walk)), picture);
      if (!picture.damage.empty()) return kEnds;
    }
    const std::int64_t end = EndOfEntropyData(bytes, data);
    const std::int64_t dataEnd = end < 0 ? bytes.Size() : end;
    walk.entropyBytes += static_cast<Wide>(std::max<std::int64_t>(dataEnd - data, 0));
    if (!bytes.GiveStretch(picture, data, dataEnd - data)) return kEnds;
    return end < 0 ? -1 : end;
  }
  if (Table(marker)) {
    walk.tables.Take(bytes.Copy(at, 2 + length), marker);
    return at + 2 + length;
  }
  // Comments, EXIF, colour profiles and the rest are not the codec's.
  if (walk.scans == 0) NoteColourMarker(bytes, at, marker, length, walk);
  return at + 2 + length;
}

}  // namespace

void ReadJpegHeader(EncodedBytes& bytes, EncodedPicture& picture) {
  Walk walk;
  GiveOwn(picture, std::string("\xFF\xD8", 2));
  for (std::int64_t at = 2; picture.damage.empty();) {
    at = NextMarker(bytes, at);
    if (at < 0) break;
    const int marker = bytes.Byte(at + 1);
    if (marker < 0) break;
    // A second start is another picture's (the codec refuses it too).
    if (marker == 0xD8) {
      picture.damage = "it holds another picture's start";
      return;
    }
    if (StandsAlone(marker)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9) {
      GiveOwn(picture, std::string("\xFF\xD9", 2));
      break;
    }
    bool ok = true;
    const std::int64_t length = bytes.Be16(at + 2, ok);
    if (!ok) break;
    if (length < 2) {
      picture.damage = "a marker's length is not valid";
      return;
    }
    at = TakeSegment(bytes, at, marker, length, picture, walk);
    if (at == -2) return;
    if (at < 0) break;
  }
  if (!picture.damage.empty() || picture.format == PictureFormat::kNone) return;
  if (!walk.frame) {
    if (picture.damage.empty()) picture.damage = "it has no frame header";
    return;
  }
  if (walk.scans == 0) {
    picture.damage = "it has no scan";
    return;
  }
  picture.scans = walk.scans;
  const Wide blocks = Blocks(walk);
  if (walk.blockPasses > std::max<Wide>(kFreeJpegBlockPasses, blocks * kMostJpegPassesPerBlock)) {
    PastBound(picture, Bound::kPasses, "its scans pass over its blocks more often than this program reads");
    return;
  }
  // Every 8 x 8 block costs at least a bit of its first scan, Huffman or
  // arithmetic codes alike.
  if (JudgedByItsBytes(picture.width, picture.height) &&
      (walk.entropyBytes + 64) * 8 < Product(picture.width / 8, picture.height / 8))
    picture.damage = "its data is too short for its size";
}

}  // namespace platform::detail
