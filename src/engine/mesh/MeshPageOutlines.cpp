// The page drawing style's ribbons: a line's screen-facing ribbon of
// constant pixel width, drawn flat or as a ridge, and the join of two
// ribbons where they meet; the meshes' outline pass (MeshOutlinePass.cpp)
// and the smooth surface's outlines draw with them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QImp.h"
#include "engine/mesh/MeshDrawing.h"
#include "engine/mesh/MeshKeptDrawing.h"

namespace engine {
namespace {

double PlanarCross(const PointRecord& a, const PointRecord& b) { return a.x * b.y - a.y * b.x; }

// Ribbons narrower than this many pixels of the picture have their line
// drawn too: a little over one, as a ribbon comes out narrower across its
// line on the screen where its offset direction (square to the ray, not
// to the line on the screen) turns away from the picture's middle and
// where joins move its corners.
constexpr double kThinRibbonWidth = 1.1;

// The eye of a perspective projection, in the segment's units: where the
// screen's x and y and the depth w all vanish. False where the projection
// has none to find.
bool EyeOf(const MatrixRecord& projection, PointRecord& eye) {
  const auto& m = projection.m;
  // Each unknown's column: its part in the screen's x, y and the depth w.
  const double columns[9] = {m[0][0], m[0][1], m[0][3], m[1][0], m[1][1], m[1][3], m[2][0], m[2][1], m[2][3]};
  const double rhs[3] = {-m[3][0], -m[3][1], -m[3][3]};
  double at[3] = {0.0, 0.0, 0.0};
  if (!MUtilSolveLeastSquares(3, 3, columns, rhs, at)) return false;
  eye = {at[0], at[1], at[2]};
  return std::isfinite(at[0]) && std::isfinite(at[1]) && std::isfinite(at[2]);
}

bool SameProjection(const MatrixRecord& a, const MatrixRecord& b) {
  if (a.flag != b.flag) return false;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::memcmp(&a.m[i][j], &b.m[i][j], sizeof(double)) != 0) return false;
  return true;
}

// What the thin lines of one projection share (a mesh's pass draws all
// its lines through one): the rays' depth direction and eye, and the
// factors of the system that finds a direction along the screen. Worked
// out once a projection instead of once a line; each answer is the one
// working it out afresh gives.
struct ThinLineRays {
  MatrixRecord projection{};
  bool made = false;
  bool parallel = false;
  bool usable = false;  // false where the projection has no rays to follow
  PointRecord deeper{0.0, 0.0, 0.0};
  PointRecord eye{0.0, 0.0, 0.0};
  LeastSquaresFactors alongTheScreen;
};
thread_local ThinLineRays thinLineRays;

const ThinLineRays& RaysOf(const MatrixRecord& projection) {
  ThinLineRays& rays = thinLineRays;
  if (rays.made && SameProjection(rays.projection, projection)) return rays;
  rays = ThinLineRays{};
  rays.projection = projection;
  rays.made = true;
  // Perspective depth is the projection's w, parallel depth its z.
  const int column = projection.flag == 0 ? 3 : 2;
  PointRecord deeper{projection.m[0][column], projection.m[1][column], projection.m[2][column]};
  const double depthLength = VLength(deeper);
  rays.deeper = depthLength > 0.0 ? VScale(deeper, 1.0 / depthLength) : PointRecord{0.0, 0.0, 0.0};
  // The rays: from the eye, or parallel against the growing depth.
  rays.parallel = projection.flag != 0;
  rays.usable = rays.parallel ? depthLength != 0.0 : EyeOf(projection, rays.eye);
  // Each unknown's column: its part in the screen's x, y and the depth.
  const auto& m = projection.m;
  const PointRecord& d = rays.deeper;
  const double columns[9] = {m[0][0], m[0][1], d.x, m[1][0], m[1][1], d.y, m[2][0], m[2][1], d.z};
  MUtilFactorLeastSquares(3, 3, columns, rays.alongTheScreen);
  return rays;
}

// The value at the point of a plane of the projection's clip space: the
// sum of the columns `a` and `b` (b < 0: column a alone) with the point.
double ClipPlaneAt(const MatrixRecord& projection, int a, int b, const PointRecord& p) {
  const auto& m = projection.m;
  const auto column = [&](int row) { return m[row][a] + (b >= 0 ? m[row][b] : 0.0); };
  return p.x * column(0) + p.y * column(1) + p.z * column(2) + column(3);
}

// Keeps the part of the segment where the plane's value is not negative:
// false when none of it is; an end moved onto the plane is marked cut.
bool KeepInFront(const MatrixRecord& projection, int a, int b, double margin, PointRecord ends[2], bool cut[2]) {
  const double at[2] = {ClipPlaneAt(projection, a, b, ends[0]) - margin,
                        ClipPlaneAt(projection, a, b, ends[1]) - margin};
  if (!(at[0] >= 0.0) && !(at[1] >= 0.0)) return false;
  for (int i = 0; i < 2; ++i) {
    if (at[i] >= 0.0) continue;
    // The other end is in front: the plane crosses the segment there.
    const double t = at[i] / (at[i] - at[1 - i]);
    ends[i] = VAdd(ends[i], VScale(VSub(ends[1 - i], ends[i]), t));
    cut[i] = true;
  }
  return true;
}

// The unit world direction square to the rays' depth in which a point
// moves on the screen along (dx, dy): at one depth the screen's x and y
// change as the projection's first two columns say. False where the
// projection has no such direction.
bool AlongTheScreen(const ThinLineRays& rays, double dx, double dy, PointRecord& out) {
  const double rhs[3] = {dx, dy, 0.0};
  double v[3] = {0.0, 0.0, 0.0};
  MUtilSolveFactored(rays.alongTheScreen, rhs, v);
  const PointRecord direction{v[0], v[1], v[2]};
  const double length = VLength(direction);
  if (!std::isfinite(length) || length == 0.0) return false;
  out = VScale(direction, 1.0 / length);
  return true;
}

// The line of a thin ribbon, a pixel wide as GL draws it (`scale` pixels
// in an export drawn to a larger scale: then the quadrilateral GL fills
// for it too), which leaves no row or column out: from half its width
// before the segment's start to half its width past its end on the screen,
// so that it takes the pixels its ends lie in, and its width's depth
// nearer the eye, along the rays so that it
// shows where the segment does. Faces are pushed back by their slopes and
// a step of depth that is lost in the rounding of depths: a face square to
// the view would hide half of its own edge's line lying at the edge's
// depth, and the round side of a thin pole, nearer than its outline half a
// pixel in, more. The half pixels go square to the rays' depth, the way
// the segment runs on the screen (in the world a segment whose depth
// changes runs another way): along a line running away from the eye half
// a pixel is a long way, and would bring its end nearer than the faces in
// front of it. An end cut at the
// near plane is no vertex whose pixel the line must take: it stays. False
// where an end is behind the eye.
bool ThinLine(QView* view, const MatrixRecord& projection, const PointRecord& p0, const PointRecord& p1,
              const double scales[2], const bool cut[2], double scale, LineRibbon& ribbon) {
  PointRecord* out = ribbon.line;
  constexpr double kStep = 1e-7;
  const ThinLineRays& rays = RaysOf(projection);
  if (!rays.usable) return false;
  const bool parallel = rays.parallel;
  const PointRecord& deeper = rays.deeper;
  const PointRecord& eye = rays.eye;
  // A tile's projection spreads its part over the whole picture's size.
  const int tiles = std::max(view->GetTileCount(), 1);
  const PointRecord ends[2] = {p0, p1};
  PointRecord at[2];
  for (int i = 0; i < 2; ++i) {
    MUtilProjectPoint(projection, ends[i], at[i]);
    if (at[i].z < 0.0) return false;
  }
  for (int i = 0; i < 2; ++i) {
    PointRecord reached = ends[i];
    // Outwards on the screen: from the other end past this one.
    PointRecord outwards;
    const double dx = at[i].x - at[1 - i].x, dy = at[i].y - at[1 - i].y;
    if (!cut[i] && std::hypot(dx, dy) > 0.0 && AlongTheScreen(rays, dx, dy, outwards)) {
      PointRecord moved;
      MUtilProjectPoint(projection, VAdd(ends[i], VScale(outwards, kStep)), moved);
      const double pixels = std::hypot(moved.x - at[i].x, moved.y - at[i].y) / tiles;
      if (moved.z >= 0.0 && pixels > 1e-16)
        reached = VAdd(ends[i], VScale(outwards, 0.5 * scale * kStep / pixels));
    }
    const PointRecord nearer = parallel ? VScale(deeper, -1.0) : MeshUnitDirection(reached, eye, {0.0, 0.0, 0.0});
    out[i] = VAdd(reached, VScale(nearer, scale * scales[i]));
  }
  ribbon.thinQuad = false;
  if (scale <= 1.0) return true;
  // Wider than a pixel: half the width each way across the run's minor
  // axis on the screen, measured at each end's depth.
  const bool xMajor = std::fabs(at[1].x - at[0].x) >= std::fabs(at[1].y - at[0].y);
  PointRecord across;
  if (!AlongTheScreen(rays, xMajor ? 0.0 : 1.0, xMajor ? 1.0 : 0.0, across)) return false;
  PointRecord half[2];
  for (int i = 0; i < 2; ++i) {
    PointRecord shown, moved;
    MUtilProjectPoint(projection, out[i], shown);
    MUtilProjectPoint(projection, VAdd(out[i], VScale(across, kStep)), moved);
    const double pixels = std::hypot(moved.x - shown.x, moved.y - shown.y) / tiles;
    if (!(pixels > 1e-16) || shown.z < 0.0 || moved.z < 0.0) return false;
    half[i] = VScale(across, 0.5 * scale * kStep / pixels);
  }
  ribbon.quad[0] = VAdd(out[0], half[0]);
  ribbon.quad[1] = VSub(out[0], half[0]);
  ribbon.quad[2] = VSub(out[1], half[1]);
  ribbon.quad[3] = VAdd(out[1], half[1]);
  ribbon.thinQuad = true;
  return true;
}

}  // namespace

