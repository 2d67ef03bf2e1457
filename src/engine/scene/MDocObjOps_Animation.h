#pragma once
// MDocObj's animation commands: tracks and keys of objects, poses, morphs
// and the camera, showing frames, the animation list and its files (the
// record itself belongs to the scene record), and key and track editing.
// Member declarations: MDocObj.h includes this file inside its class, and
// nothing else includes it.

  // ---- animation: MDocObj_Anim.cpp, MDocObj_AnimRecord.cpp ------------------------
  void CommitAnimationEdit();
  void DropSavedAnimation() { animations.DropSaved(); }
  void SaveAnimation() { animations.Save(); }
  int SwapSavedAnimation() { return animations.SwapSaved(); }
  void PrepareAnimationSnapshot() { animations.PrepareSnapshot(); }
  void CommitAnimationSnapshot() { animations.CommitSnapshot(); }
  bool CanAnimateObject(MObject* object, int* figureOut, int* morphOut);
  void AddObjectTrack(MAnim* animation);
  void AddPoseTrack(MAnim* animation);
  void AddMorphTrack(MAnim* animation, const char* path);
  void AddCameraTrack(MAnim* animation, AnimView* view);
  int CreateObjectAnimation(MObject* object);
  void SetCameraAnimation(AnimView* view, int value, bool remove);
  bool CreateSelectionAnimations(AnimView* view);
  void RenumberTracks(int oldCount);
  int FindAnimation(MObject* object, bool byCamera);
  bool DeleteAnimation(int index);
  void RemoveUnusedAnimations();
  int DeleteSelectionTracks();
  void SelectTrackObjects(int number);
  MAnimKeys* GetTrack(int number, int* animationOut);
  void SetCameraAnimState(int value) { animations.list.cameraState = value; }
  int GetCameraAnimState() const { return animations.list.cameraState; }
  int GetCurrentFrame() const { return animations.list.currentFrame; }
  void SetCurrentFrame(int frame) { animations.list.currentFrame = frame; }
  void SetFrameCount(int count) { animations.list.frameCount = count; }
  int GetFrameCount(bool fromTracks);
  void SetAnimValue(int value) { animations.list.storedValue = value; }
  int GetAnimValue() const { return animations.list.storedValue; }
  void SetExtraAnimValues(int a, int b, int c);
  void GetExtraAnimValues(int& a, int& b, int& c) const;
  MAKeyInfo* GetKeyAt(int frame, int number);
  int RecordKey(int frame, int number, AnimView* view);
  void ShowFrame(int frame, AnimView* view);
  int GetTrackCount() const;
  void GetTrackInfo(int number, int* animationOut, char* nameOut, EngArray<std::int32_t>* frames);
  void RemoveMissingAnimObjects();
  int GetTopObjectIndex(MObject* object);
  MObject* GetChildAt(int index) { return ChildAt(index); }
  void SelectOnlyChild(int index);
  void SelectLastChild();
  int SelectPosableFigures();
  // Whether animations hold the objects for a purpose: 0 moving or
  // scaling objects, 1 and 2 other edits.
  bool IsAnimationActive(int purpose) const;
  bool SelectionHasAnimation();
  bool SelectionHasNonFigure(MObject* object);
  bool HasAnimations() const { return animations.list.Count() > 0; }
  void SetAnimationName(int index, const char* text) { animations.list.At(index)->SetName(text); }
  void GetAnimationName(int index, char* buffer) const;
  MObject* FindCameraObject();
  void RemoveCameraObject();
  void UpdateCameraObject(AnimView* view);
  // Takes a deleted object out of every animation list (current, saved,
  // pending), so none keeps its address.
  void ForgetAnimatedObject(MObject* object) { animations.ForgetObject(object); }
  // The selection's animations (made where missing) with their objects'
  // child indexes; answers how many.
  int CollectSelectionTracks(PtrArray& collected, EngArray<std::int32_t>& objectIndexes,
                             EngArray<std::int32_t>* animationIndexes);
  // -1 nothing selected; 1 some animation fits partly; 2 one fits fully; 0 none.
  int MatchAnimation(MAnim* animation);
  // Puts the animation's tracks on the child's animation (MAnim::Transfer
  // with the offset); a child without one gets one only for a one-object
  // animation replacing (offset below 0). -1, nothing changed, when the
  // child or the animation does not fit.
  int ApplyAnimationToChild(MAnim* animation, int childIndex, int offset);
  // Replaces the matching tracks, or with `append` adds the keys five
  // frames after the selection's last key.
  int ApplyAnimationToSelection(MAnim* animation, bool append);
  // Reads a track block and applies it to the selection, undoably; 0, or -1
  // when it cannot be read or fits nothing.
  int LoadAnimation(QFile& file, bool append);
  static constexpr int kNoSingleAnimation = -5006;
  // The selected track, or the one animation of the selection, as a track
  // block; kNoSingleAnimation (nothing written) otherwise.
  int WriteSelectedAnimation(QFile& file);
  // Empties the animations when only still ones of the listed objects exist.
  void ClearStillAnimations(const PtrArray& objects);
  // The new object takes the old one's place, turn, position and animation.
  void ReplaceObject(MObject* old, MObject* fresh, bool deleteOld);
  void ReplaceSelectedObjects(const PtrArray& objects);
  AnimList& CurrentAnimations() { return animations.list; }

  // ---- key and track editing: MDocObj_AnimEdit.cpp ----------------------------------
  void SelectAllKeys(int value);
  void SelectKeysInRange(int frameA, int frameB, int trackA, int trackB, bool toggle);
  // -1 without the track or key; else 1 selected, 0 not, with its kind and
  // extra flag.
  int GetKeyState(int frame, int number, int* kindOut, int* extraOut);
  int GetKeyInterpolation(int frame, int number);
  int GetKeyExtraFlag(int frame, int number);
  void CollectSelectedKeys(PtrArray& out);
  void SetSelectedKeysInterpolation(int kind);
  void SetSelectedKeysExtraFlag(int value);
  void DeleteSelectedKeys();
  // Moves (or copies) the selected keys by the offset; beeps and changes
  // nothing when a key would go below frame 0 or onto a key that stays.
  bool MoveSelectedKeys(int offset, bool copy);
  // Stretches the selected keys' times about the first of them; a key
  // whose frame is taken goes to the next free one.
  void ScaleSelectedKeyTimes(double factor);
  // Gives the track the place after track `position` (-1: first); answers
  // its new number.
  int MoveTrack(int number, int position);
  // A drop position inside another animation's run of tracks moves to just
  // before that run, so that runs stay whole.
  void AdjustTrackDropPosition(int number, int& position);
  // Moves the track to the (adjusted) position and, when it stands apart
  // from its animation's other tracks, brings those right after it.
  void MoveTrackWithGroup(int number, int position);
  // Scales the object by the factor along the own axis nearest the
  // direction, keeping the box face on the direction's side in place.
  void StretchObject(MObject* object, double factor, const PointRecord& direction);
