#pragma once
// Small shapes' pictures kept from their drawings with all that made them:
// a redraw of a page of many small shapes paints their pictures instead of
// stroking each outline again, and shapes alike (the dots of a halftone,
// the marks of a pattern, in any colours) share one wherever they lie.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/SoftEdges.h"
#include "page/base/KeptStore.h"
#include "platform/drawing/Image.h"
#include "platform/drawing/WinTypes.h"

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

// Everything the finished picture of a vector shape with its effects is
// made of: the shape's kind and its outline as drawn, its values, its size
// record and the size of its whole picture, and the object it is. Not
// where the shape lies (its picture is drawn centred on its pixel, the
// same wherever that is), nor which part of it shows: a store kept by this
// key holds the part the window last showed, with its place.
struct SKeptEffectKey {
  // The object drawn: shapes alike in different places each keep the part
  // their windows show.
  std::uintptr_t object = 0;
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
  platform::RECT whole{};
  bool operator==(const SKeptEffectKey&) const = default;
};

struct SKeptEffectKeyHash {
  std::size_t operator()(const SKeptEffectKey& key) const;
};

// The finished pictures of what the window last showed of vector shapes
// and texts whose effects read far around it (a large blur or shadow on
// the screen at a high zoom) or that are drawn large (a panel's background,
// a shadowed shape or outlined word across a zoomed window), each with its
// place in the whole picture: a redraw of the same window paints the
// picture kept instead of drawing the shape and working its effects out
// again, and a scroll copies what it showed before and works out only the
// strip it shows anew.
class SKeptEffectPictures : public KeptStore<SKeptEffectKey, SKeptEffectKeyHash> {
 public:
  // A window's pictures: a few of them at the largest window.
  static constexpr long long kLargestPixels = 4096LL * 4096;
  static constexpr std::size_t kAllBytes = std::size_t{64} << 20;

  explicit SKeptEffectPictures(std::size_t roomBytes = kAllBytes) : KeptStore(roomBytes, kLargestPixels) {}

  static SKeptEffectPictures& Shared();
};

// The column sums of far shadows' blurs at the last row their windows drew
// (imaging::ShadowSums), kept by their shapes' finished pictures' keys
// beside the alphas the shadows are made of: the strip a scroll shows next
// slides them on from there instead of summing the blur's window anew. A
// few for the program, each of the columns and rows a window's shadow
// reads; the least recently kept go first.
class SKeptShadowSums {
 public:
  static constexpr std::size_t kMostCount = 32;
  static constexpr std::size_t kAllBytes = std::size_t{16} << 20;

  SKeptShadowSums() = default;
  SKeptShadowSums(const SKeptShadowSums&) = delete;
  SKeptShadowSums& operator=(const SKeptShadowSums&) = delete;

  // The sums kept for the key, taken out of the store to be used; empty
  // sums when none are kept.
  imaging::ShadowSums Take(const SKeptEffectKey& key);
  // Keeps the sums for the key (in place of any kept for it) when they are
  // not empty and fit.
  void Keep(const SKeptEffectKey& key, imaging::ShadowSums sums);
  void Forget();
  std::size_t Count() const;
  std::size_t Bytes() const;
  // The rows the sums kept last were summed with (ShadowSums::RowsSummed).
  int LastRowsSummed() const;

  static SKeptShadowSums& Shared();

 private:
  struct Entry {
    SKeptEffectKey key;
    std::size_t hash = 0;
    imaging::ShadowSums sums;
    std::size_t bytes = 0;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;  // the newest last
  std::size_t bytes_ = 0;
  int lastRowsSummed_ = 0;
};

// What a 3D shape's picture scaled to the zoom is made of: the shape's
// picture (`picture`, a number no other shape's picture has, and `serial`,
// which each render of it changes), where it is scaled to (`into`, whole
// picture pixels) and the whole picture's size. Not which part of it: a
// store kept by this key holds the part the window last showed, with its
// place.
struct SKeptFigureKey {
  std::uint64_t picture = 0, serial = 0;
  platform::RECT into{};
  platform::SIZE whole{};
  bool operator==(const SKeptFigureKey&) const = default;
};

struct SKeptFigureKeyHash {
  std::size_t operator()(const SKeptFigureKey& key) const;
};

// The parts of 3D shapes' pictures scaled to the zoom that windows last
// showed, each with its place in the whole picture: a redraw copies what
// shows, a scroll copies what it showed before and scales only the strip
// it shows anew. A shape keeps one part at a time, and lets it go when it
// renders again or goes.
class SKeptFigureParts : public KeptStore<SKeptFigureKey, SKeptFigureKeyHash> {
 public:
  static constexpr long long kLargestPixels = 4096LL * 4096;
  static constexpr std::size_t kAllBytes = std::size_t{64} << 20;

  explicit SKeptFigureParts(std::size_t roomBytes = kAllBytes) : KeptStore(roomBytes, kLargestPixels) {}

  static SKeptFigureParts& Shared();
};

// Copies the pixels two pictures of one depth (32 or 8 bits) lying at
// `fromPlace` and `toPlace` of one whole picture have in common from the
// first to the second.
void CopyCommonPart(const platform::Image& from, const platform::RECT& fromPlace, platform::Image& to,
                    const platform::RECT& toPlace);

// Draws a piece (whole picture pixels) of a picture into a picture of the
// piece's size: 0, or a negative result code.
using PieceDrawer = std::function<int(const platform::RECT& piece, platform::Image& out)>;

// The part `part` of a whole picture into `into` (32-bit or 8-bit, of the
// part's size): what `kept` (null: nothing; of into's depth), lying at
// `keptPlace` in the whole picture, holds of it copied, and only the rest
// drawn by `draw`, a piece at a time (the rows above and below what is
// copied and the pixels beside it) into `pieceWork`, whose memory is kept
// for the next pieces. 0, or draw's negative result code, or
// kResultNoMemory.
int DrawByWayOfKept(const platform::Image* kept, const platform::RECT& keptPlace, const platform::RECT& part,
                    platform::Image& into, platform::Image& pieceWork, const PieceDrawer& draw);

// The same for a picture that lies at `keptPlace` and is moved, within its
// own memory, to lie at `part` (of any size; 32-bit or 8-bit): what both
// hold shifted in place, the rest drawn by `draw`. A window scrolled then
// costs the strip it shows anew, and no second picture; scrolled straight
// up or down, what stays is not even moved (the picture's top row is, in
// its memory: Image::MoveTopRow). A picture that
// grows past its memory takes memory for `roomBytes` (the most a part of
// it may come to) at once, so that a shape scrolling into the window does
// not copy its picture again at each step.
int ShiftKeptInPlace(platform::Image& picture, const platform::RECT& keptPlace, const platform::RECT& part,
                     platform::Image& pieceWork, const PieceDrawer& draw, std::size_t roomBytes = 0);

// The bytes of the largest part of a whole picture `whole` in size that a
// window `window` in size shows, at `bpp` bits a pixel (none for an empty
// window).
std::size_t LargestPartBytes(platform::SIZE whole, platform::SIZE window, int bpp);

// Puts out every picture the program's stores keep (each store's room back
// to what it starts with): what is drawn next finds nothing drawn before.
void ForgetKeptPictures();

}  // namespace page
