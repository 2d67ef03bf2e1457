// The animation-list record at the end of the scene record, the track
// blocks of animation files, and loading an animation onto the selection.
//
// Objects are stored by their index among the scene's children. An object
// that is no longer a child is left out when writing, an index outside the
// children is left out when reading, and a scene written as one merged mesh
// stores no animations (their objects do not exist in it).
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/RecordReading.h"
#include "engine/scene/MDocObj.h"

namespace engine {

namespace {

// Names the block in truncation and skip messages.
constexpr const char* kWhatAnimations = "animations";
// Bytes of each animation's name field in the record.
constexpr int kNameField = 256;

using failure::AnyFailure;

}  // namespace

void MDocObj::WriteAnimTracks(QFile& file, MAnim* animation, int number) {
  // Tracks get the animation value as context only while switch B is set.
  const int* context = GetAnimationSwitchB() != 0 ? &animations.value : nullptr;
  if (animation != nullptr) {
    animation->WriteTracks(file, unitCode, context);
    return;
  }
  // Without an animation, number must name an existing track. The block holds that track and,
  // while switch A is set, the tracks numbered after it in the same animation.
  ENG_FATAL_IF(number < 0);
  int index = -1;
  MAnimKeys* first = GetTrack(number, &index);
  ENG_FATAL_IF(first == nullptr);
  MAnim owner;  // borrows the tracks to write them as one block
  for (int n = number;; ++n) {
    int at = -1;
    MAnimKeys* track = GetTrack(n, &at);
    // The loop stops at a missing number, a track of another animation, or a failed add.
    if (track == nullptr || at != index || !owner.tracks.Add(track)) break;
    if (GetAnimationSwitchA() == 0) break;
  }
  owner.WriteTracks(file, unitCode, context);
  // The borrowed list is emptied before owner goes out of scope, so the tracks stay only with
  // their own animation.
  owner.tracks.RemoveAll();
}

namespace {

// The child indexes of the animation's objects that are still children.
void ChildIndexes(MDocObj& scene, MAnim* animation, EngArray<std::int32_t>& out) {
  // Objects that are no longer children are skipped, and the indexes follow the animation's object
  // order.
  for (int i = 0; i < animation->objects.count; ++i)
    for (int c = 0; c < scene.children.count; ++c)
      if (scene.children[c] == animation->objects[i]) {
        if (!out.Add(c)) EngRecordFailure(kEngReasonOutOfMemory);
        break;
      }
}

}  // namespace

void MDocObj::WriteAnimList(QFile& file, int* size) {
  // Single-mesh mode writes zero animations.
  const int c = IsSingleMeshMode() ? 0 : animations.list.Count();
  // The record counts its own 8-byte header, 32 bytes for the eight trailing ints (four settings,
  // the optional part's size, three extras) and 256 per name. Each animation adds its object
  // count, its indexes and its track block. One animation with two objects and a 100-byte block
  // gives 8 + 32 + 256 + 4 + 8 + 100 = 408.
  int total = 8 + 32 + kNameField * c;
  for (int i = 0; i < c; ++i) {
    EngArray<std::int32_t> indexes;
    ChildIndexes(*this, animations.list.At(i), indexes);
    total += 4 + 4 * indexes.count + animations.list.At(i)->TrackBlockSize();
  }
  // When size is given, only the size is computed and nothing is written.
  if (size != nullptr) {
    *size = total;
    return;
  }
  file.WriteInt(total);
  file.WriteInt(c);
  for (int i = 0; i < c; ++i) {
    EngArray<std::int32_t> indexes;
    ChildIndexes(*this, animations.list.At(i), indexes);
    file.WriteInt(indexes.count);
    for (int k = 0; k < indexes.count; ++k) file.WriteInt(indexes[k]);
    WriteAnimTracks(file, animations.list.At(i), 0);
  }
  file.WriteInt(animations.list.cameraState);
  file.WriteInt(animations.list.frameCount);
  file.WriteInt(animations.list.currentFrame);
  file.WriteInt(animations.list.storedValue);
  // The optional part holds all names, then the three extra values.
  file.WriteInt(kNameField * c + 12);
  for (int i = 0; i < c; ++i) file.Write(animations.list.At(i)->name, kNameField);
  for (std::int32_t value : animations.list.extraValues) file.WriteInt(value);
}

int MDocObj::ReadAnimList(QFile& file, int limit) {
  const std::int64_t start = file.ReadPosition();
  std::int32_t size = 0, count = 0;
  file.ReadInt(size);
  file.ReadInt(count);
  if (!EngCheckNotTruncated(file, kWhatAnimations)) return 0;
  // Each entry takes at least its object count and track header.
  if (size < 8 + 20 || size > limit || count < 0 || count > (size - 28) / 8) {
    EngRecordLoadFailure("animations: the block size does not fit its record");
    return 0;
  }
  // The current list is cleared only after the header passes.
  animations.list.Clear();
  // Bytes of this record not yet read, since size counts from the record's start.
  auto left = [&] { return start + size - file.ReadPosition(); };
  for (int i = 0; i < count; ++i) {
    auto* animation = new (std::nothrow) MAnim();
    // Each animation joins the list before it is filled, so the list owns it even when reading
    // fails partway.
    if (animation == nullptr || !animations.list.animations.Add(animation)) {
      delete animation;
      EngRecordFailure(kEngReasonOutOfMemory);
      return 0;
    }
    std::int32_t m = 0;
    file.ReadInt(m);
    if (!EngCheckNotTruncated(file, kWhatAnimations)) return 0;
    // Each index takes four bytes, so more than a quarter of what is left cannot fit.
    if (m < 0 || m > left() / 4) {
      EngRecordLoadFailure("animations: the object count does not fit the record");
      return 0;
    }
    // A repeated index adds its object only once.
    for (int k = 0; k < m; ++k) {
      std::int32_t index = 0;
      file.ReadInt(index);
      // An index outside the children names no object: left out.
      if (index < 0 || index >= children.count || animation->HasObject(ChildAt(index))) continue;
      if (!animation->objects.Add(ChildAt(index))) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return 0;
      }
    }
    MAnim::ReadTracks(file, animation);
    if (AnyFailure()) return 0;
    // Twenty bytes must remain for the five settings ints.
    if (left() < 20) {
      EngRecordLoadFailure("animations: the tracks pass the end of the record");
      return 0;
    }
  }
  std::int32_t n = 0;
  file.ReadInt(animations.list.cameraState);
  file.ReadInt(animations.list.frameCount);
  file.ReadInt(animations.list.currentFrame);
  file.ReadInt(animations.list.storedValue);
  file.ReadInt(n);
  if (!EngCheckNotTruncated(file, kWhatAnimations)) return 0;
  if (n < 0 || n > left()) {
    EngRecordLoadFailure("animations: the settings do not fit the record");
    return 0;
  }
  // The optional parts only when the count covers them whole.
  if (n >= kNameField * count) {
    for (int i = 0; i < count; ++i) file.ReadName(animations.list.At(i)->name);
    n -= kNameField * count;
    if (n >= 12) {
      for (std::int32_t& value : animations.list.extraValues) file.ReadInt(value);
      n -= 12;
    }
  }
  // Anything in the optional part beyond what was read is skipped, then any rest of the record, so
  // reading ends at start + size.
  if (!EngSkipRecordBytes(file, n, kWhatAnimations)) return 0;
  if (left() > 0 && !EngSkipRecordBytes(file, left(), kWhatAnimations)) return 0;
  // An animation whose objects all lay outside the children is dropped:
  // its keys could never be taken or shown.
  for (int i = 0; i < animations.list.Count();) {
    MAnim* animation = animations.list.At(i);
    if (!animation->IsOrphan()) {
      ++i;
      continue;
    }
    animations.list.animations.Remove(animation);
    delete animation;
    ++animationsDroppedOnRead;
  }
  // The stored numbers are kept when they number the tracks 0 to n - 1;
  // otherwise the tracks are numbered in list order.
  const int total = GetTrackCount();
  bool valid = true;
  for (int i = 0; i < total && valid; ++i) {
    int seen = 0;
    for (int a = 0; a < animations.list.Count(); ++a)
      for (int k = 0; k < animations.list.At(a)->tracks.count; ++k) seen += animations.list.At(a)->Track(k)->trackNumber == i;
    valid = seen == 1;
  }
  int number = 0;
  for (int a = 0; a < animations.list.Count() && !valid; ++a)
    for (int k = 0; k < animations.list.At(a)->tracks.count; ++k) animations.list.At(a)->Track(k)->trackNumber = number++;
  // The record size is returned; each failure above returns 0.
  return size;
}

