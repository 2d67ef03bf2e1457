// MDocObj: mesh commands over the selection. With whole objects selected
// a command runs the mesh operation's "all" form on every mesh of those
// objects; otherwise the "selected" form on every mesh holding selected
// elements. Also dropping objects onto what lies below them, mirrored
// copies, scaling objects, hiding and showing, and the transform panel's
// values.
#include <cmath>
#include <cstdint>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/scene/MDocObj.h"
#include "engine/scene/MDocObj_Internal.h"
#include "engine/scene/SceneFigures.h"

namespace engine {

using namespace scene_detail;
namespace {

// Vertex flag bits 16 to 19: the crease weight.
constexpr std::uint32_t kCreaseWeightBits = 0x000F0000u;

// The crease commands: the line form on objects and on meshes with selected
// lines; when neither touched a mesh, the selected vertices (one per ring)
// are changed directly by `vertexChange`.
template <class All, class SelectedLines, class VertexChange>
void CreaseCommand(MDocObj& scene, All all, SelectedLines selectedLines, VertexChange vertexChange) {
  // handled turns true once either line form has reached a mesh, even one whose save then failed;
  // only when it stays false are the selected vertices changed one by one.
  bool handled = false;
  if (scene.HasSelectedObject()) {
    PtrArray meshes;
    scene.CollectSelectedMeshes(meshes);
    // Whole objects: each of their meshes saves its edit state, then takes the all form; the loop
    // stops at the first scene failure.
    for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
      auto* mesh = static_cast<MMeshObj*>(meshes[i]);
      mesh->SaveEditState();
      if (!SceneFailed()) all(mesh);
      handled = true;
    }
  }
  PtrArray meshes;
  // Collected even after the object pass: the same list serves the selected-line pass and, when
  // nothing was handled, the vertex fallback.
  if (!SceneFailed()) scene.CollectElementSelectedMeshes(meshes);
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    // A mesh with selected elements but no selected line is skipped here and can still reach the
    // vertex fallback.
    if (!HasSelectedLine(mesh)) continue;
    mesh->SaveEditState();
    if (!SceneFailed()) selectedLines(mesh);
    handled = true;
  }
  // Example: only vertices selected on two meshes, no objects: neither pass runs, handled stays
  // false, and both meshes go through the per-vertex change below.
  if (handled) return;
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    // Only the selection is saved for the mesh; each vertex saves its own undo before its flags
    // change, and a failure in either skips the change.
    mesh->SaveSelectionForUndo();
    PtrArray rings;
    if (!SceneFailed()) mesh->GatherSelectedVertices(rings);
    for (int k = 0; k < rings.count && !SceneFailed(); ++k) {
      auto* v = static_cast<MVertex*>(rings[k]);
      v->SaveUndo();
      if (!SceneFailed()) vertexChange(v);
    }
  }
}

// Every mesh of the scene on a visible, editable layer: its step opened,
// then `op`; stops at the first failure.
template <class Op>
void ForEachShownEditableMesh(MDocObj& scene, Op op) {
  PtrArray meshes;
  scene.CollectMeshes(&scene, meshes);
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    // Meshes on hidden or non-editable layers are passed over without saving their state.
    if (!scene.IsObjectEditable(mesh) || !scene.IsObjectVisible(mesh)) continue;
    mesh->SaveEditState();
    if (!SceneFailed()) op(mesh);
  }
}

// A scene point in the mesh's own coordinates.
PointRecord EyeInMesh(MDocObj& scene, MMeshObj* mesh, const PointRecord& eye) {
  MatrixRecord inverse;
  // Only the inverse is asked for; transforming the scene point by it gives the same point in the
  // mesh's local coordinates.
  scene.GetObjectWorldMatrix(mesh, nullptr, &inverse);
  PointRecord local;
  MUtilTransformPoint(inverse, eye, local);
  return local;
}

