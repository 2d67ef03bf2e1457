// MDocObj: delete, copy, cut and paste through the engine clipboard,
// duplicating and moving the selection, grouping and ungrouping, joining
// meshes, and the layer indices kept around a layer change.
#include <cstdint>
#include <new>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/ObjectFactory.h"
#include "engine/mesh/MMorph.h"
#include "engine/scene/MDocObj.h"
#include "engine/scene/MDocObj_Internal.h"
#include "platform/process/Hooks.h"

namespace engine {

using namespace scene_detail;
namespace {

// Records whether the clipboard begins with a single-mesh scene's lifted
// pair, the source scene's unit and its layer table.
void NoteSourceScene(MDocObj& scene, bool liftedPair) {
  CRGlobalM& store = EngGlobalM();
  // PasteObjects reads pasteFlag as "single clipboard", which selects which entries it takes, and
  // scales pasted objects by the unit saved in pasteValue.
  store.pasteFlag = liftedPair ? 1 : 0;
  store.pasteValue = scene.GetUnitCode();
  // When no table copy is returned, the clipboard's layer table is left as Clear made it.
  unsigned char* table = scene.CopyLayerTable();
  if (table != nullptr) store.SetLayerTable(table, scene.GetLayerCount());
}

// The selected objects; the clipboard emptied and given the scene's morph
// targets (and, in single-mesh mode, the lifted merged mesh and its split
// twin).
CRGlobalM& StartClipboard(MDocObj& scene, PtrArray& selected, bool& liftedPair) {
  // Items are collected before the clipboard is cleared.
  scene.GetSelectedObjects(selected);
  CRGlobalM& store = EngGlobalM();
  store.Clear();
  // The targets first: storing them empties the clipboard.
  scene.StoreTargetsGlobally();
  // The lifted copy is only tried in single-mesh mode on a scene that has not failed. Its result
  // tells PasteObjects that entries 0 and 1 are that pair.
  liftedPair = scene.IsSingleMeshMode() && !SceneFailed() && scene.CopyLiftedSingleMesh();
  return store;
}

}  // namespace

// ---- delete, copy, cut --------------------------------------------------------------

void MDocObj::DeleteSelection() {
  PtrArray selected;
  GetSelectedObjects(selected);
  // Each removal is checked against SceneFailed, so a failure stops the loop part way with the
  // earlier objects already removed.
  for (int i = 0; i < selected.count && !SceneFailed(); ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    RemoveObject(object);
    if (IsSingleMeshMode() && !SceneFailed()) ClearMirrorPartnersUnder(object, 1);
  }
}

// With move set, the selected objects themselves go onto the clipboard; otherwise clones of them
// do.
void MDocObj::CopySelection(bool move) {
  PtrArray selected;
  bool liftedPair = false;
  CRGlobalM& store = StartClipboard(*this, selected, liftedPair);
  for (int i = 0; i < selected.count && !SceneFailed(); ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    if (move) {
      // If the clipboard refuses the object, it is still in children, because the Remove below has
      // not run yet.
      if (!store.AddObject(object)) break;
      children.Remove(object);
      // The clipboard may outlive this scene: no parent pointer into it.
      object->SetParent(nullptr);
      continue;
    }
    MObject* copy = object->Clone();
    // A failed clone stops the loop. The objects already stored stay, unless the scene has failed,
    // in which case the clipboard is cleared below.
    if (copy == nullptr) break;
    if (!store.AddObject(copy)) {
      // The clipboard did not take the copy, so it is still owned here.
      delete copy;
      break;
    }
    // Only the clipboard copy's mirror partners are cleared; the originals stay in the scene
    // untouched.
    if (IsSingleMeshMode()) ClearMirrorPartnersUnder(copy, 0);
  }
  if (!SceneFailed()) NoteSourceScene(*this, liftedPair);
  // After a failure the clipboard is emptied rather than left holding part of the selection.
  if (SceneFailed()) store.Clear();
}

void MDocObj::CutSelection() {
  PtrArray selected;
  bool liftedPair = false;
  CRGlobalM& store = StartClipboard(*this, selected, liftedPair);
  for (int i = 0; i < selected.count && !SceneFailed(); ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    // The clone is made before the original is removed, so a failed clone leaves the original in
    // the scene.
    MObject* copy = object->Clone();
    if (copy == nullptr) break;
    RemoveObject(object);
    if (SceneFailed() || !store.AddObject(copy)) {
      delete copy;
      break;
    }
    if (IsSingleMeshMode()) {
      ClearMirrorPartnersUnder(copy, 0);
      // Both sides lose their mirror links: the stored copy with mode 0 and the removed original
      // with mode 1.
      ClearMirrorPartnersUnder(object, 1);
    }
  }
  if (!SceneFailed()) NoteSourceScene(*this, liftedPair);
  if (SceneFailed()) store.Clear();
}

// ---- paste ---------------------------------------------------------------------------

// ---- selected parts ---------------------------------------------------------------------

void MDocObj::TransferSelectedParts(int how) {
  // how 0 only deletes, 1 only copies, 2 copies then deletes; any other value does neither, apart
  // from saving each mesh's selection for undo.
  const bool copying = how == 1 || how == 2;
  const bool deleting = how == 0 || how == 2;
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  if (SceneFailed()) return;
  CRGlobalM& store = EngGlobalM();
  if (copying) {
    store.Clear();
    // The flag records whether a lifted single-mesh pair now heads the clipboard, and is passed to
    // NoteSourceScene below.
    store.pasteFlag = CopyLiftedSingleMesh() ? 1 : 0;
    if (SceneFailed()) return;
  }
  // In single-mesh mode a part that goes leaves its mirror pairs first.
  if (deleting && IsSingleMeshMode()) {
    for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
      PtrArray selected;
      // Only the vertex list is asked for, so faces and lines are left out here.
      static_cast<MMeshObj*>(meshes[i])->GatherSelected(0, nullptr, nullptr, &selected);
      for (int k = 0; k < selected.count && !SceneFailed(); ++k) {
        auto* v = static_cast<MVertex*>(selected[k]);
        // Clearing runs over all meshes before any geometry is deleted, so no vertex is left
        // linked to a deleted partner.
        if (v->mirrorPartner != nullptr) v->SetMirrorPartner(nullptr);
      }
    }
  }
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    // The selection is saved before it is gathered and possibly deleted, so an undo can bring it
    // back.
    mesh->SaveSelectionForUndo();
    PtrArray faces, lines, vertices;
    if (!SceneFailed()) mesh->GatherSelected(0, &faces, &lines, &vertices);
    if (SceneFailed()) break;
    if (copying) {
      // The part is built from the selected faces and lines; the vertices list is only used for
      // deletion.
      MMeshObj* part = mesh->CopyMarkedToNewMesh(&faces, &lines);
      if (part == nullptr) break;
      part->ClearSelection();
      // The part takes the layer of the mesh's top-level object, since a mesh inside a group may
      // carry no layer of its own.
      part->SetLayer(GetTopLevelObject(mesh)->GetLayer());
      if (IsSingleMeshMode()) ClearMirrorPartnersUnder(part, 0);
      MatrixRecord world;
      GetObjectWorldMatrix(mesh, &world, nullptr);
      // On the clipboard the part stands alone, so the mesh's full world transform is baked into
      // its matrix to keep it where it appeared.
      part->SetMatrix(world);
      if (SceneFailed() || !store.AddObject(part)) {
        delete part;
        break;
      }
    }
    if (deleting) {
      // Deletion comes after the copy, so a cut still copies the geometry before it is gone.
      mesh->DeleteLists(&faces, &lines, &vertices);
      mesh->MarkChanged();
    }
  }
  if (copying && !SceneFailed()) NoteSourceScene(*this, store.pasteFlag != 0);
  if (copying && SceneFailed()) store.Clear();
}

