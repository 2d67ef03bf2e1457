// MDocObj: the scene's figures. Which figures a command acts on, building a
// figure from a drawn skeleton and the objects around it, binding it,
// measuring it, selecting the figures, and turning figures back into plain
// meshes.
#include <cmath>
#include <cstdint>
#include <new>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/figure/MBoneObj.h"
#include "engine/scene/MDocObj.h"
#include "engine/scene/MDocObj_Internal.h"
#include "engine/scene/SceneFigures.h"
#include "platform/process/Hooks.h"
#include "platform/process/ResStrings.h"

namespace engine {

using namespace scene_detail;

namespace {

// A figure is taken to be a group holding a bone child; the type test comes first, so the cast to
// MGroupObj is only made on groups.
bool IsFigureGroup(MObject* object) {
  return object->GetType() == kObjectGroup && static_cast<MGroupObj*>(object)->HasBoneChild(false);
}


// A mesh of lines without faces: what a skeleton is drawn as.
bool IsSkeletonMesh(MObject* object) {
  MMeshObj* mesh = AsMesh(object);
  if (mesh == nullptr) return false;
  int vertices = 0, lines = 0, faces = 0, drawn = 0;
  mesh->CountElements(vertices, lines, faces, drawn);
  // A mesh with no lines is not a skeleton, and neither is one with a single face among many
  // lines.
  return lines > 0 && faces == 0;
}

// 1 a skeleton (a skeleton mesh, or a group of skeleton meshes only), 0
// something else, -1 a group mixing skeleton meshes with other meshes.
int SkeletonKind(MDocObj& scene, MObject* object) {
  // A single object answers only 1 or 0; -1 can come only from a group.
  if (object->GetType() != kObjectGroup) return IsSkeletonMesh(object) ? 1 : 0;
  PtrArray meshes;
  scene.CollectMeshes(object, meshes);
  int skeletons = 0;
  for (int i = 0; i < meshes.count; ++i)
    if (IsSkeletonMesh(static_cast<MObject*>(meshes[i]))) ++skeletons;
  // With 3 meshes in a group: 0 skeletons gives 0, 3 give 1, and 2 give -1. An empty group gives
  // 0.
  if (skeletons == 0) return 0;
  return skeletons == meshes.count ? 1 : -1;
}

}  // namespace

// ---- which figures ----------------------------------------------------------------------

bool MDocObj::HasFigure(int mode) {
  // Mode 3 looks at every mesh of the scene, and modes 0 to 2 at the selected meshes. Mode 1 wants
  // a bound figure, mode 2 an unbound one, and modes 0 and 3 any figure.
  if (mode < 0 || mode > 3) return false;
  PtrArray meshes;
  if (mode == 3)
    CollectMeshes(this, meshes);
  else
    CollectSelectedMeshes(meshes);
  for (int i = 0; i < meshes.count; ++i) {
    MBoneObj* figure = AsFigure(meshes[i]);
    if (figure == nullptr) continue;
    if (mode == 1 && !figure->IsSkinBound()) continue;
    if (mode == 2 && figure->IsSkinBound()) continue;
    return true;
  }
  return false;
}

bool MDocObj::HasFigureInElementSelection(int mode) {
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  for (int i = 0; i < meshes.count; ++i) {
    MBoneObj* figure = AsFigure(meshes[i]);
    // Modes 0 and 2 accept any figure; every other mode accepts only an unbound one.
    if (mode == 0 || mode == 2) {
      if (figure != nullptr) return true;
    } else if (figure != nullptr && !figure->IsSkinBound()) {
      return true;
    }
    // Only mode 0 also counts a mesh that sits anywhere inside a figure group, found by walking
    // its parents up to, but not including, the scene.
    if (mode != 0) continue;
    for (MObject* o = static_cast<MObject*>(meshes[i])->GetParent(); o != nullptr && o != this; o = o->GetParent())
      if (IsFigureGroup(o)) return true;
  }
  return false;
}

MBoneObj* MDocObj::GetSelectedFigure(int source) {
  PtrArray meshes;
  // Source 0 searches the whole scene, 1 the selected meshes, and any other value the meshes with
  // selected elements. The first figure in collection order wins.
  if (source == 0)
    CollectMeshes(this, meshes);
  else if (source == 1)
    CollectSelectedMeshes(meshes);
  else
    CollectElementSelectedMeshes(meshes);
  for (int i = 0; i < meshes.count; ++i)
    if (MBoneObj* figure = AsFigure(meshes[i])) return figure;
  return nullptr;
}

int MDocObj::GetSelectedFigures(int kind, PtrArray* list) {
  // The list is emptied first, so every answer of 0 leaves it empty; with a null list the method
  // only counts.
  if (list != nullptr) list->RemoveAll();
  auto candidate = [&](MObject* object) {
    return IsFigureGroup(object) && IsObjectVisible(object) && IsObjectEditable(object) &&
           FindBoneObj(object) != nullptr;
  };
  auto wanted = [&](MObject* object) {
    const bool bound = FindBoneObj(object)->IsSkinBound();
    // Kind 1 wants bound figures, kind 2 unbound ones, and any other kind takes both.
    return kind == 1 ? bound : kind == 2 ? !bound : true;
  };
  auto take = [&](MObject* object) {
    // If an append fails, the partial list is emptied and out of memory is recorded; the caller
    // then answers 0.
    if (list == nullptr || list->Add(object)) return true;
    list->RemoveAll();
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  };
  int count = 0;
  // The loop starts at index 1, so the first child is never considered, here or in the fallback
  // below.
  for (int i = 1; i < children.count; ++i) {
    MObject* object = ChildAt(i);
    if (!object->IsSelected() || !candidate(object) || !wanted(object)) continue;
    if (!take(object)) return 0;
    ++count;
  }
  if (count > 0) return count;
  // Nothing selected: the scene's figure, when it has just one.
  int seen = 0;
  for (int i = 1; i < children.count; ++i) {
    MObject* object = ChildAt(i);
    if (!candidate(object)) continue;
    ++seen;
    if (!wanted(object)) continue;
    if (!take(object)) return 0;
    ++count;
  }
  // The fallback counts every candidate, wanted or not. With two figures of which one is bound,
  // kind 1 sees 2 and answers 0. Only kind 3 accepts several unselected figures.
  if (seen > 1 && kind != 3) {
    if (list != nullptr) list->RemoveAll();
    return 0;
  }
  return count;
}

MBoneObj* MDocObj::GetSelectedFigureBone() {
  PtrArray selected;
  GetSelectedObjects(selected);
  // The answer requires exactly one selected object, and it must be a figure group.
  if (selected.count != 1 || !IsFigureGroup(static_cast<MObject*>(selected[0]))) return nullptr;
  return FindBoneObj(static_cast<MObject*>(selected[0]));
}

bool MDocObj::SelectionHasBoundFigure(bool verticesOnly) {
  // Unless verticesOnly, bound figure groups count first, including the lone figure of
  // GetSelectedFigures' fallback.
  if (!verticesOnly && GetSelectedFigures(1, nullptr) > 0) return true;
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  for (int i = 0; i < meshes.count; ++i) {
    MBoneObj* figure = AsFigure(meshes[i]);
    if (figure != nullptr && figure->IsSkinBound()) return true;
  }
  return false;
}

bool MDocObj::HasSingleVertexSelections() {
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  // With no element selection the answer is false, not a vacuous true.
  if (meshes.count == 0) return false;
  for (int i = 0; i < meshes.count; ++i) {
    MBoneObj* figure = AsFigure(meshes[i]);
    if (figure != nullptr && figure->IsSkinBound()) return false;
    PtrArray rings;
    static_cast<MMeshObj*>(meshes[i])->GatherSelectedVertices(rings);
    // Each mesh may give at most one gathered entry; a failure while gathering also answers false.
    if (SceneFailed() || rings.count > 1) return false;
  }
  return true;
}

bool MDocObj::SelectedFiguresHaveMorphs() {
  PtrArray groups;
  // Only bound figures are checked (kind 1), so unbound figures with morphs answer false.
  GetSelectedFigures(1, &groups);
  for (int g = 0; g < groups.count; ++g) {
    PtrArray meshes;
    CollectMeshes(static_cast<MObject*>(groups[g]), meshes);
    for (int i = 0; i < meshes.count; ++i)
      if (static_cast<MMeshObj*>(meshes[i])->HasMorphs()) return true;
  }
  return false;
}

bool MDocObj::HasBoneLengthRatios(bool want) {
  PtrArray groups;
  GetSelectedFigures(1, &groups);
  for (int g = 0; g < groups.count; ++g) {
    MBoneObj* figure = FindBoneObj(static_cast<MObject*>(groups[g]));
    // The test is equality with want, so HasBoneLengthRatios(false) asks whether any bound figure
    // lacks ratios.
    if (figure != nullptr && figure->HasBoneLengthRatios() == want) return true;
  }
  return false;
}

int MDocObj::GetFigureHeight(double& height, PointRecord& point) {
  MBoneObj* figure = GetSelectedFigureBone();
  PointRecord top, next;
  // -1 leaves height and point untouched.
  if (figure == nullptr || !figure->GetTopLandmarkPoints(top, next)) return -1;
  MatrixRecord world;
  GetObjectWorldMatrix(figure, &world, nullptr);
  // Both landmarks go into world space before measuring, so the height reflects the transforms of
  // the figure and its parents.
  MUtilTransformPoint(world, top, top);
  MUtilTransformPoint(world, next, next);
  height = MUtilDistance(top, next);
  point = next;
  return 0;
}

void MDocObj::GetMeshListBounds(const PtrArray& meshes, BoundsRecord& out) {
  out = BoundsRecord{};
  // The box starts marked empty and stays so when no mesh has vertices; meshes with empty vertex
  // lists are skipped.
  out.empty = 1;
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    if (mesh->GetVertexList().IsEmpty()) continue;
    MatrixRecord world;
    GetObjectWorldMatrix(mesh, &world, nullptr);
    BoundsRecord box;
    mesh->GetTransformedBounds(world, false, box);
    MUtilBoxUnion(out, box, out);
  }
}