// ---- animation files --------------------------------------------------------------------

int MDocObj::CollectSelectionTracks(PtrArray& collected, EngArray<std::int32_t>& objectIndexes,
                                    EngArray<std::int32_t>* animationIndexes) {
  PtrArray selected;
  GetSelectedObjects(selected);
  if (AnyFailure() || selected.count == 0) return 0;
  for (int s = 0; s < selected.count; ++s) {
    auto* object = static_cast<MObject*>(selected[s]);
    // Selected objects without an animation get one, and an object whose animation cannot be made
    // is skipped.
    int index = FindAnimation(object, false);
    if (index < 0) {
      if (CreateObjectAnimation(object) == 0) continue;
      index = FindAnimation(object, false);
      ENG_FATAL_IF(index < 0);
    }
    MAnim* animation = animations.list.At(index);
    bool seen = false;
    for (int k = 0; k < collected.count && !seen; ++k) seen = collected[k] == animation;
    // There is one entry per animation, holding its list index and the child index of the first
    // selected object found for it.
    if (seen) continue;
    if (!collected.Add(animation) || !objectIndexes.Add(GetTopObjectIndex(object)) ||
        (animationIndexes != nullptr && !animationIndexes->Add(index))) {
      EngRecordFailure(kEngReasonOutOfMemory);
      break;
    }
  }
  // Making animations changed the selection.
  for (int s = 0; s < selected.count; ++s) static_cast<MObject*>(selected[s])->Select(true);
  return collected.count;
}

