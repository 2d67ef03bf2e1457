// Keeping the rig right after the body meshes were edited: the edited
// vertices and their bones are selected and weighted again, and bones near
// marked faces are kept out of the automatic weighting. Selections made here
// are saved for undo like any other change.
#include "engine/core/EngRuntime.h"
#include "engine/figure/FigureInternal.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {

using namespace figure_detail;

namespace {

// Skips a vertex that is already selected, so it is not saved for undo twice. The flag is set only
// after a successful save, so a failed save leaves the vertex unselected.
void SelectSaved(MVertex* v) {
  if ((v->flags & kVertexSelected) != 0) return;
  v->SaveUndo();
  if (!Failed()) v->flags |= kVertexSelected;
}

// Works like the vertex version: an already selected line is left alone, and a failed undo save
// leaves the line unselected.
void SelectSaved(MLine* line) {
  if ((line->flags & kLineSelected) != 0) return;
  line->SaveUndo();
  if (!Failed()) line->flags |= kLineSelected;
}

// Clears a mesh's selection, each selected element saved first.
void ClearSelectionSaved(MMeshObj* mesh) {
  // Saving every selected element before ClearSelection lets undo bring the flags back. The first
  // failure returns before anything is cleared, so the selection stays whole.
  mesh->SaveEditState();
  if (Failed()) return;
  for (MVertex* v : mesh->GetVertexList()) {
    if ((v->flags & kVertexSelected) == 0) continue;
    v->SaveUndo();
    if (Failed()) return;
  }
  for (MLine* line : mesh->lines) {
    if ((line->flags & kLineSelected) == 0) continue;
    line->SaveUndo();
    if (Failed()) return;
  }
  mesh->ClearSelection();
}

}  // namespace

// Does nothing without bones, rest positions or bound meshes. It stops at the first mesh whose
// clearing fails.
void MBoneObj::ClearBodySelections() {
  if (bones == nullptr || restPositions == nullptr) return;
  BoundMeshArray meshes;
  if (!CollectBoundMeshes(meshes)) return;
  for (int m = 0; m < meshes.count && !Failed(); ++m) ClearSelectionSaved(meshes[m].mesh);
}

// Selects the line, then walks outward from both ends through joints where exactly two lines meet.
// A line is taken only when each of its ends has at most two lines. In a chain A-B-C where C is a
// three-line joint, line B-C is passed over and the walk ends at C.
void MBoneObj::SelectBoneChain(MLine* line) {
  auto takes = [](const MLine* l) { return l->end0->CountLines() <= 2 && l->end1->CountLines() <= 2; };
  if (takes(line)) SelectSaved(line);
  for (MVertex* end : {line->end0, line->end1}) {
    MVertex* at = end;
    MLine* arrived = line;
    // Across joints of two lines; a chain that closes on itself stops when
    // it is back at the line it started from.
    while (!Failed() && at->CountLines() == 2) {
      MLine* next = arrived->GetNextAround(at);
      if (next == arrived || next == line) break;
      if (takes(next)) SelectSaved(next);
      at = next->OtherEnd(at);
      arrived = next;
    }
  }
}

// Returns false without bones, rest positions or skin records, or after any failure. The edited
// vertices are those of non-bone meshes whose state is kItemSaved.
bool MBoneObj::SelectBonesOfEditedVertices(bool chains) {
  if (bones == nullptr || restPositions == nullptr || skinRecords == nullptr) return false;
  SaveEditState();
  BoundMeshArray meshes;
  if (Failed() || !CollectBoundMeshes(meshes)) return false;
  // The vertices changed in this step, found before clearing the selection
  // saves other vertices too.
  PtrArray edited;
  for (int m = 0; m < meshes.count; ++m) {
    if (meshes[m].mesh->IsBoneObject()) continue;
    for (MVertex* v : meshes[m].mesh->GetVertexList()) {
      if (v->state == kItemSaved && !edited.Add(v)) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return false;
      }
    }
  }
  for (int m = 0; m < meshes.count && !Failed(); ++m) ClearSelectionSaved(meshes[m].mesh);
  NumberBodyVertices();
  // Selects every magenta body line, and also every red one when red is true.
  auto selectMarked = [&](bool red) {
    for (MLine* l : lines)
      if (BodyLineHasColourKind(l, kBodyMagenta) || (red && BodyLineHasColourKind(l, kBodyRed))) SelectSaved(l);
  };
  {
    for (int e = 0; e < edited.count && !Failed(); ++e) {
      MVertex* v = static_cast<MVertex*>(edited[e]);
      SkinRecord* record = GetSkinRecordOfVertex(v);
      if (record == nullptr) continue;
      SelectSaved(v);
      // Each edited vertex that has a skin record is unlocked. Its at most four valid bones are
      // selected with both ends and included again, so the later weighting treats them as
      // candidates.
      SetSkinLocked(*record, false);
      for (int i = 0; i < record->count && i < 4; ++i) {
        if (record->bones[i] < 0 || record->bones[i] >= bones->count) continue;
        BoneRecord& bone = (*bones)[record->bones[i]];
        SelectSaved(bone.line);
        SelectSaved(bone.line->end0);
        SelectSaved(bone.line->end1);
        bone.excluded = 0;
      }
      if (record->count <= 0 || Failed()) continue;
      // last is the last used slot among at most four. With chains, the selection grows along that
      // bone's chain. Otherwise the first bone's colour decides: magenta selects the magenta
      // lines, red selects both red and magenta.
      const int last = record->bones[std::min(record->count, 4) - 1];
      const int first = record->bones[0];
      if (chains) {
        if (last >= 0 && last < bones->count) SelectBoneChain((*bones)[last].line);
      } else if (first >= 0 && first < bones->count) {
        MLine* line = (*bones)[first].line;
        if (BodyLineHasColourKind(line, kBodyMagenta)) selectMarked(false);
        else if (BodyLineHasColourKind(line, kBodyRed)) selectMarked(true);
      }
    }
  }
  // The caches are refreshed even after a failure, so they match whatever selection was made.
  for (int m = 0; m < meshes.count; ++m) meshes[m].mesh->UpdateSelectionCache();
  return !Failed();
}