// The offset is one grid cell. For extent 10 and 5 divisions the cell is 2, giving (-2, 2, 0) in
// single-mesh mode and (0, 2, 2) otherwise.
void MDocObj::GetDefaultPasteOffset(PointRecord& out) {
  int kind, divisions, subdivisions;
  double extent;
  PointRecord a, b;
  GetGridParams(kind, extent, divisions, subdivisions, a, b);
  const double cell = extent / divisions;
  out = IsSingleMeshMode() ? PointRecord{-cell, cell, 0} : PointRecord{0, cell, cell};
}

// With keepLayers each clipboard layer is appended after the scene's own; without it, at most one
// new layer is added, holding the clipboard objects whose mirror flag differs from the current
// layer's.
void MDocObj::PasteObjects(const PointRecord* placement, bool keepLayers, bool fromMove) {
  CRGlobalM& store = EngGlobalM();
  const bool singleClipboard = store.pasteFlag != 0;
  // Appending the clipboard's layers needs room for all of them plus a possible group-head layer;
  // when the sum would reach kLayerCount the paste falls back to placing objects on existing
  // layers.
  if (layerCount + store.layerCount + 1 >= kLayerCount) keepLayers = false;

  // Clipboard layer i lands on layer base + i. For example, a scene with 4 layers and a group head
  // gets the head at 4 and base 5, so clipboard layer 0 goes to layer 5.
  int base = layerCount;
  int newLayer = -1;
  if (keepLayers) {
    if (HasGroupHeadLayer()) {
      const int head = AddLayer(0);
      if (head >= 0) SetLayerFlag(head, kLayerGroupHead, 1, false);
      ++base;
    }
    for (int i = 0; i < store.layerCount; ++i) {
      const int added = AddLayer(0);
      const unsigned char* record = store.GetLayerRecord(i);
      // The stored record's bytes are copied over the new layer's record, so its flags come from
      // the source scene.
      if (added >= 0 && record != nullptr) layers[added] = *reinterpret_cast<const LayerRecord*>(record);
    }
  } else {
    bool fromMirror = false, fromPlain = false;
    store.GetLayerFlagSummary(fromMirror, fromPlain);
    const bool currentMirror = IsCurrentLayerMirror();
    // A single-object clipboard never needs a layer. Otherwise one is needed when the clipboard
    // holds objects of the other mirror kind than the current layer, e.g. plain objects pasted
    // while a mirror layer is current.
    const bool needLayer = !singleClipboard && ((currentMirror && fromPlain) || (!currentMirror && fromMirror));
    if (needLayer) {
      if (layerCount >= kLayerCount) {
        EngRecordFailure(kEngReasonLayerTableFull);
        return;
      }
      SaveLayerBackup();
      if (SceneFailed()) return;
      newLayer = AddLayer(0);
      // The new layer takes the opposite mirror flag to the current layer, so mismatched objects
      // can go there.
      SetLayerFlag(newLayer, kLayerMirror, currentMirror ? 0 : 1, false);
    }
  }

  PtrArray entries, pasted;
  store.CopyObjectsTo(entries);
  if (SceneFailed()) return;
  // The pasted morphs are numbered afresh after the scene's own.
  ClearMorphIndices(entries);
  // Only the pasted objects end up selected, which is what lets MoveSelectionBy offset just them
  // below.
  SelectAll(false);
  // Whatever happens below, what was pasted counts as made in this step,
  // so that an undo takes it away again.
  struct MarkCreated {
    PtrArray& list;
    // The destructor runs on every return below, including the early failure returns.
    ~MarkCreated() {
      for (int i = 0; i < list.count; ++i) static_cast<MObject*>(list[i])->SetEditState(kEditCreated);
    }
  } markCreated{pasted};

  for (int i = 0; i < entries.count && !SceneFailed(); ++i) {
    bool paste;
    // Three cases. A multi-object clipboard is pasted whole, but only into a scene not in
    // single-mesh mode. A single-mesh clipboard pasted into a single-mesh scene skips entries 0
    // and 1, the lifted pair. Into any other scene it takes entry 1 on a mirror layer and entry 0
    // otherwise.
    if (!singleClipboard)
      paste = !IsSingleMeshMode();
    else if (IsSingleMeshMode())
      paste = i >= 2;
    else
      paste = i == (IsCurrentLayerMirror() ? 1 : 0);
    if (!paste) continue;
    auto* source = static_cast<MObject*>(entries[i]);
    // A move pastes the clipboard's own object instead of a clone, so on failure it must not be
    // deleted here.
    MObject* object = fromMove ? source : source->Clone();
    if (object == nullptr) return;
    int layer;
    if (keepLayers)
      layer = source->GetLayer() + base;
    else if (singleClipboard || (store.GetObjectLayerFlag(source) != 0) == IsCurrentLayerMirror() || newLayer < 0)
      layer = currentLayer;
    else
      layer = newLayer;
    object->Select(true);
    // The object is listed in pasted before AddChild, so MarkCreated sees it; a failed AddChild
    // takes it out again before it is deleted.
    if (!AddOrFail(pasted, object)) {
      if (!fromMove) delete object;
      return;
    }
    if (!AddChild(object)) {
      pasted.Remove(object);
      if (!fromMove) delete object;
      return;
    }
    object->SetLayer(layer);
  }
  if (fromMove) {
    // The clipboard's objects were moved: those pasted are the scene's now,
    // and the rest (the lifted mesh and its split twin a single-mesh source
    // leaves, the objects a single-mesh scene does not take) have no owner
    // but this.
    for (int i = 0; i < entries.count; ++i) {
      bool taken = false;
      // A linear search over pasted: each clipboard entry not found there is deleted.
      for (int k = 0; k < pasted.count && !taken; ++k) taken = pasted[k] == entries[i];
      if (!taken) delete static_cast<MObject*>(entries[i]);
    }
    // The clipboard gives up its list, so it no longer points at objects now owned by the scene or
    // deleted above.
    store.ReleaseObjectList();
  }
  if (SceneFailed()) return;

  PointRecord offset;
  if (placement != nullptr)
    offset = *placement;
  else
    GetDefaultPasteOffset(offset);
  MoveSelectionBy(offset);
  if (SceneFailed()) return;
  // Pasted geometry is rescaled by the ratio of this scene's unit factor to the source's. For
  // example, factors 2 and 4 give a scale of 0.5.
  ScaleScene(GetUnitFactor(unitCode) / GetUnitFactor(store.pasteValue), 0, 1);
  // Runs after ClearMorphIndices, so the pasted morphs get numbers following the scene's own.
  if (!SceneFailed()) RenumberMorphIndices();
}

