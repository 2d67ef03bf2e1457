/*
 * An animation owns a list of key tracks and refers to the scene objects it drives; the list owns
 * its animations along with a few playback settings. An animation's tracks are read and written as
 * one block: a packed header with the track count and a unit code, then each track's record, with
 * each track's size asked before it is written. Cloning builds new tracks through each track's
 * Clone but copies the object pointers as they are. Failures are recorded in the engine context,
 * and CreateFromFile decides by checking it rather than by return values.
 */
#include "engine/scene/AnimList.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"

namespace engine {

namespace {
using failure::AnyFailure;
}  // namespace

// Tracks are deleted here; the objects array's entries are not.
MAnim::~MAnim() {
  for (int i = 0; i < tracks.count; ++i) delete Track(i);
}

const char* MAnim::SetName(const char* text) {
  // Copies at most sizeof name - 1 characters and returns the address one past the copied text.
  // For a terminated string that fits, this is the next string of a packed list: "Walk\0Run"
  // returns "Run".
  const std::size_t n = strnlen(text, sizeof name - 1);
  std::memcpy(name, text, n);
  name[n] = 0;
  return text + n + 1;
}

// The buffer must hold the whole name array.
void MAnim::GetName(char* buffer) const { std::memcpy(buffer, name, sizeof name); }

int MAnim::GetLastFrame() const {
  // The result is 0 when there are no tracks or every track ends at or before frame 0.
  int last = 0;
  for (int i = 0; i < tracks.count; ++i)
    if (Track(i)->GetLastFrame() > last) last = Track(i)->GetLastFrame();
  return last;
}

void MAnim::ScaleBy(double factor) {
  for (int i = 0; i < tracks.count; ++i) Track(i)->ScaleBy(factor);
}

bool MAnim::HasObject(MObject* object) const {
  for (int i = 0; i < objects.count; ++i)
    if (objects[i] == object) return true;
  return false;
}

bool MAnim::IsOrphan() const {
  if (objects.count != 0) return false;
  for (int i = 0; i < tracks.count; ++i)
    if (Track(i)->kind == kTrackCamera) return false;
  return true;
}

MAnim* MAnim::Clone() const {
  auto* copy = new (std::nothrow) MAnim();
  bool ok = copy != nullptr;
  // Object pointers are copied as they are and each track goes through its own Clone; any failure
  // deletes the partial copy.
  for (int i = 0; ok && i < objects.count; ++i) ok = copy->objects.Add(objects[i]);
  for (int i = 0; ok && i < tracks.count; ++i) {
    MAnimKeys* track = Track(i)->Clone();
    ok = track != nullptr && copy->tracks.Add(track);
    if (!ok) delete track;
  }
  if (!ok) {
    delete copy;
    // Out of memory is recorded only when no failure has been recorded yet, so an earlier reason
    // is kept.
    if (!AnyFailure()) EngRecordFailure(kEngReasonOutOfMemory);
    return nullptr;
  }
  std::memcpy(copy->name, name, sizeof name);
  return copy;
}

// Pairs each of this animation's tracks with the first source track for which Matches answers
// above 0. Returns 0 when none matched or a clone failed, 2 when all matched and 1 otherwise, so
// three tracks with two matched give 1.
int MAnim::Transfer(MAnim* source, int apply, int offset) {
  int matched = 0, missed = 0;
  for (int i = 0; i < tracks.count; ++i) {
    MAnimKeys* target = Track(i);
    MAnimKeys* found = nullptr;
    for (int k = 0; k < source->tracks.count && found == nullptr; ++k)
      if (target->Matches(source->Track(k)) > 0) found = source->Track(k);
    if (found == nullptr) {
      ++missed;
      continue;
    }
    ++matched;
    // With `apply` other than 1, matches are only counted.
    if (apply != 1) continue;
    MAnimKeys* copy = found->Clone();
    if (copy == nullptr) return 0;
    target->AdaptTo(copy);
    // A negative offset replaces the track with the adapted copy and keeps the old track number.
    // Otherwise the copy's keys are inserted at `offset` and the copy is deleted.
    if (offset < 0) {
      copy->trackNumber = target->trackNumber;
      delete target;
      tracks[i] = copy;
    } else {
      target->InsertKeysFrom(copy, offset);
      delete copy;
    }
  }
  if (matched == 0) return 0;
  return missed == 0 ? 2 : 1;
}

int MAnim::ReadTracks(QFile& file, MAnim* animation) {
  std::int32_t header = 0;
  file.ReadInt(header);
  if (!EngCheckNotTruncated(file, "animation tracks")) return 0;
  int count = 0, unit = 0;
  AnimUnpackTrackHeader(header, count, unit);
  for (int i = 0; i < count; ++i) {
    auto* track = new (std::nothrow) MAnimKeys();
    // Each track joins the animation before it is read, so after a failed read it is still owned
    // there and freed with the animation.
    if (track == nullptr || !animation->tracks.Add(track)) {
      delete track;
      EngRecordFailure(kEngReasonOutOfMemory);
      return 0;
    }
    if (track->ReadFrom(file) == 0) return 0;
  }
  // A 0 answer cannot tell a failure from a unit of 0, which is why CreateFromFile checks the
  // engine context instead.
  return unit;
}

MAnim* MAnim::CreateFromFile(QFile& file, int* unitOut) {
  auto* animation = new (std::nothrow) MAnim();
  if (animation == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return nullptr;
  }
  const int unit = ReadTracks(file, animation);
  if (AnyFailure()) {
    delete animation;
    return nullptr;
  }
  if (unitOut != nullptr) *unitOut = unit;
  return animation;
}

int MAnim::TrackBlockSize() const {
  // 4 bytes for the packed header, plus each track's reported size.
  int total = 4;
  for (int i = 0; i < tracks.count; ++i) {
    int n = 0;
    Track(i)->WriteTo(nullptr, &n, 0, nullptr);
    total += n;
  }
  return total;
}

void MAnim::WriteTracks(QFile& file, int unitCode, const int* context) {
  file.WriteInt(AnimPackTrackHeader(tracks.count, unitCode));
  for (int i = 0; i < tracks.count; ++i) {
    int n = 0;
    // Each track's size is asked first and handed back to its write.
    Track(i)->WriteTo(nullptr, &n, 0, nullptr);
    Track(i)->WriteTo(&file, nullptr, n, context);
  }
}

// ---- the list -----------------------------------------------------------------------------

AnimList::~AnimList() { Clear(); }

void AnimList::Init() {
  // Deletes all animations, then sets the defaults, including 50 frames with the current frame at
  // 0.
  Clear();
  cameraState = -1;
  frameCount = 50;
  currentFrame = 0;
  storedValue = 15;
  extraValues[0] = 0;
  extraValues[1] = 1;
  extraValues[2] = 100;
}

void AnimList::Clear() {
  for (int i = 0; i < animations.count; ++i) delete At(i);
  animations.RemoveAll();
}

void AnimList::ScaleBy(double factor) {
  for (int i = 0; i < animations.count; ++i) At(i)->ScaleBy(factor);
}

void AnimList::CopyTo(AnimList& target) const {
  // The target must be empty. Settings are copied first, then animations are cloned until the
  // first failure, which can leave the target partly filled.
  ENG_FATAL_IF(target.animations.count != 0);
  target.cameraState = cameraState;
  target.frameCount = frameCount;
  target.currentFrame = currentFrame;
  target.storedValue = storedValue;
  std::memcpy(target.extraValues, extraValues, sizeof extraValues);
  for (int i = 0; i < animations.count && !AnyFailure(); ++i) {
    MAnim* copy = At(i)->Clone();
    if (copy == nullptr) return;
    if (!target.animations.Add(copy)) {
      delete copy;
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
}

void AnimList::ForgetObject(MObject* object) {
  for (int i = 0; i < animations.count; ++i)
    while (At(i)->objects.Remove(object)) {
    }
}

void AnimList::ReplaceObject(MObject* old, MObject* fresh) {
  for (int i = 0; i < animations.count; ++i) {
    PtrArray& objects = At(i)->objects;
    for (int k = 0; k < objects.count; ++k)
      if (objects[k] == old) objects[k] = fresh;
  }
}

void AnimList::Swap(AnimList& other) {
  std::swap(cameraState, other.cameraState);
  std::swap(frameCount, other.frameCount);
  std::swap(currentFrame, other.currentFrame);
  std::swap(storedValue, other.storedValue);
  std::swap(extraValues, other.extraValues);
  // Swapping the arrays moves ownership of the animations along with them.
  std::swap(animations, other.animations);
}

}  // namespace engine