// Scale is baked into the contents unless animations drive the objects.
void BakeScaleUnlessAnimated(MDocObj& scene, MObject* object) {
  // While animation 0 is active the scale stays in the matrix instead.
  if (!scene.IsAnimationActive(0)) object->ApplyScale();
}

// The bounds of every direct child of the scene that is selected.
void SelectedChildrenBounds(MDocObj& scene, BoundsRecord& out) {
  // Starts as the empty box; with nothing selected it stays empty, which PasteMirroredLeft checks
  // before moving anything.
  out = BoundsRecord{0, 0, 0, 0, 0, 0, 1};
  PtrArray selected;
  scene.GetSelectedObjects(selected);
  for (int i = 0; i < selected.count; ++i) {
    BoundsRecord box;
    scene.GetWorldBounds(static_cast<MObject*>(selected[i]), box);
    MUtilBoxUnion(out, box, out);
  }
}

// Removes the listed objects from the scene (where they were added) and
// deletes them.
void DeleteObjectsOfScene(MDocObj& scene, PtrArray& objects) {
  for (int i = 0; i < objects.count; ++i) {
    auto* object = static_cast<MObject*>(objects[i]);
    scene.RemoveChild(object);
    delete object;
  }
  // Count zeroed so the caller's array lists none of the deleted objects.
  objects.count = 0;
}

}  // namespace

// Example: colour 0x8040FF gives red 1.0, green 64/255 (about 0.25) and blue 128/255 (about 0.50).
void MDocObj::SetLineColour(int colour) {
  // A colour word: red in the low byte, then green and blue.
  const PointRecord rgb{(colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0};
  ForEachCommandMesh(
      *this, true, [&](MMeshObj* m) { m->SetLineColourAll(rgb); }, [&](MMeshObj* m) { m->SetLineColourSelected(rgb); });
}

void MDocObj::FillSelectedHoles() {
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  // No failure check in the loop condition: the fail state is read after each mesh instead, so a
  // refusal is caught on the mesh where it happened.
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    mesh->SaveSelectionForUndo();
    // The fill is skipped when saving the selection failed; that failure is then seen by the check
    // below.
    if (!SceneFailed()) mesh->FillSelectedLoops();
    if (EngContext().failState != kEngFailNone) {
      // A loop refused on this mesh (its step given back) refuses the
      // whole command.
      GiveBackMeshStepsBefore(meshes, i);
      break;
    }
  }
  // Marked changed even when the command was refused.
  MarkChanged();
}

void MDocObj::MakeFacesInAllLoops() {
  PtrArray meshes;
  CollectMeshes(this, meshes);
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    // Unlike ForEachShownEditableMesh this walks every mesh of the scene whatever its visibility,
    // skipping only those not editable.
    if (!IsObjectEditable(mesh)) continue;
    MObject* top = GetTopLevelObject(mesh);
    // A mesh under a top-level group with a bone child (HasBoneChild(true)) is left alone.
    if (top->GetType() == kObjectGroup && static_cast<MGroupObj*>(top)->HasBoneChild(true)) continue;
    mesh->SaveEditState();
    if (!SceneFailed()) mesh->MakeFacesInLoopsAll();
  }
  MarkChanged();
}

void MDocObj::MakeFacesInLoops() {
  ForEachCommandMesh(
      *this, true, [](MMeshObj* m) { m->MakeFacesInLoopsAll(); }, [](MMeshObj* m) { m->MakeFacesInLoopsSelected(); });
}

void MDocObj::DivideSelectedLines(int count) {
  PtrArray meshes;
  CollectSelectedMeshes(meshes);
  // Only line drawings standing on their own in the scene are divided.
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    // The check covers every selected mesh before any is saved or changed, so one mesh with faces
    // or with a parent other than the scene refuses the whole command with nothing altered.
    if (mesh->GetParent() != this || mesh->HasFaces()) return EngRecordFailure(kEngReasonNotFaceless);
  }
  // Read once; every mesh is divided with the same mirror setting.
  const bool mirror = IsCurrentLayerMirror();
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    mesh->SaveEditState();
    // Per mesh: its matrix goes into its vertices, then its lines are divided by count; a failure
    // at either step stops the remaining meshes.
    if (!SceneFailed()) mesh->ApplyMatrixToVertices();
    if (!SceneFailed()) mesh->DivideLines(count, mirror);
  }
}

