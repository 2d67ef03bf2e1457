// Lines wider than GL draws: an export at 600 dpi scales a figure's lines
// past the widest line some GLs allow, and a scale of 1.5 to widths GL
// would round to whole pixels. They are drawn as GL draws a wide line (the
// run's minor axis on the screen as wide as asked, no caps): each as the
// quadrilateral GL would fill, worked out in clip coordinates and taken
// back to the line's own, so that depth, colour and lighting come out as
// the line's would. Inside a batch they are gathered as quadrilaterals.
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#include "engine/core/EngMath.h"
#include "engine/render/GlLayer.h"
#include "engine/render/GlLayerState.h"

namespace engine {
namespace {

std::atomic<float> widestLineAsked{0.0f};

using Clip = std::array<double, 4>;

// p (x, y, z, w) as a row vector times m.
Clip Times(const Clip& p, const MatrixRecord& m) {
  Clip out{0.0, 0.0, 0.0, 0.0};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 4; ++i) out[k] += p[i] * m.m[i][k];
  return out;
}

Clip Between(const Clip& a, const Clip& b, double t) {
  Clip out{};
  for (int k = 0; k < 4; ++k) out[k] = a[k] + (b[k] - a[k]) * t;
  return out;
}

// A GL matrix (column-major) is, element for element, the engine's matrix
// of row vectors.
MatrixRecord FromGl(const double m[16]) {
  MatrixRecord out{};
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) out.m[i][k] = m[i * 4 + k];
  return out;
}

}  // namespace

void GlSetWidestLine(float width) { widestLineAsked.store(std::max(width, 0.0f)); }

bool GlLinesAreWide() {
  GlLayerState& state = CurrentLayerState();
  if (state.lineWidth <= 1.0f) return false;
  if (state.glWidestLine <= 0.0f) {
    GLfloat range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, range);
    state.glWidestLine = std::max(range[1], 1.0f);
  }
  const float asked = widestLineAsked.load();
  state.widestLine = asked > 0.0f ? std::max(asked, 1.0f) : state.glWidestLine;
  // GL rounds a line's width to whole pixels: a picture drawn to a scale of
  // 1.5 would draw its one-pixel lines two pixels wide.
  const bool whole = std::fabs(state.lineWidth - std::round(state.lineWidth)) < 1.0f / 64;
  return state.lineWidth > state.widestLine || !whole;
}

bool GlMakeWidePen(GlWidePen& pen) {
  pen.usable = false;
  double modelview[16], projection[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[2] <= 0 || viewport[3] <= 0) return false;
  MUtilMultiply(FromGl(projection), FromGl(modelview), pen.toClip);
  MUtilInvert(pen.toClip, pen.fromClip);
  // Clip x spans the viewport's width over two units of w.
  const double width = CurrentLayerState().lineWidth;
  pen.halfX = width / viewport[2];
  pen.halfY = width / viewport[3];
  pen.width = static_cast<float>(width);
  pen.usable = true;
  return true;
}

bool GlWideLineCorners(const GlWidePen& pen, const GlVec3& from, const GlVec3& to, GlVec3 corners[4],
                       double& cutFrom, double& cutTo) {
  if (!pen.usable) return false;
  Clip a = Times({from.x, from.y, from.z, 1.0}, pen.toClip), b = Times({to.x, to.y, to.z, 1.0}, pen.toClip);
  // The part in front of the near plane (z + w >= 0), where GL itself
  // would cut the line.
  const double da = a[2] + a[3], db = b[2] + b[3];
  cutFrom = 0.0, cutTo = 1.0;
  if (!(da >= 0.0) && !(db >= 0.0)) return false;
  const Clip a0 = a, b0 = b;
  if (da < 0.0) cutFrom = da / (da - db), a = Between(a0, b0, cutFrom);
  else if (db < 0.0) cutTo = da / (da - db), b = Between(a0, b0, cutTo);
  if (!(a[3] > 0.0) || !(b[3] > 0.0)) return false;
  // The run's major axis on the screen decides which way the line widens.
  const double sx = (b[0] / b[3] - a[0] / a[3]) / pen.halfX, sy = (b[1] / b[3] - a[1] / a[3]) / pen.halfY;
  if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
  const bool xMajor = std::fabs(sx) >= std::fabs(sy);
  const double dx = xMajor ? 0.0 : pen.halfX, dy = xMajor ? pen.halfY : 0.0;
  const Clip around[4] = {{a[0] + dx * a[3], a[1] + dy * a[3], a[2], a[3]},
                          {a[0] - dx * a[3], a[1] - dy * a[3], a[2], a[3]},
                          {b[0] - dx * b[3], b[1] - dy * b[3], b[2], b[3]},
                          {b[0] + dx * b[3], b[1] + dy * b[3], b[2], b[3]}};
  for (int k = 0; k < 4; ++k) {
    const Clip p = Times(around[k], pen.fromClip);
    if (!(std::fabs(p[3]) > 0.0)) return false;
    corners[k] = {static_cast<float>(p[0] / p[3]), static_cast<float>(p[1] / p[3]), static_cast<float>(p[2] / p[3])};
    if (!std::isfinite(corners[k].x) || !std::isfinite(corners[k].y) || !std::isfinite(corners[k].z)) return false;
  }
  return true;
}

void GlBeginWideLineQuads() {
  // Filled, both sides, without the faces' offset: the line's own pixels
  // at the line's own depth, whatever the line state draws polygons as.
  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void GlEndWideLineQuads() { glPopAttrib(); }

void GlDrawWideLines(const GlVec3* points, const GlVec3* colours, int count, bool strip) {
  if (count < 2) return;
  GlWidePen pen;
  if (!GlMakeWidePen(pen)) return;
  GlBeginWideLineQuads();
  glBegin(GL_QUADS);
  const int step = strip ? 1 : 2;
  for (int i = 0; i + 1 < count; i += step) {
    GlVec3 corners[4];
    double cutFrom = 0.0, cutTo = 1.0;
    if (!GlWideLineCorners(pen, points[i], points[i + 1], corners, cutFrom, cutTo)) continue;
    for (int k = 0; k < 4; ++k) {
      if (colours != nullptr) {
        const GlVec3& c0 = colours[i];
        const GlVec3& c1 = colours[i + 1];
        const double t = k < 2 ? cutFrom : cutTo;
        glColor3f(static_cast<float>(c0.x + (c1.x - c0.x) * t), static_cast<float>(c0.y + (c1.y - c0.y) * t),
                  static_cast<float>(c0.z + (c1.z - c0.z) * t));
      }
      glVertex3f(corners[k].x, corners[k].y, corners[k].z);
    }
  }
  glEnd();
  // The colour current afterwards is the last point's, as after GL's line.
  if (colours != nullptr) glColor3f(colours[count - 1].x, colours[count - 1].y, colours[count - 1].z);
  GlEndWideLineQuads();
}

}  // namespace engine
