// The scene's animations: which objects get animations and tracks, the
// numbering of tracks across animations, recording keys and showing frames,
// and the camera object that follows an animated camera (the copies the
// edit step keeps are SceneAnimations'). The selection is the working
// register here: recording and showing select a track's objects before
// each capture or apply, and deselect everything at the end.
#include <cstring>
#include <new>

#include "engine/core/CrPrefs.h"
#include "engine/core/EngRuntime.h"
#include "engine/figure/MBoneObj.h"
#include "engine/scene/MDocObj.h"

namespace engine {

// AddPoseTrack treats a null result as fatal, so a pose track is added only while this returns a
// figure.
MBoneObj* AnimSelectedFigure(MDocObj* scene);

namespace {

using failure::AnyFailure;

}  // namespace

// ---- the edit step ---------------------------------------------------------------------------

void MDocObj::CommitAnimationEdit() {
  // The open edit is ended before the animation copy is saved. LoadAnimation calls this before it
  // matches a loaded animation against the selection.
  EndEdit(1);
  SaveAnimation();
}

// ---- making animations and tracks -----------------------------------------------------------

bool MDocObj::CanAnimateObject(MObject* object, int* figureOut, int* morphOut) {
  // An object already held by an animation is refused, so each object gets at most one animation
  // made here.
  if (FindAnimation(object, false) >= 0) return false;
  PtrArray meshes;
  CollectMeshes(object, meshes);
  int figure = 0, morph = 0;
  // Each mesh under the object is checked. Any bone mesh sets figure, and any mesh with at least
  // one morph name sets morph. For example, a bone mesh plus a mesh with morphs gives 1 and 1. The
  // loop stops at the first recorded failure.
  for (int i = 0; i < meshes.count && !AnyFailure(); ++i) {
    auto* mesh = static_cast<MObject*>(meshes[i]);
    if (mesh->IsBoneObject()) figure = 1;
    if (MMeshObj* m = AsMesh(mesh)) {
      PtrArray names;
      m->CollectMorphNames(names);
      if (names.count > 0) morph = 1;
    }
  }
  // On failure the outputs keep their earlier values.
  if (AnyFailure()) return false;
  if (figureOut != nullptr) *figureOut = figure;
  if (morphOut != nullptr) *morphOut = morph;
  return true;
}

namespace {

// A new track of the animation, numbered last, with its first key captured
// at frame 0.
void AddTrack(MDocObj& scene, MAnim* animation, int kind, const char* name, AnimView* view) {
  // The track joins the animation before it is numbered. If the allocation or the add fails, the
  // track is freed and out of memory is recorded.
  auto* track = new (std::nothrow) MAnimKeys();
  if (track == nullptr || !animation->tracks.Add(track)) {
    delete track;
    EngRecordFailure(kEngReasonOutOfMemory);
    return;
  }
  // GetTrackCount already counts the new track, so subtracting one numbers it after all the
  // others: with 4 tracks in the scene before, the new one becomes number 4.
  track->Setup(scene.GetTrackCount() - 1, kind, name);
  MAKeyInfo* key = track->NewKey();
  if (key == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return;
  }
  // The capture reads the scene as it stands, so callers select the track's objects first.
  key->CaptureFrom(&scene, view, track->name);
  // A key that failed to capture, or that InsertKey refused, is freed; the track then stays
  // without keys.
  if (AnyFailure() || !track->InsertKey(0, key)) delete key;
}

}  // namespace

void MDocObj::AddObjectTrack(MAnim* animation) { AddTrack(*this, animation, kTrackObject, "object", nullptr); }

void MDocObj::AddPoseTrack(MAnim* animation) {
  MBoneObj* figure = AnimSelectedFigure(this);
  ENG_FATAL_IF(figure == nullptr);
  // The track name records whether the figure's bones are pose compatible.
  AddTrack(*this, animation, kTrackPose, figure->IsPoseCompatible(false) ? "human_bone" : "general_bone", nullptr);
}

void MDocObj::AddMorphTrack(MAnim* animation, const char* path) {
  AddTrack(*this, animation, kTrackMorph, path, nullptr);
}

void MDocObj::AddCameraTrack(MAnim* animation, AnimView* view) {
  AddTrack(*this, animation, kTrackCamera, "camera", view);
}

namespace {

MAnim* AppendAnimation(AnimList& list) {
  auto* animation = new (std::nothrow) MAnim();
  // The animation is appended last, so existing list indexes stay valid. On failure null is
  // returned with out of memory recorded.
  if (animation == nullptr || !list.animations.Add(animation)) {
    delete animation;
    EngRecordFailure(kEngReasonOutOfMemory);
    return nullptr;
  }
  return animation;
}

}  // namespace

int MDocObj::CreateObjectAnimation(MObject* object) {
  int figure = 0, morph = 0;
  // This also fills figure and morph, which decide the pose and morph tracks below.
  if (!CanAnimateObject(object, &figure, &morph)) return 0;
  MAnim* animation = AppendAnimation(animations.list);
  if (animation == nullptr) return 0;
  if (!animation->objects.Add(object)) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return 0;
  }
  // The selection is cut to this object alone because each track captures its first key from the
  // selected objects. The object is still selected on return.
  SelectAll(false);
  object->Select(true);
  AddObjectTrack(animation);
  if (!AnyFailure() && figure != 0) AddPoseTrack(animation);
  if (!AnyFailure() && morph != 0) {
    PtrArray meshes;
    CollectMeshes(object, meshes);
    // morphTargets is walked in order, and a target makes a track only if no earlier target has
    // the same group name. So targets grouped g1, g2, g1 give tracks for g1 and g2 only.
    for (MMorphTgt* target : *morphTargets) {
      if (AnyFailure()) break;
      // One track per object path, at the path's first target.
      bool first = true;
      for (MMorphTgt* t : *morphTargets) {
        if (t == target) break;
        if (std::strncmp(t->groupName, target->groupName, kNameTextSize) == 0) first = false;
      }
      if (!first) continue;
      // The path gets its track only when one of the object's meshes holds a morph of that group;
      // one match is enough.
      for (int i = 0; i < meshes.count; ++i) {
        MMeshObj* mesh = AsMesh(static_cast<MObject*>(meshes[i]));
        if (mesh != nullptr && mesh->FindMorph(target->groupName) != nullptr) {
          AddMorphTrack(animation, target->groupName);
          break;
        }
      }
    }
  }
  return AnyFailure() ? 0 : 1;
}

