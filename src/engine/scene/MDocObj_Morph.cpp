// MDocObj: morphs across the meshes: which meshes hold a path, making,
// deleting, renaming and selecting morphs, checking their entries, the
// morph index order, and pasting the clipboard's targets with or without
// renaming their paths.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "engine/core/EngRuntime.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MMorph.h"
#include "engine/scene/MDocObj.h"
#include "engine/scene/MDocObj_Internal.h"
#include "platform/process/Hooks.h"
#include "platform/text/Cp932.h"

namespace engine {

using namespace scene_detail;

// Each mesh is asked in turn and the first answer other than -2 decides, so -2 means that no mesh
// holds the path; the rest of this code treats any other negative value as a path that is held but
// has no index.
int MDocObj::GetMorphIndex(const char* path, unsigned char* signFlag) {
  PtrArray meshes;
  CollectMeshes(this, meshes);
  for (int i = 0; i < meshes.count; ++i) {
    const int index = static_cast<MMeshObj*>(meshes[i])->GetMorphIndex(path, signFlag);
    if (index != -2) return index;
  }
  return -2;
}

// An edit of the step like the other target edits: undo gives the targets
// back in their places. Nothing to remove leaves the step without a copy.
void MDocObj::RemoveUnusedTargets() {
  // The next link is read before the target is unlinked and deleted. An undo copy is made only
  // when the first unused target turns up, and if it cannot be made nothing is removed.
  MMorphTgt* target = morphTargets->First();
  while (target != nullptr) {
    auto* next = static_cast<MMorphTgt*>(target->next);
    // A target is unused when no mesh holds its group path.
    if (GetMorphIndex(target->groupName) == -2) {
      if (!SaveMorphTargetsForUndo()) return;
      target->Unlink();
      delete target;
    }
    target = next;
  }
}

// Collection stops at the first scene failure, so the caller checks SceneFailed before trusting
// the list.
void MDocObj::CollectMorphPaths(PtrArray& out) {
  PtrArray meshes;
  CollectMeshes(this, meshes);
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) static_cast<MMeshObj*>(meshes[i])->CollectMorphNames(out);
}

int MDocObj::GetMaxMorphIndex() {
  PtrArray paths;
  CollectMorphPaths(paths);
  // Starting at -1 means a scene without indexed paths gives -1, so that GetMaxMorphIndex() + 1
  // numbers the next morph 0.
  int largest = -1;
  for (int i = 0; i < paths.count; ++i) largest = std::max(largest, GetMorphIndex(static_cast<const char*>(paths[i])));
  return largest;
}

// The index is written on every mesh holding the path, while GetMorphIndex reads only the first
// such mesh.
void MDocObj::SetMorphIndex(const char* path, int index) {
  PtrArray meshes;
  CollectMeshes(this, meshes);
  for (int i = 0; i < meshes.count; ++i) static_cast<MMeshObj*>(meshes[i])->SetMorphIndex(path, index);
}

// Each path's index is first written to all its meshes so they agree. If two different paths share
// an index, all indices are cleared and renumbered from 0 in list order. Otherwise unindexed paths
// get numbers after the largest: with a=0, b=2 and c unindexed, c becomes 3.
void MDocObj::RenumberMorphIndices() {
  PtrArray paths;
  CollectMorphPaths(paths);
  if (SceneFailed()) return;
  auto path = [&paths](int i) { return static_cast<const char*>(paths[i]); };
  bool clash = false;
  int largest = -1;
  for (int i = 0; i < paths.count; ++i) {
    const int index = GetMorphIndex(path(i));
    if (index < 0) continue;
    SetMorphIndex(path(i), index);
    for (int k = 0; k < i; ++k)
      if (std::strncmp(path(k), path(i), kNameTextSize) != 0 && GetMorphIndex(path(k)) == index) clash = true;
    largest = std::max(largest, index);
  }
  if (clash) {
    for (int i = 0; i < paths.count; ++i) SetMorphIndex(path(i), -1);
    largest = -1;
  }
  for (int i = 0; i < paths.count; ++i)
    if (GetMorphIndex(path(i)) < 0) SetMorphIndex(path(i), ++largest);
}

