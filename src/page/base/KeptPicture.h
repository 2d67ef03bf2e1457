#pragma once
// Small shapes' pictures kept from their drawings with all that made them:
// a redraw of a page of many small shapes paints their pictures instead of
// stroking each outline again, and shapes alike (the dots of a halftone,
// the marks of a pattern, in any colours) share one wherever they lie.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "page/base/KeptStore.h"
#include "platform/Image.h"
#include "platform/WinTypes.h"

namespace page {

// Everything a plain rectangle's or oval's coverage is made of: the shape
// kind, its size record, the work picture's part, and the values its
// outline is drawn with but its colours (whether line and fill are of one
// colour only: its coverage tells them apart otherwise). Not where the
// shape lies: its picture is drawn centred on its pixel, the same wherever
// that is.
struct SKeptPictureKey {
  int kind = 0;
  double width = 0, height = 0, angle = 0, margin = 0, scale = 0;
  int cutX = 0, cutY = 0, workWidth = 0, workHeight = 0, factor = 0;
  bool isPart = false, vectorOnly = false, oneColour = false;
  int lineColorMode = 0, fillColorMode = 0, lineWidth = 0, lineStyle = 0, pathFlags = 0, arrow = 0;
  bool operator==(const SKeptPictureKey&) const = default;
};

struct SKeptPictureKeyHash {
  std::size_t operator()(const SKeptPictureKey& key) const;
};

// A shrunk shape's coverage: for each pixel, how many of the factor × factor
// work pixels it is shrunk from the line takes (blue byte) and the fill
// (green byte); the rest hold the key. It makes the shape's picture in any
// colours as the keyed shrink makes it: each channel the sum over the work
// pixels (the key's as 0, the others opaque) divided by factor², rounded
// down.
//
// The coverage of a keyed work picture drawn in the line and fill colours;
// false when a work pixel holds another colour, or the sizes do not fit.
bool CountCoverage(const platform::Image& work, int factor, std::uint32_t key, std::uint32_t line, std::uint32_t fill,
                   platform::Image& coverage);
// Paints the coverage in the colours into `picture`, of the coverage's size
// (false, nothing painted, when it is not).
bool PaintCoverage(const platform::Image& coverage, int factor, std::uint32_t line, std::uint32_t fill,
                   platform::Image& picture);
// Whether the coverage painted in the colours is the picture.
bool CoveragePaints(const platform::Image& coverage, int factor, std::uint32_t line, std::uint32_t fill,
                    const platform::Image& picture);

// The kept coverages of small shapes (KeptStore: found by their whole key,
// the least recently used of earlier passes going when the room is full).
class SKeptPictures : public KeptStore<SKeptPictureKey, SKeptPictureKeyHash> {
 public:
  // Pictures no larger than this many pixels are kept.
  static constexpr int kLargestPixels = 64 * 64;
  // Room for this many bytes of them in all (the program's store) to start
  // with, growing to what a screen drawing needs up to kMostBytes: a whole
  // page of 100,000 small shapes shown at once.
  static constexpr std::size_t kAllBytes = std::size_t{64} << 20;
  static constexpr std::size_t kMostBytes = std::size_t{512} << 20;

  explicit SKeptPictures(std::size_t roomBytes = kAllBytes) : KeptStore(roomBytes, kLargestPixels) {}

  // The store every page's drawing uses: one per program, so that its
  // bound holds for all pages together.
  static SKeptPictures& Shared();
};

// Everything the finished picture of a vector shape's part with its
// effects is made of: the shape's kind and its outline as drawn, its
// values, its size record, and the part of the whole picture drawn and the
// pixels that show (whole picture pixels). Not where the shape lies: its
// picture is drawn centred on its pixel, the same wherever that is.
struct SKeptEffectKey {
  int kind = 0;
  // A text's stored record (its words, face, settings and place): what its
  // picture is made of, as the outline is a vector shape's (empty for them).
  std::string record;
  std::vector<platform::POINT> outline;
  int outlineCount = 0;
  int strokeWidth = 0;
  std::array<int, 22> values{};
  double width = 0, height = 0, angle = 0, margin = 0, scale = 0, zoom = 0;
  int factor = 0, mode = 0;
  bool vectorOnly = false;
  platform::RECT whole{}, part{}, shown{};
  bool operator==(const SKeptEffectKey&) const = default;
};

struct SKeptEffectKeyHash {
  std::size_t operator()(const SKeptEffectKey& key) const;
};

// The finished pictures of what shows of vector shapes and texts whose
// effects read far around it (a large blur or shadow on the screen at a
// high zoom) or that are drawn large (a shadowed shape or outlined word
// across a zoomed window): a redraw of the same window paints the picture
// kept instead of drawing the shape and working its effects out again.
class SKeptEffectPictures : public KeptStore<SKeptEffectKey, SKeptEffectKeyHash> {
 public:
  // A window's pictures: a few of them at the largest window.
  static constexpr long long kLargestPixels = 4096LL * 4096;
  static constexpr std::size_t kAllBytes = std::size_t{64} << 20;

  explicit SKeptEffectPictures(std::size_t roomBytes = kAllBytes) : KeptStore(roomBytes, kLargestPixels) {}

  static SKeptEffectPictures& Shared();
};

}  // namespace page
