// MDocObj: moving, turning and scaling the selected objects or vertices,
// the symmetric-object constraint, the length unit, placing the
// selection, the selection's direction, and the step transforms of
// duplication and alignment.
#include <cmath>

#include "engine/core/EngMath.h"
#include "engine/core/EngMathValues.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MUtilInternal.h"
#include "engine/scene/MDocObj.h"
#include "engine/scene/MDocObj_Internal.h"
#include "engine/scene/SceneFigures.h"
#include "platform/process/Hooks.h"

namespace engine {

using namespace scene_detail;
namespace {

using detail::kPi;


// Scale is baked into the contents unless animations drive the objects.
void BakeScale(MDocObj& scene, MObject* object) {
  // While animation 0 is active the scale stays in the matrix.
  if (!scene.IsAnimationActive(0)) object->ApplyScale();
}

// Each object's matrix taken apart into its parts, changed by `edit`, put
// together again and set with undo; the scale is then baked. With
// `keepMirror` a symmetric object on the mirror layer is kept on the mirror
// (a beep when that changed the matrix).
template <class Edit>
void EditObjectParts(MDocObj& scene, const PtrArray& objects, bool keepMirror, Edit edit) {
  // Order per object: take the matrix apart, edit, compose, constrain, save undo, set, bake; a
  // failure stops before the next object.
  for (int i = 0; i < objects.count && !SceneFailed(); ++i) {
    auto* object = static_cast<MObject*>(objects[i]);
    MatrixRecord m;
    object->GetMatrix(m);
    MatrixParts p = Decompose(m);
    edit(object, p);
    m = Compose(p);
    // Kind 2 zeroes only the x translation; the beep sounds only when that actually changed the
    // matrix.
    if (keepMirror && object->IsSymmetric() && scene.IsObjectOnMirrorLayer(object, true) &&
        ConstrainSymmetricMatrix(m, 2))
      platform::Beep();
    // Undo is saved after the new matrix is worked out but before it is set.
    object->SaveUndo();
    object->SetMatrix(m);
    BakeScale(scene, object);
  }
}

// The meshes holding selected vertices, with one vertex per ring each.
void MoveVerticesBy(MDocObj& scene, MMeshObj* mesh, const MatrixRecord& sceneStep) {
  MatrixRecord world, inverse;
  scene.GetObjectWorldMatrix(mesh, &world, &inverse);
  MatrixRecord full;
  MUtilMultiply(sceneStep, world, full);  // world, then the step
  // full maps a local point into the scene, applies the step and brings it back. Example: world
  // moves by (5,0,0), step by (1,0,0): local (0,0,0) goes to (5,0,0), then (6,0,0), then local
  // (1,0,0).
  MUtilMultiply(inverse, full, full);     // then back into the mesh
  PtrArray vertices;
  mesh->GatherSelectedVertices(vertices);
  for (int k = 0; k < vertices.count && !SceneFailed(); ++k) {
    auto* v = static_cast<MVertex*>(vertices[k]);
    // Each vertex saves undo for its ring before moving; a failure returns without marking the
    // mesh changed.
    v->SaveUndoRing();
    if (SceneFailed()) return;
    PointRecord p;
    MUtilTransformPoint(full, v->GetPosition(), p);
    v->SetPosition(p);
  }
  mesh->MarkChanged();
}

}  // namespace

// kind 0 applies both rules, 1 only zeroes the Y and Z angles, 2 only the x translation; values
// within 1e-8 of zero are left. The matrix is recomposed even when unchanged. Example:
// translation.x 0.5 with kind 2 becomes 0 and returns true.
bool ConstrainSymmetricMatrix(MatrixRecord& m, int kind) {
  MatrixParts p = Decompose(m);
  bool changed = false;
  if ((kind == 0 || kind == 1) && (std::fabs(p.angleY) > 1e-8 || std::fabs(p.angleZ) > 1e-8)) {
    p.angleY = p.angleZ = 0;
    changed = true;
  }
  if ((kind == 0 || kind == 2) && std::fabs(p.translation.x) > 1e-8) {
    p.translation.x = 0;
    changed = true;
  }
  m = Compose(p);
  return changed;
}

// ---- objects ------------------------------------------------------------------------------

void MDocObj::MoveSelection(const PointRecord& vector, MObject* object) {
  PtrArray targets;
  // A given object is moved alone; otherwise every selected object. The one-entry list failing to
  // grow is reported as out of memory.
  if (object != nullptr) {
    if (!targets.Add(object)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  } else {
    GetSelectedObjects(targets);
  }
  // keepMirror is true, so symmetric objects on the mirror layer lose any x translation.
  EditObjectParts(*this, targets, true,
                  [&](MObject*, MatrixParts& p) { p.translation = Add(p.translation, vector); });
}

void MDocObj::RotateSelectedObjects(const PointRecord& pivot, double a, double b, double c, double d, double e,
                                    double f, unsigned char absolute) {
  PtrArray selected;
  GetSelectedObjects(selected);
  for (int i = 0; i < selected.count && !SceneFailed(); ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    MatrixRecord m;
    object->GetMatrix(m);
    const MatrixParts p = Decompose(m);
    // q is the object's offset from the pivot; r moves by -q, turns by c, b and a about Z, X and
    // Y, and moves back by q.
    const PointRecord q = Sub(p.translation, pivot);
    MatrixRecord r;
    MUtilIdentity(r);
    MUtilTranslate(r, Neg(q), r);
    MUtilRotateZ(r, c, r);
    MUtilRotateX(r, b, r);
    MUtilRotateY(r, a, r);
    // When absolute is 0 the reference turns d, e and f are taken back off, Y then X then Z.
    if (absolute == 0) {
      MUtilRotateY(r, -d, r);
      MUtilRotateX(r, -e, r);
      MUtilRotateZ(r, -f, r);
    }
    MUtilTranslate(r, q, r);
    m = Compose(p, &r);
    // Kind 1 zeroes the Y and Z turns of symmetric objects on the mirror layer.
    if (object->IsSymmetric() && IsObjectOnMirrorLayer(object, true) && ConstrainSymmetricMatrix(m, 1))
      platform::Beep();
    object->SaveUndo();
    object->SetMatrix(m);
    BakeScale(*this, object);
  }
}

void MDocObj::ScaleSelection(const PointRecord& pivot, const double factors[3], int) {
  PtrArray selected;
  GetSelectedObjects(selected);
  // Only factors[0] is used, on all three axes, and the third argument is ignored; no undo is
  // saved and no scale is baked.
  for (int i = 0; i < selected.count; ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    MatrixRecord m;
    object->GetMatrix(m);
    // Moving by -pivot, scaling, then moving back scales about the pivot: pivot (1,0,0), factor 2
    // takes a point at (2,0,0) to (3,0,0).
    MUtilTranslateAfter(m, Neg(pivot), m);
    MUtilScaleAfter(m, factors[0], factors[0], factors[0], m);
    MUtilTranslateAfter(m, pivot, m);
    object->SetMatrix(m);
  }
}

void MDocObj::ScaleSelectionAxes(const PointRecord& pivot, const double factors[3], unsigned char vertexMode,
                                 unsigned char updateFigures, const PointRecord* axis) {
  // Objects scaled evenly on all three axes (within 1e-8) take the matrix path; vertex mode or
  // uneven factors move vertices instead.
  if (vertexMode == 0 && std::fabs(factors[0] - factors[1]) < 1e-8 && std::fabs(factors[0] - factors[2]) < 1e-8) {
    ScaleSelection(pivot, factors, 0);
    return;
  }
  PtrArray meshes;
  // Vertex mode takes the selected vertices of meshes with selected elements; object mode takes
  // every vertex of the selected meshes.
  if (vertexMode != 0)
    CollectElementSelectedMeshes(meshes);
  else
    CollectSelectedMeshes(meshes);
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    PtrArray vertices;
    if (vertexMode != 0)
      mesh->GatherSelectedVertices(vertices);
    else
      mesh->GatherAll(nullptr, nullptr, &vertices);
    if (SceneFailed()) return;
    mesh->SaveEditState();
    MatrixRecord world, inverse;
    GetObjectWorldMatrix(mesh, &world, &inverse);
    MoveRingsOnce(mesh, vertices, [&](const PointRecord& at) {
      PointRecord w;
      MUtilTransformPoint(world, at, w);
      PointRecord d = Sub(w, pivot);
      // With an axis only the offset's component along it is scaled by factors[0], which holds for
      // a unit-length axis. Example: axis (1,0,0), factor 2, offset (1,1,0) gives (2,1,0). Without
      // one each axis has its own factor.
      if (axis != nullptr)
        d = Add(d, Scaled(*axis, (factors[0] - 1) * Dot(d, *axis)));
      else
        d = PointRecord{d.x * factors[0], d.y * factors[1], d.z * factors[2]};
      PointRecord p;
      // The scaled offset is added back to the pivot and returned in mesh coordinates.
      MUtilTransformPoint(inverse, Add(pivot, d), p);
      return p;
    });
    if (SceneFailed()) return;
    mesh->MarkChanged();
    if (updateFigures != 0) SceneFigureFollowVertices(mesh);
  }
}

void MDocObj::RotateSelectedVertices(const PointRecord& pivot, double a, double b, double c,
                                     unsigned char updateFigures) {
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  MatrixRecord r;
  // One scene-space turn about the pivot is built once and used for every mesh.
  MUtilIdentity(r);
  MUtilTranslate(r, pivot, r);
  MUtilRotateZ(r, c, r);
  MUtilRotateX(r, b, r);
  MUtilRotateY(r, a, r);
  MUtilTranslate(r, Neg(pivot), r);
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    mesh->SaveEditState();
    MoveVerticesBy(*this, mesh, r);
    if (updateFigures != 0) SceneFigureFollowVertices(mesh);
  }
}

