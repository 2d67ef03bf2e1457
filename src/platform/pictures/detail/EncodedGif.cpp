// GIF: the screen, then every block walked to the trailer: the frames
// counted, and of the first frame, the one decoded, its place and size,
// the disposal it is marked with and, on a screen large enough to be
// judged, the pixels its codes spell, counted as a decoder counts them.
// The screen is judged by what that frame covers of it: the later frames
// are never decoded, so they buy no screen. The codec is given the screen,
// the first frame, its colour tables and its control block, and a trailer:
// comments, plain text, applications' blocks and later frames never reach
// it.
#include <algorithm>
#include <array>

#include "platform/pictures/detail/EncodedBytes.h"

namespace platform::detail {
namespace {

// The bytes of the colour table a flags byte announces.
std::int64_t ColourTableBytes(int flags) { return (flags & 0x80) != 0 ? 3 * (std::int64_t{2} << (flags & 7)) : 0; }

// The sub-blocks of a GIF walked at most.
constexpr int kMostGifSteps = 1 << 20;
// The entries of an LZW table, and the widest code.
constexpr int kTableEntries = 4096;
constexpr int kWidestCode = 12;

// The pixels a frame's LZW codes spell, counted as a decoder spells them
// but with the length of each table entry in place of its pixels: each
// code past the first adds an entry one pixel longer than the string before
// it, so a code spells at most one pixel more than its place in the table,
// and the codes widen with the table up to 12 bits; a clear code starts
// again from single pixels. A code the table cannot hold (past the entry
// being made, or the end code) ends the count, as it ends decoding.
class SpelledPixels {
 public:
  explicit SpelledPixels(int codeSize) : codeSize_(codeSize), clear_(1 << codeSize) { Reset(); }

  // The codes of the stream's next bytes.
  void Feed(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n && !ended_; ++i) {
      bits_ |= static_cast<std::uint32_t>(bytes[i]) << held_;
      held_ += 8;
      while (held_ >= width_ && !ended_) {
        const int width = width_;
        const int code = static_cast<int>(bits_ & ((1u << width) - 1));
        bits_ >>= width;
        held_ -= width;
        Take(code);
      }
    }
  }
  Wide Pixels() const { return pixels_; }

 private:
  void Reset() {
    next_ = clear_ + 2;
    width_ = codeSize_ + 1;
    previous_ = -1;
  }
  int Length(int code) const { return code < clear_ ? 1 : lengths_[static_cast<std::size_t>(code)]; }
  void Take(int code) {
    if (code == clear_) return Reset();
    if (code == clear_ + 1 || code > next_ || (previous_ < 0 && code >= clear_)) {
      ended_ = true;
      return;
    }
    if (previous_ < 0) {
      pixels_ += 1;
      previous_ = code;
      return;
    }
    // The entry made now: the string before and the first pixel of this one
    // (which is that entry itself when the code names it).
    const int made = Length(previous_) + 1;
    pixels_ += static_cast<Wide>(code == next_ ? made : Length(code));
    if (next_ < kTableEntries) {
      lengths_[static_cast<std::size_t>(next_)] = made;
      if (++next_ == (1 << width_) && width_ < kWidestCode) ++width_;
    }
    previous_ = code;
  }