void MDocObj::SetCameraAnimation(AnimView* view, int value, bool remove) {
  // A negative state means no camera animation. One without objects is appended with a camera
  // track, and the state takes value only when that worked; remove is not looked at on this path.
  if (animations.list.cameraState < 0) {
    MAnim* animation = AppendAnimation(animations.list);
    if (animation == nullptr) return;
    AddCameraTrack(animation, view);
    if (!AnyFailure()) animations.list.cameraState = value;
  } else if (!remove) {
    animations.list.cameraState = value;
  } else {
    // The camera animation is found by its camera track and deleted with track renumbering. The
    // state is then reset to -1 and the child found by FindCameraObject is removed.
    const int index = FindAnimation(nullptr, true);
    if (index >= 0) DeleteAnimation(index);
    animations.list.cameraState = -1;
    RemoveCameraObject();
  }
}

bool MDocObj::CreateSelectionAnimations(AnimView* view) {
  PtrArray selected;
  GetSelectedObjects(selected);
  SetModeBytes(0, 0, 0);
  // The scene is shown at frame 0 before anything is checked, even when nothing gets created.
  ShowFrame(0, view);
  if (selected.count == 0) return false;
  // All selected objects are checked first, so a single object that already has an animation means
  // none are created.
  for (int i = 0; i < selected.count; ++i)
    if (!CanAnimateObject(static_cast<MObject*>(selected[i]), nullptr, nullptr)) return false;
  for (int i = 0; i < selected.count && !AnyFailure(); ++i) CreateObjectAnimation(static_cast<MObject*>(selected[i]));
  // CreateObjectAnimation leaves its object selected, so the selection is emptied at the end.
  SelectAll(false);
  return !AnyFailure();
}

// ---- tracks by number -------------------------------------------------------------------------

