#include "imaging/DashedLine.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "imaging/DrawPrimitives.h"
#include "imaging/SPoint.h"

namespace imaging {
namespace {

using platform::COLORREF;
using platform::Dc;
using platform::POINT;
using platform::RECT;

SPoint ToSPoint(const POINT& p) { return SPoint{static_cast<double>(p.x), static_cast<double>(p.y)}; }

// Round-ended dashes stroked together, a batch at a time: a line of many
// thousand dots costs its dots, not its outline's growth through memory.
// Flat-ended ones go in one path: the painter draws a path of plain
// two-point flat lines otherwise than one holding a corner, so a batch's
// pixels could differ from the whole line's.
constexpr int kDashesAStroke = 64;

struct ArrowWalk {
  int tip;   // index of the end point
  int step;  // +1 from the first point toward the last, −1 back
  int stop;  // index of the other end
};

// One arrowhead at walk.tip; answers the new index of the stroke's end
// there (the tip's own index when nothing was drawn).
int DrawOneArrow(Dc& dc, POINT* points, const ArrowWalk& walk, int width, COLORREF color) {
  const double length = 4.0 * width, halfWidth = 1.5 * width;
  const int beside = walk.tip + walk.step;
  if (points[walk.tip] == points[beside]) return walk.tip;
  // Walk from the tip until the summed length reaches the arrowhead's.
  double sum = 0;
  int q = walk.tip;
  for (; q != walk.stop; q += walk.step) {
    const double segment = ToSPoint(points[q + walk.step]).Distance(ToSPoint(points[q]));
    if (sum + segment >= length) break;
    sum += segment;
  }
  if (q == walk.stop) return walk.tip;
  const SPoint tip = ToSPoint(points[walk.tip]);
  const SPoint p = ToSPoint(points[q + walk.step]);
  SPoint u = tip - p;
  u.Normalize();
  SPoint v = u;
  v.Rotate(3.14159265358979 / 2);
  const SPoint base = tip - u * length;
  const POINT triangle[3] = {points[walk.tip], TruncatePoint(base + v * halfWidth), TruncatePoint(base - v * halfWidth)};
  PnUtilFillPolygon(dc, triangle, 3, color);
  // The stroke ends inside the arrowhead.
  SPoint along = p - ToSPoint(points[q]);
  along.Normalize();
  points[q] = TruncatePoint(ToSPoint(points[q]) + along * (0.8 * (length - sum)));
  return q;
}

}  // namespace

int PnUtilDashPattern(int lengths[kMaxDashLengths], bool roundEnds, int width, int dashKind) {
  // Widths come from stored pages: keep 4w (a doubled gap) inside the int range.
  width = std::clamp(width, 0, INT_MAX / 4);
  const int dash = roundEnds ? 2 * width : 3 * width;
  const int dot = roundEnds ? 1 : width;
  int gap = roundEnds ? 2 * width : width;
  if (dashKind >= 6) gap *= 2;
  if (dashKind <= 0) return 0;
  if (dashKind == 2 || dashKind == 7) {
    lengths[0] = dot;
    lengths[1] = gap;
    return 2;
  }
  // Dash kinds 1 and 6: dash, gap; then one more dot and gap per kind up to
  // three dots (kinds 5 and 10 upward).
  int dots = 0;
  if (dashKind == 3 || dashKind == 8) dots = 1;
  if (dashKind == 4 || dashKind == 9) dots = 2;
  if (dashKind == 5 || dashKind >= 10) dots = 3;
  int count = 0;
  lengths[count++] = dash;
  lengths[count++] = gap;
  for (int i = 0; i < dots; ++i) {
    lengths[count++] = dot;
    lengths[count++] = gap;
  }
  return count;
}

int DashKindOfLineKind(int lineKind) {
  switch (lineKind) {
    case 9: return 2;
    case 10: return 1;
    case 11: return 3;
    case 12: return 4;
    default: return 0;
  }
}

void DashedLine::Init(Dc& dc, const int* lengths, int count) {
  dc_ = &dc;
  SetPattern(lengths, count);
}

void DashedLine::SetPattern(const int* lengths, int count) {
  count_ = lengths == nullptr || count < 0 ? 0 : count;
  lengths_.assign(lengths, lengths + count_);
  index_ = 0;
  remaining_ = count_ != 0 ? lengths_[0] : 0;
  // An element of no length never ends (its count runs below 0 at once):
  // the pattern then has no period to pass through.
  period_ = 0;
  longest_ = 0;
  for (const int length : lengths_) {
    if (length <= 0) {
      period_ = 0;
      break;
    }
    period_ += length;
    longest_ = std::max(longest_, length);
  }
}

void DashedLine::SetVisibleArea(const platform::RECT& area) {
  clipped_ = true;
  area_ = area;
}

void DashedLine::StrokeEvery(int dashes) {
  strokeEvery_ = std::max(dashes, 0);
  inPath_ = 0;
}

void DashedLine::MoveTo(int x, int y) {
  FlushDash();
  index_ = 0;
  remaining_ = count_ != 0 ? lengths_[0] : 0;
  x_ = x;
  y_ = y;
  if (count_ == 0) {
    dc_->MoveTo(x, y);
    return;
  }
  dash_.push_back({x, y});
}

void DashedLine::LineTo(int x, int y) {
  if (count_ == 0) {
    dc_->LineTo(x, y);
    x_ = x;
    y_ = y;
    return;
  }
  StepTo(x, y);
}

void DashedLine::Finish() { FlushDash(); }

void DashedLine::Release() {
  lengths_.clear();
  lengths_.shrink_to_fit();
  dash_.clear();
  dash_.shrink_to_fit();
  count_ = 0;
}

void DashedLine::FlushDash() {
  if (dash_.empty()) return;
  bool shown = !clipped_;
  if (!shown) {
    RECT box{dash_[0].x, dash_[0].y, dash_[0].x, dash_[0].y};
    for (const POINT& p : dash_) {
      box.left = std::min(box.left, p.x), box.top = std::min(box.top, p.y);
      box.right = std::max(box.right, p.x), box.bottom = std::max(box.bottom, p.y);
    }
    shown = box.left <= area_.right && box.right >= area_.left && box.top <= area_.bottom && box.bottom >= area_.top;
  }
  if (shown) {
    dc_->MoveTo(dash_[0].x, dash_[0].y);
    for (std::size_t i = 1; i < dash_.size(); ++i) dc_->LineTo(dash_[i].x, dash_[i].y);
    if (strokeEvery_ > 0 && ++inPath_ >= strokeEvery_) {
      dc_->StrokePath();
      dc_->BeginPath();
      inPath_ = 0;
    }
  }
  dash_.clear();
}

POINT DashedLine::PixelAt(long long k) const {
  // The stepping below moves the minor coordinate when its error term
  // falls to 0 or below; after k steps it has moved k·minor / major times,
  // rounded down.
  const Segment& s = segment_;
  const long long major = k * s.majorStep;
  // Segments of a damaged page may span the whole int range both ways.
  __extension__ using Wide = __int128;
  const long long minor =
      s.steps == 0 ? 0 : static_cast<long long>(static_cast<Wide>(k) * s.minorSteps / s.steps) * s.minorStep;
  return s.alongX ? POINT{static_cast<int>(s.from.x + major), static_cast<int>(s.from.y + minor)}
                  : POINT{static_cast<int>(s.from.x + minor), static_cast<int>(s.from.y + major)};
}

void DashedLine::Advance(long long& k, long long to, bool farOff) {
  while (k < to) {
    // An element that started at 0 or below never ends.
    if (remaining_ <= 0) {
      k = to;
      return;
    }
    if (to - k < remaining_) {
      remaining_ -= static_cast<int>(to - k);
      k = to;
      return;
    }
    k += remaining_;
    lastEnd_ = k;
    index_ = (index_ + 1) % count_;
    remaining_ = lengths_[static_cast<std::size_t>(index_)];
    if (index_ % 2 == 1) {
      // A drawn element just ended.
      if (dash_.empty()) dash_.push_back({x_, y_});
      dash_.push_back(PixelAt(k));
      FlushDash();
      continue;
    }
    FlushDash();
    // Far from the area whole periods pass unseen: each starts and ends
    // where this element starts.
    if (farOff && period_ > 0 && to - k > 2 * period_) k += ((to - k) / period_ - 1) * period_;
    dash_.push_back(PixelAt(k));
  }
}

void DashedLine::StepTo(int x, int y) {
  const long long dx = static_cast<long long>(x) - x_, dy = static_cast<long long>(y) - y_;
  Segment& s = segment_;
  s.from = {x_, y_};
  s.alongX = std::llabs(dx) >= std::llabs(dy);
  const long long majorDelta = s.alongX ? dx : dy, minorDelta = s.alongX ? dy : dx;
  s.steps = std::llabs(majorDelta);
  s.minorSteps = std::llabs(minorDelta);
  s.majorStep = majorDelta >= 0 ? 1 : -1;
  s.minorStep = minorDelta >= 0 ? 1 : -1;
  // The pixels 0..steps of the segment that lie near the area (so near
  // that a dash reaching them may reach it): a run, as both coordinates
  // move one way.
  long long nearFirst = 0, nearLast = s.steps;
  if (clipped_) {
    const long long reach = static_cast<long long>(longest_) + 2;
    const long long left = area_.left - reach, right = area_.right + reach;
    const long long top = area_.top - reach, bottom = area_.bottom + reach;
    const auto inside = [&](long long k) {
      const POINT p = PixelAt(k);
      return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    };
    // Before the run a coordinate lies below or above its band, and stays
    // on that side; the first pixel past the run likewise. Both ends are
    // found by halving.
    const auto before = [&](long long k) {
      const POINT p = PixelAt(k);
      const bool xBefore = (s.alongX ? s.majorStep : s.minorStep) > 0 ? p.x < left : p.x > right;
      const bool yBefore = (s.alongX ? s.minorStep : s.majorStep) > 0 ? p.y < top : p.y > bottom;
      return xBefore || yBefore;
    };
    const auto firstWhere = [&](auto&& holds) {
      long long low = 0, high = s.steps + 1;  // holds(high) stands true
      while (low < high) {
        const long long mid = low + (high - low) / 2;
        if (holds(mid))
          high = mid;
        else
          low = mid + 1;
      }
      return low;
    };
    nearFirst = firstWhere([&](long long k) { return !before(k); });
    nearLast = firstWhere([&](long long k) { return !before(k) && !inside(k); }) - 1;
    if (nearFirst > s.steps || !inside(nearFirst)) nearFirst = s.steps + 1, nearLast = s.steps;
  }
  long long k = 0;
  lastEnd_ = -1;
  // The pattern counts pixels moved to, 1..steps; the element ending on
  // the segment's last pixel leaves no corner behind.
  Advance(k, std::max<long long>(nearFirst - 1, 0), true);
  Advance(k, std::clamp<long long>(nearLast, k, s.steps), false);
  Advance(k, s.steps, true);
  const bool endedOnLast = s.steps > 0 && lastEnd_ == s.steps;
  if (!endedOnLast && index_ % 2 == 0) {
    if (dash_.empty()) dash_.push_back({x_, y_});
    dash_.push_back({x, y});
  }
  x_ = x;
  y_ = y;
}

void PnUtilStrokeDashedPath(Dc& dc, const POINT* points, int count, int width, COLORREF color, int lineKind,
                            bool roundEnds) {
  if (points == nullptr || count < 1) return;
  int lengths[kMaxDashLengths];
  const int n = PnUtilDashPattern(lengths, roundEnds, width, DashKindOfLineKind(lineKind));
  platform::Pen pen{color, width, platform::PenStyle::kSolid};
  pen.geometric = true;
  pen.cap = roundEnds ? platform::PenCap::kRound : platform::PenCap::kFlat;
  pen.join = roundEnds ? platform::PenJoin::kRound : platform::PenJoin::kMiter;
  const platform::Pen previous = dc.SelectPen(pen);
  dc.BeginPath();
  DashedLine line;
  line.Init(dc, lengths, n);
  line.StrokeEvery(roundEnds ? kDashesAStroke : 0);
  // Only dashes the pen can carry into the picture are drawn: mitres reach
  // at most 10 half widths from a corner.
  if (const RECT box = dc.GetClipBox(); !box.IsEmpty()) {
    const long long reach = 5LL * std::max(width, 1) + 2;
    const auto at = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
    line.SetVisibleArea({at(box.left - reach), at(box.top - reach), at(box.right + reach), at(box.bottom + reach)});
  }
  line.MoveTo(points[0].x, points[0].y);
  for (int i = 1; i < count; ++i) line.LineTo(points[i].x, points[i].y);
  line.Finish();
  dc.EndPath();
  dc.StrokePath();
  dc.SelectPen(previous);
  line.Release();
}

void PnUtilDrawArrowHeads(Dc& dc, POINT* points, int& first, int& last, int width, COLORREF color,
                          int arrowKind) {
  if (points == nullptr || last <= first) return;
  if (arrowKind == 2 || arrowKind == 4) last = DrawOneArrow(dc, points, ArrowWalk{last, -1, first}, width, color);
  if (last <= first) return;
  if (arrowKind == 3 || arrowKind == 4) first = DrawOneArrow(dc, points, ArrowWalk{first, +1, last}, width, color);
}

void PnUtilStrokePolylineArrows(Dc& dc, POINT* points, int count, int width, COLORREF color, int lineKind,
                                bool roundEnds, int arrowKind) {
  if (points == nullptr || count < 2) return;
  int first = 0, last = count - 1;
  if (arrowKind != 1) PnUtilDrawArrowHeads(dc, points, first, last, width, color, arrowKind);
  PnUtilStrokeDashedPath(dc, points + first, last - first + 1, width, color, lineKind, roundEnds);
}

void PnUtilStrokeSegmentArrows(Dc& dc, POINT start, POINT end, int width, COLORREF color, int lineKind,
                               bool roundEnds, int arrowKind) {
  if (start == end) return;
  POINT points[2] = {start, end};
  PnUtilStrokePolylineArrows(dc, points, 2, width, color, lineKind, roundEnds, arrowKind);
}

}  // namespace imaging
