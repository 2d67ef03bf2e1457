/*
 * Animation keys of four kinds (camera, object transform, figure pose and morph weights) each
 * copy, capture from the scene, apply to it, blend, write and read their own values. A track fills
 * a fresh key by calling Interpolate with up to four keys and weights; the key sums them into its
 * own values, and ApplyTo then pushes the result to the scene or view. Each record is written as
 * its size, the shared 16-byte header, the kind's payload and a trailing byte count. Each reader
 * checks the size and its counts against the bytes left in its record, and any misfit becomes a
 * recorded load failure with an answer of 0. Failures are recorded in the engine context rather
 * than thrown, so several steps check its fail state after calls that may fail.
 */
#include "engine/scene/AnimKeys.h"

#include <cstring>
#include <new>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/scene/MDocObj.h"

namespace engine {

namespace {

// The header bytes after the size field are the header size, flag word, frame and the count of
// further header bytes, four bytes each.
constexpr int kHeaderSize = 16;
constexpr const char* kWhatKey = "animation key";

// A clone's shell; out of memory recorded when it cannot be made.
template <typename Key>
Key* NewKeyOrFail() {
  // Nothrow new turns a failed allocation into null plus a recorded failure instead of an
  // exception, and each Clone checks for null right after.
  auto* key = new (std::nothrow) Key();
  if (key == nullptr) EngRecordFailure(kEngReasonOutOfMemory);
  return key;
}

// Bytes of the record still unread.
std::int64_t LeftOf(QFile& file, std::int64_t start, std::int32_t size) {
  // `start` is the position of the record's size field, so the result goes negative once reading
  // has passed the record's end. For example, start 100, size 96 and position 180 leave 16.
  return start + size - file.ReadPosition();
}

// The trailing count of a record: optional fields are read by the caller
// only when `count` covers them; what is left is skipped within the record.
bool SkipRest(QFile& file, std::int64_t start, std::int32_t size, std::int32_t count) {
  // Truncation is checked first so that a failed read of the count is not taken as a count. A
  // count of -1, or of 20 with 16 bytes left, is then a load failure rather than a skip into the
  // next record.
  if (!EngCheckNotTruncated(file, kWhatKey)) return false;
  if (count < 0 || count > LeftOf(file, start, size)) {
    EngRecordLoadFailure("animation key: the trailing bytes do not fit the record");
    return false;
  }
  return EngSkipRecordBytes(file, count, kWhatKey);
}

// Reads the size field; false (a load failure) when the record cannot hold
// `least` bytes or passes the end of the file.
bool ReadSize(QFile& file, std::int32_t& size, int least) {
  file.ReadInt(size);
  if (!EngCheckNotTruncated(file, kWhatKey)) return false;
  // The size includes its own four bytes, already read, so the file must still hold size - 4
  // bytes. `least` is the smallest record each kind can be, for example 88 for a camera key
  // without its zoom.
  if (size < least || !file.HasBytes(std::int64_t{size} - 4)) {
    EngRecordLoadFailure("animation key: the record size does not fit");
    return false;
  }
  return true;
}

// Returns the first selected object, or null when nothing is selected; object keys act on that
// object alone.
MObject* FirstSelected(MDocObj* scene) {
  PtrArray selected;
  scene->GetSelectedObjects(selected);
  return selected.count > 0 ? static_cast<MObject*>(selected[0]) : nullptr;
}

}  // namespace

// The first figure among the selection's meshes.
MBoneObj* AnimSelectedFigure(MDocObj* scene) {
  // Each selected object is expanded into its meshes, and the first bone object found in selection
  // order, then mesh order, is returned. The result is null when none is found.
  PtrArray selected;
  scene->GetSelectedObjects(selected);
  for (int i = 0; i < selected.count; ++i) {
    PtrArray meshes;
    scene->CollectMeshes(static_cast<MObject*>(selected[i]), meshes);
    for (int k = 0; k < meshes.count; ++k)
      if (static_cast<MObject*>(meshes[k])->IsBoneObject()) return static_cast<MBoneObj*>(meshes[k]);
  }
  return nullptr;
}

void AnimTurnAndPlaceWithScale(const MatrixRecord& turnAndPlace, const MatrixRecord& scaleFrom, MatrixRecord& out) {
  double y, x, z, sy, sx, sz;
  PointRecord keepScale, place, scale, unused;
  // Takes the three angles and the place from the first matrix and only the per-axis scale from
  // the second, then composes the result from those.
  MUtilDecomposeMatrix(turnAndPlace, y, x, z, unused, place);
  MUtilDecomposeMatrix(scaleFrom, sy, sx, sz, scale, keepScale);
  MUtilComposeMatrix(y, x, z, scale, place, nullptr, out);
}

// ---- the base -----------------------------------------------------------------------------

void MAKeyInfo::WriteHeader(QFile& file) const {
  // No further header bytes are written, so ReadHeader skips nothing for records written here.
  file.WriteInt(kHeaderSize);
  file.WriteInt(flagWord);
  file.WriteInt(frame);
  file.WriteInt(0);
}

bool MAKeyInfo::ReadHeader(QFile& file, std::int32_t size, std::int64_t start) {
  std::int32_t headerSize = 0, flags = 0, at = 0, further = 0;
  file.ReadInt(headerSize);
  file.ReadInt(flags);
  file.ReadInt(at);
  file.ReadInt(further);
  if (!EngCheckNotTruncated(file, kWhatKey)) return false;
  // The further count lets a larger header be skipped. It must fit what is left of the record, so
  // a negative count, or one that passes the record's end, fails before anything is stored.
  if (further < 0 || further > LeftOf(file, start, size)) {
    EngRecordLoadFailure("animation key: the header does not fit the record");
    return false;
  }
  // Flags and frame are stored only after the checks pass, so a failing header leaves the key's
  // values as they were.
  flagWord = flags;
  frame = at;
  return EngSkipRecordBytes(file, further, kWhatKey);
}

// ---- camera -------------------------------------------------------------------------------

MAKeyInfo* MAKeyView::Clone() const {
  auto* key = NewKeyOrFail<MAKeyView>();
  if (key == nullptr) return nullptr;
  key->CopyBaseFrom(*this);
  key->camera = camera;
  return key;
}

void MAKeyView::CaptureFrom(MDocObj*, AnimView* view, const char*) {
  // A null view leaves the key's camera as it was.
  if (view != nullptr) view->GetCamera(camera);
}

void MAKeyView::ApplyTo(MDocObj* scene, AnimView* view) {
  if (view == nullptr) return;
  view->SetCamera(camera);
  if (scene != nullptr) scene->UpdateCameraObject(view);
}

void MAKeyView::Interpolate(int count, MAKeyInfo* const* keys, const double* weights) {
  // Angles, target, distance and zoom are summed into the fresh key's own values, which start at
  // zero by CameraKeyValues' defaults. The field of view is summed separately and rounded: weights
  // 0.5 and 0.5 over fields 30 and 45 give 37.5, which is stored as 38.
  double fov = 0;
  for (int i = 0; i < count; ++i) {
    const double w = weights[i];
    if (keys[i] == nullptr || w == 0.0) continue;
    const CameraKeyValues& c = static_cast<MAKeyView*>(keys[i])->camera;
    camera.yaw += w * c.yaw;
    camera.pitch += w * c.pitch;
    camera.roll += w * c.roll;
    camera.target.x += w * c.target.x;
    camera.target.y += w * c.target.y;
    camera.target.z += w * c.target.z;
    camera.distance += w * c.distance;
    camera.zoom += w * c.zoom;
    // The projection is not blended; the last contributing key's value is kept.
    camera.projection = c.projection;
    fov += w * c.fieldOfView;
  }
  camera.fieldOfView = static_cast<std::int32_t>(fov + 0.5);
}

void MAKeyView::WriteTo(QFile* file, int* sizeOut, int, const int*) {
  // In a size query only the fixed record size is reported and nothing is written, so `file` may
  // be null.
  if (sizeOut != nullptr) {
    *sizeOut = kRecordSize;
    return;
  }
  // The record is 96 bytes: 4 size + 16 header + 24 angles + 4 projection + 4 field of view + 24
  // target + 8 distance + 4 trailing count + 8 zoom.
  file->WriteInt(kRecordSize);
  WriteHeader(*file);
  file->WriteDouble(camera.yaw);
  file->WriteDouble(camera.pitch);
  file->WriteDouble(camera.roll);
  file->WriteInt(camera.projection);
  file->WriteInt(camera.fieldOfView);
  file->WritePoint(camera.target);
  file->WriteDouble(camera.distance);
  // The trailing count announces the eight zoom bytes that follow.
  file->WriteInt(8);
  file->WriteDouble(camera.zoom);
}

int MAKeyView::ReadFrom(QFile& file) {
  const std::int64_t start = file.ReadPosition();
  std::int32_t size = 0;
  // 88 bytes is the record without zoom: the size, the header and the 68 payload bytes up to and
  // including the trailing count.
  if (!ReadSize(file, size, 4 + kHeaderSize + 68) || !ReadHeader(file, size, start)) return 0;
  file.ReadDouble(camera.yaw);
  file.ReadDouble(camera.pitch);
  file.ReadDouble(camera.roll);
  file.ReadInt(camera.projection);
  file.ReadInt(camera.fieldOfView);
  file.ReadPoint(camera.target);
  file.ReadDouble(camera.distance);
  std::int32_t trailing = 0;
  file.ReadInt(trailing);
  // Records without the zoom get 1.0.
  camera.zoom = 1.0;
  // The zoom only when the count covers all of its eight bytes.
  if (trailing >= 8 && LeftOf(file, start, size) >= 8) {
    file.ReadDouble(camera.zoom);
    trailing -= 8;
  }
  // Answers the size field so the caller can move to the next record, or 0 on any failure.
  return SkipRest(file, start, size, trailing) ? size : 0;
}

void MAKeyView::ScaleBy(double factor) {
  // Only lengths (the target and the distance) are scaled; angles, zoom and field of view keep
  // their values.
  camera.target.x *= factor;
  camera.target.y *= factor;
  camera.target.z *= factor;
  camera.distance *= factor;
}

// ---- object -------------------------------------------------------------------------------

MAKeyObj::MAKeyObj() { std::memset(&matrix, 0, sizeof matrix); }

MAKeyInfo* MAKeyObj::Clone() const {
  auto* key = NewKeyOrFail<MAKeyObj>();
  if (key == nullptr) return nullptr;
  key->CopyBaseFrom(*this);
  key->matrix = matrix;
  return key;
}

void MAKeyObj::CaptureFrom(MDocObj* scene, AnimView*, const char*) {
  // Copies the matrix of the first selected object; with no selection the key is left unchanged.
  if (MObject* object = FirstSelected(scene)) object->GetMatrix(matrix);
}

void MAKeyObj::ApplyTo(MDocObj* scene, AnimView*) {
  MObject* object = FirstSelected(scene);
  if (object == nullptr) return;
  MatrixRecord applied = matrix;
  if ((object->flags & 1) != 0) {
    // Keep the object's own size; take the key's turn and place.
    MatrixRecord own;
    object->GetMatrix(own);
    AnimTurnAndPlaceWithScale(matrix, own, applied);
  }
  object->SetMatrix(applied);
}

void MAKeyObj::Interpolate(int count, MAKeyInfo* const* keys, const double* weights) {
  // At most four keys may be blended; a larger count is a fatal error.
  ENG_FATAL_IF(count > 4);
  double y = 0, x = 0, z = 0, accumulated = 0;
  PointRecord scale{0, 0, 0}, place{0, 0, 0};
  for (int i = 0; i < count; ++i) {
    const double w = weights[i];
    if (keys[i] == nullptr || w == 0.0) continue;
    double ky, kx, kz;
    PointRecord s, t;
    MUtilDecomposeMatrix(static_cast<MAKeyObj*>(keys[i])->matrix, ky, kx, kz, s, t);
    // Angles go through the rotation accumulator with its running total in `accumulated`, while
    // scale and place are plain weighted sums.
    MUtilAccumulateRotation(y, x, z, accumulated, ky, kx, kz, w);
    scale.x += w * s.x;
    scale.y += w * s.y;
    scale.z += w * s.z;
    place.x += w * t.x;
    place.y += w * t.y;
    place.z += w * t.z;
  }
  // The composed matrix replaces the key's matrix outright, so the key's earlier matrix plays no
  // part.
  MUtilComposeMatrix(y, x, z, scale, place, nullptr, matrix);
}

void MAKeyObj::WriteTo(QFile* file, int* sizeOut, int, const int*) {
  if (sizeOut != nullptr) {
    *sizeOut = kRecordSize;
    return;
  }
  // The record is 156 bytes: the size, the header, the matrix, a trailing count of 4 and four
  // reserved zero bytes.
  file->WriteInt(kRecordSize);
  WriteHeader(*file);
  file->WriteMatrix(matrix);
  file->WriteInt(4);
  file->WriteInt(0);
}

int MAKeyObj::ReadFrom(QFile& file) {
  const std::int64_t start = file.ReadPosition();
  std::int32_t size = 0;
  if (!ReadSize(file, size, 4 + kHeaderSize + 132) || !ReadHeader(file, size, start)) return 0;
  // The matrix and the trailing count must still fit in what is left of the record.
  if (LeftOf(file, start, size) < 132) {
    EngRecordLoadFailure("animation key: the matrix does not fit the record");
    return 0;
  }
  file.ReadMatrix(matrix);
  std::int32_t trailing = 0;
  file.ReadInt(trailing);
  // The reserved field is read and dropped when the count covers it; SkipRest skips anything
  // beyond it.
  if (trailing >= 4 && LeftOf(file, start, size) >= 4) {
    std::int32_t reserved = 0;
    file.ReadInt(reserved);
    trailing -= 4;
  }
  return SkipRest(file, start, size, trailing) ? size : 0;
}

// Scales the matrix uniformly on all three axes, writing the result back into the same matrix.
void MAKeyObj::ScaleBy(double factor) { MUtilScaleAfter(matrix, factor, factor, factor, matrix); }

// ---- pose ---------------------------------------------------------------------------------

MAKeyInfo* MAKeyPose::Clone() const {
  auto* key = NewKeyOrFail<MAKeyPose>();
  if (key == nullptr) return nullptr;
  key->CopyBaseFrom(*this);
  key->pose.CopyFrom(pose);
  // CopyFrom reports failure only through the engine context, so the half-made copy is deleted
  // here.
  if (EngContext().failState != kEngFailNone) {
    delete key;
    EngRecordFailure(kEngReasonOutOfMemory);
    return nullptr;
  }
  return key;
}

void MAKeyPose::CaptureFrom(MDocObj* scene, AnimView*, const char*) {
  MBoneObj* figure = AnimSelectedFigure(scene);
  // A pose track on objects without a figure (a damaged file) keeps its key.
  if (EngContext().failState != kEngFailNone || figure == nullptr) return;
  // The pose is cleared only once a figure has been found.
  pose.Clear();
  figure->GetPose(pose);
}

void MAKeyPose::ApplyTo(MDocObj* scene, AnimView*) {
  MBoneObj* figure = AnimSelectedFigure(scene);
  // The pose is applied through the figure's parent, so a figure without a parent is skipped.
  if (EngContext().failState != kEngFailNone || figure == nullptr || figure->GetParent() == nullptr) return;
  scene->ApplyPoseToSelection(pose, figure->GetParent(), 0);
}

void MAKeyPose::Interpolate(int count, MAKeyInfo* const* keys, const double* weights) {
  // The blend takes the skeleton of its keys.
  for (int i = 0; i < count; ++i)
    if (keys[i] != nullptr && weights[i] != 0.0) {
      const MPose& first = static_cast<MAKeyPose*>(keys[i])->pose;
      // Only an empty pose takes the skeleton, copied from the first contributing key; a pose that
      // already has bones keeps them.
      if (pose.BoneCount() == 0) {
        pose.CopyFrom(first);
        if (EngContext().failState != kEngFailNone) return;
      }
      break;
    }
  // The values are zeroed, then each key is added with its weight; `sum` is the total weight added
  // before that key and is passed to AddWeighted.
  pose.SetZero();
  double sum = 0;
  for (int i = 0; i < count; ++i) {
    if (keys[i] == nullptr || weights[i] == 0.0) continue;
    pose.AddWeighted(static_cast<MAKeyPose*>(keys[i])->pose, weights[i], sum);
    sum += weights[i];
  }
  // With four keys, k1 and k2 are the keys the frame lies between, and they are passed on to
  // KeepUnchangedAddValues.
  if (count == 4 && keys[1] != nullptr && keys[2] != nullptr)
    pose.KeepUnchangedAddValues(static_cast<MAKeyPose*>(keys[1])->pose, static_cast<MAKeyPose*>(keys[2])->pose);
}

void MAKeyPose::WriteTo(QFile* file, int* sizeOut, int, const int* context) {
  // The pose reports its own size first. The 24 extra bytes are 4 size + 16 header + 4 trailing
  // count.
  int n = 0;
  pose.WriteTo(nullptr, &n, 0, nullptr);
  if (sizeOut != nullptr) {
    *sizeOut = 24 + n;
    return;
  }
  file->WriteInt(24 + n);
  WriteHeader(*file);
  pose.WriteTo(file, nullptr, n, context);
  file->WriteInt(0);
}

int MAKeyPose::ReadFrom(QFile& file) {
  const std::int64_t start = file.ReadPosition();
  std::int32_t size = 0;
  if (!ReadSize(file, size, 4 + kHeaderSize + 4) || !ReadHeader(file, size, start)) return 0;
  // The pose reads its own bytes, and its failures show only in the engine context.
  pose.ReadFrom(file);
  if (EngContext().failState != kEngFailNone) return 0;
  // The trailing count must still fit after the pose.
  if (LeftOf(file, start, size) < 4) {
    EngRecordLoadFailure("animation key: the pose does not fit the record");
    return 0;
  }
  std::int32_t trailing = 0;
  file.ReadInt(trailing);
  return SkipRest(file, start, size, trailing) ? size : 0;
}

int MAKeyPose::IsCompatible(MAKeyInfo* other) {
  // `other` must be a pose key, since it is cast without a check. The keys match when their pose
  // headers are equal.
  return PoseHeaderEqual(pose.GetHeader(), static_cast<MAKeyPose*>(other)->pose.GetHeader()) ? 1 : 0;
}

// ---- morph weights ------------------------------------------------------------------------

namespace {

void CopyText256(char (&to)[256], const char* from) {
  // Copies at most 255 characters and always terminates, so a longer name is cut to 255.
  std::strncpy(to, from, 255);
  to[255] = 0;
}

bool HasText(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

}  // namespace

bool MAKeyMorph::AddEntry(const char* name, double weight) {
  auto* entry = new (std::nothrow) MorphWeight();
  // The entry belongs to `entries` only once Add succeeds; otherwise it is deleted here.
  if (entry == nullptr || !entries.Add(entry)) {
    delete entry;
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  CopyText256(entry->name, name);
  entry->weight = weight;
  return true;
}

void MAKeyMorph::ClearEntries() {
  // Entries are owned, so each one is deleted before the array is emptied.
  for (int i = 0; i < entries.count; ++i) delete Entry(i);
  entries.RemoveAll();
}

MAKeyInfo* MAKeyMorph::Clone() const {
  auto* key = NewKeyOrFail<MAKeyMorph>();
  if (key == nullptr) return nullptr;
  key->CopyBaseFrom(*this);
  // Copies the whole path buffer, then each entry through AddEntry. On failure, deleting the
  // half-made key frees the entries already copied, since its destructor clears them.
  std::memcpy(key->path, path, sizeof path);
  for (int i = 0; i < entries.count; ++i)
    if (!key->AddEntry(Entry(i)->name, Entry(i)->weight)) {
      delete key;
      return nullptr;
    }
  return key;
}

void MAKeyMorph::CaptureFrom(MDocObj* scene, AnimView*, const char* objectPath) {
  CopyText256(path, objectPath);
  // The old entries are cleared first, so a capture replaces the list rather than adding to it.
  ClearEntries();
  PtrArray names;
  scene->ListObjectMorphNames(path, names);
  // Stops at the first recorded failure; a listed name without a target is fatal.
  for (int i = 0; i < names.count && EngContext().failState == kEngFailNone; ++i) {
    const char* name = static_cast<const char*>(names[i]);
    MMorphTgt* target = scene->FindMorphTarget(path, name);
    ENG_FATAL_IF(target == nullptr);
    if (!AddEntry(name, target->GetWeight())) return;
  }
}

void MAKeyMorph::ApplyTo(MDocObj* scene, AnimView*) {
  // A key without weights resets the object's morphs, except for paths that contain the folder
  // text tested here.
  if (entries.count == 0) {
    if (!HasText(path, "/tamarik/tool/")) scene->ResetObjectMorphs(path, 1);
    return;
  }
  PtrArray names;
  DoubleArray weights;
  for (int i = 0; i < entries.count; ++i) {
    // Names and weights are built as parallel arrays, in entry order, for one call to the scene.
    if (!names.Add(Entry(i)->name) || !weights.Add(Entry(i)->weight)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
  scene->SetObjectMorphWeights(path, &names, &weights, 1, "", 0.0, false);
}

// The blend is a union by name, so a morph present in only some keys gets only their weighted
// values. Weights 0.25 and 0.75 over values 1.0 and 0.6 give 0.25 + 0.45 = 0.7. The path is taken
// from the last contributing key.
void MAKeyMorph::Interpolate(int count, MAKeyInfo* const* keys, const double* weights) {
  for (int i = 0; i < count; ++i) {
    const double w = weights[i];
    if (keys[i] == nullptr || w == 0.0) continue;
    const auto* key = static_cast<MAKeyMorph*>(keys[i]);
    std::memcpy(path, key->path, sizeof path);
    for (int e = 0; e < key->entries.count; ++e) {
      const MorphWeight* source = key->Entry(e);
      MorphWeight* same = nullptr;
      // A linear search by name, comparing up to the full 256-byte buffer.
      for (int k = 0; k < entries.count && same == nullptr; ++k)
        if (std::strncmp(Entry(k)->name, source->name, 256) == 0) same = Entry(k);
      if (same != nullptr)
        same->weight += w * source->weight;
      else if (!AddEntry(source->name, w * source->weight))
        return;
    }
  }
}

void MAKeyMorph::WriteTo(QFile* file, int* sizeOut, int, const int*) {
  // 284 = 4 size + 16 header + 256 path + 4 count + 4 trailing count. Each entry adds a 256-byte
  // name and an 8-byte weight, so two entries make 812.
  const int size = 284 + 264 * entries.count;
  if (sizeOut != nullptr) {
    *sizeOut = size;
    return;
  }
  file->WriteInt(size);
  WriteHeader(*file);
  file->Write(path, sizeof path);
  file->WriteInt(entries.count);
  for (int i = 0; i < entries.count; ++i) {
    file->Write(Entry(i)->name, 256);
    file->WriteDouble(Entry(i)->weight);
  }
  file->WriteInt(0);
}

int MAKeyMorph::ReadFrom(QFile& file) {
  const std::int64_t start = file.ReadPosition();
  std::int32_t size = 0;
  // The minimum is the size, the header, the path, the count and the trailing count, with no
  // entries.
  if (!ReadSize(file, size, 4 + kHeaderSize + 264) || !ReadHeader(file, size, start)) return 0;
  if (LeftOf(file, start, size) < 264) {
    EngRecordLoadFailure("animation key: the object path does not fit the record");
    return 0;
  }
  file.ReadName(path);
  std::int32_t count = 0;
  file.ReadInt(count);
  if (!EngCheckNotTruncated(file, kWhatKey)) return 0;
  // Each entry needs 264 bytes and 4 bytes must stay for the trailing count. With 532 bytes left,
  // (532 - 4) / 264 allows 2 entries.
  if (count < 0 || count > (LeftOf(file, start, size) - 4) / 264) {
    EngRecordLoadFailure("animation key: the morph weights do not fit the record");
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    MorphWeight entry{};
    file.ReadName(entry.name);
    file.ReadDouble(entry.weight);
    // Entries are appended to whatever the key already holds.
    if (!AddEntry(entry.name, entry.weight)) return 0;
  }
  std::int32_t trailing = 0;
  file.ReadInt(trailing);
  return SkipRest(file, start, size, trailing) ? size : 0;
}

int MAKeyMorph::IsCompatible(MAKeyInfo* other) {
  // `other` must be a morph key. The answer is whatever the object-path match gives for the two
  // paths.
  return AnimMatchObjectPath(path, static_cast<MAKeyMorph*>(other)->path);
}

void MAKeyMorph::SetObjectPath(const char* text) { CopyText256(path, text); }

void MAKeyMorph::MergeInto(MAKeyInfo* otherKey) {
  // Acts only when this key's path contains the face folder text, and only when each entry name of
  // the other key contains "eyemove_". The other key then receives this key's entries whose names
  // lack "eyemove_".
  if (!HasText(path, "/tamarik/human/face/")) return;
  auto* other = static_cast<MAKeyMorph*>(otherKey);
  for (int i = 0; i < other->entries.count; ++i)
    if (!HasText(other->Entry(i)->name, "eyemove_")) return;
  for (int i = 0; i < entries.count; ++i) {
    const MorphWeight* e = Entry(i);
    if (HasText(e->name, "eyemove_")) continue;
    if (!other->AddEntry(e->name, e->weight)) return;
    // Each entry is appended first, then moved to `at` by shifting the entries from `at` onward up
    // one slot.
    void* added = other->entries[other->entries.count - 1];
    int at = other->entries.count - 1;
    // Names with "skinbase_" go to the front. Names with "eyeball_" go just after the first
    // "skinbase_" entry, or to the front when there is none, and all others stay at the end.
    if (HasText(e->name, "skinbase_")) {
      at = 0;
    } else if (HasText(e->name, "eyeball_")) {
      at = 0;
      // The search stops before the last slot, which holds the entry just appended.
      for (int k = 0; k < other->entries.count - 1; ++k)
        if (HasText(other->Entry(k)->name, "skinbase_")) {
          at = k + 1;
          break;
        }
    }
    for (int k = other->entries.count - 1; k > at; --k) other->entries[k] = other->entries[k - 1];
    other->entries[at] = added;
  }
}

}  // namespace engine
