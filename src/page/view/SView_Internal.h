#pragma once
// Private to the page renderer: what it asks of a page's container
// structure (groups and panel frames own the objects that follow them and
// name them in parentId).
#include <cstdint>
#include <vector>

#include "page/model/SDoc.h"
#include "page/view/SView.h"

namespace page::view_detail {

// How an object's shape draws, which tells where and how often it may be
// drawn.
enum class DrawnBy {
  // Vector shapes, text and pictures: from their own data into their own
  // work pictures (each thread with fonts of its own), on any thread.
  kOwnData,
  // Figures (3D shapes): through state the program shares, on the
  // caller's thread, rendered afresh for every drawing (their pictures
  // never stay).
  kFigures,
  // No shape of its own (a group's, the page's root): on the caller's
  // thread.
  kNothing,
};
DrawnBy HowDrawn(const SObj& object);

// The containers of a page's objects, by list index, read once a drawing
// or a hit test: every walk through them is then a step per level.
struct PageStructure {
  // Panel frames nested in this many frames that keep masks keep none of
  // their own (each mask is the window's size).
  static constexpr int kDeepestMasks = 32;

  PageStructure() = default;
  explicit PageStructure(const SDoc& doc) { Read(doc); }
  // Reads the page's structure again into the same memory.
  void Read(const SDoc& doc);
  std::vector<int> parent;     // the container's index; -1 at the top
  std::vector<int> rangeEnd;   // the last object nested below it, or itself
  std::vector<const STrim*> crop;  // the panel frame that clips it, or null
  std::vector<int> cropIndex;      // that frame's object's index, or -1
  std::vector<bool> keepsMask;     // a panel frame that keeps a mask
  std::vector<int> masksAbove;     // the frames above it keeping masks
};

// The background of a page drawn off the screen, put down a tile at a time
// just before the first object's picture is blended onto it, a band of
// rows after the other (BlendOnto): the tile is then still in the cache for
// the blend, not filled, written back to memory and read from it again.
// What no picture reaches is filled at the end; every pixel gets the
// background before any blend, as a fill of the whole page first gives it.
class LaterBackground {
 public:
  LaterBackground(platform::Image& image, platform::Bgra pixel);
  // The picture from its pixel `from` on blended ("source over") onto
  // `place` of the page, whose tiles are filled first where they are not
  // yet: on this thread. Through the mask, when given, whose top-left lies
  // at `maskAt` on the page (platform::AlphaBlendBitsThroughMask).
  void BlendOnto(const platform::RECT& place, const platform::Image& picture, platform::POINT from = {0, 0},
                 const platform::Image* mask = nullptr, platform::POINT maskAt = {0, 0});
  // Every tile not filled yet, on the worker threads.
  void All();
  // The image holds its background everywhere already (objects drawn onto
  // a page drawn before): no tile is filled.
  void Covered();

 private:
  static constexpr int kTileRows = 32;
  static constexpr int kTileColumns = 256;
  // The tiles of a band of rows and of columns [left, right) not filled
  // yet.
  void Cover(int band, int left, int right);
  platform::Image& image_;
  int columns_;                      // tiles across the page
  std::vector<std::uint8_t> row_;    // a tile's row of the background
  std::vector<std::uint8_t> filled_;
};

// Exports, prints and pictures made of objects draw shapes at their own
// large size: when such a drawing ends, nothing of that size stays in the
// work pictures (the page's picture is the caller's) and the allocator
// gives the memory back.
class ReleaseWorkAfterwards {
 public:
  ReleaseWorkAfterwards(SView& view, bool release) : view_(view), release_(release) {}
  ~ReleaseWorkAfterwards();
  ReleaseWorkAfterwards(const ReleaseWorkAfterwards&) = delete;
  ReleaseWorkAfterwards& operator=(const ReleaseWorkAfterwards&) = delete;

 private:
  SView& view_;
  bool release_;
};

}  // namespace page::view_detail