void MDocObj::TransformSelectedObjects(const PointRecord& move, const double factors[3], const PointRecord& pivot,
                                       double a, double b, double c, double d, double e, double f,
                                       unsigned char absolute) {
  // Rotate, then scale with figures updated, then move; each later step is skipped after a
  // failure.
  RotateSelectedObjects(pivot, a, b, c, d, e, f, absolute);
  if (!SceneFailed()) ScaleSelectionAxes(pivot, factors, 0, 1, nullptr);
  if (!SceneFailed()) MoveSelection(move, nullptr);
}

void MDocObj::TransformSelectedVertices(const PointRecord& move, const double factors[3], const PointRecord& pivot,
                                        double a, double b, double c) {
  // Same order for vertices; the reference turns and absolute are not used here.
  RotateSelectedVertices(pivot, a, b, c, 1);
  if (!SceneFailed()) ScaleSelectionAxes(pivot, factors, 1, 1, nullptr);
  if (!SceneFailed()) MoveSelectedVertices(move, true);
}

int MDocObj::ApplyTransformRecord(const TransformRequest& request) {
  // A mode below 0 makes the rotation relative: the reference turns are taken back off.
  const unsigned char absolute = request.mode >= 0 ? 1 : 0;
  double scale[3] = {request.scale.x, request.scale.y, request.scale.z};
  // A scale of near-zero length becomes 1e-8 on every axis. Example: (0,0,0) gives (1e-8, 1e-8,
  // 1e-8).
  if (std::sqrt(scale[0] * scale[0] + scale[1] * scale[1] + scale[2] * scale[2]) < 1e-8)
    scale[0] = scale[1] = scale[2] = 1e-8;
  // Refused scaling returns -1 with nothing changed; otherwise 0.
  if (!CanScaleSelection(scale)) return -1;
  const PointRecord& r = request.rotation;
  const PointRecord& ref = request.reference;
  if (HasSelectedObject())
    TransformSelectedObjects(request.move, scale, request.pivot, r.x, r.y, r.z, ref.x, ref.y, ref.z, absolute);
  else
    TransformSelectedVertices(request.move, scale, request.pivot, r.x, r.y, r.z);
  return 0;
}

