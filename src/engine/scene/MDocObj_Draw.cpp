// MDocObj: the drawing passes (normal pass, floor shadows, the mirror image
// of symmetric modelling, deferred transparent faces back to front), the
// overlay segments and the ray cast of projected shadows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/CRGlobalM.h"
#include "engine/core/CrPrefs.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QImp.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MMetaSurf.h"
#include "engine/mesh/MeshDrawing.h"
#include "engine/scene/MDocObj.h"

namespace engine {
namespace {

// The reflection across x = 0 that mirror layers show.
MatrixRecord MirrorMatrix() {
  // Identity with x negated.
  MatrixRecord m;
  MUtilIdentity(m);
  m.m[0][0] = -1.0;
  return m;
}

PointRecord MirroredX(const PointRecord& p) { return {-p.x, p.y, p.z}; }

// Line colours 1 to 3 and the vertex display mode, saved while a pass
// draws with other element colours.
class ElementColours {
 public:
  // Lines in colour table entry `entry`; with hideVertices no vertex points.
  void Use(int entry, bool hideVertices) {
    // Without prefs nothing is changed or saved.
    CrPrefs* prefs = EngContext().prefs;
    if (prefs == nullptr) return;
    // Originals are saved only on the first Use after a Restore, so repeated Use calls still keep
    // the true colours.
    if (!saved_) {
      for (int i = 0; i < 3; ++i) lines_[i] = prefs->colours[kColourLine + i];
      vertexDisplayMode_ = prefs->vertexDisplayMode;
      saved_ = true;
    }
    // All three line colours take the one entry.
    for (int i = 0; i < 3; ++i) prefs->colours[kColourLine + i] = prefs->colours[entry];
    if (hideVertices) prefs->vertexDisplayMode = 0;
  }
  void Restore() {
    CrPrefs* prefs = EngContext().prefs;
    // Does nothing when nothing was saved, so it can be called on any path.
    if (prefs == nullptr || !saved_) return;
    for (int i = 0; i < 3; ++i) prefs->colours[kColourLine + i] = lines_[i];
    prefs->vertexDisplayMode = vertexDisplayMode_;
    saved_ = false;
  }

