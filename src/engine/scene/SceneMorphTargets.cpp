// The scene's morph targets and what the edit step keeps of them.
#include "engine/scene/SceneMorphTargets.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/core/EngRuntime.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/scene/MDocObj.h"

namespace engine {

SceneMorphTargets::~SceneMorphTargets() {
  delete list;
  DropBackup();
}

void SceneMorphTargets::Create() {
  list = new (std::nothrow) MItemList<MMorphTgt>();
  if (list == nullptr) EngRecordFailure(kEngReasonOutOfMemory);
}

bool SceneMorphTargets::SaveForUndo() {
  if (SceneFailed()) return false;
  if (backup != nullptr) return true;  // the step's first copy stands
  auto* copy = new (std::nothrow) MItemList<MMorphTgt>();
  PtrArray order;
  bool ok = copy != nullptr;
  if (ok)
    for (MMorphTgt* target : *list) ok = ok && order.Add(target);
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
  backup = copy;
  return true;
}

void SceneMorphTargets::SwapBackup() {
  if (backup != nullptr) std::swap(list, backup);
}

void SceneMorphTargets::DropBackup() {
  delete backup;
  backup = nullptr;
  renames.RemoveAll();
}

bool SceneMorphTargets::NoteRename(const char* oldPath, const char* newPath) {
  Rename rename{};
  std::strncpy(rename.from, oldPath, sizeof rename.from - 1);
  std::strncpy(rename.to, newPath, sizeof rename.to - 1);
  if (renames.Add(rename)) return true;
  EngRecordFailure(kEngReasonOutOfMemory);
  return false;
}

void SceneMorphTargets::UndoRenames(const PtrArray& meshes) {
  // The last rename goes back first; the records then hold the way forward.
  for (int r = renames.count - 1; r >= 0; --r) {
    Rename& rename = renames[r];
    for (int i = 0; i < meshes.count; ++i) {
      auto* mesh = static_cast<MMeshObj*>(meshes[i]);
      if (mesh->FindMorph(rename.to) != nullptr) mesh->RenameMorph(rename.to, rename.from);
    }
    std::swap(rename.from, rename.to);
  }
  for (int a = 0, b = renames.count - 1; a < b; ++a, --b) std::swap(renames[a], renames[b]);
}

}  // namespace engine