bool MDocObj::CanScaleSelection(const double factors[3]) {
  // Only the first two factors are compared; when they match within 1e-8 scaling is allowed at
  // once.
  if (std::fabs(factors[0] - factors[1]) < 1e-8) return true;
  PtrArray selected;
  GetSelectedObjects(selected);
  for (int i = 0; i < selected.count; ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    // Uneven scaling is refused if any selected group has a bone child (HasBoneChild(false)).
    if (object->GetType() == kObjectGroup && static_cast<MGroupObj*>(object)->HasBoneChild(false)) return false;
  }
  return true;
}

void MDocObj::PlaceSelectionAt(const PointRecord& point) {
  PtrArray selected;
  GetSelectedObjects(selected);
  // Objects made in this step stay made in it after the move (an undo takes
  // them out); objects that were there before must come back, not vanish.
  PtrArray created;
  for (int i = 0; i < selected.count; ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    // A failed add returns before anything moves.
    if (object->GetEditState() == kEditCreated && !AddOrFail(created, object)) return;
  }
  BoundsRecord box{0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < selected.count; ++i) {
    BoundsRecord b;
    static_cast<MObject*>(selected[i])->GetWorldBounds(b);
    MUtilBoxUnion(box, b, box);
  }
  if (box.empty != 0) return;
  // The box's x and z centre and its bottom go to point. Example: box x from 2 to 4, point.x 0:
  // move x is -3.
  MoveSelection(PointRecord{point.x - (box.minX + box.maxX) / 2, point.y - box.minY, point.z - (box.minZ + box.maxZ) / 2},
                nullptr);
  // Objects not created in this step keep whatever state the move gave them.
  for (int i = 0; i < created.count; ++i) static_cast<MObject*>(created[i])->SetEditState(kEditCreated);
}

