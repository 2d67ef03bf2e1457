#pragma once
// MDocObj's figure commands: poses on the selected figures, and building,
// binding, measuring, editing and dissolving figure groups.
// Member declarations: MDocObj.h includes this file inside its class, and
// nothing else includes it.

  // ---- poses: MDocObj_Pose.cpp ---------------------------------------------------------
  static constexpr int kPoseFitSome = -5005;  // some targets did not fit the pose
  static constexpr int kPoseFitNone = -5004;  // none did, or there was none
  // Poses the group, or the bound selected figures, whose skeleton fits;
  // with keepFloor 1 each keeps its lowest point. 0, or kPoseFitSome/None.
  int ApplyPoseToFigures(MPose& pose, MObject* group, int keepFloor);
  // The same after bringing the pose's additions into the scene's unit.
  int ApplyPoseToSelection(MPose& pose, MObject* group, int keepFloor);
  // A pose read from the stream; a failure is cleared and thrown as EngError
  // with its reason.
  int ApplyPoseFromFile(QFile& file, MObject* group, int keepFloor);
  // The one bound selected figure takes the pose a fraction t of the way
  // from `first` to `second` (the blend of pose files), its additions in
  // the scene's unit: 0, kPoseFitNone when it does not fit, -1 unless
  // exactly one figure is selected. A failure is cleared and thrown as
  // EngError with its reason.
  int ApplyPoseValues(const MPose& first, const MPose& second, double t);
  // The one bound selected figure's pose to the clipboard (emptied first).
  void CopyPose();
  int PastePose();
  // Keeps each figure's pose (its length ratios stored with it) in `poses`
  // and puts the figure at rest; RestoreFigurePoses poses them again (the
  // lists pair up; unequal lengths are fatal) and commits the step.
  void SaveFigurePoses(PtrArray& poses, const PtrArray& figures);
  void RestoreFigurePoses(const PtrArray& poses, const PtrArray& figures);
  bool AreFiguresAtRest(const PtrArray& figures);
  void CaptureRestStatesOf(const PtrArray& figures);
  // The figure selected first takes over the body of the figure selected
  // second; reason 25 unless exactly two objects holding matching bound
  // figures are selected. Undo brings both back as they were.
  void TransferPoseToSelection();
  // Runs a mesh command on the selected vertices of figures' bound meshes
  // with the figures at rest, then rebinds and poses them again: 0 delete
  // the selected parts, 1 subdivide, 2 join the nearest border vertices,
  // 3 merge two meshes. Commits the step.
  void EditFiguresInRestPose(int command);

  // ---- figures: MDocObj_Figure.cpp, MDocObj_FigureEdit.cpp -------------------------
  // A figure group is a group holding a figure (MBoneObj). Commands act on
  // the selected figure groups, or with nothing selected on the scene's
  // only one.
  // Mode 3: some mesh of the scene is a figure; 0, 1, 2: some mesh of the
  // selected objects is a figure, a bound one, an unbound one.
  bool HasFigure(int mode);
  // Among the meshes holding selected vertices: modes 0 and 2 some figure
  // (mode 0 also a mesh inside a figure group), others some unbound figure.
  bool HasFigureInElementSelection(int mode);
  // The first figure among the scene's meshes (0), the selected objects'
  // (1) or the meshes holding selected vertices (other values).
  MBoneObj* GetSelectedFigure(int source);
  // The selected figure groups on visible, editable layers (kind 1 bound,
  // 2 unbound, else all) into `list` (emptied first) when given; with none
  // selected the scene's figure groups, but only one of them unless the
  // kind is 3. Answers how many.
  int GetSelectedFigures(int kind, PtrArray* list);
  // The figure of the one selected object when it is a figure group.
  MBoneObj* GetSelectedFigureBone();
  bool SelectionHasBoundFigure(bool verticesOnly);
  bool HasSingleVertexSelections();
  bool SelectedFiguresHaveMorphs();
  // Whether some bound selected figure has (want) or lacks stored bone
  // length ratios.
  bool HasBoneLengthRatios(bool want);
  // The distance between the selected figure's two measuring points (its
  // top end and the joint below it) in the scene and the lower of them; -1
  // without one figure group selected.
  int GetFigureHeight(double& height, PointRecord& point);
  // The union of the scene boxes of the listed meshes that have vertices.
  void GetMeshListBounds(const PtrArray& meshes, BoundsRecord& out);
  // What a figure is built from: the one skeleton (a mesh of lines only, or
  // a group of such meshes) among two or more selected objects, none of
  // them a figure group or on a mirror layer; null otherwise.
  MObject* FindRigBase();
  // The selection grouped around the skeleton, which becomes the group's
  // figure, rigged (arrays, rest state with radii, skin weights). Reason 24
  // for a skeleton with morphs. Undo gives the objects back.
  MGroupObj* BuildFigureRig(int rigMode);
  // Binds the meshes of the selected figure group to its figure, starting
  // from its top bone; 0, or -1 without one figure group or a usable bone.
  int BindToFigure();
  void BindUnboundFigures();
  void UnbindFigures();
  // Body fitting of every figure in the scene, each in the scene's step;
  // no command of the program issues them.
  void BindFigureBodies(QView* view);
  void RebuildFigureRigs();
  void FitFigureLimbs();
  void FitFiguresToScene();
  void CaptureFigureRestStates();
  void RestoreFigureInfluenceRadii();
  void ResetFigureBones();
  bool ExcludeBonesOfSingleLines();
  void ExcludeSelectedBones();
  void IncludeSelectedBones();
  void SetPartRoots();
  void UnpinSelected();
  int PinSelectedVertex();
  int PinSelection();
  int StoreBoneLengthRatios();
  int ClearBoneLengthRatios();
  // Selects only the bound figures (select true), or everything else.
  void SelectAllFigures(bool select);
  // Turns the selected figure groups back into plain meshes: each figure's
  // skeleton becomes a mesh of its own and the group is dissolved. Asks
  // whether the objects go back to their old layers when those differ.
  void DissolveFigures();
  // After reading: every figure whose rig does not fit its body goes
  // unbound (MBoneObj::UnbindUnfittingRig), counted in
  // figuresUnboundOnRead.
  void UnbindUnfittingFigures();
  void MergeSelectedMeshes();
  void ApplyLineOperation(int value);
  void SelectMaterialBorders();
  void MarkSelectedVertices(bool set);
  void SelectMarkedVertices();
  void ResetClipboardLineAttributes();