// ---- duplicate and move ----------------------------------------------------------------

void MDocObj::DuplicateSelection(const PointRecord* offset, MObject** mesh) {
  PtrArray selected, copies;
  GetSelectedObjects(selected);
  for (int i = 0; i < selected.count && !SceneFailed(); ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    MObject* copy = object->Clone();
    if (copy == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
    // The caller's mesh pointer is moved to the copy, so it follows the object that will be
    // offset.
    if (mesh != nullptr && *mesh == object) *mesh = copy;
    // The original is deselected so the move below shifts only the copies.
    object->Select(false);
    copy->Select(true);
    if (!AddChild(copy)) {
      delete copy;
      return;
    }
    copy->SetLayer(currentLayer);
    if (IsSingleMeshMode()) ClearMirrorPartnersUnder(copy, 0);
    copy->SetEditState(kEditCreated);
    // A failure to list the copy returns before the move, leaving that copy in the scene unmoved.
    if (!AddOrFail(copies, copy)) return;
  }
  if (SceneFailed()) return;
  PointRecord step;
  if (offset != nullptr)
    step = *offset;
  else
    GetDefaultPasteOffset(step);
  MoveSelectionBy(step);
  // The move saved the copies' transforms; they stay made in this step, so
  // that an undo takes them away.
  for (int i = 0; i < copies.count; ++i) static_cast<MObject*>(copies[i])->SetEditState(kEditCreated);
}

// If any mesh has selected elements, only those vertices move; otherwise each selected top-level
// object is translated.
void MDocObj::MoveSelectionBy(const PointRecord& vector) {
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  if (SceneFailed()) return;
  if (meshes.count > 0) {
    for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
      auto* mesh = static_cast<MMeshObj*>(meshes[i]);
      mesh->SaveEditState();
      MatrixRecord inverse;
      // The world-space vector is taken into the mesh's local space through the inverse world
      // matrix, so vertices move by the asked amount whatever the mesh's transform.
      GetObjectWorldMatrix(mesh, nullptr, &inverse);
      PointRecord local;
      MUtilTransformVector(inverse, vector, local);
      PtrArray vertices;
      mesh->GatherSelectedVertices(vertices);
      // Every vertex move sits between BeginMirrorMove and EndMirrorMove.
      mesh->BeginMirrorMove();
      for (int k = 0; k < vertices.count && !SceneFailed(); ++k) {
        auto* v = static_cast<MVertex*>(vertices[k]);
        v->SaveUndoRing();
        if (SceneFailed()) break;
        const PointRecord p = v->GetPosition();
        const PointRecord target{p.x + local.x, p.y + local.y, p.z + local.z};
        // The mirror move is made before SetPosition, while the vertex still holds its old
        // position.
        mesh->MoveMirrorVertex(v, target);
        v->SetPosition(target);
      }
      mesh->EndMirrorMove();
      mesh->MarkChanged();
    }
    return;
  }
  SaveUndoAll();
  // The walk starts at index 1, as the other child walks in this class do, so the first child is
  // never moved.
  for (int i = 1; i < children.count; ++i) {
    MObject* object = ChildAt(i);
    if (!object->IsSelected()) continue;
    PointRecord v = vector;
    // A symmetric object is never shifted along x.
    if (object->IsSymmetric()) v.x = 0;
    MatrixRecord m;
    object->GetMatrix(m);
    // The offset is applied after the object's existing transform.
    MUtilTranslateAfter(m, v, m);
    object->SetMatrix(m);
  }
}