  int codeSize_, clear_;
  std::array<int, kTableEntries> lengths_{};
  int next_ = 0, width_ = 0, previous_ = -1;
  std::uint32_t bits_ = 0;
  int held_ = 0;
  bool ended_ = false;
  Wide pixels_ = 0;
};

// What a frame's codes may take of the file at most: three bytes a pixel
// (codes of 12 bits, a clear code between each two), with their blocks'
// sizes, and a little more.
std::int64_t MostGifCodes(std::int64_t width, std::int64_t height) {
  return Bytes(Product(width, height) * 3 * 256 / 255 + (64 << 10));
}

// A frame's disposal that has the codec keep a copy of the part of its
// screen the frame covers, to put back once the frame was shown.
constexpr int kRestorePrevious = 3;
// The labels of the extensions whose first sub-block the codec reads as
// the block's own bytes: a frame's control block and an application's.
constexpr int kControlLabel = 0xF9, kApplicationLabel = 0xFF;

struct Frame {
  std::array<std::uint8_t, 10> descriptor{};  // as the gate read it, its flags last
  std::int64_t left = 0, top = 0, width = 0, height = 0;
  Wide spelled = 0;  // the pixels its codes spell (counted on judged screens only)
  std::int64_t at = 0;    // its descriptor, whose last byte holds its flags
  std::int64_t data = 0;  // its code size, then its codes' sub-blocks
  std::int64_t end = -1;  // past its last sub-block, -1 where the bytes end first
  int codeSize = 0;
};

// A colour table is given to the codec filled out to 256 entries with its
// first one, so that an index past the table's end reads as that entry, as
// in a BMP (the codec would read it white, or clear where the frame has a
// transparent colour; an independent decoder reads it as the first entry).
// Where the first entry is the transparent colour, the table is given as
// it stands: the codec reads those indices clear, as that entry reads.
// The flags byte that announces the table given.
int FilledTableFlags(int flags, bool fill) { return fill && (flags & 0x80) != 0 ? flags | 7 : flags; }

// The table announced by `flags` at `at`, copied, and filled out where
// asked; false where the bytes end inside it (given as far as they go).
bool GiveColourTable(EncodedBytes& bytes, std::int64_t at, int flags, bool fill, EncodedPicture& picture) {
  const std::int64_t length = ColourTableBytes(flags);
  const Copied table = GiveCopy(bytes, picture, at, length);
  if (table.Size() < length) return false;
  std::string rest;
  for (std::int64_t entry = length / 3; fill && length > 0 && entry < 256; ++entry) rest += table.bytes.substr(0, 3);
  return GiveOwn(picture, rest);
}

// The first frame as the codec is given it: the screen and its table, the
// frame's control block in a defined form (`control`: its first four bytes,
// those it lacks zero; null for none), the frame's descriptor and table,
// its code size, its codes, and a trailer once they end. The screen, the
// descriptor and the code size are the gate's copies of what it judged.
void GiveFirstFrame(EncodedBytes& bytes, const std::array<std::uint8_t, 13>& judgedScreen, const Frame& first,
                    const std::array<std::uint8_t, 4>* control, EncodedPicture& picture) {
  std::array<std::uint8_t, 13> screen = judgedScreen;
  std::array<std::uint8_t, 10> descriptor = first.descriptor;
  const int screenFlags = screen[10], flags = descriptor[9];
  const bool fill = control == nullptr || ((*control)[0] & 1) == 0 || (*control)[3] != 0;
  screen[10] = static_cast<std::uint8_t>(FilledTableFlags(screenFlags, fill));
  descriptor[9] = static_cast<std::uint8_t>(FilledTableFlags(flags, fill));
  if (!GiveOwn(picture, std::string(screen.begin(), screen.end())) ||
      !GiveColourTable(bytes, 13, screenFlags, fill, picture))
    return;
  if (control != nullptr) {
    std::string block("\x21\xF9\x04", 3);
    block.append(control->begin(), control->end());
    if (!GiveOwn(picture, block + '\0')) return;
  }
  if (!GiveOwn(picture, std::string(descriptor.begin(), descriptor.end())) ||
      !GiveColourTable(bytes, first.at + 10, flags, fill, picture) ||
      !GiveOwn(picture, std::string(1, static_cast<char>(first.codeSize))))
    return;
  bytes.GiveStretch(picture, first.data + 1, (first.end < 0 ? bytes.Size() : first.end) - first.data - 1);
  if (first.end >= 0) GiveOwn(picture, ";");
}

// What the frame covers of a width x height screen: its place clipped to it.
Wide CoveredArea(const Frame& f, std::int64_t width, std::int64_t height) {
  const std::int64_t x0 = std::min(f.left, width), y0 = std::min(f.top, height);
  const std::int64_t x1 = std::min(f.left + f.width, width), y1 = std::min(f.top + f.height, height);
  return Product(x1 - x0, y1 - y0);
}

// The sub-blocks from `at`: answers the offset past their end (the empty
// block), feeding the bytes present to `codes` when given; -1 when the
// bytes end first.
std::int64_t WalkSubBlocks(EncodedBytes& bytes, std::int64_t at, SpelledPixels* codes, Wide enough, int& steps) {
  std::uint8_t block[255];
  for (; steps < kMostGifSteps; ++steps) {
    const int size = bytes.Byte(at);
    if (size < 0) return -1;
    if (size == 0) return at + 1;
    if (codes != nullptr && codes->Pixels() < enough) {
      const auto present = static_cast<std::size_t>(std::clamp<std::int64_t>(bytes.Size() - at - 1, 0, size));
      if (bytes.Get(at + 1, present, block)) codes->Feed(block, present);
    }
    at += 1 + size;
  }
  return -1;
}

}  // namespace