int MDocObj::GetTrackCount() const {
  int n = 0;
  // Track numbers run across all animations, from 0 to this count minus one.
  for (int i = 0; i < animations.list.Count(); ++i) n += animations.list.At(i)->tracks.count;
  return n;
}

// Tracks are found by their stored number, not by position, so each lookup scans all tracks.
// animationOut gets the owner's list index.
MAnimKeys* MDocObj::GetTrack(int number, int* animationOut) {
  for (int i = 0; i < animations.list.Count(); ++i) {
    MAnim* animation = animations.list.At(i);
    for (int k = 0; k < animation->tracks.count; ++k)
      if (animation->Track(k)->trackNumber == number) {
        if (animationOut != nullptr) *animationOut = i;
        return animation->Track(k);
      }
  }
  if (animationOut != nullptr) *animationOut = -1;
  return nullptr;
}

// Closes the gaps left by deleted tracks: each missing number i takes the next existing higher
// number. With tracks 0, 3 and 4 left of five, 3 becomes 1, then 4 becomes 2.
void MDocObj::RenumberTracks(int oldCount) {
  for (int i = 0; i < oldCount; ++i) {
    if (GetTrack(i, nullptr) != nullptr) continue;
    for (int j = i + 1; j < oldCount; ++j)
      if (MAnimKeys* track = GetTrack(j, nullptr)) {
        track->trackNumber = i;
        break;
      }
  }
}

// With byCamera, the first animation holding a camera track is returned. Otherwise a null object
// matches the first animation without objects, and any other object matches the first animation
// that holds it.
int MDocObj::FindAnimation(MObject* object, bool byCamera) {
  for (int i = 0; i < animations.list.Count(); ++i) {
    MAnim* animation = animations.list.At(i);
    if (byCamera) {
      for (int k = 0; k < animation->tracks.count; ++k)
        if (animation->Track(k)->kind == kTrackCamera) return i;
    } else if (object == nullptr ? animation->objects.count == 0 : animation->HasObject(object)) {
      return i;
    }
  }
  return -1;
}

bool MDocObj::DeleteAnimation(int index) {
  // The count is taken before removal so RenumberTracks scans every number the deleted tracks may
  // have held. index must be a valid list position; the result is always true.
  const int n = GetTrackCount();
  MAnim* animation = animations.list.At(index);
  animations.list.animations.Remove(animation);
  delete animation;
  RenumberTracks(n);
  return true;
}

void MDocObj::RemoveUnusedAnimations() {
  // After a delete, the next animation has moved into position i, so i advances only past kept
  // animations.
  for (int i = 0; i < animations.list.Count();) {
    if (animations.list.At(i)->IsOrphan())
      DeleteAnimation(i);
    else
      ++i;
  }
}

int MDocObj::DeleteSelectionTracks() {
  SetModeBytes(0, 0, 0);
  // Animations for which IsOrphan holds are deleted first, then those of the selected objects. The
  // result is 1 when any animation of a selected object was deleted.
  RemoveUnusedAnimations();
  PtrArray selected;
  GetSelectedObjects(selected);
  if (AnyFailure()) return 0;
  int deleted = 0;
  for (int i = 0; i < selected.count; ++i) {
    // The lookup is repeated for each object because deletions shift list indexes. A second object
    // of an animation already deleted finds none.
    const int index = FindAnimation(static_cast<MObject*>(selected[i]), false);
    if (index >= 0 && DeleteAnimation(index)) deleted = 1;
  }
  return deleted;
}

void MDocObj::SelectTrackObjects(int number) {
  // The selection is emptied even when no track has this number.
  SelectAll(false);
  int index = -1;
  if (GetTrack(number, &index) == nullptr) return;
  MAnim* animation = animations.list.At(index);
  for (int i = 0; i < animation->objects.count; ++i) animation->Object(i)->Select(true);
}

// ---- frames and keys ----------------------------------------------------------------------------

int MDocObj::GetFrameCount(bool fromTracks) {
  if (!fromTracks) return animations.list.frameCount;
  // With fromTracks, the result is the largest last frame of any track, at least 1, instead of the
  // stored frame count.
  int last = 1;
  for (int i = 0; i < animations.list.Count(); ++i)
    for (int k = 0; k < animations.list.At(i)->tracks.count; ++k)
      if (animations.list.At(i)->Track(k)->GetLastFrame() > last) last = animations.list.At(i)->Track(k)->GetLastFrame();
  return last;
}

