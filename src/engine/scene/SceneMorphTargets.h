#pragma once
// The scene's morph targets: the live list, and what the open edit step
// keeps of them. The meshes' undo rings hold neither the targets nor the
// morph names, so the step does: the list is copied whole before the step's
// first change to it and trades places with the live list on undo and on
// redo; each morph renamed in the step is named back on undo (and forward
// again on redo).
//
// The part stands where a pointer to the list stood: `->` and `*` reach the
// live list.
#include "engine/core/EngArrays.h"
#include "engine/mesh/MItem.h"
#include "engine/mesh/MMorph.h"
#include "engine/mesh/MeshRecords.h"

namespace engine {

class SceneMorphTargets {
 public:
  SceneMorphTargets() = default;
  ~SceneMorphTargets();
  SceneMorphTargets(const SceneMorphTargets&) = delete;
  SceneMorphTargets& operator=(const SceneMorphTargets&) = delete;

  // Makes the empty live list; out of memory recorded when it cannot.
  void Create();

  MItemList<MMorphTgt>* operator->() const { return list; }
  MItemList<MMorphTgt>& operator*() const { return *list; }
  MItemList<MMorphTgt>* List() const { return list; }

  // Copies the list for the step's undo before its first change in the
  // step (later calls keep that copy). False, out of memory recorded, when
  // the copy cannot be made; nothing changed then.
  bool SaveForUndo();
  // Undo and redo: the live list and the copy trade places.
  void SwapBackup();
  // The commit: the copy and the step's renames are let go.
  void DropBackup();
  // Notes a morph renamed in the step; false, out of memory recorded,
  // when the note cannot be kept.
  bool NoteRename(const char* oldPath, const char* newPath);
  // Undo and redo: the meshes' morphs renamed in the step get their other
  // names back, the last rename first.
  void UndoRenames(const PtrArray& meshes);

 private:
  MItemList<MMorphTgt>* list = nullptr;  // owned
  // The step's copy of the list (owned; null when the step has not changed
  // it) and the morphs it renamed.
  MItemList<MMorphTgt>* backup = nullptr;
  struct Rename {
    char from[kNameTextSize];
    char to[kNameTextSize];
  };
  EngArray<Rename> renames;
};

}  // namespace engine
