/*
 * Wraps an Image for Qt drawing. The constructor wraps the image's bytes in a Qt view and starts a
 * QPainter on it with anti-aliasing off. The Select and Set calls only swap values held in Impl,
 * which later drawing reads. Each shape call either adds a figure to the Impl's path, while a path
 * bracket is open, or turns its points into Qt types and passes them, with their bounds, to
 * Impl::Draw. Lines and arcs swap in a null brush for the call so their outlines are not filled.
 * Block transfers skip the painter and write straight into the Image.
 */
#include "platform/drawing/Dc.h"

#include <QLine>
#include <QList>
#include <QPolygon>
#include <cmath>

#include "platform/drawing/detail/DcImpl.h"
#include "platform/drawing/detail/ImageQt.h"
#include "platform/process/detail/QtApplication.h"

namespace platform {
namespace detail {

// QColor(r, g, b) is opaque, so every colour drawn through it has alpha 255.
QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

}  // namespace detail

namespace {

constexpr qreal kMiterLimit = 10;  // mitre length over line width, then a bevel

// Any other value maps to the round cap, which is the Pen default.
Qt::PenCapStyle ToQtCap(PenCap cap) {
  switch (cap) {
    case PenCap::kSquare: return Qt::SquareCap;
    case PenCap::kFlat: return Qt::FlatCap;
    default: return Qt::RoundCap;
  }
}

Qt::PenJoinStyle ToQtJoin(PenJoin join) {
  switch (join) {
    // Qt's plain mitre clips long mitres; its SVG mitre falls back to a bevel
    // past the limit, measured as mitre length over line width.
    case PenJoin::kMiter: return Qt::SvgMiterJoin;
    case PenJoin::kBevel: return Qt::BevelJoin;
    default: return Qt::RoundJoin;
  }
}

}  // namespace

// A null pen gives Qt::NoPen, so shapes are filled but not outlined. A non-geometric pen of width
// 0 or 1 becomes cosmetic. Any other pen keeps its width, caps and joins.
QPen detail::ToQPen(const Pen& pen) {
  if (pen.style == PenStyle::kNull) return QPen(Qt::NoPen);
  QPen qpen(ToQColor(pen.color));
  if (pen.width <= 1 && !pen.geometric) {
    // Cosmetic: one pixel whatever the transform. A flat cap leaves out the
    // end pixel of each line.
    qpen.setWidth(1);
    qpen.setCosmetic(true);
    qpen.setCapStyle(Qt::FlatCap);
    // Qt measures dashes in pen widths, so at width 1 this pattern means 3 pixels on and 3 off.
    if (pen.style == PenStyle::kDot) qpen.setDashPattern({3.0, 3.0});
  } else {
    // A geometric pen of width 0 (or less) is drawn 1 pixel wide.
    qpen.setWidth(std::max(1, pen.width));
    qpen.setCapStyle(ToQtCap(pen.cap));
    qpen.setJoinStyle(ToQtJoin(pen.join));
    qpen.setMiterLimit(kMiterLimit);
  }
  return qpen;
}

QBrush detail::ToQBrush(const Brush& brush) {
  if (brush.style == BrushStyle::kNull) return QBrush(Qt::NoBrush);
  return QBrush(ToQColor(brush.color));
}

namespace {

QPolygon ToQPolygon(std::span<const POINT> points) {
  QPolygon polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (const POINT& p : points) polygon.append(QPoint(p.x, p.y));
  return polygon;
}

// An empty list gives a null QRect rather than the bounds of an empty polygon.
QRect BoundsOf(std::span<const POINT> points) {
  if (points.empty()) return QRect();
  return ToQPolygon(points).boundingRect();
}

// QRect(left, top, w, h) covers left to right − 1, which matches RECT's exclusive right and bottom
// edges.
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// The angle (degrees, counter-clockwise on screen) of the radial through p
// on the ellipse of `box`, in the ellipse's own parameter as Qt measures
// arcs.
qreal ArcAngle(const QRectF& box, POINT p) {
  // Box sides are Width − 1, so a rectangle 1 pixel wide gives a box of width 0. The 0.5 floor
  // keeps the division finite. Dividing by the radii gives the ellipse's parameter rather than the
  // geometric angle, and y is negated because screen y runs down. For example, the point (c.x +
  // rx, c.y) gives 0°, and a point straight above the centre gives 90°.
  const qreal rx = std::max<qreal>(box.width() / 2, 0.5), ry = std::max<qreal>(box.height() / 2, 0.5);
  const QPointF c = box.center();
  return std::atan2(-(p.y - c.y()) / ry, (p.x - c.x()) / rx) * 180 / M_PI;
}

}  // namespace

Dc::Dc(Image& image) : Dc(image, false) {}

Dc::Dc(Image& image, Opaque) : Dc(image, true) {}

// The image pointer is set before any early return. Each return then leaves the painter inactive:
// no GUI application, a depth other than 24 or 32, a null view, or a failed begin.
Dc::Dc(Image& image, bool opaque) : impl_(std::make_unique<Impl>()) {
  impl_->withFonts = detail::EnsureGuiApplication();
  impl_->image = &image;
  if (!impl_->withFonts) return;
  impl_->UpdateFont();
  if (image.Bpp() != 24 && image.Bpp() != 32) return;
  impl_->view = detail::WrapImage(image, opaque);
  if (impl_->view.isNull() || !impl_->painter.begin(&impl_->view)) return;
  impl_->painter.setRenderHint(QPainter::Antialiasing, false);
  impl_->painter.setRenderHint(QPainter::TextAntialiasing, false);
}

// Only an active painter is ended, because begin may have been skipped or may have failed.
Dc::~Dc() {
  if (impl_->painter.isActive()) impl_->painter.end();
}

bool Dc::IsValid() const { return impl_->Valid(); }

RECT Dc::GetClipBox() const {
  if (!IsValid()) return {};
  return {0, 0, impl_->view.width(), impl_->view.height()};
}

// std::exchange stores the new pen and returns the old one. The same holds for the setters below.
Pen Dc::SelectPen(const Pen& pen) { return std::exchange(impl_->pen, pen); }

Brush Dc::SelectBrush(const Brush& brush) { return std::exchange(impl_->brush, brush); }

COLORREF Dc::SetTextColor(COLORREF color) { return std::exchange(impl_->textColor, color); }

RasterOp Dc::SetROP2(RasterOp op) { return std::exchange(impl_->rop, op); }

StretchMode Dc::SetStretchBltMode(StretchMode mode) { return std::exchange(impl_->stretchMode, mode); }

// The fill goes straight to the painter, not through Draw, so neither the raster operation nor the
// pen applies.
void Dc::FillRect(const RECT& rect, COLORREF color) {
  if (!IsValid() || rect.IsEmpty()) return;
  impl_->painter.fillRect(ToQRect(rect), ToQColor(color));
}

// The top and bottom strips span the full width. The sides cover only the rows between them, so no
// pixel is written twice. For {0,0,4,3}: rows 0 and 2, then x = 0 and x = 3 on row 1. When the
// rectangle is 1 or 2 pixels tall the side strips are empty and FillRect skips them.
void Dc::FrameRect(const RECT& rect, COLORREF color) {
  if (rect.IsEmpty()) return;
  FillRect(RECT{rect.left, rect.top, rect.right, rect.top + 1}, color);
  FillRect(RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom}, color);
  FillRect(RECT{rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1}, color);
  FillRect(RECT{rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1}, color);
}