void MDocObj::ScaleScene(double factor, int clipboard, unsigned char keepAnimation) {
  if (clipboard != 0) {
    PtrArray objects;
    // Clipboard objects have only their matrices scaled: no undo, animation or light change.
    EngGlobalM().CopyObjectsTo(objects);
    for (int i = 0; i < objects.count; ++i) {
      auto* object = static_cast<MObject*>(objects[i]);
      MatrixRecord m;
      object->GetMatrix(m);
      MUtilScaleAfter(m, factor, factor, factor, m);
      object->SetMatrix(m);
    }
    return;
  }
  // Index 0 and grid objects are skipped; only selected children are scaled, each saving undo
  // first.
  for (int i = 1; i < children.count; ++i) {
    MObject* object = ChildAt(i);
    if (!object->IsSelected() || object->GetType() == kObjectGrid) continue;
    MatrixRecord m;
    object->GetMatrix(m);
    MUtilScaleAfter(m, factor, factor, factor, m);
    object->SaveUndo();
    object->SetMatrix(m);
  }
  // Recorded positions follow the objects.
  if (keepAnimation == 0) animations.list.ScaleBy(factor);
  PtrArray meshes;
  CollectSelectedMeshes(meshes);
  // Light distance of every selected mesh scales with the factor whatever keepAnimation is.
  for (int i = 0; i < meshes.count; ++i) static_cast<MObject*>(meshes[i])->lightInfo.lightDistance *= factor;
}

double MDocObj::GetUnitFactor(int code) {
  switch (code) {
    // Factors relative to code 1. Example: code 5 gives 1/2.54, about 0.3937.
    case 2: return 10.0;
    case 4: return 0.01;
    case 5: return 1.0 / 2.54;
    case 6: return 1.0 / 30.48;
    case 7: return 0.33;
    case 8: return 0.033;
    default: return 1.0;  // 1, 3, 9, 10, every code below 1, and codes beyond the table
  }
}

double MDocObj::SetLengthUnit(int code) {
  // Both factors are read before unitCode changes. Example: from code 1 to code 4 the scene is
  // scaled by 0.01/1.0 = 0.01, which is also returned.
  const double oldFactor = GetUnitFactor(unitCode);
  const double newFactor = GetUnitFactor(code);
  unitCode = code;
  // Everything is selected so ScaleScene reaches every child, then deselected and the edit closed.
  SelectAll(true);
  ScaleScene(newFactor / oldFactor, 0, 0);
  SelectAll(false);
  EndEdit(0);
  return newFactor / oldFactor;
}

