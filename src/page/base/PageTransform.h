#pragma once
// What a shape is told when it draws: the renderer's page transform and the
// size record of one object's drawing.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/drawing/WinTypes.h"

namespace imaging {
class DrawnRows;
}

namespace page {

// Drawing modes of the page renderer, also read by the shapes.
enum DrawMode : int {
  kDrawScreen = 0,
  kDrawScreenResizing = 1,  // a resize drag runs: 3D shapes reuse their last image
  kDrawScreenRotating = 2,  // a rotation drag runs: 3D shapes draw a silhouette
  kDrawExport = 4,          // image export and picture copy
  kDrawPrint = 5,
};

// Page to window: window = page × scale + origin.
struct PageTransform {
  double originX = 0.0;
  double originY = 0.0;
  double scale = 1.0;
  double scaleX = 1.0;  // equal to scale in every mode
  double scaleY = 1.0;
  int mode = kDrawScreen;
  // On screen, the target pixels panel frames keep their masks for (the
  // window, when only a part of it is drawn); empty: the whole target.
  platform::RECT frameArea{};

  void Reset() {
    scale = scaleX = scaleY = 1.0;
    mode = kDrawScreen;
  }
};

// Where a vector shape drawn as a stroke alone put its pixels: none farther
// than `reach` from the polyline through `points` (pixels of the work
// picture) but around its corners, where `corners` (one for each point,
// or none) may name a farther reach (a mitre's). `known` stays false for
// a shape that fills, draws arrowheads or draws otherwise.
struct SInk {
  bool known = false;
  std::vector<platform::POINT> points;
  int reach = 0;
  std::vector<int> corners;
};

// One object's drawing: its box at the drawing scale, the scale itself (the
// zoom times the supersampling factor), and the box's angle (radians) and
// margin (page pixels).
struct SDrawSize {
  double width = 0.0;
  double height = 0.0;
  double angle = 0.0;
  double margin = 0.0;
  double scale = 1.0;
  double zoom = 1.0;
  int mode = kDrawScreen;
  // Where the work picture starts in the whole picture, in work pixels: a
  // shape that draws parts (SFig::DrawsParts) draws only what falls inside
  // the work picture from there.
  int cutX = 0;
  int cutY = 0;
  bool isPart = false;  // the work picture may be smaller than the whole
  // On the screen, the window's size: the most of the whole picture a part
  // of it shows (empty elsewhere).
  platform::SIZE window{};
  // When set, a shape drawn on a key colour leaves the key's pixels as they
  // are and puts the key here, for the caller to make them transparent as
  // it shrinks the picture; left empty by other shapes.
  std::optional<std::uint32_t>* keyLeft = nullptr;
  // When set, every pixel of the work picture is this key colour, opaque,
  // already: a shape that would fill it with that key first need not.
  std::optional<std::uint32_t> keyFilled;
  // When set (with keyLeft), and the work picture is not filled with the
  // key already, only these rectangles of it (work pixels; none at all when
  // empty) are filled with the key: the shape draws nothing outside them (a
  // stroke drawn alone, in its pieces: SFig2D::DrawnInk), and the caller
  // reads nothing else of the picture.
  const std::vector<platform::RECT>* keyOnly = nullptr;
  // When set (with keyLeft), a shape that knows where it draws says so here
  // (imaging::DrawnRows::Bound and the Add calls), in work pixels: the
  // shrink then reads only there. Left as it is, every pixel is read.
  imaging::DrawnRows* drawnRows = nullptr;
};

}  // namespace page
