#pragma once
// MDocObj's morph commands: morph paths on the meshes, the scene's morph
// targets, their weights and the clipboard, and their backup in the edit
// step.
// Member declarations: MDocObj.h includes this file inside its class, and
// nothing else includes it.

  // ---- morph paths and pasted targets: MDocObj_Morph.cpp -----------------------
  // Scopes of the meshes a morph command takes: 2 every mesh, 0 those on
  // visible layers, others the selected objects' meshes or, without any,
  // the meshes holding selected vertices. Appends those holding the path,
  // adding up their morphs' entries into `total` when given.
  void CollectMeshesWithMorph(const char* path, int scope, PtrArray& out, int* total);
  // The figures of the figure groups holding those meshes, each once.
  void CollectFiguresOfMorph(const char* path, int scope, PtrArray& out);
  // A morph of the path made from the selected vertices of every mesh
  // holding some (entries numbered across them), numbered after the
  // others; everything is deselected. Refused with reason 22 when a mesh
  // holds the path already, 21 without selected vertices, 23 when a figure
  // holds some. 1 when the morph's faces have more than one material (with
  // `withMaterial`), else 0.
  unsigned char CreateMorph(const char* path, bool withMaterial);
  // The path's morph leaves every mesh (its targets stay until
  // RemoveUnusedTargets); the later indices close up.
  void DeleteMorph(const char* path);
  // Selects the objects (`objects`) or the vertices of the meshes on visible
  // layers holding the path; without `keep`, and when the selection is of
  // the other kind, everything is deselected first.
  void SelectMeshesWithMorph(const char* path, bool objects, bool keep);
  // The vertices of every morph whose path contains the text, in the
  // selected objects' meshes (which are then deselected) or in the meshes
  // on visible layers holding that path.
  void SelectMorphVertices(const char* text, bool fromSelection);
  // 0 every entry of the morph has one live vertex; 1 no mesh holds it;
  // 2 an entry has several; 3 some entry has none; 4 its figures are posed.
  int CheckMorphEntries(const char* path, int scope);
  // The index of the morph path on the first mesh that holds it (with its
  // sign flag when asked); -2 when no mesh does.
  int GetMorphIndex(const char* path, unsigned char* signFlag = nullptr);
  // The morph paths: unsorted as CollectMorphPaths gives them, or sorted by
  // index (one each, with their sign flags); and, when asked, every
  // target's path, name, weight and two flags in list order.
  struct MorphTargetLists {
    PtrArray paths;
    PtrArray names;
    DoubleArray weights;
    EngArray<unsigned char> heads;
    EngArray<unsigned char> seconds;
  };
  void ListMorphTargets(PtrArray& paths, bool sorted, EngArray<unsigned char>* signFlags, MorphTargetLists* targets);
  // The path leaves the index order: every later index goes down by one.
  void CloseMorphIndexGap(const char* path);
  // The path takes the index after the reference's (the first index without
  // one), the indices between moving over.
  void MoveMorphIndex(const char* path, const char* reference);
  // Deletes every target whose path no mesh holds: an edit of the step,
  // undone with it (none to delete leaves the step as it was).
  void RemoveUnusedTargets();
  // The morph paths of every mesh, in mesh order (a path held by several
  // meshes stands there several times).
  void CollectMorphPaths(PtrArray& out);
  // The largest morph index in the scene; -1 when there is none.
  int GetMaxMorphIndex();
  // Every mesh holding the path gets the index.
  void SetMorphIndex(const char* path, int index);
  // Makes the morph indices agree across meshes and unique; when two paths
  // share an index all are numbered afresh; unnumbered paths get the next
  // numbers in list order.
  void RenumberMorphIndices();
  // Every morph of every mesh under the objects becomes unnumbered (-1).
  void ClearMorphIndices(const PtrArray& objects);
  // Gives every mesh's morph of the old path, and every target of it, the
  // new path; reason 22 when some mesh holds the new path already.
  void RenameMorph(const char* oldPath, const char* newPath);
  // Pastes the clipboard's targets at the front of the list: without
  // `rename` a target already here is skipped with a beep (-2); with it,
  // a path in use here takes the first free "path1000", "path1001", ...
  // (also in `other` when given) and the answer is 1000 or one above the
  // last number used. -1 without a clipboard list; a renamed path that
  // would not fit its field is refused (reason 42). An edit of the step,
  // undone with it; a paste that adds nothing leaves the step as it was.
  int PasteMorphTargets(bool rename, MDocObj* other);

  // ---- the target list, weights, the clipboard: MDocObj_MorphTargets.cpp -----------
  // Deleting, renaming and moving are edits of the open step, undone with it.
  void DeleteMorphTarget(const char* path, const char* name);
  // Reason 22 when the new name is taken.
  void RenameMorphTarget(const char* path, const char* oldName, const char* newName);
  // Moves the target after the reference of its path (before the path's
  // first target without one); a group head takes its members along.
  void MoveMorphTarget(const char* path, const char* name, const char* reference);
  // The names of the path's targets in list order (pointers into them).
  void ListObjectMorphNames(const char* path, PtrArray& out);
  // The other targets of the target's group: those of its path after the
  // group's head (or the path's first target) up to the next head.
  void GetTargetGroupMembers(MMorphTgt* target, PtrArray& out);
  // A new target of the meshes' present shape under (path, name), linked
  // after the preceding name, weighted 1 and the path's others 0. Refused
  // with reason 21 when no mesh holds the path, 22 when the target exists.
  // Answers 1 when a captured texture differs in size from the morph's.
  unsigned char CaptureMorphTarget(const char* path, const char* name, int mode, double u, double v,
                                   const char* preceding, bool head);
  // Puts weights on the path's targets and rebuilds the meshes of the
  // scope from them, the figures of the morph at rest meanwhile: with
  // `names`, each listed target takes its weight; without, the named
  // target takes `weight` (its group's others 0 when `exclusive`). The
  // first target applied replaces the shape, the rest add to it; a weight
  // of 0 after the first is left out. Commits the step first.
  void SetObjectMorphWeights(const char* path, const PtrArray* names, const DoubleArray* weights, int scope,
                             const char* name, double weight, bool exclusive);
  void ApplyTargetToMeshes(MMorphTgt* target, double weight, bool accumulate, int scope);
  // The meshes back on their base shape and every weight of the path 0.
  void ResetObjectMorphs(const char* path, int scope);
  // The engine clipboard's target list made anew from copies: of every
  // target (clipboard emptied), of those whose paths the selection's meshes
  // hold (its objects kept), or of the named ones (clipboard emptied). The
  // copies stand in reverse order: pasting at the front puts them back.
  void StoreTargetsGlobally();
  void StoreTargetsGlobally2();
  void StoreNamedTargetsGlobally(const PtrArray& paths, const PtrArray& names);

  // ---- morph targets and names in the edit step: SceneMorphTargets, MDocObj.cpp ------
  bool SaveMorphTargetsForUndo() { return morphTargets.SaveForUndo(); }
  void SwapMorphTargetBackup() { morphTargets.SwapBackup(); }
  void DropMorphTargetBackup() { morphTargets.DropBackup(); }
  bool NoteMorphRename(const char* oldPath, const char* newPath) { return morphTargets.NoteRename(oldPath, newPath); }
  // Undo and redo: the meshes' morphs renamed in the step get their other
  // names back, the last rename first.
  void UndoMorphRenames();
