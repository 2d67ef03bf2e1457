// Editing the scene's animation the way a timeline does: keys selected by
// frame and track, their kind and extra flag, deleting, moving, copying and
// stretching them in time; tracks reordered; an object stretched along one
// of its axes. The key selection is each key's selected bit, apart from the
// object selection.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/scene/MDocObj.h"
#include "platform/process/Hooks.h"

namespace engine {

namespace {

using failure::AnyFailure;

// Calls `visit` (track, key, frame) on every selected key: animations in
// order, their tracks in order, each track's frames as listed before any
// change (ascending, or descending when `descending`), every frame looked
// up again when visited.
template <typename Visit>
void ForSelectedKeys(AnimList& list, bool descending, Visit visit) {
  // Frames are collected per track before visiting, so keys the visitor removes or inserts do not
  // disturb the walk. Each frame is looked up again because an earlier visit may have moved or
  // removed its key. A failure ends the walk at once.
  for (int a = 0; a < list.Count(); ++a) {
    MAnim* animation = list.At(a);
    for (int t = 0; t < animation->tracks.count; ++t) {
      MAnimKeys* track = animation->Track(t);
      EngArray<std::int32_t> frames;
      track->CollectFrames(frames);
      if (AnyFailure()) return;
      for (int i = 0; i < frames.count; ++i) {
        // Descending order lets moves toward later frames land on frames already visited, so a
        // moved key is not met and moved again.
        const int frame = frames[descending ? frames.count - 1 - i : i];
        MAKeyInfo* key = track->FindKey(frame, nullptr);
        if (key != nullptr && key->IsSelected() != 0) visit(track, key, frame);
        if (AnyFailure()) return;
      }
    }
  }
}

}  // namespace

void MDocObj::SelectAllKeys(int value) {
  for (int a = 0; a < animations.list.Count(); ++a)
    for (int t = 0; t < animations.list.At(a)->tracks.count; ++t) {
      MAnimKeys* track = animations.list.At(a)->Track(t);
      for (int k = 0; k < track->keys.count; ++k) track->KeyAt(k)->SetSelected(value);
    }
}

void MDocObj::SelectKeysInRange(int frameA, int frameB, int trackA, int trackB, bool toggle) {
  // Without toggle the key selection is replaced; with toggle, keys in range flip.
  if (!toggle) SelectAllKeys(0);
  // Ranges are inclusive and either end may come first: frames 10 to 5 cover 5 through 10, and the
  // same holds for track numbers.
  const int f0 = std::min(frameA, frameB), f1 = std::max(frameA, frameB);
  for (int number = std::min(trackA, trackB); number <= std::max(trackA, trackB); ++number) {
    MAnimKeys* track = GetTrack(number, nullptr);
    if (track == nullptr) continue;
    for (int k = 0; k < track->keys.count; ++k) {
      MAKeyInfo* key = track->KeyAt(k);
      if (key->GetFrame() < f0 || key->GetFrame() > f1) continue;
      key->SetSelected(toggle ? (key->IsSelected() == 0 ? 1 : 0) : 1);
    }
  }
}

int MDocObj::GetKeyState(int frame, int number, int* kindOut, int* extraOut) {
  MAKeyInfo* key = GetKeyAt(frame, number);
  // -1 when there is no such key, with the outputs left untouched; otherwise the key's selected
  // state.
  if (key == nullptr) return -1;
  if (kindOut != nullptr) *kindOut = key->GetInterpolation();
  if (extraOut != nullptr) *extraOut = key->GetExtraFlag();
  return key->IsSelected();
}

int MDocObj::GetKeyInterpolation(int frame, int number) {
  MAKeyInfo* key = GetKeyAt(frame, number);
  return key == nullptr ? -1 : key->GetInterpolation();
}

int MDocObj::GetKeyExtraFlag(int frame, int number) {
  MAKeyInfo* key = GetKeyAt(frame, number);
  return key == nullptr ? -1 : key->GetExtraFlag();
}

void MDocObj::CollectSelectedKeys(PtrArray& out) {
  ForSelectedKeys(animations.list, false, [&](MAnimKeys*, MAKeyInfo* key, int) {
    if (!out.Add(key)) EngRecordFailure(kEngReasonOutOfMemory);
  });
}

void MDocObj::SetSelectedKeysInterpolation(int kind) {
  ForSelectedKeys(animations.list, false, [&](MAnimKeys*, MAKeyInfo* key, int) { key->SetInterpolation(kind); });
}

void MDocObj::SetSelectedKeysExtraFlag(int value) {
  ForSelectedKeys(animations.list, false, [&](MAnimKeys*, MAKeyInfo* key, int) { key->SetExtraFlag(value); });
}

void MDocObj::DeleteSelectedKeys() {
  ForSelectedKeys(animations.list, false, [&](MAnimKeys* track, MAKeyInfo*, int frame) { track->RemoveKey(frame, nullptr); });
}

bool MDocObj::MoveSelectedKeys(int offset, bool copy) {
  bool refused = false;
  ForSelectedKeys(animations.list, false, [&](MAnimKeys* track, MAKeyInfo*, int frame) {
    MAKeyInfo* there = track->FindKey(frame + offset, nullptr);
    // This first pass only checks. A target before frame 0 is refused. So is a target already
    // holding a key, unless a move lands on another selected key, which moves too. Copying refuses
    // any taken target, including the key's own frame at offset 0.
    if (frame + offset < 0 || (there != nullptr && (copy || there->IsSelected() == 0))) refused = true;
  });
  if (refused) {
    // On refusal the device beeps and no key changes.
    platform::Beep();
    return false;
  }
  // Forward offsets run in descending frame order. Selected keys at 3 and 4 moved by +1 go 4 to 5
  // first, then 3 to the freed 4.
  ForSelectedKeys(animations.list, offset >= 1, [&](MAnimKeys* track, MAKeyInfo* key, int frame) {
    if (copy) {
      // A clone goes to the target frame and the original stays; a clone that InsertKey refuses is
      // freed.
      MAKeyInfo* clone = key->Clone();
      if (clone == nullptr) return;
      if (!track->InsertKey(frame + offset, clone)) delete clone;
      return;
    }
    MAKeyInfo* taken = nullptr;
    // The key is taken out of the track and inserted again at the new frame.
    track->RemoveKey(frame, &taken);
    if (taken != nullptr && !track->InsertKey(frame + offset, taken)) delete taken;
  });
  return !AnyFailure();
}

void MDocObj::ScaleSelectedKeyTimes(double factor) {
  // 9999 marks that no selected key was seen. first becomes the earliest selected frame, which
  // stays fixed while the others stretch.
  int first = 9999;
  ForSelectedKeys(animations.list, false, [&](MAnimKeys*, MAKeyInfo*, int frame) { first = std::min(first, frame); });
  if (first >= 9999) return;
  // Stretching by 1 or more walks frames downward so keys move onto frames already visited.
  ForSelectedKeys(animations.list, factor >= 1, [&](MAnimKeys* track, MAKeyInfo*, int frame) {
    MAKeyInfo* taken = nullptr;
    track->RemoveKey(frame, &taken);
    if (taken == nullptr) return;
    // The new frame is first plus the scaled distance, truncated: with first 10, frame 14 and
    // factor 1.5 it is 16. A taken frame pushes the key on to the next free one.
    int at = static_cast<int>(factor * (frame - first)) + first;
    while (track->FindKey(at, nullptr) != nullptr) ++at;
    if (!track->InsertKey(at, taken)) delete taken;
  });
}

int MDocObj::MoveTrack(int number, int position) {
  MAnimKeys* moved = GetTrack(number, nullptr);
  if (moved == nullptr) return position;
  const int n = GetTrackCount();
  // A negative position moves the track to number 0. Every track below it shifts up one, walking
  // downward so that a track just renumbered is not found again.
  if (position < 0) {
    for (int i = n - 1; i >= 0; --i)
      if (MAnimKeys* t = GetTrack(i, nullptr); t != nullptr && t != moved && i < number) t->trackNumber = i + 1;
    moved->trackNumber = 0;
    return 0;
  }
  // Otherwise the track lands right after the one numbered position. Moving number 5 to position 2
  // shifts 3 and 4 up to 4 and 5 and gives the track 3.
  if (position < number) {
    for (int i = number - 1; i > position; --i)
      if (MAnimKeys* t = GetTrack(i, nullptr); t != nullptr && t != moved) t->trackNumber = i + 1;
    moved->trackNumber = position + 1;
    return position + 1;
  }
  // Moving later, the tracks up to position shift down. Moving number 1 to position 3 turns 2 and
  // 3 into 1 and 2 and gives the track 3. The result is always the track's new number.
  for (int i = number + 1; i <= position; ++i)
    if (MAnimKeys* t = GetTrack(i, nullptr); t != nullptr && t != moved) t->trackNumber = i - 1;
  moved->trackNumber = position;
  return position;
}

namespace {

// The animation of the track numbered so; -1 when there is none.
int AnimationOfTrack(MDocObj& scene, int number) {
  int animation = -1;
  scene.GetTrack(number, &animation);
  return animation;
}

}  // namespace

void MDocObj::AdjustTrackDropPosition(int number, int& position) {
  const int n = GetTrackCount();
  // Nothing changes at either end of the list.
  if (position < 0 || position >= n - 1) return;
  const int a = AnimationOfTrack(*this, number);
  const int b = AnimationOfTrack(*this, position);
  const int c = AnimationOfTrack(*this, position + 1);
  // Only a drop between two tracks of one other animation is moved back before that animation's
  // first track. With tracks A, B, B, B, a track of C dropped at position 2 ends at 0, right after
  // A; -1 would mean the front.
  if (a == b || a == c || b != c) return;
  while (position > 0 && AnimationOfTrack(*this, position - 1) == b) --position;
  --position;
}

void MDocObj::MoveTrackWithGroup(int number, int position) {
  MAnimKeys* moved = GetTrack(number, nullptr);
  if (moved == nullptr) return;
  const int animation = AnimationOfTrack(*this, number);
  AdjustTrackDropPosition(number, position);
  // The track moves first; the rest of its animation follows only when neither new neighbour
  // belongs to it.
  position = MoveTrack(number, position);
  const int at = moved->trackNumber;
  if (AnimationOfTrack(*this, at - 1) == animation || AnimationOfTrack(*this, at + 1) == animation) return;
  const int n = GetTrackCount();
  bool anyMoved = false;
  for (int i = 0; i < n; ++i) {
    int own = -1;
    MAnimKeys* track = GetTrack(i, &own);
    if (track == nullptr || track == moved) continue;
    if (own != animation) {
      // Once the group has started moving, the first track of another animation ends the loop.
      if (anyMoved) break;
      continue;
    }
    const bool fromBefore = i < moved->trackNumber;
    // Each following track is dropped right after the one moved before it, since MoveTrack returns
    // the new number.
    position = MoveTrack(i, position);
    anyMoved = true;
    // A track taken from before the moved one shifts the later numbers down by one, so the same
    // number is visited again.
    if (fromBefore) --i;
  }
}

void MDocObj::StretchObject(MObject* object, double factor, const PointRecord& direction) {
  MatrixRecord world, inverse;
  GetObjectWorldMatrix(object, &world, &inverse);
  MatrixRecord turn = inverse;
  // Clearing the translation row leaves only the turn and scale, as a direction needs.
  turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
  PointRecord d;
  MUtilTransformVector(turn, direction, d);
  BoundsRecord box;
  object->GetLocalBounds(box);
  // On each axis, the anchor is the box bound on the side the direction points to, so that face of
  // the box keeps its place.
  const PointRecord anchor{d.x > 0 ? box.maxX : box.minX, d.y > 0 ? box.maxY : box.minY,
                           d.z > 0 ? box.maxZ : box.minZ};
  const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  double sx = 1, sy = 1, sz = 1;
  // Only the axis with the largest share of the local direction is scaled, and ties go to z. A
  // local direction of (0.2, -0.9, 0.1) scales y about minY.
  if (ax > ay && ax > az)
    sx = factor;
  else if (ay > ax && ay > az)
    sy = factor;
  else
    sz = factor;
  MatrixRecord m;
  object->GetMatrix(m);
  // Points scale about the anchor in the object's own axes.
  MUtilTranslate(m, anchor, m);
  MUtilScale(m, sx, sy, sz, m);
  MUtilTranslate(m, {-anchor.x, -anchor.y, -anchor.z}, m);
  object->SetMatrix(m);
}

}  // namespace engine
