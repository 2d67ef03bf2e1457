// MDocObj: detaching objects from their groups, merging meshes into one,
// joining vertices and drawing lines through picked elements, and snapping
// one picked element onto another.
#include <cmath>
#include <new>

#include "engine/core/CrPrefs.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngMathValues.h"
#include "engine/core/EngRuntime.h"
#include "engine/scene/MDocObj.h"
#include "engine/scene/MDocObj_Internal.h"
#include "platform/process/Hooks.h"

namespace engine {

using namespace scene_detail;
namespace {

// A linear scan comparing pointers.
bool InList(const PtrArray& list, void* item) {
  for (int i = 0; i < list.count; ++i)
    if (list[i] == item) return true;
  return false;
}

}  // namespace

// ---- detach and merge -----------------------------------------------------------------

void MDocObj::DetachObject(MObject* object) {
  // The object must have a parent. It is unlinked but not deleted.
  MGroupObj* owner = object->GetParent();
  ENG_FATAL_IF(owner == nullptr);
  owner->RemoveChild(object);
  // Each group left empty is removed from its parent and deleted, going upward until the scene
  // itself or a group with no parent is reached.
  while (owner != this && owner->GetChildCount() == 0) {
    MGroupObj* above = owner->GetParent();
    if (above == nullptr) break;
    above->RemoveChild(owner);
    delete owner;
    owner = above;
  }
}

MMeshObj* MDocObj::MergeObjects(PtrArray& objects) {
  // objects[0] receives the others; at least two objects are needed.
  ENG_FATAL_IF(objects.count < 2);
  auto* result = static_cast<MMeshObj*>(objects[0]);
  for (int i = 1; i < objects.count && !SceneFailed(); ++i) {
    auto* other = static_cast<MMeshObj*>(objects[i]);
    const bool symmetric = other->IsSymmetric() || result->IsSymmetric();
    // A symmetric mesh becomes the receiver, so the earlier result is merged into it and deleted.
    // The returned mesh can therefore differ from objects[0].
    if (other->IsSymmetric() && !result->IsSymmetric()) std::swap(result, other);
    MatrixRecord otherWorld, resultInverse, relative;
    GetObjectWorldMatrix(other, &otherWorld, nullptr);
    GetObjectWorldMatrix(result, nullptr, &resultInverse);
    // relative is result's inverse world matrix times other's world matrix, which takes other's
    // local coordinates into result's local space.
    MUtilMultiply(resultInverse, otherWorld, relative);
    // Attached first: a mesh that could not be taken in stays where it is.
    result->AttachMesh(other, relative, nullptr, nullptr);
    // On failure, the result is returned with the remaining objects still in the scene.
    if (SceneFailed()) return result;
    // The merged mesh is put in mirror mode when either of the two was symmetric.
    result->SetMirrorMode(symmetric ? 1 : 0);
    DetachObject(other);
    delete other;
  }
  if (!SceneFailed()) result->CleanUpShaders(true);
  return result;
}

MMeshObj* MDocObj::JoinVertices(MMeshObj* a, MMeshObj* b, MVertex* va, MVertex* vb) {
  // A vertex on a mirror layer is never joined to one on a plain layer.
  if (DifferInMirrorLayer(a, b)) {
    EngRecordFailure(kEngReasonMixedMirrorLayers);
    return nullptr;
  }
  // Within one mesh, SwitchQuadDiagonal is tried first. When it returns true, that is the whole
  // action and no mesh is returned.
  if (a == b && a->SwitchQuadDiagonal(va, vb, true)) return nullptr;
  if (SceneFailed()) return nullptr;
  ElementRefArray references;
  // -3 marks a vertex reference, as JoinElements reads it.
  if (!references.Add(ElementRef{va->GetPosition(), va, -3, a, 0}) ||
      !references.Add(ElementRef{vb->GetPosition(), vb, -3, b, 0})) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return nullptr;
  }
  MMeshObj* mesh = JoinElements(references);
  if (SceneFailed() || mesh == nullptr) return nullptr;
  // The line is drawn first, which may merge the two meshes; then va is merged into vb on the mesh
  // that results.
  mesh->MergeVertexInto(va, vb);
  return SceneFailed() ? nullptr : mesh;
}