double MeshRibbonWidthFactor(double width) {
  if (width > 2.5) return width - 2.0;
  if (width > 1.5) return 0.5;
  if (width > 0.5) return 0.25;
  return width;
}

bool MeshClipToNearPlane(const MatrixRecord& projection, const double segment[6], double out[6], bool cut[2]) {
  PointRecord ends[2] = {{segment[0], segment[1], segment[2]}, {segment[3], segment[4], segment[5]}};
  cut[0] = cut[1] = false;
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(segment[i])) return false;
  // The near plane: clip-space z + w not negative.
  if (!KeepInFront(projection, 2, 3, 0.0, ends, cut)) return false;
  if (projection.flag == 0) {
    // A perspective's w must stay above 0 too, a hair in front of the eye,
    // for a projection whose near plane lies at the eye or behind it.
    const double w0 = ClipPlaneAt(projection, 3, -1, ends[0]), w1 = ClipPlaneAt(projection, 3, -1, ends[1]);
    const double hair = 1e-9 * std::max(std::fabs(w0), std::fabs(w1));
    if (!(hair > 0.0) || !KeepInFront(projection, 3, -1, hair, ends, cut)) return false;
  }
  const double values[6] = {ends[0].x, ends[0].y, ends[0].z, ends[1].x, ends[1].y, ends[1].z};
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(values[i])) return false;
    out[i] = values[i];
  }
  return true;
}