void MDocObj::OrientFaces(const PointRecord* eyeAndTarget) {
  ForEachCommandMesh(
      *this, true,
      [&](MMeshObj* m) {
        // Without a point the all form reverses every face; with one, only eyeAndTarget[0] is
        // used, turned into the mesh's coordinates, and parts are oriented with false.
        if (eyeAndTarget == nullptr) return m->ReverseAllFaces();
        m->OrientParts(false, EyeInMesh(*this, m, eyeAndTarget[0]));
      },
      [&](MMeshObj* m) {
        // The selected form: OrientAll when no point is given, otherwise OrientParts with true and
        // the same local eye point.
        if (eyeAndTarget == nullptr) return m->OrientAll();
        m->OrientParts(true, EyeInMesh(*this, m, eyeAndTarget[0]));
      });
}

void MDocObj::SetCrease() {
  // The vertex fallback sets the full crease bit and leaves any weight in bits 16 to 19 as it was.
  CreaseCommand(
      *this, [](MMeshObj* m) { m->SetCreaseBitAll(); }, [](MMeshObj* m) { m->SetCreaseBitSelected(); },
      [](MVertex* v) { v->flags |= kVertexFullCrease; });
}

void MDocObj::ClearCrease() {
  // The vertex fallback clears the full crease bit and the weight bits together: a weight of 0xA
  // in bits 16 to 19 ends with those four bits zero.
  CreaseCommand(
      *this, [](MMeshObj* m) { m->ClearUnpairedCreaseBits(); },
      [](MMeshObj* m) { m->ClearUnpairedCreaseBitsSelected(); },
      [](MVertex* v) { v->flags &= ~(kVertexFullCrease | kCreaseWeightBits); });
}

void MDocObj::DropSelectedObjects(int axis) {
  // Undo for the whole scene is saved first; if that fails nothing moves and the scene is not
  // marked changed.
  SaveUndoAll();
  if (SceneFailed()) return;
  PtrArray selected, meshes, obstacles;
  GetSelectedObjects(selected);
  CollectMeshes(this, meshes);
  // Obstacles are the meshes whose top-level object is not selected and whose world box meets no
  // selected object's box; a mesh already overlapping the selection is left out, so an object is
  // not stopped by what it already touches.
  for (int i = 0; i < meshes.count; ++i) {
    MObject* top = GetTopLevelObject(static_cast<MObject*>(meshes[i]));
    if (top->IsSelected()) continue;
    BoundsRecord box;
    GetWorldBounds(static_cast<MObject*>(meshes[i]), box);
    bool overlaps = false;
    for (int k = 0; k < selected.count && !overlaps; ++k) {
      BoundsRecord own, meet;
      GetWorldBounds(static_cast<MObject*>(selected[k]), own);
      MUtilBoxIntersect(box, own, meet);
      overlaps = meet.empty == 0;
    }
    // A failed add returns before any object has moved.
    if (!overlaps && !AddOrFail(obstacles, meshes[i])) return;
  }
  // Half the grid's extent in x and z.
  double limitX, floorY, limitZ;
  GetPrimitiveExtent(limitX, floorY, limitZ);
  for (int i = 0; i < selected.count && !SceneFailed(); ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    BoundsRecord b;
    GetWorldBounds(object, b);
    // Objects with empty world bounds keep their matrix untouched.
    if (b.empty != 0) continue;
    PointRecord move{0, 0, 0};
    auto obstacleBox = [&](int k) {
      BoundsRecord o;
      GetWorldBounds(static_cast<MObject*>(obstacles[k]), o);
      return o;
    };
    auto meets = [](const BoundsRecord& a, const BoundsRecord& o) {
      BoundsRecord meet;
      MUtilBoxIntersect(a, o, meet);
      return meet.empty == 0;
    };
    // axis 2 drops along y. A box at or above the floor is stretched down to it and lands on the
    // highest top of any obstacle in that column; a box below the floor rises to it. Example: minY
    // 5, floor 0, obstacle maxY 2 in the column: target 2, move.y -3.
    if (axis == 2) {
      double target = floorY;
      if (b.minY >= floorY) {
        BoundsRecord stretched = b;
        stretched.minY = floorY;
        for (int k = 0; k < obstacles.count; ++k) {
          const BoundsRecord o = obstacleBox(k);
          if (meets(stretched, o) && o.maxY > target) target = o.maxY;
        }
      }
      move.y = target - b.minY;
    } else if (axis == 1 || axis == 3) {
      const bool alongX = axis == 1;
      const double limit = alongX ? limitX : limitZ;
      const double maxEdge = alongX ? b.maxX : b.maxZ;
      double target = limit;
      if (maxEdge <= limit) {
        BoundsRecord stretched = b;
        (alongX ? stretched.maxX : stretched.maxZ) = limit;
        for (int k = 0; k < obstacles.count; ++k) {
          const BoundsRecord o = obstacleBox(k);
          const double low = alongX ? o.minX : o.minZ;
          if (meets(stretched, o) && low < target) target = low;
        }
      }
      (alongX ? move.x : move.z) = target - maxEdge;
    }
    // Any other axis leaves move zero, and the matrix is still set with it.
    MatrixRecord m;
    object->GetMatrix(m);
    MUtilTranslateAfter(m, move, m);
    object->SetMatrix(m);
  }
  MarkChanged();
}