// ---- grouping ---------------------------------------------------------------------------

MGroupObj* MDocObj::GroupSelection(MObject* key) { return GroupSelectionAround(key, 0); }

MGroupObj* MDocObj::GroupSelectionAround(MObject* key, int mode) {
  PtrArray selected;
  GetSelectedObjects(selected);
  // A group needs at least two selected objects, or one together with a key.
  if (SceneFailed() || selected.count == 0 || (selected.count < 2 && key == nullptr)) return nullptr;
  // The new group is one level more above what it takes: a scene that
  // nests past what its file may hold would save but never open again.
  for (int i = 0; i < selected.count; ++i) {
    if (ObjectNestingDepth(*static_cast<MObject*>(selected[i])) + 1 > kDeepestObjectNesting) {
      EngRecordFailure(kEngReasonNestedTooDeep);
      return nullptr;
    }
  }

  // The reference: the earliest selected symmetric object (the key when it
  // is one of them), else the earliest selected (the key when selected).
  auto pick = [&](bool symmetricOnly) -> MObject* {
    MObject* best = nullptr;
    for (int i = 0; i < selected.count; ++i) {
      auto* o = static_cast<MObject*>(selected[i]);
      if (symmetricOnly && !o->IsSymmetric()) continue;
      // Reaching the key returns it at once, so the key wins over any object with an earlier
      // select time.
      if (o == key) return o;
      // Otherwise the earliest select time wins, and among equal times the first in the list.
      if (best == nullptr || o->GetSelectTime() < best->GetSelectTime()) best = o;
    }
    return best;
  };
  MObject* reference = pick(true);
  if (reference == nullptr) reference = pick(false);

  auto* group = new (std::nothrow) MGroupObj();
  if (group == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return nullptr;
  }
  if (!AddChild(group)) {
    delete group;
    return nullptr;
  }
  // Room for every object first: one taken out of the scene must always
  // find its place in the group.
  for (int i = 0; i < selected.count; ++i) {
    if (group->children.Add(nullptr)) continue;
    // The Adds only reserved room: the count is reset so the list is empty but keeps its capacity.
    group->children.count = 0;
    RemoveChild(group);
    delete group;
    EngRecordFailure(kEngReasonOutOfMemory);
    return nullptr;
  }
  group->children.count = 0;
  MatrixRecord referenceMatrix, referenceInverse;
  reference->GetMatrix(referenceMatrix);
  // The group takes the reference's matrix, and each child is re-expressed through its inverse.
  // The group matrix times the inverse times the child's old matrix gives the old matrix back, so
  // nothing moves in world space.
  MUtilInvert(referenceMatrix, referenceInverse);
  group->SetMatrix(referenceMatrix);
  group->SetLayer(reference->GetLayer());

  for (int i = 0; i < selected.count; ++i) {
    auto* child = static_cast<MObject*>(selected[i]);
    child->Select(false);
    MObject* moved = child;
    // Mode 1 replaces the key with a newly created figure built from it, merging a group key into
    // one mesh first.
    if (mode == 1 && child == key) {
      MObject* source = key;
      if (key->GetType() == kObjectGroup) {
        // The merged mesh replaces the group, which waits on the removed
        // list for an undo; the figure is made from the mesh.
        source = MergeObjectMeshes(key, 1);
        if (source == nullptr) return nullptr;
      }
      ObjectCreator makeFigure = FindObjectCreator(kObjectFigure);
      MObject* figure = makeFigure != nullptr ? makeFigure() : nullptr;
      if (makeFigure == nullptr) EngRecordFailure(kEngReasonNotAvailable);
      else if (figure == nullptr) EngRecordFailure(kEngReasonOutOfMemory);
      if (figure == nullptr || SceneFailed()) {
        delete figure;
        return nullptr;
      }
      source->CopyTo(figure);
      // The source is taken from whatever parent holds it, which after a merge need not be the
      // scene.
      source->GetParent()->RemoveChild(source);
      ForgetAnimatedObject(source);
      delete source;
      moved = figure;
    } else {
      RemoveChild(child);
    }
    MatrixRecord m;
    moved->GetMatrix(m);
    MUtilMultiply(referenceInverse, m, m);
    moved->SetMatrix(m);
    if (!group->AddChild(moved)) return nullptr;
  }
  group->Select(true);
  return group;
}