// Order matters: the step is opened, the rest state is captured, and vertices are rebound only if
// the selection succeeded. The body selections made along the way are cleared last.
void MBoneObj::RebuildRigFromObjects(bool chains) {
  if (!RigFitsBody()) return;  // the body changed shape since the rig was made
  SaveEditState();
  if (Failed()) return;
  CaptureRestState(false);
  if (Failed()) return;
  if (SelectBonesOfEditedVertices(chains)) BindByVertex(2);
  if (!Failed()) ClearBodySelections();
}

// On each non-bone bound mesh, every face of the class has its three edges selected, plus the ring
// members of each corner. A failure returns at once, before that mesh's cache is refreshed.
void MBoneObj::SelectFacesOfClass(int faceClass) {
  BoundMeshArray meshes;
  if (!CollectBoundMeshes(meshes)) return;
  for (int m = 0; m < meshes.count && !Failed(); ++m) {
    MMeshObj* mesh = meshes[m].mesh;
    if (mesh->IsBoneObject()) continue;
    mesh->SaveEditState();
    for (MFace* face : mesh->GetFaceList()) {
      if (Failed()) return;
      if (GetFaceColourClass(face) != faceClass) continue;
      MLine* edges[3];
      MVertex* corners[3];
      face->GetLines(edges);
      face->GetVertices(corners);
      for (MLine* l : edges) SelectSaved(l);
      for (MVertex* c : corners) ForEachRingMember(c, [](MVertex* member) { SelectSaved(member); });
    }
    mesh->UpdateSelectionCache();
  }
}

// Selects every body line of the colour kind together with both of its ends, then refreshes the
// selection cache.
void MBoneObj::SelectLinesOfColour(int kind) {
  SaveEditState();
  for (MLine* line : lines) {
    if (Failed()) return;
    if (!BodyLineHasColourKind(line, kind)) continue;
    SelectSaved(line);
    SelectSaved(line->end0);
    SelectSaved(line->end1);
  }
  UpdateSelectionCache();
}

// Faces of the chosen classes and all red lines are selected first. Then the selection is excluded
// with mode 3 and cleared, each step skipped once something has failed.
void MBoneObj::ExcludeMarkedBones(bool red, bool magenta) {
  if (red) SelectFacesOfClass(kFaceRed);
  if (magenta && !Failed()) SelectFacesOfClass(kFaceMagenta);
  if (!Failed()) SelectLinesOfColour(kBodyRed);
  if (!Failed()) ExcludeSelectedBones(3);
  if (!Failed()) ClearBodySelections();
}

// Radii come back from the stored ratios and the blend ranges are refreshed before exclusion,
// because both feed the rebuild. The skin is marked bound only when BuildRig did not fail.
void MBoneObj::RebindWithMarkedExclusions() {
  if (!RigFitsBody()) return;
  SaveEditState();
  if (Failed()) return;
  RestoreInfluenceRadii();
  UpdateBlendRanges();
  ExcludeMarkedBones(true, true);
  if (Failed()) return;
  CaptureRestState(false);
  if (Failed()) return;
  BuildRig();
  if (!Failed()) SetSkinBound(true);
}

}  // namespace engine
