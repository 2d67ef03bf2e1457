#pragma once
// Where and how an object's picture is drawn at a transform: the one
// account that drawing (SObj::Draw), the area a panel frame's mask is made
// for (SObj::PictureArea), the work memory of a drawing (SObj::WorkBytes)
// and the kept pictures' keys all read. SObj::PlanPicture makes it.
#include <cstddef>

#include "page/base/SPoint.h"
#include "platform/drawing/WinTypes.h"

namespace page {

// How far, in pixels at the zoom, a pixel of the picture comes out of the
// shape's drawing to its left, above it, to its right and below it: what
// the effects read around the pixels they work out, and what a part of the
// drawing needs around them to be that part of the whole.
struct PictureReach {
  long long left = 0, top = 0, right = 0, bottom = 0;
  long long Most() const;
  PictureReach operator+(const PictureReach& more) const {
    return {left + more.left, top + more.top, right + more.right, bottom + more.bottom};
  }
};

// The pixels a drawing is for: the target's (empty: the picture is not put
// on a target, as exports of single objects do), the window's (the
// target's, or all of the window when the target is a part of it), and
// those a panel frame's mask is made for.
struct PictureWhere {
  platform::RECT target{};
  platform::RECT window{};
  platform::RECT mask{};
};

struct PicturePlan {
  enum class Kind {
    kNothing,     // nothing is drawn
    kVectorPart,  // a vector drawing of the part of the turned box's extent
    kRasterPart,  // a picture not turned: the part of its box
    kTurnedPart,  // a turned picture on the screen: the part of its turned picture
    kTurnedWhole, // a turned picture made whole
    kRendered,    // a 3D shape rendered at the size drawn, the whole extent
    kRenderedPart, // a 3D shape on the screen: the part of its picture scaled to the zoom
    kWhole,       // any other shape drawn whole
  };
  Kind kind = Kind::kNothing;
  int factor = 1;  // supersampling of the drawing (rendered shapes do their own)
  double zoom = 1;
  SPoint box, extent;  // the object's box and its turned extent at the zoom
  bool onScreen = false;
  bool keepsMask = false;   // a panel frame that keeps its mask
  bool fillForced = false;  // ... whose fill draws only for its mask
  // The whole picture's size, and where its top-left pixel lies in the
  // target. A shape drawn whole other ways (kWhole) may make a smaller one,
  // centred alike.
  platform::SIZE whole{};
  platform::POINT at{};
  // What the effects read around the pixels they work out.
  PictureReach reach;
  // The part of the whole picture drawn (all of it when the picture is
  // drawn whole), and the pixels the effects work out, in whole picture
  // pixels.
  platform::RECT part{};
  platform::RECT shown{};

  bool Draws() const { return kind != Kind::kNothing; }
  bool DrawsPart() const {
    return kind == Kind::kVectorPart || kind == Kind::kRasterPart || kind == Kind::kTurnedPart ||
           kind == Kind::kRenderedPart;
  }
  bool IsPart() const { return part.Width() != whole.cx || part.Height() != whole.cy; }
  // The whole picture in the target.
  platform::RECT WholeInTarget() const;
  // About the bytes of work pictures the drawing takes: the supersampled
  // drawing of the part (in bands of rows past kBandBytes), the part
  // itself, and the effects' picture of what shows.
  std::size_t Bytes() const;

  // A supersampled vector drawing larger than this many bytes is drawn a
  // band of rows at a time.
  static constexpr std::size_t kBandBytes = std::size_t{8} << 20;
};

}  // namespace page