MMeshObj* MDocObj::JoinElements(ElementRefArray& references) {
  bool mirror = false, plain = false;
  // The join fails when the references have owners on both mirror and plain layers.
  for (int i = 0; i < references.count; ++i)
    if (references[i].owner != nullptr) (IsObjectOnMirrorLayer(references[i].owner, true) ? mirror : plain) = true;
  if (mirror && plain) {
    EngRecordFailure(kEngReasonMixedMirrorLayers);
    return nullptr;
  }
  PtrArray meshes;
  CollectMeshes(this, meshes);
  // Copy links are cleared on every mesh of the scene before any undo copies are made.
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) static_cast<MMeshObj*>(meshes[i])->ClearCopyLinks();
  if (SceneFailed()) return nullptr;

  // The preference that turns the direct path off is the first scene option.
  // The scan: the direct path is possible while every reference is a
  // vertex or a line point of an owner and consecutive ones share a face.
  const bool directOff = EngContext().prefs != nullptr && EngContext().prefs->sceneOptionA != 0;
  // A reference of kind -2 means the result needs mirror mode. -3 is a vertex and -4 is a line
  // point.
  bool needsMirror = false, direct = true;
  PtrArray vertexList, lineList, owners, tops, faces;
  PointArray points;
  for (int i = 0; i < references.count && !SceneFailed(); ++i) {
    ElementRef& r = references[i];
    if (r.kind == -2) needsMirror = true;
    if (directOff) continue;
    if (r.owner == nullptr || (r.kind != -3 && r.kind != -4)) direct = false;
    if (direct) {
      // vertexList and lineList stay parallel to points, holding nullptr where the reference is of
      // the other kind.
      if (!AddOrFail(vertexList, r.kind == -3 ? r.element : nullptr) ||
          !AddOrFail(lineList, r.kind == -4 ? r.element : nullptr) || !points.Add(r.position))
        return nullptr;
      if (i + 1 < references.count) {
        const ElementRef& next = references[i + 1];
        auto vertexOf = [](const ElementRef& ref) {
          return ref.kind == -3 ? static_cast<MVertex*>(ref.element) : nullptr;
        };
        auto lineOf = [](const ElementRef& ref) { return ref.kind == -4 ? static_cast<MLine*>(ref.element) : nullptr; };
        MFace* face = static_cast<MMeshObj*>(r.owner)->FindFaceBetween(vertexOf(r), lineOf(r), vertexOf(next),
                                                                       lineOf(next), nullptr);
        // The direct path ends when two consecutive references have no face between them, or when
        // they reuse a face already crossed.
        if (face == nullptr || InList(faces, face))
          direct = false;
        else if (!AddOrFail(faces, face))
          return nullptr;
      }
    }
  }
  // Distinct owners and their distinct top-level objects are gathered in reference order.
  for (int i = 0; i < references.count && !SceneFailed(); ++i) {
    MObject* owner = references[i].owner;
    if (owner == nullptr || InList(owners, owner)) continue;
    if (!AddOrFail(owners, owner)) return nullptr;
    MObject* top = GetTopLevelObject(owner);
    if (!InList(tops, top) && !AddOrFail(tops, top)) return nullptr;
  }
  if (SceneFailed()) return nullptr;

  // When all references lie on one mesh along a face path, their points are taken into the mesh's
  // local space and cut across its quads, and no line is drawn.
  if (!directOff && direct && owners.count == 1) {
    auto* owner = static_cast<MMeshObj*>(owners[0]);
    MatrixRecord inverse;
    GetObjectWorldMatrix(owner, nullptr, &inverse);
    for (int i = 0; i < points.count; ++i) MUtilTransformPoint(inverse, points[i], points[i]);
    owner->CutPathAcrossQuads(vertexList, lineList, points);
    return SceneFailed() ? nullptr : owner;
  }

  MMeshObj* receiver = nullptr;
  MMeshObj* made = nullptr;
  PtrArray clones;
  // With no owner, a new mesh is added to the scene to receive the lines.
  if (owners.count == 0) {
    made = new (std::nothrow) MMeshObj();
    if (made == nullptr) EngRecordFailure(kEngReasonOutOfMemory);
    if (made == nullptr || SceneFailed() || !AddChild(made)) {
      delete made;
      return nullptr;
    }
    if (needsMirror) made->SetMirrorMode(1);
    receiver = made;
  } else if (owners.count == 1) {
    receiver = static_cast<MMeshObj*>(owners[0]);
    // With one owner, undo is saved around the referenced points and the lines go into that mesh.
    receiver->SaveUndoAroundPoints(references);
  } else {
    // With several owners, their top-level objects get undo copies, and then the owners are merged
    // into one receiver.
    if (!AddUndoCopies(tops, clones)) return nullptr;
    // An object this step made (an earlier join of the same command) is
    // taken out by the undo and nothing of it comes back: its copy is new
    // in the step too, and only stands in should the join fail.
    for (int i = 0; i < tops.count; ++i)
      if (static_cast<MObject*>(tops[i])->GetEditState() == kEditCreated)
        static_cast<MObject*>(clones[i])->SetEditState(kEditCreated);
    for (int i = 0; i < clones.count; ++i) {
      PtrArray cloneMeshes;
      CollectMeshes(static_cast<MObject*>(clones[i]), cloneMeshes);
      // The meshes of each copy point their partners at the copies.
      for (int k = 0; k < cloneMeshes.count; ++k) static_cast<MMeshObj*>(cloneMeshes[k])->RemapPartnersToCopies();
    }
    if (!SceneFailed()) receiver = MergeObjects(owners);
  }
  // A receiver that is not in mirror mode when mirror is needed is merged with a new mesh set to
  // mirror mode.
  if (!SceneFailed() && needsMirror && receiver->IsMirrorMode() == 0) {
    auto* half = new (std::nothrow) MMeshObj();
    if (half == nullptr) EngRecordFailure(kEngReasonOutOfMemory);
    if (half != nullptr && !SceneFailed() && AddChild(half)) {
      half->SetMirrorMode(1);
      PtrArray pair;
      if (pair.Add(half) && pair.Add(receiver)) receiver = MergeObjects(pair);
      else EngRecordFailure(kEngReasonOutOfMemory);
    } else {
      delete half;
    }
  }
  if (!SceneFailed()) {
    MatrixRecord inverse;
    GetObjectWorldMatrix(receiver, nullptr, &inverse);
    // References are in scene space, so they are taken into the receiver's local space before the
    // lines are drawn.
    for (int i = 0; i < references.count; ++i)
      MUtilTransformPoint(inverse, references[i].position, references[i].position);
    receiver->DrawLines(references);
  }
  if (SceneFailed()) {
    // On failure, a mesh made here is detached and deleted. With several owners,
    // RemoveOriginalsKeepingCopies runs on the top-level objects.
    if (made != nullptr && receiver == made) {
      DetachObject(made);
      delete made;
    } else if (owners.count > 1) {
      RemoveOriginalsKeepingCopies(tops);
    }
    return nullptr;
  }
  // On success the copies go. A copy marked as made in this step is unlinked and deleted directly;
  // the others go through RemoveObject.
  for (int k = 0; k < clones.count; ++k) {
    auto* clone = static_cast<MObject*>(clones[k]);
    if (clone->GetEditState() != kEditCreated) {
      RemoveObject(clone);
    } else {
      clone->GetParent()->RemoveChild(clone);
      delete clone;
    }
  }
  // A new mesh gets its pivot at the centre of its bounds, with x set to 0 in mirror mode. An
  // empty box leaves the pivot as it is.
  if (made != nullptr) {
    BoundsRecord box;
    made->GetLocalBounds(box);
    if (box.empty == 0) {
      PointRecord centre = BoxCentre(box);
      if (made->IsMirrorMode() != 0) centre.x = 0;
      made->SetPivot(centre);
    }
  }
  // A new or merged receiver is checkpointed and marked created, along with its top-level object,
  // which must have an index.
  if (owners.count != 1) {
    receiver->Checkpoint(false);
    receiver->SetEditState(kEditCreated);
    MObject* top = GetTopLevelObject(receiver);
    ENG_FATAL_IF(top->GetIndex() < 0);
    top->SetEditState(kEditCreated);
  }
  receiver->MarkChanged();
  return receiver;
}