// Every morph on the given objects' meshes is set to -1, so a later RenumberMorphIndices numbers
// them after the rest.
void MDocObj::ClearMorphIndices(const PtrArray& objects) {
  for (int i = 0; i < objects.count && !SceneFailed(); ++i) {
    PtrArray meshes;
    CollectMeshes(static_cast<MObject*>(objects[i]), meshes);
    for (int k = 0; k < meshes.count; ++k)
      for (MMorph* morph : static_cast<MMeshObj*>(meshes[k])->morphs) morph->SetIndex(-1);
  }
}

void MDocObj::RenameMorph(const char* oldPath, const char* newPath) {
  if (std::strncmp(oldPath, newPath, kNameTextSize) == 0) return;
  // Any mesh holding newPath refuses the rename, even a mesh that does not hold oldPath.
  if (GetMorphIndex(newPath) != -2) {
    EngRecordFailure(kEngReasonNameInUse);
    return;
  }
  // The step keeps the targets and the rename, so that undo names back.
  if (!SaveMorphTargetsForUndo() || !NoteMorphRename(oldPath, newPath)) return;
  PtrArray meshes;
  CollectMeshes(this, meshes);
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    if (mesh->FindMorph(oldPath) != nullptr) mesh->RenameMorph(oldPath, newPath);
  }
  // Targets are tied to a morph by group name, so they follow the rename.
  for (MMorphTgt* target : *morphTargets)
    if (std::strncmp(target->groupName, oldPath, kNameTextSize) == 0) target->SetGroupName(newPath);
}

// The result is -1 when the clipboard is empty. Without renaming, it is -2 when a target whose
// path and name already exist was skipped with a beep, else 0. With renaming, it comes from the
// last run of same-path targets.
int MDocObj::PasteMorphTargets(bool rename, MDocObj* other) {
  MItemList<MMorphTgt>* clip = EngGlobalM().morphTargets.Get();
  if (clip == nullptr) return -1;
  int result = 0;
  if (!rename) {
    for (MMorphTgt* source : *clip) {
      if (FindMorphTarget(source->groupName, source->targetName) != nullptr) {
        platform::Beep();
        result = -2;
        continue;
      }
      if (!SaveMorphTargetsForUndo()) return result;
      MMorphTgt* copy = source->Clone();
      if (copy == nullptr) return result;
      morphTargets->Add(copy);
    }
    return result;
  }
  RemoveUnusedTargets();
  if (SceneFailed()) return result;
  std::string previous, chosen;
  bool first = true;
  for (MMorphTgt* source : *clip) {
    const std::string path(source->groupName, strnlen(source->groupName, kNameTextSize - 1));
    // Consecutive clipboard targets with one path share one chosen name. The first flag makes the
    // first target start a run even when its path equals the empty previous one.
    if (first || path != previous) {
      first = false;
      previous = path;
      chosen = path;
      result = 1000;
      // An indexed path gets the first free numbered name. With "Smile" indexed and "Smile1000"
      // free, the targets go under "Smile1000" and the result is 1001. An unindexed path keeps its
      // name and gives 1000.
      if (GetMorphIndex(path.c_str()) >= 0) {
        for (int number = 1000;; ++number) {
          const std::string candidate = path + std::to_string(number);
          // A stored name holds 255 bytes of code page 932: a longer one
          // would be cut back into the path it was renamed from.
          const std::optional<std::string> stored = platform::Utf8ToCp932(candidate);
          // The stored length is counted in code page 932 when conversion succeeds, and in UTF-8
          // bytes otherwise.
          const std::size_t storedLength = stored ? stored->size() : candidate.size();
          if (storedLength > static_cast<std::size_t>(kStoredNameSize - 1)) {
            EngRecordFailure(kEngReasonNameTooLong);
            return result;
          }
          if (GetMorphIndex(candidate.c_str()) < 0) {
            chosen = candidate;
            result = number + 1;
            break;
          }
        }
        // The other document's morph is renamed to the chosen path only when that name has no
        // index there.
        if (other != nullptr && other->GetMorphIndex(chosen.c_str()) < 0)
          other->RenameMorph(path.c_str(), chosen.c_str());
      }
    }
    if (!SaveMorphTargetsForUndo()) return result;
    MMorphTgt* copy = source->Clone();
    if (copy == nullptr) return result;
    copy->SetGroupName(chosen.c_str());
    morphTargets->Add(copy);
  }
  return result;
}

