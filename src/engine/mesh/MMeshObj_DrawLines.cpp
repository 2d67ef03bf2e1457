// MMeshObj: the line passes (plain, chained into strips, by crease weight,
// by drawing class, curves), vertex points, section lines and the overlay
// segments handed to the view.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/CrPrefs.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QImp.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshDrawing.h"
#include "engine/render/GlLayer.h"

namespace engine {
namespace {

using failure::AnyFailure;

// A line is drawable only when neither hidden bit is set. Every drawing pass and the overlay line
// collection filter on this.
bool IsDrawable(const MLine* line) { return (line->flags & (kLineHidden | kLineHiddenDiagonal)) == 0; }

// Falls back to a default-constructed preferences object when the runtime context holds none, so
// callers always get a usable reference.
const CrPrefs& Prefs() {
  static const CrPrefs defaults;
  const CrPrefs* prefs = EngContext().prefs;
  return prefs != nullptr ? *prefs : defaults;
}

// Colour table entries of the line passes.
constexpr int kDefaultLineColour = kColourLine;
constexpr int kSharpLineColour = kColourSpecialLine;
constexpr int kGroupLineColour = kColourSpecialLine2;
constexpr int kCurveColour = kColourDimmed;
// Colour entries for line classes 2, 3 and 4, in that order. DrawLinesByClass indexes this table
// by the class minus 2.
constexpr int kClassColours[3] = {7, 8, 9};

// Converts both endpoints to float triples and issues one renderer line. Every straight segment in
// this file goes through here.
void DrawSegment(QImp* renderer, const PointRecord& a, const PointRecord& b) {
  float p[3], q[3];
  VToFloats(a, p);
  VToFloats(b, q);
  renderer->DrawLine(p, q);
}

// Modes 3 and 5 draw faces only, unless the last frame was slow.
bool LinesSuppressed(QView* view) {
  const int mode = view->GetDrawMode();
  return (mode == 3 || mode == 5) && !view->IsRenderSlow();
}

}  // namespace

// The colour comes from MeshOutlineColour. Thin-lines mode forces width 1 whatever the line
// stores. Otherwise the line's width is used, replaced by the view's width when the override is
// on, and a zero from either source skips the line. The result is scaled by renderScale: width 2
// at scale 1.5 draws 3 pixels.
void MMeshObj::DrawLinesPlain(QView* view, const DrawRecord&) {
  if (LinesSuppressed(view)) return;
  QImp* renderer = view->GetRenderer();
  renderer->SetDrawingMode(kDrawLinesCulled);
  const double scale = EngContext().renderScale;
  // Gathered: an export's lines, wider than GL draws, go as quadrilaterals
  // in a few draws rather than one a line.
  renderer->BeginBatch();
  for (MLine* line : lines) {
    if (!IsDrawable(line)) continue;
    float colour[3];
    MeshOutlineColour(view, line, colour);
    double width = 1.0;
    if (!view->IsThinLines()) {
      if (line->GetWidth() == 0) continue;
      width = line->GetWidth();
      if (view->IsLineWidthOverride()) {
        width = view->GetLineWidth();
        if (width == 0) continue;
      }
    }
    renderer->SetColorVec(colour);
    renderer->SetLineWidth(static_cast<float>(width * scale));
    DrawSegment(renderer, line->end0->position, line->end1->position);
    // On failure the loop stops, but the batch is still ended and the width reset below.
    if (AnyFailure()) break;
  }
  renderer->EndBatch();
  // Resets the width to 1 so the next pass starts from a known width.
  renderer->SetLineWidth(1.0f);
}

void MMeshObj::DrawLinesChained(QView* view, const DrawRecord&) {
  const int mode = view->GetDrawMode();
  // In modes 3 and 5 this pass is stricter than LinesSuppressed: lines show only when the last
  // frame was slow and the quick draw level is 0.
  if ((mode == 3 || mode == 5) && !(view->IsRenderSlow() && view->GetQuickDrawLevel() == 0)) return;
  QImp* renderer = view->GetRenderer();
  renderer->SetDrawingMode(kDrawLinesCulled);
  const bool thin = view->IsThinLines();
  const double scale = EngContext().renderScale;
  // Each handled line gets this stamp in its id. That is how the strip loop and the walk inside it
  // tell drawn lines from undrawn ones.
  const int stamp = TakeVisitStamp();
  int lineTotal = 0;
  // Counts non-null lines; the strip limit below is derived from this count.
  for (MLine* line : lines) lineTotal += line != nullptr ? 1 : 0;
  // Special lines one by one.
  float colour[3];
  for (MLine* line : lines) {
    if (!IsDrawable(line)) continue;
    int entry;
    // A group line takes the group colour even if it is also sharp. Sharp or mirror-plane lines
    // take the sharp colour, and every other line is left for the strips.
    if (line->group != nullptr) entry = kGroupLineColour;
    else if (line->IsSharp() || line->IsOnMirrorPlane()) entry = kSharpLineColour;
    else continue;
    const int width = thin ? 1 : line->GetWidth();
    // Stamped before the zero-width test, so a zero-width special line is also kept out of the
    // strips.
    line->id = stamp;
    if (width == 0) continue;
    MeshPrefColour(entry, colour);
    renderer->SetColorVec(colour);
    renderer->SetLineWidth(static_cast<float>(width * scale));
    DrawSegment(renderer, line->end0->position, line->end1->position);
    if (AnyFailure()) return;
  }
  // The rest in strips of equal width.
  MeshPrefColour(kDefaultLineColour, colour);
  renderer->SetColorVec(colour);
  std::vector<float> strip;
  // Each line is stamped once, so a strip holds at most one point per line plus one. The limit of
  // 2*lineTotal+2 points lies above that, and add stops fatally if it is ever reached.
  const std::size_t limit = static_cast<std::size_t>(2 * lineTotal + 2);
  for (MLine* first : lines) {
    if (!IsDrawable(first) || first->id == stamp) continue;
    // The strip's width comes from its first line. In thin mode every width is 1, so lines chain
    // regardless of their stored widths.
    const int width = thin ? 1 : first->GetWidth();
    first->id = stamp;
    // The line is stamped first, so a zero-width line neither starts a strip nor joins one later.
    if (!thin && first->GetWidth() == 0) continue;
    strip.clear();
    auto add = [&](const MVertex* v) {
      ENG_FATAL_IF(strip.size() / 3 >= limit);
      strip.push_back(static_cast<float>(v->position.x));
      strip.push_back(static_cast<float>(v->position.y));
      strip.push_back(static_cast<float>(v->position.z));
    };
    add(first->end0);
    add(first->end1);
    MLine* arriving = first;
    MVertex* at = first->end1;
    // Extends the strip from vertex `at`. It looks at no more than the three lines that follow the
    // arriving one around the vertex, takes the first undrawn, drawable line of equal width, and
    // moves to that line's other end. At a vertex with six lines, only the three following the
    // arriving line are tried.
    for (;;) {
      MLine* next = nullptr;
      MLine* candidate = arriving;
      for (int k = 0; k < 3; ++k) {
        candidate = candidate->GetNextAround(at);
        // Coming back round to the arriving line means every line at this vertex has been seen.
        if (candidate == arriving) break;
        const int w = thin ? 1 : candidate->GetWidth();
        if (candidate->id != stamp && IsDrawable(candidate) && w == width && (thin || candidate->GetWidth() != 0)) {
          next = candidate;
          break;
        }
      }
      if (next == nullptr) break;
      next->id = stamp;
      at = next->OtherEnd(at);
      add(at);
      arriving = next;
    }
    const int n = static_cast<int>(strip.size() / 3);
    const float drawn = static_cast<float>(width * scale);
    // Strips that draw 1 pixel wide or less are drawn without setting a width.
    if (drawn > 1.0f) {
      renderer->SetLineWidth(drawn);
      renderer->DrawLineStrip(n, strip.data());
      renderer->SetLineWidth(1.0f);
    } else {
      renderer->DrawLineStrip(n, strip.data());
    }
    if (AnyFailure()) return;
  }
  renderer->SetLineWidth(1.0f);
}

void MMeshObj::DrawLinesByCrease(QView* view, const DrawRecord&) {
  const int mode = view->GetDrawMode();
  // Unlike the other passes, modes 3 and 5 turn this pass off even when the last frame was slow.
  if (mode == 3 || mode == 5) return;
  QImp* renderer = view->GetRenderer();
  GlSetRenderState(kDrawLinesCulled);
  const bool thin = view->IsThinLines();
  const double scale = EngContext().renderScale;
  for (MLine* line : lines) {
    if (!IsDrawable(line)) continue;
    const int w = line->GetCreaseWeight();
    // Green rises with the crease weight up to 127 and then falls, while blue rises steadily.
    // Weight 100 gives green and blue of about 0.39 each. Weight 200 gives green 55/255, about
    // 0.22, and blue about 0.78.
    const float g = static_cast<float>(w > 127 ? (255 - w) / 255.0 : w / 255.0);
    const float colour[3] = {0.0f, g, static_cast<float>(w / 255.0)};
    const int width = thin ? 1 : line->GetWidth();
    if (width == 0) continue;
    renderer->SetLineWidth(static_cast<float>(width * scale));
    GlColorVec(colour);
    float p[3], q[3];
    VToFloats(line->end0->position, p);
    VToFloats(line->end1->position, q);
    GlLine({p[0], p[1], p[2]}, {q[0], q[1], q[2]});
  }
  renderer->SetLineWidth(1.0f);
}

// BoneFeatLineClass picks each line's class at the view's quick draw level, and class 0 is
// skipped. Class 1 draws in the curve colour at width 1. Class 5 draws in the sharp colour, and
// all other classes draw at width 2.
void MMeshObj::DrawLinesByClass(QView* view, const DrawRecord&) {
  QImp* renderer = view->GetRenderer();
  renderer->SetDrawingMode(kDrawLinesCulled);
  const double scale = EngContext().renderScale;
  const int level = view->GetQuickDrawLevel();
  for (MLine* line : lines) {
    if (!IsDrawable(line)) continue;
    const int lineClass = BoneFeatLineClass(line, level);
    if (lineClass == 0) continue;
    float colour[3];
    double width = 2.0;
    if (lineClass == 1) {
      MeshPrefColour(kCurveColour, colour);
      width = 1.0;
    } else if (lineClass == 5) {
      MeshPrefColour(kSharpLineColour, colour);
    } else {
      // Classes outside 2..4 are clamped into the table, so class 7 uses the class-4 colour and a
      // negative class uses the class-2 colour.
      MeshPrefColour(kClassColours[std::clamp(lineClass, 2, 4) - 2], colour);
    }
    renderer->SetColorVec(colour);
    renderer->SetLineWidth(static_cast<float>(width * scale));
    DrawSegment(renderer, line->end0->position, line->end1->position);
    if (AnyFailure()) break;
  }
  renderer->SetLineWidth(1.0f);
}

// Evaluates a uniform cubic B-spline over the four controls at t = 0, 1/8, ..., 1 and joins the
// nine points with eight segments. The weights always sum to 1. At t = 0 they are 1/6, 2/3, 1/6,
// 0, so the curve starts at (c0 + 4c1 + c2)/6 rather than at c0.
void MMeshObj::DrawCurveLine(QView* view, MLine* line, const PointRecord control[4]) {
  if (line->GetWidth() == 0) return;
  QImp* renderer = view->GetRenderer();
  float colour[3];
  // A nonzero display mode draws every curve in the curve colour; otherwise each line keeps its
  // own colour.
  if (Prefs().lineDisplayMode != 0) MeshPrefColour(kCurveColour, colour);
  else MeshLineColour(line, colour);
  renderer->SetColorVec(colour);
  renderer->SetLineWidth(static_cast<float>(line->GetWidth() * EngContext().renderScale));
  PointRecord points[9];
  for (int i = 0; i <= 8; ++i) {
    const double t = i / 8.0, t2 = t * t, t3 = t2 * t, u = 1.0 - t;
    const double w0 = u * u * u / 6.0, w1 = t3 / 2.0 - t2 + 2.0 / 3.0;
    const double w2 = -t3 / 2.0 + t2 / 2.0 + t / 2.0 + 1.0 / 6.0, w3 = t3 / 6.0;
    points[i] = VAdd(VAdd(VScale(control[0], w0), VScale(control[1], w1)),
                     VAdd(VScale(control[2], w2), VScale(control[3], w3)));
  }
  const PointRecord d01 = VSub(control[1], control[0]), d23 = VSub(control[3], control[2]);
  // When the first two controls coincide within 1e-8, the start is snapped to control[0] so the
  // curve reaches that end point. The last two controls are handled the same way.
  if (VLength(d01) < 1e-8) points[0] = control[0];
  if (VLength(d23) < 1e-8) points[8] = control[3];
  for (int i = 0; i < 8; ++i) DrawSegment(renderer, points[i], points[i + 1]);
}

void MMeshObj::DrawCurveLines(QView* view, const DrawRecord&) {
  QImp* renderer = view->GetRenderer();
  renderer->SetDrawingMode(kDrawLinesCulled);
  for (MLine* line : lines) {
    bool ok = false;
    PointRecord control[4];
    // GetCurvePoints clears ok for lines that have no curve data, and those lines are skipped.
    line->GetCurvePoints(ok, control);
    if (!ok) continue;
    DrawCurveLine(view, line, control);
    if (AnyFailure()) break;
  }
  renderer->SetLineWidth(1.0f);
}

// Display mode 1 returns early. Mode 2 draws only vertices on a free line, mode 3 draws all, and
// any other value draws none. Vertices with no first line, or whose first line has a fltab entry,
// are always skipped.
void MMeshObj::DrawVertexPoints(QView* view, const DrawRecord&) {
  const int mode = view->GetDrawMode();
  const CrPrefs& prefs = Prefs();
  if (mode == 3 || mode == 5 || view->IsAltMeshDraw() || MeshMirrorPass() || prefs.vertexDisplayMode == 1) return;
  float colour[3];
  MeshPrefColour(kColourVertex, colour);
  view->SetPointMarkerColor({colour[0], colour[1], colour[2]});
  const double scale = EngContext().renderScale;
  for (MVertex* v : vertices) {
    if ((v->flags & kVertexHidden) != 0 || v->firstLine == nullptr || v->firstLine->fltabEntry != nullptr) continue;
    if (prefs.vertexDisplayMode == 2) {
      if (!v->IsOnFreeLine()) continue;
    } else if (prefs.vertexDisplayMode != 3) {
      continue;
    }
    // Mirrored vertices, and views that do not draw points directly, use the view's marker.
    // Otherwise a 3-scale white point is drawn, then a 5-scale point in the vertex colour.
    if (v->mirrorPartner != nullptr || !view->IsDirectPoints()) {
      view->DrawPointMarker(v->position);
      continue;
    }
    const float white[3] = {1.0f, 1.0f, 1.0f};
    GlPointSize(static_cast<float>(3 * scale));
    GlColorVec(white);
    GlPoint(static_cast<float>(v->position.x), static_cast<float>(v->position.y), static_cast<float>(v->position.z));
    GlPointSize(static_cast<float>(5 * scale));
    GlColorVec(colour);
    GlPoint(static_cast<float>(v->position.x), static_cast<float>(v->position.y), static_cast<float>(v->position.z));
  }
}

// ---- section lines ----------------------------------------------------------------

PointRecord MeshZeroOffset(double& factor) {
  // With factor 0, offset times factor is zero in MeshDrawFaceSections, so section lines lie on
  // the faces themselves.
  factor = 0.0;
  return {0.0, 0.0, 0.0};
}

// Cuts the triangle with planes perpendicular to step, where plane k passes through origin +
// k*step, i.e. at distance k*length. The corners are sorted by signed distance s. In each span, k
// runs over the planes with distance in [from, to). For length 2 and s = 0.5, 3, 7, the first span
// draws k=1 and the second draws k=2 and 3. No face draws more than kMaxSectionsPerFace segments.
void MeshDrawFaceSections(QView* view, const DrawRecord& record, const PointRecord corners[3],
                          const PointRecord& offset, double factor) {
  const PointRecord origin = record.sectionOrigin;
  const PointRecord step = VSub(record.sectionStep, origin);
  const double length = VLength(step);
  // A step of no length has no planes to cut with.
  if (!(length > 1e-8)) return;
  const PointRecord normal = VScale(step, 1.0 / length);
  int order[3] = {0, 1, 2};
  double s[3];
  for (int i = 0; i < 3; ++i) s[i] = VDot(VSub(corners[i], origin), normal);
  std::sort(order, order + 3, [&](int a, int b) { return s[a] < s[b]; });
  const PointRecord& low = corners[order[0]];
  const PointRecord& mid = corners[order[1]];
  const PointRecord& high = corners[order[2]];
  const double s0 = s[order[0]], s1 = s[order[1]], s2 = s[order[2]];
  QImp* renderer = view->GetRenderer();
  int drawn = 0;
  // Span [s0, s1] cuts low-mid and low-high; span [s1, s2] cuts mid-high and
  // low-high.
  const struct {
    double from, to;
    const PointRecord *a0, *a1, *b0, *b1;
  } spans[2] = {{s0, s1, &low, &mid, &low, &high}, {s1, s2, &mid, &high, &low, &high}};
  for (const auto& span : spans) {
    const double first = std::ceil(span.from / length), end = std::ceil(span.to / length);
    for (double k = first; k < end; k += 1.0) {
      if (drawn >= kMaxSectionsPerFace) return;
      const PointRecord q = VAdd(origin, VScale(step, k));
      PointRecord a, b;
      // A negative result from the intersection skips that plane for this face.
      if (MUtilLinePlaneIntersect(*span.a0, *span.a1, normal, q, a) < 0) continue;
      if (MUtilLinePlaneIntersect(*span.b0, *span.b1, normal, q, b) < 0) continue;
      DrawSegment(renderer, VAdd(a, VScale(offset, factor)), VAdd(b, VScale(offset, factor)));
      ++drawn;
    }
  }
}

// Draws every visible face's section lines in the grid colour, one scaled pixel wide, inside a
// single batch.
void MMeshObj::DrawSectionLines(QView* view, const DrawRecord& record) {
  QImp* renderer = view->GetRenderer();
  renderer->SetDrawingMode(kDrawLinesCulled);
  double factor;
  const PointRecord offset = MeshZeroOffset(factor);
  const PointRecord grid = view->GetGridColor();
  float colour[3];
  VToFloats(grid, colour);
  renderer->SetColorVec(colour);
  renderer->SetLineWidth(static_cast<float>(EngContext().renderScale));
  renderer->BeginBatch();
  for (MFace* face : faces) {
    if ((face->flags & kFaceHidden) != 0) continue;
    MVertex* c[3];
    face->GetVertices(c);
    const PointRecord corners[3] = {c[0]->position, c[1]->position, c[2]->position};
    MeshDrawFaceSections(view, record, corners, offset, factor);
    if (AnyFailure()) break;
  }
  renderer->EndBatch();
  renderer->SetLineWidth(1.0f);
}

// ---- overlay segments ------------------------------------------------------------------

void MMeshObj::CollectOverlaySegments(LineSegArray& out, const MatrixRecord& parentMatrix, QView* view) {
  // The base class collects first, and a failure there ends collection.
  MObject::CollectOverlaySegments(out, parentMatrix, view);
  if (AnyFailure()) return;
  const int kind = view->GetOverlayKind();
  if (view->IsCollectingOutlines()) {
    // The page's outline lines keep a mesh's marked vertices only, never
    // its edges: walking every line and face for them would be thrown away
    // (and the page asks twice per pose step).
    if (kind == 0 || kind == 3) CollectSelectedVertexSegments(out, parentMatrix);
    return;
  }
  // Overlay kinds 0 and 3 get silhouette segments; all other kinds get the general line segments.
  if (kind != 0 && kind != 3) CollectLineSegments(out, parentMatrix, view);
  else CollectSilhouetteSegments(out, parentMatrix, view);
}

// Composes the parent matrix with the mesh's own. Each selected vertex becomes a zero-length
// segment of kind 2. A false return from AppendOverlaySegment ends the collection.
void MMeshObj::CollectSelectedVertexSegments(LineSegArray& out, const MatrixRecord& parentMatrix) {
  MatrixRecord toParent;
  MUtilMultiply(parentMatrix, matrix, toParent);
  for (MVertex* v : vertices)
    if ((v->flags & kVertexSelected) != 0 && !AppendOverlaySegment(out, toParent, v->position, v->position, 2))
      return;
}

// Only selected lines that are not hidden diagonals are collected. Such a line gets kind 0 when it
// has no faces or when any adjoining face is turned away, and kind 1 otherwise. Selected vertices
// are appended afterwards.
void MMeshObj::CollectSilhouetteSegments(LineSegArray& out, const MatrixRecord& parentMatrix, QView* view) {
  MatrixRecord toParent, toScreen;
  MUtilMultiply(parentMatrix, matrix, toParent);
  const MatrixRecord projection = view->GetProjectionMatrix();
  MUtilMultiply(projection, toParent, toScreen);
  // Whether each face is turned away, worked out once per pass: the face's
  // work mark holds 1 (facing) or 2 (turned) while the pass runs.
  for (MFace* face : faces) face->workMark = 0;
  auto turned = [&](MFace* face) {
    if (face->workMark == 0) {
      MVertex* c[3];
      face->GetVertices(c);
      PointRecord p[3];
      bool behind = false;
      for (int i = 0; i < 3; ++i) {
        MUtilProjectPoint(toScreen, c[i]->position, p[i]);
        behind = behind || p[i].z < 0.0;
      }
      // The sign of the 2D cross product of two screen-space edges gives the winding. A negative
      // value counts as turned away only when no corner has z below 0.
      const double cross = (p[2].y - p[0].y) * (p[1].x - p[0].x) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
      face->workMark = (!behind && cross < 0.0) ? 2 : 1;
    }
    return face->workMark == 2;
  };
  for (MLine* line : lines) {
    if ((line->flags & kLineSelected) == 0 || (line->flags & kLineHiddenDiagonal) != 0) continue;
    bool kindZero = line->forwardFace == nullptr && line->backwardFace == nullptr;
    if (line->forwardFace != nullptr && turned(line->forwardFace)) kindZero = true;
    if (line->backwardFace != nullptr && turned(line->backwardFace)) kindZero = true;
    if (!AppendOverlaySegment(out, toParent, line->end0->position, line->end1->position, kindZero ? 0 : 1)) return;
  }
  for (MFace* face : faces) face->workMark = 0;
  CollectSelectedVertexSegments(out, parentMatrix);
}

// Sharp lines and lines missing a face are always kept. Once out holds more than 1000 segments,
// other lines are thinned: the counter advances only for them, so the first is kept and the next
// twelve are skipped, in repeating groups of thirteen. Kept lines go in as kind 5.
void MMeshObj::CollectLineSegments(LineSegArray& out, const MatrixRecord& parentMatrix, QView*) {
  MatrixRecord toParent;
  MUtilMultiply(parentMatrix, matrix, toParent);
  int thinning = 0;
  for (MLine* line : lines) {
    if (!IsDrawable(line)) continue;
    const bool always = line->IsSharp() || line->forwardFace == nullptr || line->backwardFace == nullptr;
    if (out.count > 1000 && !always && (thinning++ % 13) != 0) continue;
    if (!AppendOverlaySegment(out, toParent, line->end0->position, line->end1->position, 5)) return;
  }
}

// First adds the faces whose normal does not point along direction, and mode 1 stops there.
// Otherwise every face is added, except textured faces while texturing is on, so a face can appear
// twice.
void MMeshObj::CollectFacingFaces(int mode, PtrArray* out, const PointRecord& direction) {
  for (MFace* face : faces)
    if (VDot(face->GetNormal(), direction) <= 0.0 && !out->Add(face)) return;
  if (mode == 1) return;
  const bool texturing = EngContext().textureMode != 0;
  bool any = false;
  for (MFace* face : faces) {
    if (texturing && face->shader != nullptr && face->shader->HasTexture()) continue;
    any = true;
    if (!out->Add(face)) return;
  }
  // When the loop added no face, the shader with the most faces not pointing along direction is
  // chosen, and all its faces are added. Ties keep the earlier shader, because the comparison is
  // strict.
  if (any) return;
  MShader* best = nullptr;
  int bestCount = 0;
  for (MShader* shader : shaders) {
    int n = 0;
    for (MFace* face : faces) n += (face->shader == shader && VDot(face->GetNormal(), direction) <= 0.0) ? 1 : 0;
    if (n > bestCount) {
      best = shader;
      bestCount = n;
    }
  }
  if (best == nullptr) return;
  for (MFace* face : faces)
    if (face->shader == best && !out->Add(face)) return;
}

}  // namespace engine