 private:
  PrefColour lines_[3] = {};
  int vertexDisplayMode_ = 0;
  bool saved_ = false;
};

void SetMirrorPass(int value) {
  // DrawObjects reads this flag through DrawingMirrorPass.
  if (CrPrefs* prefs = EngContext().prefs) prefs->mirrorPass = value;
}

bool DrawingMirrorPass() {
  const CrPrefs* prefs = EngContext().prefs;
  return prefs != nullptr && prefs->mirrorPass != 0;
}

DrawRecord Reflected(const DrawRecord& frame) {
  // Reflects each point of the frame across x = 0 to match the reflected geometry.
  return {MirroredX(frame.eye), MirroredX(frame.target), MirroredX(frame.sectionOrigin),
          MirroredX(frame.sectionStep)};
}

// Runs all four frame points through m; DrawDeferredFaces uses it with an inverse matrix to carry
// the frame into an object's local space.
DrawRecord Transformed(const MatrixRecord& m, const DrawRecord& frame) {
  DrawRecord out;
  MUtilTransformPoint(m, frame.eye, out.eye);
  MUtilTransformPoint(m, frame.target, out.target);
  MUtilTransformPoint(m, frame.sectionOrigin, out.sectionOrigin);
  MUtilTransformPoint(m, frame.sectionStep, out.sectionStep);
  return out;
}

// Where a deferred entry lies in its object: the centre of its face, or of
// its smooth-surface patch.
PointRecord DeferredCentre(const DeferredEntry& entry) {
  if (entry.face != nullptr) {
    MVertex* corners[3];
    static_cast<MFace*>(entry.face)->GetVertices(corners);
    // For a face, the centre is the mean of its three vertex positions.
    return VScale(VAdd(VAdd(corners[0]->position, corners[1]->position), corners[2]->position), 1.0 / 3.0);
  }
  SurfVertex* corners[4];
  SurfEdge* edges[4];
  // For a patch, the centre is the mean of its n corners; with no corners the origin is returned.
  const int n = SurfFace::GetCorners(static_cast<SurfFace*>(entry.element), corners, edges);
  PointRecord sum{0.0, 0.0, 0.0};
  for (int i = 0; i < n; ++i) sum = VAdd(sum, corners[i]->position);
  return n > 0 ? VScale(sum, 1.0 / n) : sum;
}

// Whether a mesh with selected elements is a figure.
bool FigureInElementSelection(MDocObj& scene) {
  PtrArray meshes;
  scene.CollectElementSelectedMeshes(meshes);
  for (int i = 0; i < meshes.count; ++i)
    if (static_cast<MObject*>(meshes[i])->IsBoneObject()) return true;
  return false;
}

}  // namespace

// ---- drawing passes ----------------------------------------------------------------

void MDocObj::DrawBody(QView* view, const DrawRecord& frame) { DrawWithMirror(view, frame, true); }

// Runs in order: the normal pass, floor shadows, the mirror pass, then the deferred faces of both
// images.
void MDocObj::DrawWithMirror(QView* view, const DrawRecord& frame, bool drawDeferred) {
  ElementColours colours;
  const bool single = IsSingleMeshMode();
  if (single) colours.Use(kColourMirrorCopy, false);
  SetMirrorPass(0);
  view->SetAltFlag2(single ? 1 : 0);
  // DrawDeferredFaces reads its entries from this list; clearing it here starts the frame with an
  // empty list.
  view->ClearOverlayLines3(false);

  DrawObjects(view, frame);
  // Colours go back before the failure check, so an early return leaves them unchanged.
  if (single) colours.Restore();
  if (SceneFailed()) return;
  PrepareFloorShadow(view, frame);
  if (SceneFailed()) return;

  // The mirror image: every point reflected across x = 0, lines in the
  // mirror colour, no vertex points.
  colours.Use(kColourDimmed, true);
  const PointRecord eyeDirection = view->GetEyeDirection();
  // The eye direction is reflected like the geometry while the mirror image draws.
  view->SetEyeDirection(MirroredX(eyeDirection));
  SetMirrorPass(1);
  QImp* renderer = view->GetRenderer();
  const MatrixRecord mirror = MirrorMatrix();
  renderer->PushMatrix();
  // The reflection is pushed onto the renderer's matrix, and the frame is reflected to match.
  renderer->MultMatrix(&mirror.m[0][0]);
  DrawObjects(view, Reflected(frame));
  // Put back on every path: a failed pass must not leave the matrix pushed
  // or the eye mirrored for the frames after it.
  renderer->PopMatrix();
  view->SetEyeDirection(eyeDirection);
  // Deferred faces are drawn after both images, so their entries are ordered together, and the
  // list is then cleared.
  if (!SceneFailed() && drawDeferred) {
    DrawDeferredFaces(view, frame);
    view->ClearOverlayLines3(false);
  }
  colours.Restore();
  SetMirrorPass(0);
}

void MDocObj::DrawObjects(QView* view, const DrawRecord& frame) {
  const bool mirrorPass = DrawingMirrorPass();
  for (int i = 0; i < children.count && !SceneFailed(); ++i) {
    MObject* child = ChildAt(i);
    // A grid that is the first child draws whatever its visibility or layer.
    if (i == 0 && child->GetType() == kObjectGrid) {
      child->Draw(view, frame);  // whatever its layer; it draws nothing in the mirror pass
      continue;
    }
    if (!IsObjectVisible(child)) continue;
    // Objects on a mirror layer draw in the normal pass, and in the mirror pass only when
    // IsAllShown. Other objects draw in the pass matching the view's face order: the normal pass
    // when it is not flipped, the mirror pass when it is.
    const bool drawn = IsObjectOnMirrorLayer(child, true) ? (!mirrorPass || IsAllShown())
                                                          : (mirrorPass == view->IsFaceOrderFlipped());
    if (!drawn) continue;
    CrPrefs* prefs = EngContext().prefs;
    // Objects that are not editable draw in highlight colours, which are restored after each one.
    const bool dimmed = prefs != nullptr && !IsObjectEditable(child);
    if (dimmed) prefs->UseHighlightColors();
    child->Draw(view, frame);
    if (dimmed) prefs->RestoreColors();
  }
}

void MDocObj::PrepareFloorShadow(QView* view, const DrawRecord&) {
  const int mode = view->GetDrawMode();
  // Floor shadows are made only in draw modes 3 and 6.
  if (mode != 3 && mode != 6) return;
  QImp* renderer = view->GetRenderer();
  renderer->SetShadeModel(kShadeFlat);
  renderer->SetDrawingMode(kDrawFilledLit);
  // Checking the frame first lets changed lights mark the shadow images stale before the objects
  // draw their shadows.
  CheckFloorShadowFrame(view);
  ResetShadowPassCount();
  for (int i = 0; i < children.count && !SceneFailed(); ++i) {
    MObject* child = ChildAt(i);
    if (IsObjectVisible(child)) child->DrawProjectedShadow(view, this);
  }
  ResetShadowPassCount();
  // Images made only in part stay stale, so the next draw makes them again.
  if (!SceneFailed()) StoreFloorShadowFrame(view);
}

void MDocObj::CheckFloorShadowFrame(QView* view) {
  // State 2 means the stored light angles are valid; any other state is left as it is.
  if (floorShadowState != 2) return;
  double angles[2][2];
  bool fixedInScene = false;
  view->GetLights(angles, fixedInScene);
  // Both the stored flag and the current fixedInScene must be set. Each of the four angles must
  // then match within 1e-8, or the state drops to 1. Example: a stored flag of 0 always drops it.
  bool same = floorShadowLightFlag != 0 && fixedInScene;
  for (int i = 0; i < 2 && same; ++i)
    for (int j = 0; j < 2 && same; ++j) same = std::fabs(angles[i][j] - floorShadowAngles[i][j]) <= 1e-8;
  if (!same) floorShadowState = 1;
}

void MDocObj::StoreFloorShadowFrame(QView* view) {
  bool fixedInScene = false;
  view->GetLights(floorShadowAngles, fixedInScene);
  floorShadowLightFlag = fixedInScene ? 1 : 0;
  // Stores the current lights and marks the images valid for CheckFloorShadowFrame.
  floorShadowState = 2;
}

void MDocObj::DrawDeferredFaces(QView* view, const DrawRecord& frame) {
  std::vector<DeferredEntry>& entries = view->GetOverlayLines3();
  const int drawMode = view->GetDrawMode();
  const int faceStyle = view->GetPageFaceStyle();
  // Nothing draws in draw mode 0, with face style 0, or with no entries.
  if (drawMode == 0 || faceStyle == 0 || entries.empty()) return;

  // Each object once, in list order: its number, its stamp, and its matrix
  // for either image at 2 × number + mirrored.
  std::vector<MObject*> objects;
  MatrixArray matrices, inverses;
  int largestStamp = 0;
  const MatrixRecord mirror = MirrorMatrix();
  for (const DeferredEntry& entry : entries) {
    if (std::find(objects.begin(), objects.end(), entry.object) != objects.end()) continue;
    // The index is the object's place in objects. Its world matrix sits at slot 2 × index and its
    // mirrored matrix at the next slot. Example: index 2 uses slots 4 and 5.
    entry.object->SetIndex(static_cast<int>(objects.size()));
    objects.push_back(entry.object);
    if (MMeshObj* mesh = AsMesh(entry.object)) {
      // Each mesh's visit stamp advances once per call, and the largest stamp is kept.
      mesh->NextVisitStamp();
      largestStamp = std::max(largestStamp, mesh->GetVisitStamp());
    }
    MatrixRecord world, inverse, mirrored, mirroredInverse;
    GetObjectWorldMatrix(entry.object, &world, &inverse);
    MUtilMultiply(mirror, world, mirrored);  // the object's matrix, then the reflection
    MUtilInvert(mirrored, mirroredInverse);
    if (!matrices.Add(world) || !matrices.Add(mirrored) || !inverses.Add(inverse) ||
        !inverses.Add(mirroredInverse)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }

  const PointRecord axis = VSub(frame.target, frame.eye);
  const double axisSquared = VDot(axis, axis);
  for (DeferredEntry& entry : entries) {
    PointRecord p;
    MUtilTransformPoint(matrices[2 * entry.object->GetIndex() + entry.mirrored], DeferredCentre(entry), p);
    // Depth is the projection of the centre onto the eye-to-target axis, divided by its squared
    // length, so the eye is 0 and the target is 1. A zero-length axis makes every depth 0, and the
    // list order stays.
    entry.depth = axisSquared > 0.0 ? VDot(VSub(p, frame.eye), axis) / axisSquared : 0.0;
  }
  // Farthest first; equal depths keep their list order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DeferredEntry& a, const DeferredEntry& b) { return a.depth > b.depth; });

  QImp* renderer = view->GetRenderer();
  // Shading is smooth for draw modes 2 and 3, and for mode 6 with face style 1; every other case
  // is flat.
  const bool smooth = drawMode == 2 || drawMode == 3 || (drawMode == 6 && faceStyle == 1);
  renderer->SetShadeModel(smooth ? kShadeSmooth : kShadeFlat);
  renderer->SetDrawingMode(kDrawFilledLit);
  renderer->SetMatrixMode(kMatrixModelView);
  // Pushed once so that each change of object can pop and push a clean base; the final PopMatrix
  // balances it.
  renderer->PushMatrix();
  const PointRecord eyeDirection = view->GetEyeDirection();
  MObject* previous = nullptr;
  // Starting at -1 forces a matrix load for the first entry.
  int previousMirrored = -1;
  MShader* current = nullptr;
  DrawRecord local = frame;
  for (const DeferredEntry& entry : entries) {
    // The sorted order interleaves objects, so the matrix, eye and frame are reloaded whenever the
    // object or its image changes.
    if (entry.object != previous || entry.mirrored != previousMirrored) {
      previous = entry.object;
      previousMirrored = entry.mirrored;
      MMeshObj* mesh = AsMesh(entry.object);
      // Raises the mesh's visit stamp to the largest one before its entries draw.
      if (mesh != nullptr && mesh->GetVisitStamp() < largestStamp) mesh->SetVisitStamp(largestStamp);
      const int slot = 2 * entry.object->GetIndex() + entry.mirrored;
      renderer->PopMatrix();
      renderer->PushMatrix();
      renderer->MultMatrix(&matrices[slot].m[0][0]);
      PointRecord eye;
      // The eye direction goes into the object's local space through the inverse matrix and is
      // normalized again.
      MUtilTransformVector(inverses[slot], eyeDirection, eye);
      OsUtilNormalize(eye);
      view->SetEyeDirection(eye);
      local = Transformed(inverses[slot], frame);
    }
    if (entry.face != nullptr)
      MeshDrawFace(view, static_cast<MFace*>(entry.face), current, entry.mirrored != 0, largestStamp, local.eye);
    else
      MetaSurfDrawPatch(view, static_cast<SurfFace*>(entry.element), current, entry.mirrored != 0, local);
    if (SceneFailed()) break;
  }
  renderer->EnableTexture(false);
  renderer->PopMatrix();
  view->SetEyeDirection(eyeDirection);
}

// ---- overlay segments ----------------------------------------------------------------

void MDocObj::CollectOverlaySegments(LineSegArray& out, const MatrixRecord& parentMatrix, QView* view) {
  CollectSceneSegments(out, parentMatrix, view, nullptr);
}

void MDocObj::CollectSceneSegments(LineSegArray& out, const MatrixRecord& matrix, QView* view, MGroupObj* group) {
  MatrixRecord m, mirrored;
  MUtilMultiply(matrix, this->matrix, m);  // the scene's own matrix, then the given one
  const MatrixRecord mirror = MirrorMatrix();
  // The reflection applies before m, in the scene's local space.
  MUtilMultiply(m, mirror, mirrored);
  const int mode = view->GetOverlayMode();
  // Mirror copies of the overlay appear only when the overlay mode is neither 0 nor 3 and the axis
  // view code is not 1.
  const bool mirrorCopies = mode != 0 && mode != 3 && view->GetAxisViewCode() != 1;

  // Boxes come first, then object segments, each plain before mirrored; a failure stops the later
  // steps.
  CollectSelectedBoxSegments(out, m, view, false, group);
  if (!SceneFailed() && mirrorCopies) CollectSelectedBoxSegments(out, mirrored, view, true, group);
  if (!SceneFailed()) CollectObjectSegments(out, m, view, false, group);
  if (!SceneFailed() && mirrorCopies) CollectObjectSegments(out, mirrored, view, true, group);
  if (SceneFailed()) return;
  const CrPrefs* prefs = EngContext().prefs;
  // The world axis mark at the origin takes precedence over the mark at the selection.
  if (prefs != nullptr && prefs->worldAxisMark != 0)
    CollectMirrorPlaneSegments(out, m, view, false);
  else if (EngGlobalM().axisMarkAtSelection != 0)
    CollectMirrorPlaneSegments(out, m, view, true);
}

void MDocObj::CollectSelectedBoxSegments(LineSegArray& out, const MatrixRecord& matrix, QView* view,
                                         bool mirroredOnly, MGroupObj* group) {
  // Boxes appear only in overlay mode 2.
  if (view->GetOverlayMode() != 2) return;
  MGroupObj* owner = group != nullptr ? group : this;
  MatrixRecord m = matrix;
  if (group != nullptr) MUtilMultiply(matrix, group->matrix, m);
  for (int i = 0; i < owner->children.count && !SceneFailed(); ++i) {
    MObject* object = owner->ChildAt(i);
    // Inside a group every child gets a box; at the top level only selected children do.
    if (!object->IsSelected() && group == nullptr) continue;
    if (mirroredOnly && !IsObjectOnMirrorLayer(object, false)) continue;
    object->CollectBoxSegments(out, m, view);
  }
}

void MDocObj::CollectObjectSegments(LineSegArray& out, const MatrixRecord& matrix, QView* view, bool mirroredOnly,
                                    MGroupObj* group) {
  MGroupObj* owner = group != nullptr ? group : this;
  MatrixRecord m = matrix;
  if (group != nullptr) MUtilMultiply(matrix, group->matrix, m);
  const int mode = view->GetOverlayMode();
  for (int i = 0; i < owner->children.count && !SceneFailed(); ++i) {
    MObject* object = owner->ChildAt(i);
    // Only editable objects give segments.
    if (!IsObjectEditable(object)) continue;
    if (mirroredOnly && !IsObjectOnMirrorLayer(object, false)) continue;
    ENG_FATAL_IF(mode == 1);  // the view never asks the scene in that mode
    // Modes 0 and 3 take every editable object; mode 2 takes only selected objects, or every
    // object inside a group.
    if (mode == 0 || mode == 3 || (mode == 2 && (object->IsSelected() || group != nullptr)))
      object->CollectOverlaySegments(out, m, view);
  }
}

void MDocObj::CollectMirrorPlaneSegments(LineSegArray& out, const MatrixRecord& matrix, QView* view,
                                         bool atSelection) {
  PointRecord p{0.0, 0.0, 0.0};
  if (atSelection) {
    int count = 0;
    CountElementSelectedMeshes(count);
    // No element-selected mesh, or a figure among them, gives no mark.
    if (count == 0 || FigureInElementSelection(*this)) return;
    GetSelectedVerticesCentre(p);
  }
  // Each shaft is 80 pixels long in world units, scaled by the sampling factor when it is nonzero.
  // Example: at 0.5 world units per pixel the shaft is 40 and the tip ends at 48.
  double c = 80.0 * view->GetWorldPerPixel();
  if (view->GetSamplingFactor() != 0) c *= view->GetSamplingFactor();
  const PointRecord axes[3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  for (int a = 0; a < 3; ++a) {
    const PointRecord end = VAdd(p, VScale(axes[a], c));
    const PointRecord tip = VAdd(p, VScale(axes[a], 1.2 * c));
    // Each shaft uses 24 + a and each tip 27 + a; the first failed append stops the mark.
    if (!AppendOverlaySegment(out, matrix, p, end, 24 + a)) return;
    if (!AppendOverlaySegment(out, matrix, end, tip, 27 + a)) return;
  }
}

// ---- shadows on other objects ----------------------------------------------------------

void MDocObj::CollectByShadowMode(int mode, PtrArray* out) {
  for (int i = 0; i < children.count && !SceneFailed(); ++i) {
    MObject* child = ChildAt(i);
    if (IsObjectEditable(child)) child->CollectByShadowMode(mode, out);
  }
}

bool MDocObj::RayCastObjects(const PointRecord& start, const PointRecord& direction, PointRecord& normal,
                             PointRecord& point, double lift) {
  PtrArray receivers;
  // Receivers are the objects found for shadow mode 3.
  CollectByShadowMode(3, &receivers);
  if (SceneFailed()) return false;
  bool hit = false;
  double nearest = 0.0;
  for (int i = 0; i < receivers.count; ++i) {
    MMeshObj* mesh = AsMesh(static_cast<MObject*>(receivers[i]));
    if (mesh == nullptr) continue;
    MatrixRecord world, inverse;
    GetObjectWorldMatrix(mesh, &world, &inverse);
    PointRecord n, p;
    if (!mesh->IntersectRay(world, inverse, start, direction, &n, &p)) continue;
    // Hits are ranked by their position along the direction; the start point's own term would be
    // the same for every hit.
    const double along = VDot(p, direction);
    if (hit && along >= nearest) continue;  // the earlier object keeps an equal hit
    hit = true;
    nearest = along;
    normal = n;
    point = p;
  }
  if (!hit) return false;
  // A near-zero normal is replaced by +z.
  if (VDot(normal, normal) <= 1e-16)
    normal = {0.0, 0.0, 1.0};
  else
    OsUtilNormalize(normal);
  PointRecord offset = VScale(normal, lift);
  // The offset is turned to point against the direction, so the point is lifted back toward the
  // start by lift.
  if (VDot(offset, direction) > 0.0) offset = VScale(offset, -1.0);
  point = VAdd(point, offset);
  return true;
}

}  // namespace engine