void Dc::MoveTo(int x, int y) {
  impl_->position = POINT{x, y};
  // Inside a path, MoveTo starts a new subpath.
  if (impl_->inPath) impl_->path.moveTo(x, y);
}

void Dc::LineTo(int x, int y) {
  if (impl_->inPath) {
    // BeginPath clears the path but not the position, so a first LineTo starts from the point set
    // before the bracket.
    if (impl_->path.elementCount() == 0) impl_->path.moveTo(impl_->position.x, impl_->position.y);
    impl_->path.lineTo(x, y);
  } else {
    const POINT points[] = {impl_->position, POINT{x, y}};
    Polyline(points);
  }
  impl_->position = POINT{x, y};
}

// Inside a path, each polyline starts its own subpath with moveTo and is not joined to earlier
// figures.
void Dc::Polyline(std::span<const POINT> points) {
  if (points.size() < 2) return;
  if (impl_->inPath) {
    impl_->path.moveTo(points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) impl_->path.lineTo(points[i].x, points[i].y);
    return;
  }
  if (!IsValid()) return;
  const QPolygon polygon = ToQPolygon(points);
  // The brush is held null while Draw runs and put back afterwards, so an open polyline is never
  // filled.
  const Brush brush = std::exchange(impl_->brush, Brush{0, BrushStyle::kNull});
  impl_->Draw(polygon.boundingRect(), [&](QPainter& p) { p.drawPolyline(polygon); });
  impl_->brush = brush;
}