void MDocObj::MakeMirroredCopies(bool newStep) {
  PtrArray selected, clones;
  GetSelectedObjects(selected);
  // Each selected object is cloned, marked created, mirrored by -1 in x on top of its matrix, kept
  // in clones and has its scale baked; a failed clone or add stops the loop.
  for (int i = 0; i < selected.count && !SceneFailed(); ++i) {
    MObject* clone = static_cast<MObject*>(selected[i])->Clone();
    if (clone == nullptr) {
      // An earlier failure stays as recorded; only a null clone with no failure is reported as out
      // of memory.
      if (!SceneFailed()) EngRecordFailure(kEngReasonOutOfMemory);
      break;
    }
    clone->SetEditState(kEditCreated);
    MatrixRecord m;
    clone->GetMatrix(m);
    MUtilScaleAfter(m, -1, 1, 1, m);
    clone->SetMatrix(m);
    if (!clones.Add(clone)) {
      // Not yet in clones, so it is deleted here; the cleanup below only sees listed clones.
      delete clone;
      EngRecordFailure(kEngReasonOutOfMemory);
      break;
    }
    clone->ApplyScale();
  }
  // The halves of symmetric meshes exist already; the other copies turn
  // their faces, which the mirroring turned inside out.
  if (!SceneFailed()) FinishMirroredCopies(&clones);
  PtrArray meshes;
  if (!SceneFailed()) CollectSelectedMeshes(meshes);
  // Selected meshes in mirror mode are made whole; with newStep they are marked unchanged and,
  // after them, the selected objects are marked created.
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    if (mesh->IsMirrorMode() == 0) continue;
    mesh->MirrorToFull(nullptr);
    if (newStep && !SceneFailed()) mesh->SetEditState(kEditUnchanged);
  }
  if (newStep && !SceneFailed())
    for (int i = 0; i < selected.count; ++i) static_cast<MObject*>(selected[i])->SetEditState(kEditCreated);
  int added = 0;
  // Clones join the scene in order; added stops at the first refused add.
  for (; added < clones.count && !SceneFailed(); ++added)
    if (!AddChild(static_cast<MObject*>(clones[added]))) break;
  if (!SceneFailed()) {
    PtrArray all;
    // Vertex normals are refreshed on every mesh of the scene, not only the new ones.
    CollectMeshes(this, all);
    for (int i = 0; i < all.count && !SceneFailed(); ++i) static_cast<MMeshObj*>(all[i])->UpdateVertexNormals();
  }
  // On success the clones stay with the scene as its children.
  if (!SceneFailed()) return;
  // Out of the scene before they go: no child may point at a deleted clone.
  DeleteObjectsOfScene(*this, clones);
}

