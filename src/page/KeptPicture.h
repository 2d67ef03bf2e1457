#pragma once
// Small shapes' pictures kept from their drawings with all that made them:
// a redraw of a page of many small shapes paints their pictures instead of
// stroking each outline again, and shapes alike (the dots of a halftone,
// the marks of a pattern, in any colours) share one wherever they lie.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/Image.h"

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

// The kept pictures (coverages, for the shapes), found by their whole key; safe to use from several
// drawing threads at once. A picture found stays alive for its finder
// while it copies it, even when the store lets it go meanwhile.
//
// When the room is full, the picture used least recently goes for a new
// one, unless it was used in the current pass (a page's drawing): a page
// whose pictures do not all fit then keeps those it drew first from one
// redraw to the next, rather than each redraw putting out the pictures the
// rest of it is about to use. After a change of zoom the pictures of the
// zoom before are the first to go.
class SKeptPictures {
 public:
  // Pictures no larger than this many pixels are kept.
  static constexpr int kLargestPixels = 64 * 64;
  // Nor more than this many bytes of them in all (the program's store).
  static constexpr std::size_t kAllBytes = std::size_t{64} << 20;
  // The bytes a kept picture takes besides its pixels, counted in the room.
  static constexpr std::size_t kEntryBytes = 256;

  explicit SKeptPictures(std::size_t roomBytes = kAllBytes) : room_(roomBytes) {}
  SKeptPictures(const SKeptPictures&) = delete;
  SKeptPictures& operator=(const SKeptPictures&) = delete;

  // The store every page's drawing uses: one per program, so that its
  // bound holds for all pages together.
  static SKeptPictures& Shared();

  // The picture kept for the key, or null.
  std::shared_ptr<const platform::Image> Find(const SKeptPictureKey& key);
  // Keeps a copy of the picture for the key when it is small, 32-bit and
  // room can be made for it; a picture kept for the key already stays.
  void Keep(const SKeptPictureKey& key, const platform::Image& picture);
  // Starts a new pass: pictures used before it may go for new ones.
  void NextPass();
  void Forget();

  std::size_t Bytes() const;
  std::size_t Count() const;

 private:
  struct Entry {
    SKeptPictureKey key;
    std::shared_ptr<const platform::Image> picture;
    std::size_t bytes = 0;
    unsigned pass = 0;
  };
  // Whether room was made for `bytes` more; the caller holds the lock.
  bool MakeRoom(std::size_t bytes);

  const std::size_t room_;
  mutable std::mutex mutex_;
  // The most recently used first.
  std::list<Entry> used_;
  std::unordered_map<SKeptPictureKey, std::list<Entry>::iterator, SKeptPictureKeyHash> byKey_;
  std::size_t bytes_ = 0;
  unsigned pass_ = 0;
};

}  // namespace page