int MDocObj::MatchAnimation(MAnim* animation) {
  PtrArray collected;
  EngArray<std::int32_t> indexes;
  // -1 when no animation was collected.
  if (CollectSelectionTracks(collected, indexes, nullptr) == 0) return -1;
  bool some = false, all = false;
  for (int i = 0; i < collected.count; ++i) {
    const int match = static_cast<MAnim*>(collected[i])->Match(animation);
    some = some || match == 1;
    all = all || match == 2;
  }
  // Any 1 from Match wins, then any 2, otherwise 0.
  return some ? 1 : all ? 2 : 0;
}

int MDocObj::ApplyAnimationToChild(MAnim* animation, int childIndex, int offset) {
  // -1 for a missing animation or a child index out of range.
  if (animation == nullptr || childIndex < 0 || childIndex >= children.count) return -1;
  MObject* child = ChildAt(childIndex);
  int index = FindAnimation(child, false);
  if (index < 0) {
    // Only a saved one-object animation may bring its object a new one
    // (its other objects may have lost theirs since it was saved).
    if (offset >= 0 || animation->objects.count != 1) return -1;
    if (CreateObjectAnimation(child) != 1) return -1;  // out of memory recorded
    index = FindAnimation(child, false);
    if (index < 0) return -1;
  }
  // The result of Apply on the child's animation is returned as is.
  return animations.list.At(index)->Apply(animation, offset);
}

int MDocObj::ApplyAnimationToSelection(MAnim* animation, bool append) {
  // The key selection is cleared first.
  SelectAllKeys(0);
  PtrArray collected;
  EngArray<std::int32_t> indexes;
  if (CollectSelectionTracks(collected, indexes, nullptr) == 0) return -1;
  // An offset of -1 is passed when not appending. Appending starts 5 frames past the latest last
  // frame of the collected animations, so a last frame of 40 gives 45.
  int offset = -1;
  if (append) {
    int last = 0;
    for (int i = 0; i < collected.count; ++i) last = std::max(last, static_cast<MAnim*>(collected[i])->GetLastFrame());
    offset = 5 + last;
  }
  bool some = false, all = false;
  for (int j = 0; j < collected.count; ++j) {
    const int result = ApplyAnimationToChild(animation, indexes[j], offset);
    // A failure ends the call with -1; children handled earlier keep what they got.
    if (AnyFailure()) return -1;
    some = some || result == 1;
    all = all || result == 2;
  }
  return some ? 1 : all ? 2 : 0;
}