void MDocObj::GetSelectionDirection(int& kind, PointRecord& out) {
  kind = -1;
  PtrArray meshes, faces, lines;
  const bool objects = HasSelectedObject();
  if (objects)
    CollectSelectedMeshes(meshes);
  else
    CollectElementSelectedMeshes(meshes);
  // kind stays -1 unless exactly one mesh is found.
  if (SceneFailed() || meshes.count != 1) return;
  auto* mesh = static_cast<MMeshObj*>(meshes[0]);
  if (objects)
    mesh->GatherAll(&faces, &lines, nullptr);
  else
    mesh->GatherSelected(0, &faces, &lines, nullptr);
  if (SceneFailed()) return;
  PointRecord v;
  // One or two faces give the first face's normal (kind 2); otherwise exactly one line gives end0
  // to end1 (kind 1); anything else leaves out untouched.
  if (faces.count == 1 || faces.count == 2) {
    ENG_FATAL_IF(faces[0] == nullptr);
    v = static_cast<MFace*>(faces[0])->GetNormal();
    kind = 2;
  } else if (lines.count == 1) {
    ENG_FATAL_IF(lines[0] == nullptr);
    auto* line = static_cast<MLine*>(lines[0]);
    v = Sub(line->end1->GetPosition(), line->end0->GetPosition());
    kind = 1;
  } else {
    return;
  }
  MatrixRecord world;
  GetObjectWorldMatrix(mesh, &world, nullptr);
  // The vector is carried into scene space by the world matrix, then normalized.
  MUtilTransformVector(world, v, out);
  OsUtilNormalize(out);
}

// ---- step transforms -----------------------------------------------------------------------

void MDocObj::ApplyTransformStep(const TransformStep& step) {
  // Without selected objects only step.move is used, on the selected vertices.
  if (!HasSelectedObject()) {
    MoveSelectedVertices(step.move, true);
    return;
  }
  PtrArray selected;
  GetSelectedObjects(selected);
  // keepMirror is false: the lambda handles symmetric objects itself.
  EditObjectParts(*this, selected, false, [&](MObject* object, MatrixParts& p) {
    const bool symmetric = object->IsSymmetric();
    p.translation.y += step.move.y;
    p.translation.z += step.move.z;
    // Symmetric objects ignore the x move and the Y and Z turns; on the mirror layer a positive x
    // translation is reset to 0.
    if (!symmetric) {
      p.translation.x += step.move.x;
    } else if (IsObjectOnMirrorLayer(object, true) && p.translation.x > 0) {
      p.translation.x = 0;
    }
    // Turns are given in degrees.
    p.angleX += step.turnX * kPi / 180;
    if (!symmetric) {
      p.angleY += step.turnY * kPi / 180;
      p.angleZ += step.turnZ * kPi / 180;
    }
    // step.scale is in percent: 50 on a scale of 2 gives 1. A result of length under 1e-8 becomes
    // 1e-8 per axis.
    p.scale = PointRecord{p.scale.x * step.scale.x * 0.01, p.scale.y * step.scale.y * 0.01,
                          p.scale.z * step.scale.z * 0.01};
    if (MUtilLength(p.scale) < 1e-8) p.scale = PointRecord{1e-8, 1e-8, 1e-8};
  });
}

void MDocObj::MoveSelectedVertices(const PointRecord& delta, bool reDeform) {
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  MatrixRecord step;
  MUtilIdentity(step);
  MUtilTranslate(step, delta, step);
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    // A translation by delta in scene space; each mesh saves its state first, and figures follow
    // when reDeform is set.
    mesh->SaveEditState();
    MoveVerticesBy(*this, mesh, step);
    if (reDeform) SceneFigureFollowVertices(mesh);
  }
}

}  // namespace engine