void Dc::Segments(std::span<const POINT> ends) {
  // The count is rounded down, so an odd last point is ignored: 5 points give 2 lines.
  const std::size_t count = ends.size() / 2;
  // A path gets them one by one; a raster operation other than the pen's
  // colour combines each line with what the ones before it drew.
  if (impl_->inPath || impl_->rop != RasterOp::kCopyPen) {
    for (std::size_t i = 0; i < count; ++i) Polyline(ends.subspan(2 * i, 2));
    return;
  }
  if (count == 0 || !IsValid()) return;
  const Brush brush = std::exchange(impl_->brush, Brush{0, BrushStyle::kNull});
  // The current pen is converted only to learn whether it is cosmetic.
  if (ToQPen(impl_->pen).isCosmetic()) {
    // Qt ends thin lines drawn together otherwise than a line drawn alone:
    // one line a call, the pen set once.
    impl_->Draw(QRect(), [&](QPainter& p) {
      for (std::size_t i = 0; i < count; ++i) {
        const QPoint line[] = {QPoint(ends[2 * i].x, ends[2 * i].y), QPoint(ends[2 * i + 1].x, ends[2 * i + 1].y)};
        p.drawPolyline(line, 2);
      }
    });
  } else {
    // Wide lines are outlined and filled a batch at a time.
    QList<QLine> lines;
    lines.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i)
      lines.append(QLine(ends[2 * i].x, ends[2 * i].y, ends[2 * i + 1].x, ends[2 * i + 1].y));
    impl_->Draw(QRect(), [&](QPainter& p) { p.drawLines(lines); });
  }
  impl_->brush = brush;
}

// Inside a path the polygon is added as a closed subpath. Outside, the alternate rule is Qt's
// OddEvenFill.
void Dc::Polygon(std::span<const POINT> points) {
  if (points.size() < 2) return;
  const QPolygon polygon = ToQPolygon(points);
  if (impl_->inPath) {
    impl_->path.addPolygon(polygon);
    impl_->path.closeSubpath();
    return;
  }
  if (!IsValid()) return;
  impl_->Draw(BoundsOf(points), [&](QPainter& p) { p.drawPolygon(polygon, Qt::OddEvenFill); });
}

void Dc::Ellipse(const RECT& rect) {
  if (rect.IsEmpty()) return;
  // The box is one pixel smaller than the rectangle, so the outline runs through the centres of
  // the edge pixels. For {0,0,10,10} the box is 0..9 on both axes.
  const QRectF box(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1);
  if (impl_->inPath) {
    impl_->path.addEllipse(box);
    return;
  }
  if (!IsValid()) return;
  impl_->Draw(ToQRect(rect), [&](QPainter& p) { p.drawEllipse(box); });
}

void Dc::Arc(const RECT& rect, POINT start, POINT end) {
  if (rect.IsEmpty()) return;
  const QRectF box(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1);
  const qreal from = ArcAngle(box, start);
  // The span is brought into (0, 360]. For from = 90 and end at 0, −90 becomes 270. Equal radials
  // give 360, the whole ellipse.
  qreal span = ArcAngle(box, end) - from;
  while (span <= 0) span += 360;
  if (impl_->inPath) {
    // arcMoveTo starts a new subpath at the start of the arc, so the arc is not joined to the
    // previous point.
    impl_->path.arcMoveTo(box, from);
    impl_->path.arcTo(box, from, span);
    return;
  }
  if (!IsValid()) return;
  const Brush brush = std::exchange(impl_->brush, Brush{0, BrushStyle::kNull});
  impl_->Draw(ToQRect(rect), [&](QPainter& p) {
    if (span >= 360)
      p.drawEllipse(box);
    else
      p.drawArc(box, qRound(from * 16), qRound(span * 16));
  });
  impl_->brush = brush;
}

void Dc::BeginPath() {
  impl_->path = QPainterPath();
  impl_->inPath = true;
}

// The path is kept for StrokePath. AbortPath below is the call that discards it.
void Dc::EndPath() { impl_->inPath = false; }

void Dc::AbortPath() {
  impl_->inPath = false;
  impl_->path = QPainterPath();
}

void Dc::StrokePath() {
  impl_->inPath = false;
  // The path is taken out before the validity check, so it is forgotten even when nothing is
  // drawn.
  const QPainterPath path = std::exchange(impl_->path, QPainterPath());
  if (!IsValid() || path.isEmpty()) return;
  const Brush brush = std::exchange(impl_->brush, Brush{0, BrushStyle::kNull});
  impl_->Draw(path.boundingRect().toAlignedRect(), [&](QPainter& p) { p.drawPath(path); });
  impl_->brush = brush;
}

// This writes into the image directly, using the stretch mode last set, not through the painter.
bool Dc::StretchBlt(const RECT& dst, const Image& src, const RECT& srcRect) {
  return IsValid() && StretchBits(*impl_->image, dst, src, srcRect, impl_->stretchMode);
}

bool Dc::AlphaBlend(const RECT& dst, const Image& src, const RECT& srcRect, BlendFunction blend) {
  return IsValid() && AlphaBlendBits(*impl_->image, dst, src, srcRect, blend);
}

SIZE Dc::GetLogPixels() const { return impl_->logPixels; }

void Dc::SetLogPixels(SIZE dpi) { impl_->logPixels = dpi; }

}  // namespace platform