void ReadGifHeader(EncodedBytes& bytes, EncodedPicture& picture) {
  // The screen judged from the copy the codec is given.
  std::array<std::uint8_t, 13> screen{};
  if (!bytes.Get(0, screen.size(), screen.data())) {
    picture.damage = "its screen is cut short";
    return;
  }
  const std::int64_t screenWidth = screen[6] | screen[7] << 8, screenHeight = screen[8] | screen[9] << 8;
  const int screenFlags = screen[10];
  std::int64_t at = 13 + ColourTableBytes(screenFlags);
  int steps = 0;
  // The first frame's control block: whether it has one, its first four
  // bytes (those it lacks zero; its flags are the first); whether it is
  // empty, holding no flags byte.
  bool hasControl = false, emptyControl = false;
  std::array<std::uint8_t, 4> control{};
  Frame first;
  int count = 0;
  // The screen, known once the first frame is: a screen without width or
  // height takes the first frame's extent, as the codec decodes onto it.
  std::int64_t width = screenWidth, height = screenHeight;
  bool judged = false;
  while (steps < kMostGifSteps) {
    const int block = bytes.Byte(at);
    if (block == 0x21) {  // an extension: its label, then its sub-blocks
      const int label = bytes.Byte(at + 1), size = bytes.Byte(at + 2);
      // The codec reads the first sub-block of a control or application
      // block as the block's own bytes, as many as its size byte says: with
      // none, it reads the byte after that size as the next sub-block's.
      const bool ownBytes = label == kControlLabel || label == kApplicationLabel;
      // The last control block before the first frame is that frame's,
      // whatever its size: its flags are its first byte, as the codec reads
      // them (its delay and transparent colour come after).
      if (count == 0 && label == kControlLabel) {
        emptyControl = size == 0;
        hasControl = size > 0;
        for (int i = 0; i < 4; ++i) {
          const int byte = i < size ? bytes.Byte(at + 3 + i) : 0;
          control[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::max(byte, 0));
        }
      }
      at = WalkSubBlocks(bytes, ownBytes && size == 0 ? at + 3 : at + 2, nullptr, 0, steps);
      if (at < 0) break;
      continue;
    }
    if (block != 0x2C) break;  // the trailer, or the file cut or ending in something else
    Frame frame;
    if (!bytes.Get(at, frame.descriptor.size(), frame.descriptor.data())) break;
    const auto& d = frame.descriptor;
    frame.left = d[1] | d[2] << 8;
    frame.top = d[3] | d[4] << 8;
    frame.width = d[5] | d[6] << 8;
    frame.height = d[7] | d[8] << 8;
    const int flags = d[9];
    if (count == 0) {
      if (width <= 0) width = frame.left + frame.width;
      if (height <= 0) height = frame.top + frame.height;
      judged = width > 0 && height > 0 && JudgedByItsBytes(static_cast<int>(width), static_cast<int>(height));
    }
    frame.at = at;
    at += 10 + ColourTableBytes(flags);
    frame.data = at;
    if (count == 0 && width > 0 && height > 0) {
      // Sized and shaped: the first frame's codes are read once into the
      // copy, as far as its pixels may take.
      picture.width = static_cast<int>(width);
      picture.height = static_cast<int>(height);
      picture.alpha = hasControl && (control[0] & 1) != 0;
      picture.codecBits = 32;
      bytes.HoldCopy(at, MostGifCodes(frame.width, frame.height), picture);
      if (!picture.damage.empty()) return;
    }
    const int codeSize = bytes.Byte(at++);
    if (codeSize < 0) break;
    // Only the first frame's codes are counted: it is the one decoded.
    // Codes of 2 to 12 bits; a stream of another code size spells nothing.
    SpelledPixels codes(std::clamp(codeSize, 1, kWidestCode - 1));
    const bool counted = count == 0 && judged && codeSize >= 1 && codeSize < kWidestCode;
    const std::int64_t next =
        WalkSubBlocks(bytes, at, counted ? &codes : nullptr, Product(frame.width, frame.height), steps);
    frame.spelled = counted ? codes.Pixels() : 0;
    frame.codeSize = codeSize;
    frame.end = next;
    if (count++ == 0) first = frame;
    if (next < 0) break;
    at = next;
  }
  // A file of more sub-blocks than the walk takes before its first frame,
  // or in it where its codes are counted, may be whole.
  const bool walkedOut = steps >= kMostGifSteps;
  constexpr const char* kMoreBlocks = "it has more blocks than this program reads";
  if (count == 0) {
    if (walkedOut)
      PastBound(picture, Bound::kParts, kMoreBlocks);
    else
      picture.damage = "it holds no picture";
    return;
  }
  if (width <= 0 || height <= 0) {
    picture.damage = "its screen has no size";
    return;
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.frames = count;
  // An empty control block has no flags of its own: the codec would take
  // whatever bytes it read last in their place.
  if (emptyControl) {
    picture.damage = "its first frame's control block is empty";
    return;
  }
  // A pixel is a palette index of at most 8 bits: wider codes would spell
  // indices the codec cuts to their low bits.
  if (first.codeSize > 8) {
    picture.damage = "its codes are wider than its pixels";
    return;
  }
  // The codec decodes onto a screen of its own, which is copied into ours;
  // a transparent colour of the first frame gives it alpha.
  picture.alpha = hasControl && (control[0] & 1) != 0;
  picture.codecBits = 32;
  // A first frame to be restored to what lay under it once shown has the
  // codec copy its part of the screen before decoding it. The codec shows
  // it and stops: it is given the frame marked to stay, its pixels the same.
  if ((control[0] >> 2 & 7) == kRestorePrevious) control[0] = static_cast<std::uint8_t>(control[0] & ~(7 << 2));
  GiveFirstFrame(bytes, screen, first, hasControl ? &control : nullptr, picture);
  if (!judged) return;
  // The frame read must be spelt by its codes; the screen around it is
  // canvas, of which no more than kFreeCanvasPixels may lie beyond what
  // that frame covers of it.
  if (first.spelled < Product(first.width, first.height) && walkedOut)
    PastBound(picture, Bound::kParts, kMoreBlocks);
  else if (first.spelled < Product(first.width, first.height))
    picture.damage = "its data is too short for its size";
  else if (Product(width, height) > CoveredArea(first, width, height) + static_cast<Wide>(kFreeCanvasPixels))
    PastBound(picture, Bound::kCanvas,
              "its screen is larger than its first frame covers by more than this program reads");
}

}  // namespace platform::detail