void MDocObj::PasteMirroredLeft() {
  // The pasted objects are the selection that MakeMirroredCopies then copies with newStep true.
  PasteObjects(nullptr, false, false);
  if (!SceneFailed()) MakeMirroredCopies(true);
  if (SceneFailed()) return;
  BoundsRecord box;
  SelectedChildrenBounds(*this, box);
  if (box.empty != 0) return;
  int kind, divisions, subdivisions;
  double extent;
  PointRecord colourA, colourB;
  GetGridParams(kind, extent, divisions, subdivisions, colourA, colourB);
  // The selection's right edge goes just left of x 0. Example: box maxX 3, extent 10, divisions 5:
  // move x is -3 - 1 = -4, so the right edge ends at -1.
  MoveSelectionBy(PointRecord{-box.maxX - extent * 0.5 / divisions, 0, 0});
}

void MDocObj::SmoothSelection(int strength) {
  // A smoothed figure mesh carries its figure along.
  const auto follow = [this](MMeshObj* mesh) {
    // Runs only after a successful smooth and only for meshes that are bone objects.
    if (!SceneFailed() && mesh->IsBoneObject()) SceneFigureFollowVertices(mesh);
  };
  ForEachCommandMesh(
      *this, false,
      [&](MMeshObj* m) {
        m->SmoothAll(strength);
        follow(m);
      },
      [&](MMeshObj* m) {
        m->SmoothSelected(strength);
        follow(m);
      });
}

void MDocObj::ReduceSelection(double amount) {
  // amount is captured by value into both forms.
  ForEachCommandMesh(
      *this, false, [=](MMeshObj* m) { m->ReduceAll(amount); }, [=](MMeshObj* m) { m->ReduceSelected(amount); });
}

void MDocObj::FlattenSelection(int kind) {
  // kinds 11 and 12 flatten in the mesh's own mode with a zero direction; 1, 2 and 3 flatten along
  // scene x, y and z; any other kind is fatal.
  const bool ownMode = kind == 11 || kind == 12;
  ENG_FATAL_IF(!ownMode && (kind < 1 || kind > 3));
  const PointRecord sceneAxis{kind == 1 ? 1.0 : 0.0, kind == 2 ? 1.0 : 0.0, kind == 3 ? 1.0 : 0.0};
  PtrArray meshes;
  const bool objectsMode = CollectModeMeshes(*this, meshes);
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    PointRecord direction{0, 0, 0};
    if (!ownMode) {
      MatrixRecord world, inverse;
      GetObjectWorldMatrix(mesh, &world, &inverse);
      // The scene axis is turned into mesh coordinates through the inverse world matrix and made
      // unit length. Example: kind 2 on a mesh scaled by 2 gives (0, 0.5, 0), normalized to (0, 1,
      // 0); a zero vector is left as it is.
      MUtilTransformVector(inverse, sceneAxis, direction);
      const double length = MUtilLength(direction);
      if (length > 0) direction = Scaled(direction, 1 / length);
    }
    // objectsMode, from CollectModeMeshes, picks the all or the selected form for every mesh
    // alike.
    if (objectsMode)
      mesh->FlattenAll(ownMode, direction);
    else
      mesh->FlattenSelected(ownMode, direction);
  }
  MarkChanged();
}