void MDocObj::UngroupSelection(PtrArray* childrenOut, PtrArray* layersOut, PtrArray* mirrorsOut) {
  PtrArray selected;
  GetSelectedObjects(selected);
  PtrArray groups, meshes;
  for (int i = 0; i < selected.count; ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    // A failure to list any object ends the command before anything is changed.
    if (object->GetType() == kObjectGroup && !AddOrFail(groups, object)) return;
    if (object->GetType() == kObjectMesh && !AddOrFail(meshes, object)) return;
  }
  bool changed = false;
  for (int g = 0; g < groups.count && !SceneFailed(); ++g) {
    auto* group = static_cast<MGroupObj*>(groups[g]);
    PtrArray members;
    group->GetChildren(members);
    MatrixRecord groupMatrix;
    group->GetMatrix(groupMatrix);
    const bool mirror = IsObjectOnMirrorLayer(group, true);
    for (int k = 0; k < members.count && !SceneFailed(); ++k) {
      auto* child = static_cast<MObject*>(members[k]);
      group->RemoveChild(child);
      if (!AddChild(child)) {
        // If the scene cannot take the child, it is put back into the group.
        group->AddChild(child);
        return;
      }
      MatrixRecord m;
      child->GetMatrix(m);
      // The group's transform is folded into the child's, undoing what GroupSelectionAround did,
      // so the child keeps its place.
      MUtilMultiply(groupMatrix, m, m);
      child->SetMatrix(m);
      child->SetSelectedFlag(true);
      // The three lists are filled only when all are given, and they stay parallel by index.
      if (childrenOut != nullptr && layersOut != nullptr && mirrorsOut != nullptr) {
        AddOrFail(*childrenOut, child);
        // The group's layer is stored as an integer inside the pointer slot; LayerIndicesDiffer
        // and RestoreLayerIndices read it back the same way.
        AddOrFail(*layersOut, reinterpret_cast<void*>(static_cast<std::intptr_t>(group->GetLayer())));
        AddOrFail(*mirrorsOut, reinterpret_cast<void*>(static_cast<std::intptr_t>(mirror ? 1 : 0)));
      }
    }
    if (SceneFailed()) return;
    RemoveChild(group);
    ForgetAnimatedObject(group);
    delete group;
    changed = true;
  }
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    PtrArray parts;
    mesh->SplitIntoParts(parts);
    if (SceneFailed()) return;
    MatrixRecord m;
    mesh->GetMatrix(m);
    for (int k = 0; k < parts.count && !SceneFailed(); ++k) {
      auto* part = static_cast<MMeshObj*>(parts[k]);
      // Each part takes the whole mesh's matrix, so it appears where it was.
      part->SetMatrix(m);
      if (!AddChild(part)) {
        delete part;
        return;
      }
      part->Select(true);
    }
    // A mesh that yields no parts does not count as a change.
    if (parts.count == 0) continue;
    changed = true;
    // The loop runs one step past the parts: the last step re-pivots the original mesh itself.
    for (int k = 0; k <= parts.count && !SceneFailed(); ++k) {
      MMeshObj* target = k < parts.count ? static_cast<MMeshObj*>(parts[k]) : mesh;
      BoundsRecord box;
      target->GetLocalBounds(box);
      // Empty bounds leave the pivot as it was.
      if (box.empty != 0) continue;
      PointRecord centre = BoxCentre(box);
      // The local box centre is taken through the mesh's matrix before it becomes the pivot.
      MUtilTransformPoint(m, centre, centre);
      // In mirror mode the pivot's x is set to 0.
      if (mesh->IsMirrorMode() != 0) centre.x = 0;
      target->SetPivot(centre);
    }
  }
  if (!changed && !SceneFailed()) platform::Beep();
}