// ---- meshes holding a morph ------------------------------------------------------------------

void MDocObj::CollectMeshesWithMorph(const char* path, int scope, PtrArray& out, int* total) {
  PtrArray meshes;
  // Scope 2 takes all meshes. Scope 0 takes meshes on visible layers, with the flag restored
  // afterwards. Any other scope takes the selected meshes, or the element-selected ones when no
  // mesh is selected.
  if (scope == 2) {
    CollectMeshes(this, meshes);
  } else if (scope == 0) {
    const unsigned char kept = visibleLayersOnly;
    visibleLayersOnly = 1;
    CollectMeshes(this, meshes);
    visibleLayersOnly = kept;
  } else {
    CollectSelectedMeshes(meshes);
    if (meshes.count == 0) CollectElementSelectedMeshes(meshes);
  }
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    const MMorph* morph = mesh->FindMorph(path);
    if (morph == nullptr || !AddOrFail(out, mesh)) continue;
    // The entry counts are added to *total, so the caller starts it at zero.
    if (total != nullptr) *total += morph->GetEntryCount();
  }
}

void MDocObj::CollectFiguresOfMorph(const char* path, int scope, PtrArray& out) {
  PtrArray meshes;
  CollectMeshesWithMorph(path, scope, meshes, nullptr);
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) AddFigureOfMesh(static_cast<MObject*>(meshes[i]), out);
}

bool MDocObj::AddFigureOfMesh(MObject* mesh, PtrArray& figures) {
  MObject* top = GetTopLevelObject(mesh);
  // False means the mesh is not in a figure; true means its figure is in the list, added only if
  // it was not there already.
  if (top->GetType() != kObjectGroup || !static_cast<MGroupObj*>(top)->HasBoneChild(true)) return false;
  MBoneObj* figure = FindBoneObj(top);
  ENG_FATAL_IF(figure == nullptr);
  for (int k = 0; k < figures.count; ++k)
    if (figures[k] == figure) return true;
  AddOrFail(figures, figure);
  return true;
}

// The result is 0 on refusal, on failure and on success alike. It is 1 only with withMaterial,
// when a mesh reports a request below -1 or the meshes' shaders differ.
unsigned char MDocObj::CreateMorph(const char* path, bool withMaterial) {
  PtrArray holders;
  CollectMeshesWithMorph(path, 2, holders, nullptr);
  if (SceneFailed()) return 0;
  // A path in use is refused as such, not as memory running out.
  if (holders.count > 0) {
    EngRecordFailure(kEngReasonNameInUse);
    return 0;
  }
  PtrArray candidates;
  CollectElementSelectedMeshes(candidates);
  if (SceneFailed()) return 0;
  if (candidates.count == 0) {
    EngRecordFailure(kEngReasonNoSelection);
    return 0;
  }
  for (int i = 0; i < candidates.count; ++i) {
    if (static_cast<MObject*>(candidates[i])->IsBoneObject()) {
      EngRecordFailure(kEngReasonFigureNotAllowed);
      return 0;
    }
  }
  // Undo copies of the affected objects are taken before any mesh changes.
  if (!StandInCopiesOfMeshes(candidates)) return 0;
  int entries = 0;
  unsigned char result = 0;
  bool firstReported = false;
  MShader* first = nullptr;
  for (int i = 0; i < candidates.count && !SceneFailed(); ++i) {
    int request = withMaterial ? 1 : 0;
    MShader* found = nullptr;
    // The entries counter runs on through all meshes, so the final value is the morph's entry
    // total across them.
    static_cast<MMeshObj*>(candidates[i])->CreateMorphFromSelection(path, entries, request, &found);
    if (SceneFailed() || !withMaterial) continue;
    if (request < -1) result = 1;
    if (!firstReported) {
      first = found;
      firstReported = true;
    } else if (first == nullptr || found == nullptr ? first != found : !first->IsEqual(*found, false)) {
      result = 1;
    }
  }
  if (SceneFailed()) {
    // On failure the half-made morph is removed from every candidate.
    for (int i = 0; i < candidates.count; ++i) static_cast<MMeshObj*>(candidates[i])->DeleteMorph(path);
    return 0;
  }
  for (int i = 0; i < candidates.count; ++i) {
    MMorph* morph = static_cast<MMeshObj*>(candidates[i])->FindMorph(path);
    ENG_FATAL_IF(morph == nullptr);
    morph->SetValue(entries);
  }
  // With the largest index at 4, the new morph gets 5.
  SetMorphIndex(path, GetMaxMorphIndex() + 1);
  SelectAll(false);
  return result;
}