void MDocObj::ScaleSelectedObjects(double sx, double sy, double sz) {
  PtrArray selected;
  GetSelectedObjects(selected);
  for (int i = 0; i < selected.count && !SceneFailed(); ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    // Undo is saved before the matrix changes; a failure stops before this object is touched.
    object->SaveUndo();
    if (SceneFailed()) break;
    MatrixRecord m;
    object->GetMatrix(m);
    // Example: sx 2, sy 1, sz 1 doubles the object along x; the scale is then baked unless
    // animation 0 is active.
    MUtilScale(m, sx, sy, sz, m);
    object->SetMatrix(m);
    BakeScaleUnlessAnimated(*this, object);
  }
}

void MDocObj::HideSelection(int how) {
  if (HasSelectedObject()) {
    // how 2 first inverts the editable selection and then goes on as how 0, so SetHideFlagAll gets
    // false.
    if (how == 2) {
      InvertEditableSelection(nullptr);
      how = 0;
    }
    PtrArray meshes;
    CollectSelectedMeshes(meshes);
    ForEachSavedMesh(meshes, [&](MMeshObj* mesh) { mesh->SetHideFlagAll(how != 0); });
  } else {
    // Without selected objects each shown editable mesh passes how on to its selected elements.
    ForEachShownEditableMesh(*this, [&](MMeshObj* mesh) { mesh->SetHideFlagSelected(how); });
  }
  // The selection is cleared in both branches.
  SelectAll(false);
}

void MDocObj::ClearAllShown() { SetAllShown(false); }

void MDocObj::ShowAll() {
  // Only meshes on visible, editable layers have their hide flags cleared before everything is set
  // shown.
  ForEachShownEditableMesh(*this, [](MMeshObj* mesh) { mesh->ClearHideFlagAll(); });
  SetAllShown(true);
}

void MDocObj::GetTransformPanelValues(TransformPanelValues& out, bool& partsFlag) {
  out = TransformPanelValues();
  partsFlag = false;
  out.clipboardValue = GetUnitCode();
  PtrArray meshes;
  const bool objectsMode = CollectModeMeshes(*this, meshes);
  BoundsRecord box{0, 0, 0, 0, 0, 0, 1};
  int counted = 0;
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    // Meshes without vertices add nothing to the box and are not counted.
    if (mesh->GetVertexList().IsEmpty()) continue;
    MatrixRecord world;
    GetObjectWorldMatrix(mesh, &world, nullptr);
    BoundsRecord one;
    // Bounds are taken in world coordinates; the flag passed is true outside objects mode.
    mesh->GetTransformedBounds(world, !objectsMode, one);
    MUtilBoxUnion(box, one, box);
    ++counted;
  }
  // With no mesh counted, out keeps its defaults apart from the unit code, and partsFlag stays
  // false.
  if (counted == 0) return;
  if (box.empty == 0) {
    // step.scale holds the box's size here, not a scale factor; an empty box gives zero size and
    // leaves boxMin and boxMax at their defaults.
    out.step.scale = PointRecord{box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ};
    out.boxMin = PointRecord{box.minX, box.minY, box.minZ};
    out.boxMax = PointRecord{box.maxX, box.maxY, box.maxZ};
  } else {
    out.step.scale = PointRecord{0, 0, 0};
  }
  if (objectsMode) {
    MObject* object = GetEarliestSelected();
    ENG_FATAL_IF(object == nullptr);
    MatrixRecord m;
    object->GetMatrix(m);
    PointRecord scale;
    // Only the earliest selected object's matrix is read; angles come out in Y, X, Z order, its
    // scale is discarded, and move is its translation.
    MUtilDecomposeMatrix(m, out.step.turnY, out.step.turnX, out.step.turnZ, scale, out.step.move);
    constexpr double kDegrees = 180 / 3.14159265358979323846;
    // Radians to degrees: 1.5708 gives about 90.
    out.step.turnY *= kDegrees;
    out.step.turnX *= kDegrees;
    out.step.turnZ *= kDegrees;
  } else {
    // In parts mode the move is the centre of the selected vertices, and partsFlag tells the
    // caller so.
    GetSelectedVerticesCentre(out.step.move);
    partsFlag = true;
  }
}

}  // namespace engine
