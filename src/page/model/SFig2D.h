#pragma once
// The base of the vector shapes (rectangle, oval, line, polygon), which
// draw an outline with the platform's drawing calls, and of the text shape.
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "page/model/SFig.h"
#include "platform/drawing/Dc.h"
#include "platform/drawing/WinTypes.h"

namespace page {

// A shape's outline in integer image pixels. Closed outlines hold `count`
// points, then the first again and a point along the first edge, so that a
// stroke joins the first corner like the others.
struct SOutline {
  std::vector<platform::POINT> points;
  int count = 0;
};

// The common base of the vector shapes and the text shape.
class SFigPreAlias : public SFig {};

class SFig2D : public SFigPreAlias {
 public:
  int GetTypeId() const override { return kFig2D; }
  std::unique_ptr<SFig> Clone() const override { return std::make_unique<SFig2D>(*this); }
  // A marker (int32 -1) and an empty block.
  void Write(PnFile& file, int objectId) const override;
  void Read(PnFile& file, int objectId) override;
  int GetDrawKind() const override { return kDrawKindVector; }
  bool IsVectorShape() const override { return true; }
  bool DrawsParts() const override { return true; }
  // The base margin plus the stroke width.
  double GetDrawMargin(const Prop2DVal& V) const override;
  // Draws on a key colour that is then made transparent, so the shape's
  // pixels keep exact colours: the target must be as large as the extent of
  // the turned box at the drawing scale.
  bool DrawVector(platform::Image& target, const SDrawSize& size, const Prop2DVal& V, bool vectorOnly) override;

  // Builds the outline around `centre` and fills and strokes it.
  virtual bool DrawShape(platform::Image& target, const SDrawSize& size, const Prop2DVal& V, bool vectorOnly,
                         SPoint centre);
  // The outline DrawVector draws for the size record (before its cut moves
  // it) and the stroke width at its scale: drawings of shapes of one kind
  // whose outlines, widths, values and size records are the same are the
  // same picture.
  SOutline DrawnOutline(const SDrawSize& size, const Prop2DVal& V, int& scaledWidth) const;
  // Where DrawVector puts its pixels for the size record, in the work
  // picture's pixels (its cut taken off), when it draws a stroke alone
  // (InkOf): known before it draws.
  SInk DrawnInk(const SDrawSize& size, const Prop2DVal& V, bool vectorOnly) const;

  // The outline around `centre` for a box of `size` turned by `angle`
  // (radians), each point turned about the centre and truncated towards
  // zero. `strokeWidth` places the join point. The base has no outline.
  virtual SOutline BuildOutline(SPoint centre, SPoint size, double angle, double strokeWidth,
                                int shapeFlags) const;
  // Fills the outline (unless the fill is off or only the outline pass
  // runs) and strokes it (unless the line is off): an open path with the
  // arrowheads, a closed one through its join points without.
  // A shape that draws otherwise overrides InkOf and BoundDrawing too.
  virtual void FillAndStroke(platform::Dc& dc, const SOutline& outline, int width, int scaledWidth,
                             platform::COLORREF lineColor, platform::COLORREF fillColor, const Prop2DVal& V,
                             bool vectorOnly) const;
  // Where FillAndStroke puts its pixels when it draws a stroke alone,
  // without arrowheads: known only then (nothing at all when the line is
  // off).
  virtual SInk InkOf(const SOutline& outline, int scaledWidth, const Prop2DVal& V, bool vectorOnly) const;
  // Whether it draws a stroke alone (InkOf knows where), told before any
  // outline is built.
  bool StrokesAlone(const Prop2DVal& V, bool vectorOnly) const { return InkOf({}, 0, V, vectorOnly).known; }
  // Names to `rows` (bounding them) what FillAndStroke draws of the outline;
  // leaves them unbounded where it cannot tell (arrowheads).
  virtual void BoundDrawing(imaging::DrawnRows& rows, const SOutline& outline, int scaledWidth, const Prop2DVal& V,
                            bool vectorOnly) const;
};

// Where a stroke of the width (work pixels) along the polyline puts its
// pixels: a mitre's reach around it.
SInk StrokeInk(std::span<const platform::POINT> points, int width);

// The colour a vector shape is drawn on before that colour is made
// transparent: the first of black, 0x010101 and 0x020202 that is neither the
// line nor the fill colour, so neither ever vanishes.
platform::COLORREF ChooseKeyColor(platform::COLORREF lineColor, platform::COLORREF fillColor);

// The vector drawing of a shape: fills the target with a key colour that is
// neither the line nor the fill colour, lets `draw` draw on it, then makes
// the key colour transparent and the picture premultiplied. Edges are
// aliased, so only the key colour's own pixels vanish. With the size's
// `keyLeft` set the key is left in the picture and named there; a target
// its `keyFilled` names as filled with that key already is not filled.
void DrawOnKeyColor(platform::Image& target, const Prop2DVal& V, const SDrawSize& size,
                    const std::function<void()>& draw);

// Closes an outline: appends the first point again and the point `joinLength`
// from the first point towards the second (the second itself when the first
// edge is shorter), as doubles before truncation.
void AppendJoinPoints(SOutline& outline, SPoint first, SPoint second, double joinLength);

}  // namespace page
