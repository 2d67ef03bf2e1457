/*
 * Integer drawing helpers on a platform Dc, a winding-rule point-in-polygon test, and string
 * helpers for paths and fixed-size name fields. Every PointRecord coordinate is truncated toward
 * zero before use, so drawing and hit tests share one pixel grid.
 */
#include "engine/image/OsUtilDraw.h"

#include <algorithm>
#include <cstring>

#include "engine/core/EngRuntime.h"

namespace engine {
namespace {

// The conversion truncates toward zero: 2.9 gives 2 and −0.5 gives 0.
int Truncate(double v) { return static_cast<int>(v); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The text before the last separator, or the whole path without one.
std::string FolderPart(const std::string& path) {
  const auto it = std::find_if(path.rbegin(), path.rend(), IsSeparator);
  // it.base() − 1 is the separator itself, so it is excluded: "a/b/c.txt" gives "a/b".
  return it == path.rend() ? path : std::string(path.begin(), it.base() - 1);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// ---- drawing ------------------------------------------------------------------

void OsUtilDrawLine(platform::Dc& dc, const PointRecord& a, const PointRecord& b) {
  dc.MoveTo(Truncate(a.x), Truncate(a.y));
  dc.LineTo(Truncate(b.x), Truncate(b.y));
}

void OsUtilFrameRect(platform::Dc& dc, const PointRecord& a, const PointRecord& b, platform::COLORREF colour) {
  const int left = std::min(Truncate(a.x), Truncate(b.x)), right = std::max(Truncate(a.x), Truncate(b.x));
  const int top = std::min(Truncate(a.y), Truncate(b.y)), bottom = std::max(Truncate(a.y), Truncate(b.y));
  // A rectangle with zero width or height after truncation draws nothing.
  if (right <= left || bottom <= top) return;
  // Each strip is one pixel thick: for (0,0)–(10,5) the top strip is row 0, the bottom row 4, and
  // the sides columns 0 and 9.
  dc.FillRect({left, top, right, top + 1}, colour);
  dc.FillRect({left, bottom - 1, right, bottom}, colour);
  dc.FillRect({left, top, left + 1, bottom}, colour);
  dc.FillRect({right - 1, top, right, bottom}, colour);
}

void OsUtilDrawPointMarker(platform::Dc& dc, const PointRecord& point, platform::COLORREF colour, int kind) {
  const int x = Truncate(point.x), y = Truncate(point.y);
  // The null pen fills the dots without outlines; the old pen and brush are put back at the end.
  const platform::Pen oldPen = dc.SelectPen({colour, 1, platform::PenStyle::kNull});
  const platform::Brush oldBrush = dc.SelectBrush({colour, platform::BrushStyle::kSolid});
  dc.Ellipse({x - 5, y - 5, x + 6, y + 6});
  dc.SelectBrush({platform::MakeRgb(255, 255, 255), platform::BrushStyle::kSolid});
  dc.Ellipse({x - 3, y - 3, x + 4, y + 4});
  if (kind == 1) {
    dc.SelectPen({colour, 1, platform::PenStyle::kSolid});
    dc.MoveTo(x - 4, y);
    dc.LineTo(x + 4, y);
  } else if (kind == 2 || kind == 3) {
    dc.SelectPen({colour, 2, platform::PenStyle::kSolid});
    dc.MoveTo(x - 3, y - 3);
    dc.LineTo(x + 3, y + 3);
    dc.MoveTo(x - 3, y + 3);
    dc.LineTo(x + 3, y - 3);
  }
  dc.SelectPen(oldPen);
  dc.SelectBrush(oldBrush);
}

// ---- polygon regions --------------------------------------------------------------

void OsUtilCreatePolygonRegion(EngRegion& region, const PointArray& points) {
  region.corners.clear();
  // Corners keep the points' order, which decides the winding direction.
  for (int i = 0; i < points.count; ++i)
    region.corners.push_back({Truncate(points[i].x), Truncate(points[i].y)});
}

bool OsUtilRegionContains(const EngRegion& region, const PointRecord& point) {
  const std::vector<platform::POINT>& c = region.corners;
  if (c.size() < 3) return false;
  // Winding number of the outline around the point; edges count on the
  // rows from their lower y up to, not including, their upper y.
  const double px = Truncate(point.x), py = Truncate(point.y);
  int winding = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const platform::POINT& a = c[i];
    const platform::POINT& b = c[(i + 1) % c.size()];
    // The sign of cross shows which side of edge a→b the point lies on: upward crossings with it
    // positive add one, and downward crossings with it negative subtract one.
    const double cross = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
    if (a.y <= py && b.y > py && cross > 0) ++winding;
    if (b.y <= py && a.y > py && cross < 0) --winding;
  }
  // A point inside a simple outline gets +1 or −1 whichever way it is traced; outside, the
  // crossings cancel to 0.
  return winding != 0;
}

// ---- paths and names ---------------------------------------------------------------

void OsUtilStripFolder(std::string& path) {
  const auto it = std::find_if(path.rbegin(), path.rend(), IsSeparator);
  if (it != path.rend()) {
    // it.base() is just past the last separator: "C:\x\f.bmp" gives "f.bmp".
    path.erase(path.begin(), it.base());
  } else if (path.size() >= 2 && path[1] == ':') {
    // For example, "C:f.bmp" gives "f.bmp".
    path.erase(0, 2);
  }
}

bool OsUtilIsSameFolder(const std::string& a, const std::string& b) {
  const std::string fa = FolderPart(a), fb = FolderPart(b);
  // Sizes are compared first because std::equal with three iterators reads fb for the whole length
  // of fa.
  return fa.size() == fb.size() &&
         std::equal(fa.begin(), fa.end(), fb.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

void OsUtilCopyName256(const std::string& text, char (&field)[256]) {
  ENG_FATAL_IF(text.size() >= 256);
  // Zeroing first leaves a terminating zero, since the text is at most 255 bytes.
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), text.size());
}

}  // namespace engine