void MDocObj::SetExtraAnimValues(int a, int b, int c) {
  animations.list.extraValues[0] = a;
  animations.list.extraValues[1] = b;
  animations.list.extraValues[2] = c;
}

void MDocObj::GetExtraAnimValues(int& a, int& b, int& c) const {
  a = animations.list.extraValues[0];
  b = animations.list.extraValues[1];
  c = animations.list.extraValues[2];
}

MAKeyInfo* MDocObj::GetKeyAt(int frame, int number) {
  MAnimKeys* track = GetTrack(number, nullptr);
  // Null when no track has this number or the track has no key at frame.
  return track == nullptr ? nullptr : track->FindKey(frame, nullptr);
}

int MDocObj::RecordKey(int frame, int number, AnimView* view) {
  int index = -1;
  MAnimKeys* track = GetTrack(number, &index);
  // A track with nothing to take its key from records none.
  if (track == nullptr || animations.list.At(index)->IsOrphan()) return 0;
  SelectTrackObjects(number);
  // An existing key at frame is captured over. Otherwise a new key is first inserted there, and a
  // key that InsertKey refuses is freed.
  MAKeyInfo* key = track->FindKey(frame, nullptr);
  if (key == nullptr) {
    key = track->NewKey();
    if (key == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return 0;
    }
    if (!track->InsertKey(frame, key)) {
      delete key;
      return 0;
    }
  }
  key->CaptureFrom(this, view, track->name);
  // The track's objects stay selected if the capture recorded a failure.
  if (!AnyFailure()) SelectAll(false);
  return 1;
}

void MDocObj::ShowFrame(int frame, AnimView* view) {
  // Every track number is visited in turn. Its objects are selected, a scratch key is filled with
  // the track's value at frame, and the key is applied to the scene and then freed.
  for (int i = 0; i < GetTrackCount(); ++i) {
    MAnimKeys* track = GetTrack(i, nullptr);
    if (track == nullptr) continue;
    SelectTrackObjects(i);
    MAKeyInfo* value = track->NewKey();
    if (value == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      break;
    }
    track->ValueAt(frame, value);
    // Only the failed state stops the loop before applying; the scratch key is freed first.
    if (EngContext().failState == kEngFailFailed) {
      delete value;
      break;
    }
    value->ApplyIfPlaced(this, view);
    delete value;
    if (AnyFailure()) break;
  }
  // Whatever ended the loop, the selection is emptied.
  SelectAll(false);
}

void MDocObj::GetTrackInfo(int number, int* animationOut, char* nameOut, EngArray<std::int32_t>* frames) {
  // A missing track leaves an empty name and untouched frames. nameOut must hold the whole name
  // field, which is copied as a block.
  if (nameOut != nullptr) nameOut[0] = 0;
  MAnimKeys* track = GetTrack(number, animationOut);
  if (track == nullptr) return;
  if (nameOut != nullptr) std::memcpy(nameOut, track->name, sizeof track->name);
  if (frames != nullptr) track->CollectFrames(*frames);
}

namespace {

// Takes every object that is no longer a child of the scene out of the
// list's animations, keeping the order of the others.
void RemoveNonChildren(AnimList& list, const PtrArray& children) {
  for (int i = 0; i < list.Count(); ++i) {
    MAnim* animation = list.At(i);
    for (int k = 0; k < animation->objects.count;) {
      bool child = false;
      // Objects are compared by address with the scene's direct children.
      for (int c = 0; c < children.count && !child; ++c) child = children[c] == animation->objects[k];
      // The index is not advanced after a removal, since the next object moves into position k.
      if (child)
        ++k;
      else
        animation->objects.Remove(animation->objects[k]);
    }
  }
}

}  // namespace

// The saved and pending copies are purged too: none may keep the address
// of a deleted object.
void MDocObj::RemoveMissingAnimObjects() {
  RemoveNonChildren(animations.list, children);
  RemoveNonChildren(animations.saved, children);
  if (animations.pending != nullptr) RemoveNonChildren(*animations.pending, children);
}