// ---- building a figure -------------------------------------------------------------------

MObject* MDocObj::FindRigBase() {
  PtrArray selected;
  GetSelectedObjects(selected);
  // A rig needs at least two selected objects, the skeleton and what it binds, and none may touch
  // the mirror layer.
  if (SceneFailed() || selected.count < 2 || SelectionTouchesMirrorLayer()) return nullptr;
  MObject* base = nullptr;
  for (int i = 0; i < selected.count; ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    if (IsFigureGroup(object)) return nullptr;
    const int kind = SkeletonKind(*this, object);
    // Any mixed group, or a second skeleton, refuses. If no skeleton is found, base stays null.
    // For example, a skeleton mesh with two body meshes makes the skeleton the base.
    if (kind < 0 || (kind == 1 && base != nullptr)) return nullptr;
    if (kind == 1) base = object;
  }
  return base;
}

MGroupObj* MDocObj::BuildFigureRig(int rigMode) {
  MObject* base = FindRigBase();
  if (base == nullptr) return nullptr;
  MMeshObj* baseMesh = AsMesh(base);
  // Morphs are checked only when the base is a single mesh; a skeleton group is not checked here.
  if (baseMesh != nullptr && baseMesh->HasMorphs()) {
    EngRecordFailure(kEngReasonRigRefusedWithMorphs);
    return nullptr;
  }
  // The selected objects go into the new group and the skeleton is
  // replaced by the figure: copies of them stand in on the removed list, so
  // that undo gives them back as they were.
  PtrArray originals, copies;
  GetSelectedObjects(originals);
  if (SceneFailed() || !StandInUndoCopies(originals, copies)) return nullptr;
  for (int i = 0; i < originals.count; ++i) static_cast<MObject*>(originals[i])->SetEditState(kEditCreated);
  PtrArray earlier;
  // This snapshot of the children lets the loop at the end tell what grouping added.
  for (int i = 0; i < children.count; ++i)
    if (!AddOrFail(earlier, children[i])) return nullptr;

  MGroupObj* group = nullptr;
  base->ApplyScale();
  if (!SceneFailed()) group = GroupSelectionAround(base, 1);
  // A skeleton group merged into one mesh waits on the removed list: its
  // copy stands in for it already.
  for (int i = 0; i < originals.count; ++i) {
    auto* original = static_cast<MObject*>(originals[i]);
    if (!removedObjects.Remove(original)) continue;
    ForgetAnimatedObject(original);
    delete original;
  }
  if (group != nullptr && !SceneFailed()) {
    MBoneObj* figure = FindBoneObj(group);
    if (figure != nullptr) {
      // Each stage runs only while no failure is recorded, in this order: allocate, capture the
      // rest state, build, then restore the radii.
      figure->AllocateRig(rigMode);
      if (!SceneFailed()) figure->CaptureRestState(true);
      if (!SceneFailed()) figure->BuildRig();
      if (!SceneFailed()) figure->RestoreInfluenceRadii();
    }
  }
  // What grouping made (the group, and a merged mesh left by a failure) is
  // new in this step and taken out whole by an undo; what it holds keeps
  // no step of its own.
  for (int i = 1; i < children.count; ++i) {
    MObject* child = ChildAt(i);
    bool old = false;
    for (int k = 0; k < earlier.count && !old; ++k) old = earlier[k] == child;
    if (old) continue;
    PtrArray inside;
    CollectAllObjects(child, inside);
    // The contents are reset first and the child is marked last, so the child ends as created even
    // if the collected list holds it.
    for (int k = 0; k < inside.count; ++k) static_cast<MObject*>(inside[k])->SetEditState(kEditUnchanged);
    child->SetEditState(kEditCreated);
  }
  // The group can be null after changes were made; those changes stay in place for undo.
  return group;
}