bool MeshMakeLineRibbon(QView* view, const PointRecord& eye, const double whole[6], double width,
                        const MatrixRecord& projection, bool halfWidth, LineRibbon& out, int penMode) {
  // The part in front of the near plane: an end behind the eye has no
  // pixel to measure the width by, and the strip would narrow to nothing
  // there.
  double segment[6];
  bool cut[2];
  if (!MeshClipToNearPlane(projection, whole, segment, cut)) return false;
  const PointRecord p0{segment[0], segment[1], segment[2]}, p1{segment[3], segment[4], segment[5]};
  PointRecord q = VCross(VSub(p0, eye), VSub(p1, eye));
  if (VDot(q, q) < 1e-8) q = VCross(VSub(eye, p0), VSub(p1, p0));
  if (VDot(q, q) < 1e-8) q = {0.0, 0.0, 0.0};
  else q = VScale(q, 1.0 / VLength(q));
  const PointRecord d = MeshUnitDirection(p0, p1, {0.0, 0.0, 0.0});
  double scales[2] = {0.0, 0.0};
  PointRecord screen{0.0, 0.0, 0.0};
  if (!view->GetRenderer()->ProjectWidthScale(&projection, segment, &q, scales, &screen, view)) return false;
  double w = MeshRibbonWidthFactor(width);
  if (halfWidth) w *= 0.5;
  const double scale = EngContext().renderScale;
  w *= scale;
  if (penMode > 1) {
    double c = 0.7, b = -0.7;
    if (penMode == 2) c = 1.0, b = 0.0;
    else if (penMode == 3) c = 0.0, b = 1.0;
    else if (penMode == 4) c = 0.7, b = 0.7;
    w *= std::fabs(c * screen.y + b * screen.x) + 0.3;
  }
  out.t[0] = VAdd(p0, VScale(q, scales[0] * w));
  out.t[1] = VSub(p0, VScale(q, scales[0] * w));
  out.t[2] = d;
  out.t[3] = screen;
  out.t[4] = VSub(p1, VScale(q, scales[1] * w));
  out.t[5] = VAdd(p1, VScale(q, scales[1] * w));
  out.t[6] = VScale(d, -1.0);
  out.t[7] = VScale(screen, -1.0);
  out.cut[0] = cut[0];
  out.cut[1] = cut[1];
  out.thinQuad = false;
  // In an export drawn to a larger scale, the pixel a thin ribbon's line
  // takes grows with it: the picture is the page's, only finer.
  const double lineScale = std::max(EngContext().outputScale, 1.0);
  out.thin = 2.0 * w < kThinRibbonWidth * lineScale && ThinLine(view, projection, p0, p1, scales, cut, lineScale, out);
  // What reaches GL is finite: a width or a projection that overflowed
  // draws nothing.
  const auto finite = [](const PointRecord& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  };
  for (const PointRecord& p : out.t)
    if (!finite(p)) return false;
  if (out.thin && (!finite(out.line[0]) || !finite(out.line[1]))) out.thin = false;
  if (out.thinQuad && !std::all_of(out.quad, out.quad + 4, finite)) out.thin = false;
  return true;
}