void MDocObj::UngroupSelectedElements() {
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  if (meshes.count == 0) {
    platform::Beep();
    return;
  }
  bool removedAny = false;
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    mesh->SaveSelectionForUndo();
    if (SceneFailed()) return;
    unsigned char removed = 0;
    // The mesh reports through removed whether it ungrouped anything; the beep below sounds only
    // if no mesh did.
    mesh->UngroupSelected(removed);
    removedAny = removedAny || removed != 0;
  }
  if (!removedAny && !SceneFailed()) platform::Beep();
}

// ---- joining ------------------------------------------------------------------------------

bool MDocObj::KeepMorphIndices(MObject* original, MObject* copy) {
  // A clone leaves its morphs unnumbered, as a paste wants; an undo copy
  // must bring the user's morph order back.
  PtrArray from, to;
  CollectMeshes(original, from);
  CollectMeshes(copy, to);
  if (SceneFailed()) return false;
  // Meshes are paired by their position in each collected list; any beyond the shorter list are
  // skipped.
  for (int i = 0; i < from.count && i < to.count; ++i) {
    auto* source = static_cast<MMeshObj*>(from[i]);
    auto* target = static_cast<MMeshObj*>(to[i]);
    for (MMorph* morph : source->morphs) target->SetMorphIndex(morph->name, morph->GetIndex());
  }
  return true;
}

