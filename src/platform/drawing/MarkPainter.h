#pragma once
// Small opaque marks (boxes, ellipses, lines of one pen) on a picture,
// drawn with exactly the pixels a Dc draws for the same calls, but where
// the picture allows it straight into its memory: a mark costs the pixels
// it covers, not a trip through Qt's painter (a redraw of 100,000 selected
// shapes draws a million marks). What the memory cannot give the same way
// (wide pens, lines reaching far past the picture, ellipses cut by its
// edge, pictures other than opaque 32-bit ones) goes through the Dc.
//
// A mark wholly outside the picture costs a comparison; the same box or
// ellipse drawn again over itself, with nothing between, is drawn once
// (what an object far smaller than a pixel asks: its corner marks all
// fall on one pixel).
#include <memory>
#include <span>
#include <vector>

#include "platform/drawing/Dc.h"
#include "platform/drawing/Image.h"
#include "platform/drawing/WinTypes.h"

namespace platform {

class MarkPainter {
 public:
  // Every mark through `dc`, with the raster operation it has.
  explicit MarkPainter(Dc& dc);
  // Marks on `image`, which `dc` draws on, with the copy operation: into
  // its memory where that gives the dc's pixels, through `dc` elsewhere.
  MarkPainter(Image& image, Dc& dc);
  // Draws the lines still gathered.
  ~MarkPainter();
  MarkPainter(const MarkPainter&) = delete;
  MarkPainter& operator=(const MarkPainter&) = delete;

  // The pixels marks can reach.
  RECT Bounds() const { return bounds_; }
  // Whether marks go into the picture's memory (else each through the dc,
  // whatever it covers).
  bool Direct() const { return image_ != nullptr; }

  // A line from a to b with a pen `width` pixels wide (1: the one-pixel
  // pen, which leaves out one end pixel): gathered while the pen stays,
  // then drawn as one Dc::Segments call with the pen, the dc's current
  // position left at the last end.
  void Line(POINT a, POINT b, int width, COLORREF colour);
  // Draws the gathered lines now.
  void Flush();
  // The rectangle filled with `fill`, then its one-pixel frame in `frame`
  // (Dc::FillRect, then Dc::FrameRect).
  void Box(const RECT& rect, COLORREF frame, COLORREF fill);
  // The rectangle's ellipse filled with `brush` and outlined with a
  // one-pixel solid pen of `pen` (Dc::Ellipse).
  void Ellipse(const RECT& rect, COLORREF pen, COLORREF brush);

 private:
  struct Stamp;
  enum class Kind { kNone, kBox, kEllipse };
  // The one-pixel line from a to b into the memory, or through the dc
  // when it reaches far past the picture.
  void OneLine(POINT a, POINT b, std::uint32_t pixel);
  void Plot(int x, int y, std::uint32_t pixel) {
    if (x >= 0 && y >= 0 && x < bounds_.right && y < bounds_.bottom) Row(y)[x] = pixel;
  }
  std::uint32_t* Row(int y) { return reinterpret_cast<std::uint32_t*>(image_->Row(y)); }
  // The same mark as the last one, with nothing drawn between.
  bool Repeats(Kind kind, const RECT& rect, COLORREF a, COLORREF b);
  const Stamp& StampOf(int width, int height, COLORREF pen, COLORREF brush);

  Dc& dc_;
  Image* image_ = nullptr;  // null: everything through the dc
  RECT bounds_;
  // Lines gathered for the pen.
  std::vector<POINT> ends_;
  int width_ = 1;
  COLORREF colour_ = 0;
  // The last box or ellipse drawn.
  Kind lastKind_ = Kind::kNone;
  RECT lastRect_;
  COLORREF lastA_ = 0, lastB_ = 0;
  std::vector<std::unique_ptr<Stamp>> stamps_;
};

}  // namespace platform