void MeshDrawThinLine(QView* view, const float colour[3], const LineRibbon& ribbon) {
  if (!ribbon.thin) return;
  QImp* renderer = MeshRendererOf(view);
  renderer->SetColor(colour[0], colour[1], colour[2]);
  if (ribbon.thinQuad) {
    float q[4][3];
    for (int i = 0; i < 4; ++i) VToFloats(ribbon.quad[i], q[i]);
    renderer->DrawQuad(q[0], q[1], q[2], q[3]);
    return;
  }
  renderer->SetLineWidth(1.0f);
  float f[2][3];
  VToFloats(ribbon.line[0], f[0]);
  VToFloats(ribbon.line[1], f[1]);
  renderer->DrawLine(f[0], f[1]);
}

void MeshDrawRibbon(QView* view, const float colour[3], bool ridge, const PointRecord& c0, const PointRecord& c1,
                    const PointRecord& c2, const PointRecord& c3, const PointRecord& viewDirection) {
  QImp* renderer = MeshRendererOf(view);
  renderer->SetColor(colour[0], colour[1], colour[2]);
  float f[4][3];
  if (!ridge) {
    VToFloats(c0, f[0]);
    VToFloats(c1, f[1]);
    VToFloats(c2, f[2]);
    VToFloats(c3, f[3]);
    renderer->DrawQuad(f[0], f[1], f[2], f[3]);
    return;
  }
  const PointRecord m0 = VMid(c0, c1), m1 = VMid(c2, c3);
  const PointRecord r0 = VSub(m0, VScale(viewDirection, VLength(VSub(c0, c1)) / 2.0));
  const PointRecord r1 = VSub(m1, VScale(viewDirection, VLength(VSub(c2, c3)) / 2.0));
  const PointRecord quads[4][4] = {{c0, c3, r1, r0}, {r0, r1, c2, c1}, {c0, r0, c1, m0}, {c2, r1, c3, m1}};
  for (const auto& quad : quads) {
    for (int i = 0; i < 4; ++i) VToFloats(quad[i], f[i]);
    renderer->DrawQuad(f[0], f[1], f[2], f[3]);
  }
}