void MDocObj::DeleteMorph(const char* path) {
  PtrArray meshes;
  CollectMeshesWithMorph(path, 2, meshes, nullptr);
  if (SceneFailed() || meshes.count == 0 || !StandInCopiesOfMeshes(meshes)) return;
  // The gap is closed before deletion, while the path's index can still be read from its meshes.
  CloseMorphIndexGap(path);
  for (int i = 0; i < meshes.count; ++i) static_cast<MMeshObj*>(meshes[i])->DeleteMorph(path);
}

bool MDocObj::StandInCopiesOfMeshes(const PtrArray& meshes) {
  PtrArray tops;
  for (int i = 0; i < meshes.count; ++i) {
    MObject* top = GetTopLevelObject(static_cast<MObject*>(meshes[i]));
    bool listed = false;
    for (int k = 0; k < tops.count && !listed; ++k) listed = tops[k] == top;
    if (!listed && !AddOrFail(tops, top)) return false;
  }
  PtrArray copies;
  if (!StandInUndoCopies(tops, copies)) return false;
  // Each top-level object is copied and marked once, however many of its meshes are passed in.
  for (int i = 0; i < tops.count; ++i) static_cast<MObject*>(tops[i])->SetEditState(kEditCreated);
  return true;
}

void MDocObj::SelectMeshesWithMorph(const char* path, bool objects, bool keep) {
  int elementMeshes = 0;
  CountElementSelectedMeshes(elementMeshes);
  // The selection is cleared unless it is kept and does not conflict with the kind to be made:
  // selected objects conflict with vertex selection, and element-selected meshes conflict with
  // object selection.
  if (!keep || (HasSelectedObject() && !objects) || (elementMeshes > 0 && objects)) SelectAll(false);
  PtrArray meshes;
  CollectMeshesWithMorph(path, 0, meshes, nullptr);
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    if (objects)
      GetTopLevelObject(mesh)->Select(true);
    else
      mesh->SelectMorphVertices(path);
  }
}

// Every morph whose name contains text has its vertices selected. With fromSelection, the selected
// meshes are read before the selection is cleared; otherwise only meshes holding text as an exact
// path are searched.
void MDocObj::SelectMorphVertices(const char* text, bool fromSelection) {
  PtrArray meshes;
  if (fromSelection) {
    CollectSelectedMeshes(meshes);
    SelectAll(false);
  } else {
    CollectMeshesWithMorph(text, 0, meshes, nullptr);
  }
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    for (MMorph* morph : mesh->morphs)
      if (std::strstr(morph->name, text) != nullptr) mesh->SelectMorphVertices(morph->name);
  }
}

// The result is 1 with no meshes or on failure, 4 when a figure is not at rest, 2 when an entry
// index is used twice, 3 when one is unused, and 0 when each index from 0 to total-1 is used once.
// With entry counts 3 and 2, indices 0,1,2,0,1 give 2.
int MDocObj::CheckMorphEntries(const char* path, int scope) {
  if (scope == 0) scope = 2;
  PtrArray meshes, figures;
  int total = 0;
  CollectMeshesWithMorph(path, scope, meshes, &total);
  if (SceneFailed() || meshes.count == 0) return 1;
  CollectFiguresOfMorph(path, scope, figures);
  if (!AreFiguresAtRest(figures)) return 4;
  EngArray<int> counts;
  for (int i = 0; i < total; ++i) {
    if (!counts.Add(0)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return 1;
    }
  }
  for (int i = 0; i < meshes.count; ++i) {
    const MMorph* morph = static_cast<MMeshObj*>(meshes[i])->FindMorph(path);
    for (int k = 0; k < morph->GetEntryCount(); ++k) {
      int index = -1;
      MVertex* vertex = nullptr;
      morph->GetEntry(k, &index, &vertex, nullptr);
      // Entries with dead vertices or indices outside 0..total-1 are not counted.
      if (vertex != nullptr && MItemIsLive(vertex) && index >= 0 && index < total) ++counts[index];
    }
  }
  bool missing = false;
  for (int i = 0; i < total; ++i) {
    if (counts[i] > 1) return 2;
    missing = missing || counts[i] == 0;
  }
  return missing ? 3 : 0;
}

