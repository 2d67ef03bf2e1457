// MDocObj: the morph targets and the morph names in the scene's edit step.
// The meshes' undo rings hold neither, so the step holds them: the target
// list is copied whole before the step's first change to it and trades
// places with the live list on undo and on redo; each morph renamed in the
// step is named back on undo (and forward again on redo).
#include <cstring>
#include <new>
#include <utility>

#include "engine/core/EngRuntime.h"
#include "engine/mesh/MMorph.h"
#include "engine/scene/MDocObj.h"
#include "engine/scene/MDocObj_Internal.h"

namespace engine {

using namespace scene_detail;

bool MDocObj::SaveMorphTargetsForUndo() {
  if (SceneFailed()) return false;
  if (morphTargetBackup != nullptr) return true;  // the step's first copy stands
  auto* copy = new (std::nothrow) MItemList<MMorphTgt>();
  PtrArray order;
  bool ok = copy != nullptr;
  if (ok)
    for (MMorphTgt* target : *morphTargets) ok = ok && order.Add(target);
  // The list links at its front: the copies go in from the last.
  for (int i = order.count - 1; ok && i >= 0; --i) {
    MMorphTgt* clone = static_cast<MMorphTgt*>(order[i])->Clone();
    ok = clone != nullptr && !SceneFailed();
    if (clone != nullptr) copy->Add(clone);
  }
  if (!ok) {
    delete copy;
    if (!SceneFailed()) EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  morphTargetBackup = copy;
  return true;
}

void MDocObj::SwapMorphTargetBackup() {
  if (morphTargetBackup != nullptr) std::swap(morphTargets, morphTargetBackup);
}

void MDocObj::DropMorphTargetBackup() {
  delete morphTargetBackup;
  morphTargetBackup = nullptr;
  morphRenames.RemoveAll();
}

bool MDocObj::NoteMorphRename(const char* oldPath, const char* newPath) {
  MorphRename rename{};
  std::strncpy(rename.from, oldPath, sizeof rename.from - 1);
  std::strncpy(rename.to, newPath, sizeof rename.to - 1);
  if (morphRenames.Add(rename)) return true;
  EngRecordFailure(kEngReasonOutOfMemory);
  return false;
}

void MDocObj::UndoMorphRenames() {
  PtrArray meshes;
  CollectMeshes(this, meshes);
  // The last rename goes back first; the records then hold the way forward.
  for (int r = morphRenames.count - 1; r >= 0; --r) {
    MorphRename& rename = morphRenames[r];
    for (int i = 0; i < meshes.count; ++i) {
      auto* mesh = static_cast<MMeshObj*>(meshes[i]);
      if (mesh->FindMorph(rename.to) != nullptr) mesh->RenameMorph(rename.to, rename.from);
    }
    std::swap(rename.from, rename.to);
  }
  for (int a = 0, b = morphRenames.count - 1; a < b; ++a, --b) std::swap(morphRenames[a], morphRenames[b]);
}

}  // namespace engine