// ---- snapping -------------------------------------------------------------------------------

namespace {

// The direction of a line or face of the element, in scene space.
PointRecord ElementDirection(MDocObj& scene, const SnapElement& e) {
  // An element that has neither a line nor a face falls back to the z axis.
  PointRecord v{0, 0, 1};
  if (e.line != nullptr)
    v = Sub(e.line->end1->GetPosition(), e.line->end0->GetPosition());
  else if (e.face != nullptr)
    v = e.face->GetNormal();
  // The direction is taken through the mesh's world matrix and made unit length.
  MatrixRecord world;
  scene.GetObjectWorldMatrix(e.mesh, &world, nullptr);
  PointRecord out;
  MUtilTransformVector(world, v, out);
  return Unit(out);
}

bool HasDirection(const SnapElement& e) { return e.line != nullptr || e.face != nullptr; }

}  // namespace

void MDocObj::AlignElementDirections(const SnapElement& source, const SnapElement& destination,
                                     const PointRecord& pivot, MatrixRecord& m) {
  // Both directions are in scene space. A line's direction is used as it is. For a face, whose
  // direction is its normal, a direction within the face plane is built from ab, the cross product
  // of the two directions.
  const PointRecord a = ElementDirection(*this, source);
  const PointRecord b = ElementDirection(*this, destination);
  const PointRecord ab = Cross(a, b);
  const bool parallel = MUtilLength(ab) < 1e-8;
  // When the two directions are parallel, ab is too short to use, so the face directions are
  // crossed with fallback instead.
  const PointRecord fallback{2 - a.x, 2 - a.y, a.z};
  PointRecord u = a, v = b;
  if (source.line == nullptr) u = Unit(Cross(a, parallel ? fallback : ab));
  if (destination.line == nullptr) v = parallel ? Unit(Cross(b, fallback)) : Unit(Cross(ab, b));
  // u is flipped when it points away from v. That keeps the angle between them at most 90 degrees,
  // so asin of the sine gives it.
  if (Dot(u, v) < 0) u = PointRecord{-u.x, -u.y, -u.z};
  PointRecord w = Cross(u, v);
  const double s = MUtilLength(w);
  // A sine of 0.01 or less, about 0.57 degrees, leaves m unchanged.
  if (s <= 0.01) return;
  w = Unit(w);
  MatrixRecord r;
  MUtilIdentity(r);
  // Translating to the pivot, rotating about w and translating back rotates about an axis through
  // the pivot.
  MUtilTranslate(r, pivot, r);
  MUtilRotateAxis(r, std::fabs(std::asin(std::fmin(s, 1.0))), w, r);
  MUtilTranslate(r, PointRecord{-pivot.x, -pivot.y, -pivot.z}, r);
  MUtilMultiply(r, m, m);
}