// ---- morph indices ---------------------------------------------------------------------------

void MDocObj::ListMorphTargets(PtrArray& paths, bool sorted, EngArray<unsigned char>* signFlags,
                               MorphTargetLists* targets) {
  PtrArray gathered;
  CollectMorphPaths(gathered);
  if (SceneFailed()) return;
  if (!sorted) {
    for (int i = 0; i < gathered.count; ++i)
      if (!AddOrFail(paths, gathered[i])) return;
  } else {
    const int largest = GetMaxMorphIndex();
    for (int index = 0; index <= largest && !SceneFailed(); ++index) {
      for (int i = 0; i < gathered.count; ++i) {
        auto* path = static_cast<const char*>(gathered[i]);
        unsigned char sign = 0;
        if (GetMorphIndex(path, &sign) != index) continue;
        if (!AddOrFail(paths, gathered[i])) return;
        if (signFlags != nullptr && !signFlags->Add(sign)) EngRecordFailure(kEngReasonOutOfMemory);
        break;
      }
    }
  }
  if (targets == nullptr) return;
  for (MMorphTgt* target : *morphTargets) {
    if (SceneFailed()) return;
    bool ok = targets->paths.Add(target->groupName) && targets->names.Add(target->targetName) &&
              targets->weights.Add(target->GetWeight()) && targets->heads.Add(target->GetFlag2() ? 1 : 0) &&
              targets->seconds.Add(target->GetFlag4() ? 1 : 0);
    if (!ok) EngRecordFailure(kEngReasonOutOfMemory);
  }
}

// Paths above the removed index move down by one: deleting 2 from 0..4 turns 3 and 4 into 2 and 3.
void MDocObj::CloseMorphIndexGap(const char* path) {
  const int gap = GetMorphIndex(path);
  if (gap < 0) return;
  PtrArray paths;
  ListMorphTargets(paths, true, nullptr, nullptr);
  for (int i = 0; i < paths.count && !SceneFailed(); ++i) {
    auto* other = static_cast<const char*>(paths[i]);
    const int index = GetMorphIndex(other);
    if (index > gap) SetMorphIndex(other, index - 1);
  }
}

// With no reference the path goes to 0 and lower paths move up. Before the reference, it lands
// just after it: with c=5 and b=1, 2..4 become 3..5 and the path takes 2. Otherwise it takes b:
// with c=1 and b=4, 2..4 become 1..3 and the path takes 4.
void MDocObj::MoveMorphIndex(const char* path, const char* reference) {
  const int c = GetMorphIndex(path);
  if (c < 0) return;
  PtrArray paths;
  ListMorphTargets(paths, true, nullptr, nullptr);
  if (SceneFailed()) return;
  // The indices of every other path, taken before any changes.
  auto shift = [&](auto moves, int by) {
    EngArray<int> indices;
    for (int i = 0; i < paths.count; ++i)
      if (!indices.Add(GetMorphIndex(static_cast<const char*>(paths[i])))) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return false;
      }
    for (int i = 0; i < paths.count; ++i) {
      auto* other = static_cast<const char*>(paths[i]);
      if (std::strncmp(other, path, kNameTextSize) != 0 && moves(indices[i])) SetMorphIndex(other, indices[i] + by);
    }
    return true;
  };
  if (reference == nullptr || reference[0] == '\0') {
    if (shift([c](int i) { return i < c; }, 1)) SetMorphIndex(path, 0);
    return;
  }
  const int b = GetMorphIndex(reference);
  if (b < 0) return;
  if (b < c) {
    if (shift([b, c](int i) { return i > b && i < c; }, 1)) SetMorphIndex(path, b + 1);
  } else {
    if (shift([b, c](int i) { return i > c && i <= b; }, -1)) SetMorphIndex(path, b);
  }
}

}  // namespace engine