MObject* MDocObj::CloneAsTheStepFoundIt(MObject* original) {
  // A mesh this step already edited (an earlier join of the same command)
  // is cloned with its step undone, then redone: the scene's undo puts the
  // copy back, which must not keep those edits.
  PtrArray meshes, stepped;
  CollectMeshes(original, meshes);
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    // Only meshes that are at the mesh-step edit state, have undo direction 0 and can step back
    // are stepped back before cloning.
    if (mesh->GetEditState() != kEditMeshStep || mesh->GetUndoDirection() != 0 || !mesh->CanStep(0)) continue;
    if (!AddOrFail(stepped, mesh)) break;
    mesh->ExchangeUndoStep(0);
  }
  MObject* copy = SceneFailed() ? nullptr : original->Clone();
  // This runs even after a failure, so every mesh stepped back is stepped forward again.
  for (int i = 0; i < stepped.count; ++i) static_cast<MMeshObj*>(stepped[i])->ExchangeUndoStep(1);
  return copy;
}

bool MDocObj::AddUndoCopies(const PtrArray& originals, PtrArray& copies) {
  for (int i = 0; i < originals.count; ++i) {
    MObject* copy = CloneAsTheStepFoundIt(static_cast<MObject*>(originals[i]));
    // The checks short-circuit: the copy is listed only if it exists, its morph indices were kept
    // and the list took it.
    bool listed = copy != nullptr && KeepMorphIndices(static_cast<MObject*>(originals[i]), copy) && copies.Add(copy);
    if (listed && !AddChild(copy)) {
      copies.Remove(copy);
      listed = false;
    }
    if (!listed) {
      delete copy;
      // All or nothing: if, say, the third copy fails, the first two are taken out of the scene
      // and deleted, and copies ends empty.
      for (int k = 0; k < copies.count; ++k) {
        auto* made = static_cast<MObject*>(copies[k]);
        RemoveChild(made);
        delete made;
      }
      copies.RemoveAll();
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
  }
  return true;
}

void MDocObj::DropUndoCopies(PtrArray& copies) {
  for (int i = 0; i < copies.count; ++i) {
    auto* copy = static_cast<MObject*>(copies[i]);
    // A copy is either on the removed list, where it is taken off, or under a parent, which drops
    // it before deletion.
    if (!removedObjects.Remove(copy) && copy->GetParent() != nullptr) copy->GetParent()->RemoveChild(copy);
    delete copy;
  }
  copies.RemoveAll();
}

bool MDocObj::StandInUndoCopies(const PtrArray& originals, PtrArray& copies) {
  if (!AddUndoCopies(originals, copies)) return false;
  // The copies are added to the scene and then removed through RemoveObject, so they wait
  // off-scene for an undo.
  for (int i = 0; i < copies.count && !SceneFailed(); ++i) RemoveObject(static_cast<MObject*>(copies[i]));
  // Saved animation that referred to the originals is pointed at the copies.
  if (!SceneFailed()) RetargetSavedAnimation(originals, copies);
  if (!SceneFailed()) return true;
  DropUndoCopies(copies);
  return false;
}

void MDocObj::RemoveOriginalsKeepingCopies(const PtrArray& originals) {
  for (int i = 0; i < originals.count; ++i) {
    // Compared, never followed: a merge may have deleted the object already.
    for (int k = 1; k < children.count; ++k) {
      if (children[k] != originals[i]) continue;
      MObject* original = ChildAt(k);
      RemoveChild(original);
      delete original;
      // Only the first matching child is removed for each original.
      break;
    }
  }
}

// Both kinds of selection count: selected top-level objects and meshes with selected elements.
bool MDocObj::SelectionTouchesMirrorLayer() {
  for (int i = 1; i < children.count; ++i)
    if (ChildAt(i)->IsSelected() && IsObjectOnMirrorLayer(ChildAt(i), true)) return true;
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  for (int i = 0; i < meshes.count; ++i)
    if (IsObjectOnMirrorLayer(static_cast<MObject*>(meshes[i]), true)) return true;
  return false;
}

bool MDocObj::SelectionMixesMirrorLayers() {
  bool mirror = false, plain = false;
  for (int i = 1; i < children.count; ++i) {
    MObject* object = ChildAt(i);
    if (!object->IsSelected()) continue;
    (IsObjectOnMirrorLayer(object, true) ? mirror : plain) = true;
  }
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  for (int i = 0; i < meshes.count; ++i)
    (IsObjectOnMirrorLayer(static_cast<MObject*>(meshes[i]), true) ? mirror : plain) = true;
  return mirror && plain;
}

void MDocObj::JoinSelection(int mode) {
  // A join across mirror and plain layers is refused before anything changes.
  if (SelectionMixesMirrorLayers()) {
    EngRecordFailure(kEngReasonMixedMirrorLayers);
    return;
  }
  PtrArray meshes;
  // Mode 1 joins whole selected meshes; other modes join the meshes whose elements are selected.
  if (mode == 1)
    CollectSelectedMeshes(meshes);
  else
    CollectElementSelectedMeshes(meshes);
  if (SceneFailed() || meshes.count == 0) return;

  // A single mesh is its own result: there is no merge and there are no undo copies.
  MMeshObj* result = static_cast<MMeshObj*>(meshes[0]);
  PtrArray undoCopies, tops;
  if (meshes.count > 1) {
    for (int i = 0; i < meshes.count; ++i) {
      MObject* top = GetTopLevelObject(static_cast<MObject*>(meshes[i]));
      bool seen = false;
      // Top-level objects are deduplicated, so two meshes in the same group give one undo copy.
      for (int k = 0; k < tops.count; ++k) seen = seen || tops[k] == top;
      if (!seen && !AddOrFail(tops, top)) return;
    }
    if (!AddUndoCopies(tops, undoCopies)) return;
    result = MergeObjects(meshes);
  }
  if (!SceneFailed()) {
    // In mode 1 a result that ended up inside a group is lifted to the scene with its world
    // matrix, so it stays in place.
    if (mode == 1 && result->GetParent() != this) {
      MatrixRecord world;
      GetObjectWorldMatrix(result, &world, nullptr);
      DetachObject(result);
      result->SetMatrix(world);
      if (AddChild(result)) result->Select(true);
    } else if (mode != 1) {
      result->SaveSelectionForUndo();
      if (!SceneFailed()) result->MergeRootGroups();
    }
  }
  if (SceneFailed()) {
    // The copies take the place of the objects the join started from,
    // whatever of those a partial merge has left.
    if (meshes.count > 1) RemoveOriginalsKeepingCopies(tops);
    return;
  }
  // On success the copies leave the scene and wait for an undo, standing in for the top-level
  // objects the merge consumed.
  for (int i = 0; i < undoCopies.count; ++i) RemoveObject(static_cast<MObject*>(undoCopies[i]));
  RetargetSavedAnimation(tops, undoCopies);
  if (meshes.count > 1) {
    // After a real merge, both the result and its top-level object are marked as made in this
    // step, so an undo removes them.
    result->Checkpoint(false);
    result->SetEditState(kEditCreated);
    MObject* top = GetTopLevelObject(result);
    ENG_FATAL_IF(top->GetIndex() < 0);
    top->SetEditState(kEditCreated);
  }
  result->MarkChanged();
}

// ---- layer indices around a layer change -------------------------------------------------------

bool MDocObj::LayerIndicesDiffer(const PtrArray& objects, const PtrArray& layerIndices) {
  // Layers are compared pair by pair up to the shorter list; the layer indices are integers packed
  // in the pointer slots.
  for (int i = 0; i < objects.count && i < layerIndices.count; ++i)
    if (static_cast<MObject*>(objects[i])->GetLayer() != static_cast<int>(reinterpret_cast<std::intptr_t>(layerIndices[i])))
      return true;
  return false;
}

bool MDocObj::RestoreLayerIndices(const PtrArray& objects, const PtrArray& layerIndices, const PtrArray& mirrors,
                                  bool onlyIfChanged) {
  bool changed = false;
  for (int i = 0; i < objects.count; ++i) {
    auto* object = static_cast<MObject*>(objects[i]);
    const int layer = object->GetLayer();
    // Objects whose current layer is out of the table's range are not checked.
    if (layer < 0 || layer >= kLayerCount) continue;
    const bool storedMirror = i < mirrors.count && reinterpret_cast<std::intptr_t>(mirrors[i]) != 0;
    // A change is needed when an object now sits on a group-head layer, or on a layer whose mirror
    // flag differs from the one stored for it.
    if (layers[layer].groupHead != 0 || (layers[layer].mirror != 0) != storedMirror) changed = true;
  }
  // Returns true when nothing needed restoring; otherwise restores every stored index and returns
  // false.
  if (onlyIfChanged && !changed) return true;
  EndEdit(0);
  for (int i = 0; i < objects.count && i < layerIndices.count; ++i)
    static_cast<MObject*>(objects[i])->SetLayer(static_cast<int>(reinterpret_cast<std::intptr_t>(layerIndices[i])));
  // The second EndEdit runs only when a layer mismatch was found.
  if (changed) EndEdit(0);
  return false;
}

}  // namespace engine
