#include "imaging/DrawnRows.h"

#include <algorithm>
#include <cmath>

#include "imaging/Geometry2D.h"

namespace imaging {
namespace {

// Pixels a drawing without antialiasing may reach past its exact geometry
// (pixel centres, rounding of the rasteriser).
constexpr double kSlack = 2.0;

// Rows of the halved picture are told in bands of this many: the columns a
// shape reaches change little from one row to the next.
constexpr int kBandRows = 8;

// The whole number at or below v / `by` (v held within ±1e9, far past any
// picture, so the conversion stays exact).
int FloorBy(double v, int by) {
  v = std::clamp(v, -1e9, 1e9);
  const int truncated = static_cast<int>(v);
  const int n = truncated - (v < truncated ? 1 : 0);
  return n / by - (n % by < 0 ? 1 : 0);
}

// The halved row or column of the source pixel holding coordinate v.
int HalvedOf(double v) { return FloorBy(v, 2); }

// The band of rows of the source pixel row holding coordinate y.
int BandOf(double y) { return FloorBy(y, 2 * kBandRows); }

// Each value the least (or with `Greater`, the greatest) of those within
// `radius` places of it, in time linear in their number: the running
// extremes of blocks of 2 × radius + 1 values from either side.
template <class Better>
void SlideExtreme(std::vector<double>& values, std::vector<double>& fromLeft, std::vector<double>& fromRight,
                  int radius, Better better) {
  const int n = static_cast<int>(values.size()), width = 2 * radius + 1;
  if (n == 0 || radius <= 0) return;
  fromLeft = values;
  fromRight = values;
  for (int i = 1; i < n; ++i)
    if (i % width != 0 && better(fromLeft[i - 1], fromLeft[i])) fromLeft[i] = fromLeft[i - 1];
  for (int i = n - 2; i >= 0; --i)
    if ((i + 1) % width != 0 && better(fromRight[i + 1], fromRight[i])) fromRight[i] = fromRight[i + 1];
  for (int i = 0; i < n; ++i) {
    const double a = fromRight[std::max(i - radius, 0)], b = fromLeft[std::min(i + radius, n - 1)];
    values[i] = better(a, b) ? a : b;
  }
}

}  // namespace

void DrawnRows::Start(platform::SIZE source) {
  source_ = {std::max(source.cx, 0), std::max(source.cy, 0)};
  bounded_ = finished_ = false;
  reach_ = 0;
  const auto bands = static_cast<std::size_t>((Rows() + kBandRows - 1) / kBandRows);
  left_.assign(bands, 1e300);
  right_.assign(bands, -1e300);
  columns_.clear();
}

void DrawnRows::Trace(platform::POINT a, platform::POINT b) {
  const SPoint from(a.x, a.y), to(b.x, b.y);
  const int bands = static_cast<int>(left_.size()), height = 2 * kBandRows;
  if (bands == 0) return;
  // The segment's part with y from lo to hi, taken as lying in the band.
  const auto take = [&](int band, double lo, double hi) {
    const auto span = PnUtilSegmentInRows(from, to, lo, hi);
    if (!span) return;
    const auto at = static_cast<std::size_t>(band);
    left_[at] = std::min(left_[at], span->from);
    right_[at] = std::max(right_[at], span->to);
  };
  const int last = std::min(BandOf(std::max(from.y, to.y)), bands - 1);
  for (int band = std::max(BandOf(std::min(from.y, to.y)), 0); band <= last; ++band)
    take(band, 1.0 * height * band, 1.0 * height * (band + 1));
  // What lies above the first band or below the last reaches into the
  // picture no farther than from there: a wide line or a mitre just
  // outside the picture's rows still draws in them.
  constexpr double kFar = 1e12;
  take(0, -kFar, 0);
  take(bands - 1, 1.0 * height * bands, kFar);
}

void DrawnRows::AddFilledPolygon(const platform::POINT* points, int count) {
  if (points == nullptr || count < 2) return;
  // A pixel inside lies, on its row, between two crossings of the outline:
  // between the least and the greatest x its edges take in the row.
  for (int i = 0; i < count; ++i) Trace(points[i], points[(i + 1) % count]);
  reach_ = std::max(reach_, kSlack);
}

void DrawnRows::AddStroke(const platform::POINT* points, int count, int width) {
  if (points == nullptr || count < 1) return;
  const double half = std::max(width, 1) / 2.0;
  // Ends (flat, round, or a dot's square) reach 1.5 half widths at most
  // from the path; a corner's mitre half / cos(turn / 2), bevelled past 10
  // half widths (within half a width then).
  double reach = 1.5 * half;
  int previous = 0;
  for (int i = 1; i < count; ++i) {
    if (points[i] == points[previous]) continue;
    Trace(points[previous], points[i]);
    // The corner at `previous`, between the segments either side of it
    // (repeated points make none).
    int before = previous - 1;
    while (before >= 0 && points[before] == points[previous]) --before;
    if (before >= 0) {
      const platform::POINT p = points[previous];
      const double ux = p.x - points[before].x, uy = p.y - points[before].y;
      const double vx = points[i].x - p.x, vy = points[i].y - p.y;
      const double turnCos = (ux * vx + uy * vy) / (std::hypot(ux, uy) * std::hypot(vx, vy));
      const double halfCos = std::sqrt(std::max(0.0, (1 + turnCos) / 2));
      reach = std::max(reach, halfCos * 12 > 1 ? half / halfCos : 12 * half);
    }
    previous = i;
  }
  // A path of one point: a dot.
  Trace(points[0], points[0]);
  reach_ = std::max(reach_, reach + kSlack);
}

void DrawnRows::Finish() {
  // Bands reached from the traced segments' bands within the reach.
  const int radius = static_cast<int>(std::ceil(reach_ / (2 * kBandRows))) + 1;
  SlideExtreme(left_, scratch_[0], scratch_[1], radius, [](double a, double b) { return a < b; });
  SlideExtreme(right_, scratch_[0], scratch_[1], radius, [](double a, double b) { return a > b; });
  const int columns = source_.cx / 2;
  columns_.resize(left_.size());
  for (std::size_t at = 0; at < left_.size(); ++at) {
    ColumnRun& run = columns_[at];
    run = {};
    if (left_[at] > right_[at]) continue;
    run.first = std::clamp(HalvedOf(left_[at] - reach_), 0, columns);
    run.end = std::clamp(HalvedOf(right_[at] + reach_) + 1, run.first, columns);
  }
  finished_ = true;
}

ColumnRun DrawnRows::Columns(int row) const {
  if (!finished_ || row < 0 || row >= Rows()) return {};
  return columns_[static_cast<std::size_t>(row / kBandRows)];
}

}  // namespace imaging
