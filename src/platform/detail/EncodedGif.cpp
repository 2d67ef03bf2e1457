// GIF: the screen, then every block walked to the trailer: each frame's
// place and size, and, on a screen large enough to be judged, the pixels
// its codes spell, counted as a decoder counts them. The screen is judged
// by what the frames' data covers of it: each frame clipped to the screen,
// overlapping frames counted once.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/detail/EncodedBytes.h"

namespace platform::detail {
namespace {

// The sub-blocks of a GIF walked at most.
constexpr int kMostGifSteps = 1 << 20;
// The frames whose cover of the screen is counted, at most: animations hold
// a few thousand; the later ones of a file of more cover where the first
// ones did.
constexpr std::size_t kMostCoveringFrames = std::size_t{1} << 16;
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

// The bytes of the colour table a flags byte announces.
std::int64_t ColourTableBytes(int flags) { return (flags & 0x80) != 0 ? 3 * (std::int64_t{2} << (flags & 7)) : 0; }

struct Frame {
  std::int64_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  Wide spelled = 0;  // the pixels its codes spell (counted on judged screens only)
};

// A rectangle of the screen, [x0, x1) x [y0, y1).
struct Box {
  std::int64_t x0, y0, x1, y1;
};

// The area of the union of the boxes: a sweep across x over the boxes'
// edges, a tree over their y coordinates counting how deep each stretch
// is covered and how much of each node's stretch is.
Wide UnionArea(const std::vector<Box>& boxes) {
  std::vector<std::int64_t> ys;
  for (const Box& b : boxes) ys.insert(ys.end(), {b.y0, b.y1});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  if (ys.size() < 2) return 0;
  struct Edge {
    std::int64_t x;
    int from, to, change;
  };
  std::vector<Edge> edges;
  const auto at = [&](std::int64_t y) { return static_cast<int>(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin()); };
  for (const Box& b : boxes) {
    edges.push_back({b.x0, at(b.y0), at(b.y1), 1});
    edges.push_back({b.x1, at(b.y0), at(b.y1), -1});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.x < b.x; });
  const int stretches = static_cast<int>(ys.size()) - 1;
  std::vector<int> depth(static_cast<std::size_t>(4 * stretches));
  std::vector<std::int64_t> covered(depth.size());
  // Adds `change` over the stretches [from, to) below node (lo, hi).
  const auto add = [&](auto&& self, int node, int lo, int hi, int from, int to, int change) -> void {
    if (to <= lo || hi <= from) return;
    const auto n = static_cast<std::size_t>(node);
    if (from <= lo && hi <= to) {
      depth[n] += change;
    } else {
      const int mid = (lo + hi) / 2;
      self(self, 2 * node + 1, lo, mid, from, to, change);
      self(self, 2 * node + 2, mid, hi, from, to, change);
    }
    covered[n] = depth[n] > 0 ? ys[static_cast<std::size_t>(hi)] - ys[static_cast<std::size_t>(lo)]
                 : hi - lo == 1 ? 0
                                : covered[2 * n + 1] + covered[2 * n + 2];
  };
  Wide area = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i > 0) area += Product(covered[0], edges[i].x - edges[i - 1].x);
    add(add, 0, 0, stretches, edges[i].from, edges[i].to, edges[i].change);
  }
  return area;
}

// What the frames' data covers of a width x height screen: the union of
// their places clipped to it (a frame spelt short covers its rows down to
// the last it reaches; an interlaced one may reach any of its rows), and no
// more than the pixels each spells there.
Wide CoveredArea(const std::vector<Frame>& frames, std::int64_t width, std::int64_t height) {
  std::vector<Box> boxes;
  Wide spelled = 0;
  for (const Frame& f : frames) {
    if (f.width <= 0 || f.height <= 0) continue;
    std::int64_t rows = f.height;
    if (!f.interlaced && f.spelled < Product(f.width, f.height))
      rows = static_cast<std::int64_t>((f.spelled + static_cast<Wide>(f.width) - 1) / static_cast<Wide>(f.width));
    const Box box{std::min(f.left, width), std::min(f.top, height), std::min(f.left + f.width, width),
                  std::min(f.top + rows, height)};
    if (box.x1 <= box.x0 || box.y1 <= box.y0) continue;
    spelled += std::min(f.spelled, Product(box.x1 - box.x0, box.y1 - box.y0));
    boxes.push_back(box);
  }
  return std::min(spelled, UnionArea(boxes));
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
  int count = 0;
  std::vector<Frame> frames;  // on a judged screen: those whose cover counts
  // The screen, known once the first frame is: a screen without width or
  // height takes the first frame's extent, as the codec decodes onto it.
  std::int64_t width = screenWidth, height = screenHeight;
  bool judged = false;
  while (steps < kMostGifSteps) {
    const int block = bytes.Byte(at);
    if (block == 0x21) {  // an extension: its label, then its sub-blocks
      // A transparent colour before the first frame gives it alpha.
      if (count == 0 && bytes.Byte(at + 1) == 0xF9 && bytes.Byte(at + 2) >= 4 && bytes.Byte(at + 3) >= 0)
        transparentFirst = (bytes.Byte(at + 3) & 1) != 0;
      at = WalkSubBlocks(bytes, at + 2, nullptr, 0, steps);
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
    frame.interlaced = (flags & 0x40) != 0;
    if (count == 0) {
      if (width <= 0) width = frame.left + frame.width;
      if (height <= 0) height = frame.top + frame.height;
      judged = width > 0 && height > 0 && JudgedByItsBytes(static_cast<int>(width), static_cast<int>(height));
    }
    at += 10 + ColourTableBytes(flags);
    const int codeSize = bytes.Byte(at++);
    if (codeSize < 0) break;
    // Codes of 2 to 12 bits; a stream of another code size spells nothing.
    SpelledPixels codes(std::clamp(codeSize, 1, kWidestCode - 1));
    const bool counted = judged && codeSize >= 1 && codeSize < kWidestCode && frames.size() < kMostCoveringFrames;
    const std::int64_t next =
        WalkSubBlocks(bytes, at, counted ? &codes : nullptr, Product(frame.width, frame.height), steps);
    frame.spelled = counted ? codes.Pixels() : 0;
    if (count++ == 0) first = frame;
    if (judged && frames.size() < kMostCoveringFrames) frames.push_back(frame);
    if (next < 0) break;
    at = next;
  }
  if (count == 0) {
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
  // The codec decodes onto a screen of its own, which is copied into ours.
  picture.alpha = transparentFirst;
  picture.codecBits = 32;
  if (!judged) return;
  // The frame read must be spelt by its codes; the screen around it is
  // canvas, of which no more than kFreeCanvasPixels may lie beyond what the
  // frames' data covers.
  if (first.spelled < Product(first.width, first.height))
    picture.damage = "its data is too short for its size";
  else if (Product(width, height) > CoveredArea(frames, width, height) + static_cast<Wide>(kFreeCanvasPixels))
    picture.damage = "its screen is larger than its pictures cover";
}

}  // namespace platform::detail
