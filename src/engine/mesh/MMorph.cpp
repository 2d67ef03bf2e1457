// Morphs and morph targets: values, names, entries, own materials, copies
// and the morph's frame.
#include "engine/mesh/MMorph.h"

#include <cstring>
#include <utility>

#include "engine/core/EngMath.h"
#include "engine/mesh/MShader.h"
#include "engine/mesh/MVertex.h"

namespace engine {
namespace {

// Records out-of-memory only while no failure is recorded, so the first recorded reason is kept.
void RecordOutOfMemoryOnce() {
  if (EngContext().failState == kEngFailNone) EngRecordFailure(kEngReasonOutOfMemory);
}

// A copy of `source` without holder, or null (failure recorded).
MShader* CopyOfShader(const MShader* source) {
  // nothrow allocation turns a failed allocation into a recorded failure and a null return.
  MShader* copy = new (std::nothrow) MShader();
  if (copy == nullptr) {
    RecordOutOfMemoryOnce();
    return nullptr;
  }
  source->AssignTo(copy);
  return copy;
}

// The own material of a morph or a target: `held` gives up what it owns and
// takes a copy of `source` (none for none, or when the copy fails). The copy
// is made first, so `source` may be the held material itself.
void ReplaceShader(MShader*& held, const MShader* source) {
  MShader* copy = source != nullptr ? CopyOfShader(source) : nullptr;
  delete held;
  held = copy;
}

}  // namespace

// The field is zeroed and at most kNameSize - 1 characters are copied, so it always ends in a
// terminator; longer text is cut and null text leaves it empty.
void CopyNameField(char (&field)[MMorph::kNameSize], const char* text) {
  std::memset(field, 0, sizeof field);
  if (text != nullptr) std::strncpy(field, text, sizeof field - 1);
}

// ---- MMorph --------------------------------------------------------------------

MMorph::MMorph() {
  std::memset(name, 0, sizeof name);
  bounds = BoundsRecord{0, 0, 0, 0, 0, 0, 1};
  MUtilIdentity(frame);
  MUtilIdentity(frameInverse);
  MUtilIdentity(savedFrame);
}

MMorph::~MMorph() { delete shader; }

// Keeps the sign already stored and sets the magnitude: with value -3, SetValue(5) gives -5, and
// with value 3 it gives 5.
void MMorph::SetValue(int n) { value = value < 0 ? -n : n; }

// Stores the sign in value itself, negating GetValue's result when flag is nonzero.
void MMorph::SetSignFlag(unsigned char flag) {
  const std::int32_t magnitude = GetValue();
  value = flag != 0 ? -magnitude : magnitude;
}

void MMorph::SetName(const char* text) { CopyNameField(name, text); }

// Null text never matches, and the match must be exact.
bool MMorph::HasName(const char* text) const { return text != nullptr && std::strcmp(name, text) == 0; }

void MMorph::AddEntry(int targetIndex, MVertex* vertex, const PointRecord& base) {
  // The new entry starts with a zero vector, -1 and 0 in its last fields; when Add fails, the
  // entry is dropped and out-of-memory is recorded.
  const MorphVertexEntry entry{targetIndex, vertex, {0, 0, 0}, base, -1, 0};
  if (!entries.Add(entry)) RecordOutOfMemoryOnce();
}

// Any out pointer may be null to skip that field; i is not range-checked here.
void MMorph::GetEntry(int i, int* targetIndex, MVertex** vertex, PointRecord* base) const {
  const MorphVertexEntry& entry = entries[i];
  if (targetIndex != nullptr) *targetIndex = entry.targetIndex;
  if (vertex != nullptr) *vertex = entry.vertex;
  if (base != nullptr) *base = entry.basePosition;
}

void MMorph::SetEntry(int i, int targetIndex, MVertex* vertex, const PointRecord& base) {
  MorphVertexEntry& entry = entries[i];
  entry.targetIndex = targetIndex;
  entry.vertex = vertex;
  entry.basePosition = base;
}

void MMorph::CreateOwnShader(const MShader* source) { ReplaceShader(shader, source); }

// Entries are appended to whatever the target already holds. When an Add fails, the copy stops
// there, leaving value, material, frames and texture offsets uncopied.
void MMorph::CopyTo(MMorph* target) const {
  CopyHeaderTo(target);
  std::memcpy(target->name, name, sizeof name);
  target->bounds = bounds;
  for (int i = 0; i < entries.count; ++i) {
    if (!target->entries.Add(entries[i])) {
      RecordOutOfMemoryOnce();
      return;
    }
  }
  target->value = value;
  // The target's own material is deleted and replaced by a copy, or cleared when this morph has
  // none.
  ReplaceShader(target->shader, shader);
  target->frame = frame;
  target->frameInverse = frameInverse;
  target->savedFrame = savedFrame;
  target->textureOffsetU = textureOffsetU;
  target->textureOffsetV = textureOffsetV;
  target->savedTextureOffsetU = savedTextureOffsetU;
  target->savedTextureOffsetV = savedTextureOffsetV;
}

MMorph* MMorph::Clone() {
  MMorph* clone = CloneElementOrNull();
  // The clone's index is set to -1.
  if (clone != nullptr) clone->index = -1;
  return clone;
}

void MMorph::RemapToCopies() {
  for (int i = 0; i < entries.count; ++i) {
    MorphVertexEntry& entry = entries[i];
    // Only live vertices are copied with a mesh: a removed one's copy link
    // is whatever an earlier copy left there.
    entry.vertex = MItemIsLive(entry.vertex) ? entry.vertex->Copy() : nullptr;
  }
}

// t is multiplied with the current frame, t first. frameInverse is not updated, so UpdateInverse
// must follow before inverse transforms are used.
void MMorph::AppendTransform(const MatrixRecord& t) {
  MatrixRecord combined;
  MUtilMultiply(t, frame, combined);
  frame = combined;
}

void MMorph::UpdateInverse() { MUtilInvert(frame, frameInverse); }

void MMorph::TransformPoint(const PointRecord& in, PointRecord& out) const {
  // The input is copied first, so in and out may be the same object; the same holds for the three
  // transforms below.
  const PointRecord p = in;
  MUtilTransformPoint(frame, p, out);
}

void MMorph::InverseTransformPoint(const PointRecord& in, PointRecord& out) const {
  const PointRecord p = in;
  MUtilTransformPoint(frameInverse, p, out);
}

void MMorph::TransformVector(const PointRecord& in, PointRecord& out) const {
  const PointRecord v = in;
  MUtilTransformVector(frame, v, out);
}

void MMorph::InverseTransformVector(const PointRecord& in, PointRecord& out) const {
  const PointRecord v = in;
  MUtilTransformVector(frameInverse, v, out);
}

void MMorph::SaveTransform() {
  savedFrame = frame;
  savedTextureOffsetU = textureOffsetU;
  savedTextureOffsetV = textureOffsetV;
}

// Swapping twice brings back the frame and offsets that were in place before.
void MMorph::SwapSavedTransform() {
  std::swap(frame, savedFrame);
  std::swap(textureOffsetU, savedTextureOffsetU);
  std::swap(textureOffsetV, savedTextureOffsetV);
}

// ---- MMorphTgt -----------------------------------------------------------------

MMorphTgt::MMorphTgt() {
  std::memset(groupName, 0, sizeof groupName);
  std::memset(targetName, 0, sizeof targetName);
}

MMorphTgt::~MMorphTgt() { delete shader; }

void MMorphTgt::SetTargetName(const char* text) { CopyNameField(targetName, text); }

void MMorphTgt::SetGroupName(const char* text) { CopyNameField(groupName, text); }

// Copies strlen + 1 bytes, terminator included, so the buffer must hold that many.
void MMorphTgt::GetTargetName(char* buffer) const { std::memcpy(buffer, targetName, std::strlen(targetName) + 1); }

void MMorphTgt::GetGroupName(char* buffer) const { std::memcpy(buffer, groupName, std::strlen(groupName) + 1); }

// Clears, then adds n zero vectors, so n of zero or less leaves it empty; when an Add fails, the
// list is emptied and out-of-memory is recorded.
void MMorphTgt::SetVectorCount(int n) {
  vectors.RemoveAll();
  for (int i = 0; i < n; ++i) {
    if (!vectors.Add(PointRecord{0, 0, 0})) {
      vectors.RemoveAll();
      RecordOutOfMemoryOnce();
      return;
    }
  }
}

void MMorphTgt::SetVector(int i, const PointRecord& v) {
  // SetVector stops fatally on an out-of-range index, while GetVector below does no check.
  ENG_FATAL_IF(i < 0 || i >= vectors.count);
  vectors[i] = v;
}

void MMorphTgt::GetVector(PointRecord& out, int i) const { out = vectors[i]; }

void MMorphTgt::CreateOwnShader(const MShader* source) { ReplaceShader(shader, source); }

// Vectors are appended to the target's existing ones. When an Add fails, the material, weight,
// flags and offsets are left uncopied.
void MMorphTgt::CopyTo(MMorphTgt* target) const {
  CopyHeaderTo(target);
  std::memcpy(target->groupName, groupName, sizeof groupName);
  std::memcpy(target->targetName, targetName, sizeof targetName);
  for (int i = 0; i < vectors.count; ++i) {
    if (!target->vectors.Add(vectors[i])) {
      RecordOutOfMemoryOnce();
      return;
    }
  }
  ReplaceShader(target->shader, shader);
  target->weight = weight;
  target->flags = flags;
  target->textureOffsetU = textureOffsetU;
  target->textureOffsetV = textureOffsetV;
}

// Unlike MMorph::Clone, the clone's index is left as copied.
MMorphTgt* MMorphTgt::Clone() { return CloneElementOrNull(); }

}  // namespace engine