void MeshJoinRibbons(QView* view, const float colour[3], int count, PointRecord* const ends[2], int lineStyle) {
  ENG_FATAL_IF(count != 2);
  PointRecord* a[2] = {&ends[0][0], &ends[1][0]};
  PointRecord* b[2] = {&ends[0][1], &ends[1][1]};
  const double c = VDot(ends[0][3], ends[1][3]);
  auto meet = [](PointRecord* p, PointRecord* q) { *p = *q = VMid(*p, *q); };
  if (std::fabs(c) > 0.9) {
    if (VLength(VSub(*b[1], *a[0])) <= VLength(VSub(*a[1], *a[0]))) {
      meet(a[0], b[1]);
      meet(b[0], a[1]);
    } else {
      meet(a[0], a[1]);
      meet(b[0], b[1]);
    }
    return;
  }
  PointRecord* s[2];
  PointRecord* l[2];
  for (int k = 0; k < 2; ++k) {
    const int other = 1 - k;
    const PointRecord& direction = ends[k][2];
    const double alongA = VDot(VSub(*a[other], *a[k]), direction);
    const double alongB = VDot(VSub(*b[other], *a[k]), direction);
    s[k] = alongB <= alongA ? b[other] : a[other];
    l[k] = alongB <= alongA ? a[other] : b[other];
  }
  if (c >= -0.5 && lineStyle < 2) {
    QImp* renderer = MeshRendererOf(view);
    renderer->SetColor(colour[0], colour[1], colour[2]);
    float f0[3], f1[3], f2[3];
    VToFloats(*s[0], f0);
    VToFloats(*s[1], f1);
    VToFloats(VMid(*a[0], *b[0]), f2);
    renderer->DrawTriangle(f0, f1, f2);
    return;
  }
  meet(s[0], s[1]);
  meet(l[0], l[1]);
}

void RibbonJoinSlots::Offer(PointRecord* e, int who) {
  if (e == nullptr) return;
  if (found < 2) {
    end[found] = e;
    owner[found] = who;
    ++found;
    return;
  }
  ++found;
  if (blocked) return;
  if (PlanarCross(end[0][3], end[1][3]) > 0.0) {
    std::swap(end[0], end[1]);
    std::swap(owner[0], owner[1]);
  }
  const double c0 = PlanarCross(end[0][3], e[3]), c1 = PlanarCross(end[1][3], e[3]);
  if (c0 > 0.0 && c1 > 0.0) {
    end[0] = e;
    owner[0] = who;
  } else if (c0 <= 0.0 && c1 <= 0.0) {
    end[1] = e;
    owner[1] = who;
  } else if (c0 > 0.0) {
    blocked = true;
  }
}

}  // namespace engine
