#include "platform/drawing/MarkPainter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

// A colour as an opaque 32-bit pixel (blue in the lowest byte).
std::uint32_t PixelOf(COLORREF colour) {
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | static_cast<std::uint32_t>(GetBValue(colour));
}

Pen SolidPen(int width, COLORREF colour) {
  Pen pen;
  pen.color = colour;
  pen.width = width;
  return pen;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Where the step along a line's shorter side starts and how far it goes a
// pixel, in 1/65536 pixel: the slope cut towards 0, the start half a step
// on when the side grows. The pixel is the whole part.
struct Steps {
  long long at, step;
};
Steps StepsOf(int from, int across, int along) {
  const long long step = (static_cast<long long>(across) << 16) / along;
  return {(static_cast<long long>(from) << 16) + (step > 0 ? step / 2 : 0), step};
}

}  // namespace

// An ellipse as the dc draws it at the origin: per row, runs of one colour.
struct MarkPainter::Stamp {
  // How far past its rectangle it is looked for.
  static constexpr int kMargin = 2;
  struct Run {
    int y, left, right;  // from the rectangle's top left; right excluded
    std::uint32_t pixel;
  };
  int width = 0, height = 0;
  COLORREF pen = 0, brush = 0;
  std::vector<Run> runs;
};

MarkPainter::MarkPainter(Dc& dc) : dc_(dc), bounds_(dc.GetClipBox()) {}

MarkPainter::MarkPainter(Image& image, Dc& dc) : dc_(dc), bounds_(dc.GetClipBox()) {
  dc_.SetROP2(RasterOp::kCopyPen);
  if (dc.IsValid() && image.Bpp() == 32 && !image.HasAlpha() && bounds_ == RECT{0, 0, image.Width(), image.Height()})
    image_ = &image;
}

MarkPainter::~MarkPainter() { Flush(); }

void MarkPainter::Line(POINT a, POINT b, int width, COLORREF colour) {
  if (!ends_.empty() && (width != width_ || colour != colour_)) Flush();
  width_ = width;
  colour_ = colour;
  ends_.push_back(a);
  ends_.push_back(b);
}

void MarkPainter::Flush() {
  if (ends_.empty()) return;
  if (image_ != nullptr && width_ <= 1) {
    const std::uint32_t pixel = PixelOf(colour_);
    for (std::size_t i = 0; i + 1 < ends_.size(); i += 2) OneLine(ends_[i], ends_[i + 1], pixel);
  } else {
    const Pen old = dc_.SelectPen(SolidPen(width_, colour_));
    dc_.Segments(ends_);
    dc_.SelectPen(old);
    lastKind_ = Kind::kNone;
  }
  // Where a line drawn alone leaves the current position.
  dc_.MoveTo(ends_.back().x, ends_.back().y);
  ends_.clear();
}

void MarkPainter::OneLine(POINT a, POINT b, std::uint32_t pixel) {
  // Every pixel of a line lies in the box of its ends.
  const RECT box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
  if (!Meets(box, bounds_)) return;
  const int dx = b.x - a.x, dy = b.y - a.y;
  if (dx == 0 && dy == 0) return;
  lastKind_ = Kind::kNone;
  // Qt moves an end that lies more than a pixel outside the picture onto
  // its edge, which may shift the pixels of the rest: such a line is
  // rare, and drawn by Qt.
  const RECT kept{bounds_.left - 1, bounds_.top - 1, bounds_.right + 2, bounds_.bottom + 2};
  if (!Inside(box, kept)) {
    const Pen old = dc_.SelectPen(SolidPen(1, colour_));
    const POINT ends[2] = {a, b};
    dc_.Segments(ends);
    dc_.SelectPen(old);
    return;
  }
  // One pixel a step along the longer side, from the end with the smaller
  // coordinate there to just before the other.
  if (std::abs(dx) < std::abs(dy)) {
    const POINT& first = dy > 0 ? a : b;
    const int rows = std::abs(dy);
    Steps s = StepsOf(first.x, dy > 0 ? dx : -dx, rows);
    for (int y = first.y; y < first.y + rows; ++y, s.at += s.step) Plot(static_cast<int>(s.at >> 16), y, pixel);
  } else {
    const POINT& first = dx > 0 ? a : b;
    const int columns = std::abs(dx);
    Steps s = StepsOf(first.y, dx > 0 ? dy : -dy, columns);
    for (int x = first.x; x < first.x + columns; ++x, s.at += s.step) Plot(x, static_cast<int>(s.at >> 16), pixel);
  }
}