// ---- children and selection -------------------------------------------------------------------

int MDocObj::GetTopObjectIndex(MObject* object) {
  // -1 when the object's top-level object is not one of the direct children.
  MObject* top = GetTopLevelObject(object);
  for (int i = 0; i < children.count; ++i)
    if (children[i] == top) return i;
  return -1;
}

void MDocObj::SelectOnlyChild(int index) {
  SelectAll(false);
  // An out-of-range index leaves nothing selected.
  if (index >= 0 && index < children.count) ChildAt(index)->Select(true);
}

void MDocObj::SelectLastChild() {
  // The selection is not emptied first, so the last child is added to whatever is already
  // selected.
  if (children.count > 0) ChildAt(children.count - 1)->Select(true);
}

int MDocObj::SelectPosableFigures() {
  PtrArray meshes;
  CollectSelectedMeshes(meshes);
  // Returns -1 with the selection untouched when no mesh is selected. Otherwise the selection is
  // replaced by the top-level objects of pose-compatible bone meshes, and 0 means none was found.
  if (meshes.count == 0) return -1;
  SelectAll(false);
  int selected = 0;
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<MObject*>(meshes[i]);
    if (mesh->IsBoneObject() && static_cast<MBoneObj*>(mesh)->IsPoseCompatible(false)) {
      if (MObject* top = GetTopLevelObject(mesh)) {
        top->Select(true);
        selected = 1;
      }
    }
  }
  return selected;
}

bool MDocObj::IsAnimationActive(int purpose) const {
  if (animations.list.Count() == 0) return false;
  const CrPrefs* prefs = EngContext().prefs;
  // Without preferences, the setting counts as 1.
  const int preference = prefs != nullptr ? prefs->animationEdit : 1;
  // An empty list is never active. Setting 3 is never active, 2 only for purpose 0, 1 for any
  // purpose but 2, and any other value always.
  if (preference == 3) return false;
  if (preference == 2) return purpose == 0;
  if (preference == 1) return purpose != 2;
  return true;
}

bool MDocObj::SelectionHasAnimation() {
  if (animations.list.Count() == 0) return false;
  PtrArray selected;
  GetSelectedObjects(selected);
  // Selected objects count directly, while element-selected meshes count through their top-level
  // object.
  for (int i = 0; i < selected.count; ++i)
    if (FindAnimation(static_cast<MObject*>(selected[i]), false) >= 0) return true;
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  for (int i = 0; i < meshes.count; ++i)
    if (FindAnimation(GetTopLevelObject(static_cast<MObject*>(meshes[i])), false) >= 0) return true;
  return false;
}

bool MDocObj::SelectionHasNonFigure(MObject* object) {
  if (animations.list.Count() == 0) return false;
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  // The extra object is checked along with the element-selected meshes. A failed add records out
  // of memory and the check goes on without it.
  if (object != nullptr && !meshes.Add(object)) EngRecordFailure(kEngReasonOutOfMemory);
  for (int i = 0; i < meshes.count; ++i)
    if (!static_cast<MObject*>(meshes[i])->IsBoneObject()) return true;
  return false;
}

void MDocObj::GetAnimationName(int index, char* buffer) const {
  // The buffer is emptied first, so a bad index yields an empty name.
  buffer[0] = 0;
  if (index >= 0 && index < animations.list.Count()) animations.list.At(index)->GetName(buffer);
}

// ---- camera object and morph weights ----------------------------------------------------------

MObject* MDocObj::FindCameraObject() {
  for (int i = 0; i < children.count; ++i)
    if (ChildAt(i)->excluded != 0) return ChildAt(i);
  return nullptr;
}

void MDocObj::RemoveCameraObject() {
  if (MObject* camera = FindCameraObject()) RemoveObject(camera);
}

void MDocObj::UpdateCameraObject(AnimView* view) {
  MObject* camera = FindCameraObject();
  if (camera == nullptr || view == nullptr) return;
  MatrixRecord m;
  // m starts as the object's own matrix before the view writes its camera matrix into it, and then
  // it goes back to the object.
  camera->GetMatrix(m);
  view->GetCameraMatrix(m);
  camera->SetMatrix(m);
}

}  // namespace engine
