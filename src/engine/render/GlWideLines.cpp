// Lines wider than GL draws: an export at 600 dpi scales a figure's lines
// past the widest line some GLs allow, and a scale of 1.5 to widths GL
// would round to whole pixels. They are drawn as GL draws a wide
// line (the run's minor axis as wide as asked, no caps), as quadrilaterals
// given in clip coordinates, so that depth, colour and lighting come out
// as the line's would.
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/render/GlLayer.h"
#include "engine/render/GlLayerState.h"

namespace engine {
namespace {

std::atomic<float> widestLineAsked{0.0f};

struct ClipPoint {
  double v[4];
};

// m (column-major, as GL keeps it) times p.
ClipPoint Times(const double m[16], const ClipPoint& p) {
  ClipPoint out{};
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 4; ++k) out.v[row] += m[k * 4 + row] * p.v[k];
  return out;
}

ClipPoint Between(const ClipPoint& a, const ClipPoint& b, double t) {
  ClipPoint out{};
  for (int k = 0; k < 4; ++k) out.v[k] = a.v[k] + (b.v[k] - a.v[k]) * t;
  return out;
}

// What of a segment lies in front of the near plane (z + w >= 0), where
// GL itself would cut the line; false where none does.
bool InFrontOfNearPlane(ClipPoint& a, ClipPoint& b, double& ta, double& tb) {
  const double da = a.v[2] + a.v[3], db = b.v[2] + b.v[3];
  ta = 0.0;
  tb = 1.0;
  if (!(da >= 0.0) && !(db >= 0.0)) return false;
  const ClipPoint a0 = a, b0 = b;
  if (da < 0.0) {
    ta = da / (da - db);
    a = Between(a0, b0, ta);
  } else if (db < 0.0) {
    tb = da / (da - db);
    b = Between(a0, b0, tb);
  }
  return a.v[3] > 0.0 && b.v[3] > 0.0;
}

struct WideLinePen {
  double modelview[16], projection[16];
  double halfWidthX, halfWidthY;  // half the width in clip units per unit w
};

void Corner(const ClipPoint& p, double dx, double dy) {
  glVertex4d(p.v[0] + dx * p.v[3], p.v[1] + dy * p.v[3], p.v[2], p.v[3]);
}

void WideSegment(const WideLinePen& pen, const GlVec3& from, const GlVec3& to, const GlVec3* colourFrom,
                 const GlVec3* colourTo) {
  ClipPoint a = Times(pen.projection, Times(pen.modelview, ClipPoint{{from.x, from.y, from.z, 1.0}}));
  ClipPoint b = Times(pen.projection, Times(pen.modelview, ClipPoint{{to.x, to.y, to.z, 1.0}}));
  double ta = 0.0, tb = 1.0;
  if (!InFrontOfNearPlane(a, b, ta, tb)) return;
  // The run's major axis on the screen decides which way the line widens.
  const double sx = (b.v[0] / b.v[3] - a.v[0] / a.v[3]) / pen.halfWidthX;
  const double sy = (b.v[1] / b.v[3] - a.v[1] / a.v[3]) / pen.halfWidthY;
  if (!std::isfinite(sx) || !std::isfinite(sy)) return;
  const bool xMajor = std::fabs(sx) >= std::fabs(sy);
  const double dx = xMajor ? 0.0 : pen.halfWidthX, dy = xMajor ? pen.halfWidthY : 0.0;
  const auto colourAt = [&](double t) {
    if (colourFrom == nullptr) return;
    const auto at = [t](float p, float q) { return static_cast<float>(p + (q - p) * t); };
    glColor3f(at(colourFrom->x, colourTo->x), at(colourFrom->y, colourTo->y), at(colourFrom->z, colourTo->z));
  };
  colourAt(ta);
  Corner(a, dx, dy);
  Corner(a, -dx, -dy);
  colourAt(tb);
  Corner(b, -dx, -dy);
  Corner(b, dx, dy);
}

}  // namespace

void GlSetWidestLine(float width) { widestLineAsked.store(std::max(width, 0.0f)); }

bool GlLinesAreWide() {
  GlLayerState& state = CurrentLayerState();
  if (state.lineWidth <= 1.0f) return false;
  if (state.widestLine <= 0.0f) {
    GLfloat range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    state.widestLine = std::max(range[1], 1.0f);
  }
  const float asked = widestLineAsked.load();
  if (asked > 0.0f) state.widestLine = std::max(asked, 1.0f);
  // GL rounds a line's width to whole pixels: a picture drawn to a scale of
  // 1.5 would draw its one-pixel lines two pixels wide.
  const bool whole = std::fabs(state.lineWidth - std::round(state.lineWidth)) < 1.0f / 64;
  return state.lineWidth > state.widestLine || !whole;
}

void GlDrawWideLines(const GlVec3* points, const GlVec3* colours, int count, bool strip) {
  if (count < 2) return;
  const GlLayerState& state = CurrentLayerState();
  WideLinePen pen{};
  glGetDoublev(GL_MODELVIEW_MATRIX, pen.modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, pen.projection);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[2] <= 0 || viewport[3] <= 0) return;
  // Clip x spans the viewport's width over 2 units of w.
  pen.halfWidthX = state.lineWidth / static_cast<double>(viewport[2]);
  pen.halfWidthY = state.lineWidth / static_cast<double>(viewport[3]);
  // Filled, both sides, without the faces' offset: the line's own pixels
  // at the line's own depth.
  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_TRANSFORM_BIT);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  const int step = strip ? 1 : 2;
  for (int i = 0; i + 1 < count; i += step)
    WideSegment(pen, points[i], points[i + 1], colours != nullptr ? &colours[i] : nullptr,
                colours != nullptr ? &colours[i + 1] : nullptr);
  glEnd();
  // The colour current afterwards is the last point's, as after GL's line.
  if (colours != nullptr) glColor3f(colours[count - 1].x, colours[count - 1].y, colours[count - 1].z);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace engine