int MDocObj::BindToFigure() {
  MBoneObj* figure = GetSelectedFigureBone();
  // -1 unless exactly one figure group is selected.
  if (figure == nullptr) return -1;
  SelectAll(false);
  figure->SelectTopBone();
  PtrArray meshes;
  CollectMeshes(this, meshes);
  for (int i = 0; i < meshes.count; ++i)
    if (meshes[i] != figure) static_cast<MMeshObj*>(meshes[i])->InvertSelection();
  // ExcludeBonesOfSingleLines refuses when a figure has more than one selected line, and this
  // answers -1 before anything is bound.
  if (!ExcludeBonesOfSingleLines()) return -1;
  BindUnboundFigures();
  return 0;
}

// ---- selecting and dissolving figures ------------------------------------------------------

void MDocObj::SelectAllFigures(bool select) {
  PtrArray figures;
  // The figures are collected before the selection is cleared, because GetSelectedFigures reads
  // the selection.
  GetSelectedFigures(1, &figures);
  // Selecting clears everything else first. Deselecting selects everything, then clears only the
  // figures.
  SelectAll(!select);
  for (int i = 0; i < figures.count; ++i) static_cast<MObject*>(figures[i])->Select(select);
}

void MDocObj::DissolveFigures() {
  PtrArray groups;
  // Kind 0 takes bound and unbound figures alike, gathered before the selection is cleared.
  GetSelectedFigures(0, &groups);
  SetAllSelected(false);
  PtrArray objects, layerIndices, mirrors;
  for (int i = 0; i < groups.count && !SceneFailed(); ++i) {
    auto* group = static_cast<MGroupObj*>(groups[i]);
    MBoneObj* figure = FindBoneObj(group);
    if (figure == nullptr) continue;
    figure->StoreInfluenceRatios();
    auto* skeleton = new (std::nothrow) MMeshObj();
    if (skeleton == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      break;
    }
    // The skeleton alone, without the figure's data; it stands in the
    // scene where it stood inside the group.
    figure->MMeshObj::CopyTo(skeleton);
    MatrixRecord own, groupMatrix, world;
    figure->GetMatrix(own);
    group->GetMatrix(groupMatrix);
    // The world matrix is group times own, so the skeleton keeps its place once it sits directly
    // in the scene.
    MUtilMultiply(groupMatrix, own, world);
    skeleton->SetMatrix(world);
    if (SceneFailed() || !AddChild(skeleton)) {
      delete skeleton;
      break;
    }
    if (!AddOrFail(objects, skeleton) ||
        !AddOrFail(layerIndices, reinterpret_cast<void*>(static_cast<std::intptr_t>(group->GetLayer()))) ||
        !AddOrFail(mirrors, reinterpret_cast<void*>(static_cast<std::intptr_t>(IsObjectOnMirrorLayer(group, true)))))
      break;
    // The figure leaves its parent and the animation before deletion, so neither holds a freed
    // pointer.
    figure->GetParent()->RemoveChild(figure);
    ForgetAnimatedObject(figure);
    delete figure;
    skeleton->Select(true);
    group->Select(true);
    // Pivots are centred on the skeleton and group together, and only the group stays selected for
    // ungrouping.
    CentrePivotsOnSelection();
    skeleton->Select(false);
    UngroupSelection(&objects, &layerIndices, &mirrors);
    SetAllSelected(false);
  }
  EndEdit(0);
  // The question is asked only when the ungrouped objects' layers differ from those recorded.
  if (!LayerIndicesDiffer(objects, layerIndices)) return;
  const bool keep = platform::ShowMessage(platform::LoadResString(kKeepLayersQuestion), "Pennet",
                                          platform::kMbYesNo | platform::kMbIconQuestion) == platform::kIdYes;
  // If restoring does not match the choice made, a notice reports what happened.
  if (RestoreLayerIndices(objects, layerIndices, mirrors, keep) != keep)
    platform::ShowMessage(platform::LoadResString(kLayersRestoredNotice), "Pennet", platform::kMbIconInfo);
}

// ---- figures read from a file ------------------------------------------------------------------

void MDocObj::UnbindUnfittingFigures() {
  PtrArray meshes;
  CollectMeshes(this, meshes);
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    // The counter only grows here; nothing in this method resets it.
    if (SceneFigureUnbindUnfittingRig(static_cast<MObject*>(meshes[i]))) ++figuresUnboundOnRead;
  }
}

}  // namespace engine