int MDocObj::LoadAnimation(QFile& file, bool append) {
  int unit = 0;
  std::unique_ptr<MAnim> loaded(MAnim::CreateFromFile(file, &unit));
  if (loaded == nullptr) return -1;
  // Distances convert from the file's unit to the scene's, scaled by the scene unit's factor over
  // the file unit's.
  if (unit != unitCode) loaded->ScaleBy(GetUnitFactor(unitCode) / GetUnitFactor(unit));
  CommitAnimationEdit();
  // -1 for no match or an empty selection. The apply result is not passed on, and 0 is returned.
  if (MatchAnimation(loaded.get()) <= 0) return -1;
  ApplyAnimationToSelection(loaded.get(), append);
  return 0;
}

int MDocObj::WriteSelectedAnimation(QFile& file) {
  // A nonnegative index is taken as a track number, and the block is written from that track.
  if (animations.index >= 0) {
    WriteAnimTracks(file, nullptr, animations.index);
    return 0;
  }
  MAnim* only = nullptr;
  int count = 0;
  for (int i = 0; i < animations.list.Count(); ++i) {
    MAnim* animation = animations.list.At(i);
    bool selected = false;
    for (int k = 0; k < animation->objects.count && !selected; ++k) selected = animation->Object(k)->IsSelected();
    if (selected) {
      only = animation;
      ++count;
    }
  }
  // kNoSingleAnimation is returned when no animation, or more than one, holds a selected object.
  if (count != 1) return kNoSingleAnimation;
  WriteAnimTracks(file, only, -1);
  return 0;
}

void MDocObj::ClearStillAnimations(const PtrArray& objects) {
  // The list is cleared only when each animated child is in objects and its animation's last frame
  // is 0. The first child that fails stops the call with nothing changed; animations holding no
  // child do not count.
  for (int i = 0; i < children.count; ++i) {
    MObject* child = ChildAt(i);
    const int index = FindAnimation(child, false);
    if (index < 0) continue;
    bool listed = false;
    for (int k = 0; k < objects.count && !listed; ++k) listed = objects[k] == child;
    if (!listed || animations.list.At(index)->GetLastFrame() != 0) return;
  }
  animations.list.Clear();
}

void MDocObj::ReplaceObject(MObject* old, MObject* fresh, bool deleteOld) {
  MatrixRecord oldMatrix, newMatrix, placed;
  old->GetMatrix(oldMatrix);
  fresh->GetMatrix(newMatrix);
  // The fresh object is placed from both matrices before it takes the old one's place.
  AnimTurnAndPlaceWithScale(oldMatrix, newMatrix, placed);
  fresh->SetMatrix(placed);
  // Both positions are taken before the children change; -1 marks an object that is not a
  // top-level child.
  const int i = GetTopObjectIndex(old), j = GetTopObjectIndex(fresh);
  const int index = FindAnimation(old, false);
  if (index >= 0) {
    PtrArray& objects = animations.list.At(index)->objects;
    // The old object's animation entries are redirected to the fresh one, even when the child list
    // is left as is below.
    for (int k = 0; k < objects.count; ++k)
      if (objects[k] == old) objects[k] = fresh;
  }
  if (i < 0 || j < 0) return;
  // The fresh object takes the old one's slot. With deleteOld, its own former slot is closed by
  // shifting later children down: with old at 2 and fresh at 5, fresh moves to 2 and the children
  // after 5 move down one. Otherwise old takes slot j, swapping the two.
  children[i] = fresh;
  fresh->SetParent(this);
  if (deleteOld) {
    for (int k = j; k + 1 < children.count; ++k) children[k] = children[k + 1];
    --children.count;
    // No list keeps the address of the deleted object.
    ForgetAnimatedObject(old);
    delete old;
  } else {
    children[j] = old;
  }
}

void MDocObj::ReplaceSelectedObjects(const PtrArray& objects) {
  PtrArray selected;
  GetSelectedObjects(selected);
  // The counts must match. Each objects[k] is replaced by selected[k] and then deleted.
  ENG_FATAL_IF(selected.count != objects.count);
  for (int k = 0; k < objects.count; ++k)
    ReplaceObject(static_cast<MObject*>(objects[k]), static_cast<MObject*>(selected[k]), true);
}

}  // namespace engine