void MDocObj::SnapElementToElement(const SnapElement& source, const SnapElement& destination) {
  // Elements of the same top-level object move vertices within it; otherwise the whole top-level
  // object of the source moves.
  if (GetTopLevelObject(source.mesh) == GetTopLevelObject(destination.mesh))
    SnapVerticesToElement(source, destination);
  else
    SnapObjectToElement(source, destination);
}

void MDocObj::SnapObjectToElement(const SnapElement& source, const SnapElement& destination) {
  MObject* top = GetTopLevelObject(source.mesh);
  top->SaveUndo();
  if (SceneFailed()) return;
  MatrixRecord m;
  top->GetMatrix(m);
  // The translation takes the source point onto the destination point.
  MUtilTranslateAfter(m, Sub(destination.point, source.point), m);
  // Rotation happens only when neither element is a vertex and both have a direction. It turns
  // about destination.point, where the source point now lies.
  if (source.vertex == nullptr && destination.vertex == nullptr && HasDirection(source) && HasDirection(destination))
    AlignElementDirections(source, destination, destination.point, m);
  // For a symmetric object on a mirror layer, ConstrainSymmetricMatrix adjusts m, and a beep
  // sounds when it returns true.
  if (top->IsSymmetric() && IsObjectOnMirrorLayer(top, true) && ConstrainSymmetricMatrix(m, 0)) platform::Beep();
  top->SetMatrix(m);
}

void MDocObj::SnapVerticesToElement(const SnapElement& source, const SnapElement& destination) {
  MMeshObj* mesh = source.mesh;
  mesh->SaveEditState();
  if (SceneFailed()) return;
  MatrixRecord r;
  MUtilIdentity(r);
  MUtilTranslateAfter(r, Sub(destination.point, source.point), r);
  PtrArray vertices;
  // A vertex moves alone, a line moves both of its ends, and a face moves the corners from
  // GetQuadCorners. Only the line and face cases are rotated.
  if (source.vertex != nullptr) {
    if (!AddOrFail(vertices, source.vertex)) return;
  } else {
    if (destination.vertex == nullptr && HasDirection(destination))
      AlignElementDirections(source, destination, destination.point, r);
    if (source.line != nullptr) {
      if (!AddOrFail(vertices, source.line->end0) || !AddOrFail(vertices, source.line->end1)) return;
    } else {
      ENG_FATAL_IF(source.face == nullptr);
      MVertex* corners[4] = {nullptr, nullptr, nullptr, nullptr};
      const int n = GetQuadCorners(source.face, nullptr, nullptr, corners, nullptr, nullptr, nullptr);
      for (int k = 0; k < n; ++k)
        if (!AddOrFail(vertices, corners[k])) return;
    }
  }
  // The first vertex that belongs to a group replaces the whole list with that group's members.
  // Later groups are not looked at.
  for (int k = 0; k < vertices.count; ++k) {
    MGroup* group = static_cast<MVertex*>(vertices[k])->group;
    if (group == nullptr) continue;
    PtrArray part;
    mesh->CollectGroupMembers(group, nullptr, nullptr, &part);
    if (SceneFailed()) return;
    vertices.RemoveAll();
    for (int j = 0; j < part.count; ++j)
      if (!AddOrFail(vertices, part[j])) return;
    break;
  }
  MatrixRecord world, inverse, full;
  GetObjectWorldMatrix(mesh, &world, &inverse);
  // full is inverse times r times world: local coordinates go to the scene, are moved there, and
  // come back to the mesh's local space.
  MUtilMultiply(r, world, full);
  MUtilMultiply(inverse, full, full);
  MoveRingsOnce(mesh, vertices, [&full](const PointRecord& at) {
    PointRecord p;
    MUtilTransformPoint(full, at, p);
    return p;
  });
  mesh->MarkChanged();
}

}  // namespace engine