bool MarkPainter::Repeats(Kind kind, const RECT& rect, COLORREF a, COLORREF b) {
  if (kind == lastKind_ && rect == lastRect_ && a == lastA_ && b == lastB_) return true;
  lastKind_ = kind, lastRect_ = rect, lastA_ = a, lastB_ = b;
  return false;
}

void MarkPainter::Box(const RECT& rect, COLORREF frame, COLORREF fill) {
  Flush();
  if (image_ == nullptr) {
    dc_.FillRect(rect, fill);
    dc_.FrameRect(rect, frame);
    return;
  }
  if (rect.IsEmpty() || !Meets(rect, bounds_) || Repeats(Kind::kBox, rect, frame, fill)) return;
  // Row by row within the picture: the frame's rows whole, the others its
  // two columns around the fill.
  const std::uint32_t inner = PixelOf(fill), edge = PixelOf(frame);
  const int left = std::max(rect.left, bounds_.left), right = std::min(rect.right, bounds_.right);
  const int top = std::max(rect.top, bounds_.top), bottom = std::min(rect.bottom, bounds_.bottom);
  const int innerLeft = std::max(rect.left + 1, left), innerRight = std::min(rect.right - 1, right);
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* row = Row(y);
    if (y == rect.top || y == rect.bottom - 1) {
      std::fill(row + left, row + right, edge);
      continue;
    }
    if (innerLeft < innerRight) std::fill(row + innerLeft, row + innerRight, inner);
    if (rect.left >= left) row[rect.left] = edge;
    if (rect.right - 1 < right && rect.right - 1 >= left) row[rect.right - 1] = edge;
  }
}

void MarkPainter::Ellipse(const RECT& rect, COLORREF pen, COLORREF brush) {
  Flush();
  // Qt's outline may reach a pixel past the rectangle's right and bottom.
  const RECT reach{rect.left - Stamp::kMargin, rect.top - Stamp::kMargin, rect.right + Stamp::kMargin,
                   rect.bottom + Stamp::kMargin};
  if (image_ != nullptr && (rect.IsEmpty() || !Meets(reach, bounds_))) return;
  if (image_ == nullptr || !Inside(reach, bounds_)) {
    const Pen oldPen = dc_.SelectPen(SolidPen(1, pen));
    const Brush oldBrush = dc_.SelectBrush(Brush{brush, BrushStyle::kSolid});
    const RasterOp oldOp = dc_.SetROP2(RasterOp::kCopyPen);
    dc_.Ellipse(rect);
    dc_.SetROP2(oldOp);
    dc_.SelectBrush(oldBrush);
    dc_.SelectPen(oldPen);
    lastKind_ = Kind::kNone;
    return;
  }
  if (Repeats(Kind::kEllipse, rect, pen, brush)) return;
  for (const Stamp::Run& run : StampOf(rect.Width(), rect.Height(), pen, brush).runs) {
    std::uint32_t* row = Row(rect.top + run.y);
    std::fill(row + rect.left + run.left, row + rect.left + run.right, run.pixel);
  }
}

const MarkPainter::Stamp& MarkPainter::StampOf(int width, int height, COLORREF pen, COLORREF brush) {
  for (const auto& stamp : stamps_)
    if (stamp->width == width && stamp->height == height && stamp->pen == pen && stamp->brush == brush) return *stamp;
  // Drawn by the dc on two backgrounds: a pixel it draws holds the same
  // colour on both.
  auto stamp = std::make_unique<Stamp>();
  stamp->width = width, stamp->height = height, stamp->pen = pen, stamp->brush = brush;
  Image drawn[2];
  const COLORREF backgrounds[2] = {MakeRgb(1, 2, 3), MakeRgb(254, 253, 252)};
  const int m = Stamp::kMargin, w = width + 2 * m, h = height + 2 * m;
  for (int k = 0; k < 2; ++k) {
    drawn[k].Create(w, h, 32);
    Dc dc(drawn[k]);
    dc.FillRect({0, 0, w, h}, backgrounds[k]);
    dc.SelectPen(SolidPen(1, pen));
    dc.SelectBrush(Brush{brush, BrushStyle::kSolid});
    dc.Ellipse({m, m, m + width, m + height});
  }
  for (int y = 0; y < h; ++y) {
    const auto* one = reinterpret_cast<const std::uint32_t*>(drawn[0].Row(y));
    const auto* two = reinterpret_cast<const std::uint32_t*>(drawn[1].Row(y));
    for (int x = 0; x < w;) {
      if (one[x] != two[x]) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < w && one[end] == two[end] && one[end] == one[x]) ++end;
      stamp->runs.push_back({y - m, x - m, end - m, one[x] | 0xFF000000u});
      x = end;
    }
  }
  stamps_.push_back(std::move(stamp));
  return *stamps_.back();
}

}  // namespace platform
