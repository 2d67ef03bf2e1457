/*
 * Keeps a pose's additions in five engine arrays: four parallel entry lists (key, reference joint,
 * vector, weight) that grow together through AppendEntry so they stay of equal length, and a ratio
 * list. WriteTo writes entries with non-negative keys first, then a sized block that holds the
 * ratios, skeleton kind, extra index and negative-key entries. ReadFrom reads that layout back. It
 * checks each count against the file or the block before reading and skips block bytes it does not
 * know.
 */
#include "engine/figure/MAddPose.h"

#include <string>

#include "engine/core/CRGlobalM.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"

namespace engine {

namespace {

constexpr int kInitialCapacity = 5;

// Besides emptying, sets both capacity fields back to kInitialCapacity, as a freshly constructed
// list has.
template <class A>
void Empty(A& array) {
  array.RemoveAll();
  array.capacity = kInitialCapacity;
  array.initialCapacity = kInitialCapacity;
}

void RecordOutOfMemory() { EngRecordFailure(kEngReasonOutOfMemory); }

// The fixed part of the record before the first entries, and the block's
// fields after the ratios.
constexpr std::int64_t kHeadSize = 44;

// The largest bone length ratio a record may hold.
constexpr double kMaxLengthRatio = 1000.0;

}  // namespace

MAddPose::MAddPose()
    : entryKeys(kInitialCapacity),
      entryVertices(kInitialCapacity),
      entryVectors(kInitialCapacity),
      entryWeights(kInitialCapacity),
      ratios(kInitialCapacity) {}

void MAddPose::Reset(bool full) {
  if (full) {
    reservedWord = 1;
    flags = 0;
    offsetVertex = -1;
    skeletonKind = -1;
    extraIndex = -1;
  }
  offsetVector = {0, 0, 0};
  Empty(entryKeys);
  Empty(entryVertices);
  Empty(entryVectors);
  Empty(entryWeights);
  Empty(ratios);
}

bool MAddPose::AppendEntry(int key, int vertex, const PointRecord& vector, double weight) {
  // Grow all four first, so that a failure leaves them of equal length.
  if (!entryKeys.Add(key)) return false;
  // When a later Add fails, the key list gives back its new entry and the vertex and vector lists
  // are cut to the same count; the weight list's Add either was the failing one or never ran, so
  // it already holds n.
  if (!entryVertices.Add(vertex) || !entryVectors.Add(vector) || !entryWeights.Add(weight)) {
    const int n = entryKeys.count - 1;
    entryKeys.count = n;
    if (entryVertices.count > n) entryVertices.count = n;
    if (entryVectors.count > n) entryVectors.count = n;
    return false;
  }
  return true;
}

void MAddPose::CopyFrom(const MAddPose& source) {
  // Copying into itself would first empty the very lists it reads from, hence the early return.
  if (&source == this) return;
  Reset(true);
  reservedWord = source.reservedWord;
  flags = source.flags;
  offsetVertex = source.offsetVertex;
  skeletonKind = source.skeletonKind;
  offsetVector = source.offsetVector;
  for (int i = 0; i < source.entryKeys.count; ++i) {
    if (!AppendEntry(source.entryKeys[i], source.entryVertices[i], source.entryVectors[i],
                     source.entryWeights[i])) {
      RecordOutOfMemory();
      return;
    }
  }
  for (int i = 0; i < source.ratios.count; ++i) {
    if (!ratios.Add(source.ratios[i])) {
      RecordOutOfMemory();
      return;
    }
  }
}

void MAddPose::GetOffset(int* flagWord, int* vertex, PointRecord* vector) const {
  if (flagWord != nullptr) *flagWord = flags;
  if (vertex != nullptr) *vertex = offsetVertex;
  if (vector != nullptr) *vector = offsetVector;
}

void MAddPose::SetOffset(int flagWord, int vertex, const PointRecord& vector) {
  flags = flagWord;
  offsetVertex = vertex;
  offsetVector = vector;
}

void MAddPose::SetEnabled(bool enabled) {
  if (enabled)
    flags |= 1;
  else
    flags &= ~1;
}

DoubleArray& MAddPose::GetRatioList(DoubleArray* out) {
  // Passing the own list as `out` skips the copy, since emptying it first would lose the values.
  if (out != nullptr && out != &ratios) {
    out->RemoveAll();
    for (int i = 0; i < ratios.count; ++i) {
      if (!out->Add(ratios[i])) {
        RecordOutOfMemory();
        break;
      }
    }
  }
  return ratios;
}

void MAddPose::SetRatioList(const DoubleArray& values) {
  if (&values == &ratios) return;
  Empty(ratios);
  for (int i = 0; i < values.count; ++i) {
    if (!ratios.Add(values[i])) {
      RecordOutOfMemory();
      return;
    }
  }
}

void MAddPose::ResizeRatioList(int n) {
  // Any other count discards every existing ratio rather than keeping a prefix: three ratios
  // resized to 5 become five values of 1.0.
  if (n == ratios.count) return;
  Empty(ratios);
  for (int i = 0; i < n; ++i) {
    if (!ratios.Add(1.0)) {
      RecordOutOfMemory();
      return;
    }
  }
}

int MAddPose::FindEntry(int key, int vertex) const {
  for (int i = 0; i < entryKeys.count; ++i)
    if (entryKeys[i] == key && entryVertices[i] == vertex) return i;
  return -1;
}

int MAddPose::AddEntry(int firstJoint, int bone, int vertex) {
  const int key = KeyOf(firstJoint, bone);
  // Only a non-negative key is checked for duplicates, and against keys alone: a pair or bone pin
  // is refused whatever its reference joint, while world pins (KeyOf(-1, -1) = -1) may repeat. For
  // example, KeyOf(3, 9) gives 200003.
  if (key >= 0) {
    for (int i = 0; i < entryKeys.count; ++i)
      if (entryKeys[i] == key) return 1;
  }
  if (!AppendEntry(key, vertex, {0, 0, 0}, 1.0)) {
    RecordOutOfMemory();
    return 1;
  }
  return 0;
}

void MAddPose::RemoveEntry(int index) {
  ENG_FATAL_IF(index < 0 || index >= entryKeys.count);
  // Later entries move down one place in each of the four lists, so every index above `index`
  // drops by one.
  auto shift = [index](auto& array) {
    for (int i = index; i + 1 < array.count; ++i) array[i] = array[i + 1];
    --array.count;
  };
  shift(entryKeys);
  shift(entryVertices);
  shift(entryVectors);
  shift(entryWeights);
}

void MAddPose::GetEntry(int index, int* firstJoint, int* bone, int* vertex, PointRecord* vector,
                        double* weight) const {
  // Decodes the key back: 200007 gives first joint 7 and bone -1, 12 gives first joint -1 and bone
  // 12, and a negative key gives first joint -1 and that negative value as the bone.
  const int key = entryKeys[index];
  if (firstJoint != nullptr) *firstJoint = key >= kPairKeyBase ? key - kPairKeyBase : -1;
  if (bone != nullptr) *bone = key >= kPairKeyBase ? -1 : key;
  if (vertex != nullptr) *vertex = entryVertices[index];
  if (vector != nullptr) *vector = entryVectors[index];
  if (weight != nullptr) *weight = entryWeights[index];
}

void MAddPose::SetEntry(int index, int firstJoint, int bone, int vertex, const PointRecord& vector,
                        double weight) {
  entryKeys[index] = KeyOf(firstJoint, bone);
  entryVertices[index] = vertex;
  entryVectors[index] = vector;
  entryWeights[index] = weight;
}

void MAddPose::WriteTo(QFile* file, int* size, int leading, const int* pair) const {
  int positive = 0, negative = 0;
  for (int i = 0; i < entryKeys.count; ++i) (entryKeys[i] >= 0 ? positive : negative) += 1;
  // Two non-negative entries, three ratios and one negative entry give 44 + 80 + 4 + (16 + 24 +
  // 40) = 208. The 16 bytes are the block's ratio count, skeleton kind, extra index and world-pin
  // count.
  const int blockSize = 16 + 8 * ratios.count + kEntrySize * negative;
  if (size != nullptr) {
    *size = static_cast<int>(kHeadSize) + kEntrySize * positive + 4 + blockSize;
    return;
  }
  auto writeEntries = [&](bool positiveKeys) {
    for (int i = 0; i < entryKeys.count; ++i) {
      if ((entryKeys[i] >= 0) != positiveKeys) continue;
      file->WriteInt(entryKeys[i]);
      file->WriteInt(entryVertices[i]);
      file->WritePoint(entryVectors[i]);
      file->WriteDouble(entryWeights[i]);
    }
  };
  file->WriteInt(leading);
  file->WriteInt(reservedWord);
  // With `pair` given, its second value goes out in place of the flags and its first in place of
  // the skeleton kind; the object's own values stay as they are.
  file->WriteInt(pair != nullptr ? pair[1] : flags);
  file->WriteInt(offsetVertex);
  file->WritePoint(offsetVector);
  file->WriteInt(positive);
  writeEntries(true);
  file->WriteInt(blockSize);
  file->WriteInt(ratios.count);
  for (int i = 0; i < ratios.count; ++i) file->WriteDouble(ratios[i]);
  file->WriteInt(pair != nullptr ? pair[0] : skeletonKind);
  file->WriteInt(extraIndex);
  file->WriteInt(negative);
  writeEntries(false);
}

bool MAddPose::ReadEntries(QFile& file, int count) {
  for (int i = 0; i < count; ++i) {
    std::int32_t key = 0, vertex = 0;
    PointRecord vector;
    double weight = 0;
    file.ReadInt(key);
    file.ReadInt(vertex);
    file.ReadPoint(vector);
    file.ReadDouble(weight);
    if (!AppendEntry(key, vertex, vector, weight)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
  }
  return true;
}

int MAddPose::ReadFrom(QFile& file) {
  static const char* const kWhat = "pose additions";
  std::int32_t leading = 0, value = 0;
  // Every early return below still answers this leading int, and entries or ratios appended before
  // the failure stay in the lists.
  file.ReadInt(leading);
  file.ReadInt(value);
  reservedWord = value;
  file.ReadInt(value);
  flags = value;
  file.ReadInt(value);
  offsetVertex = value;
  file.ReadPoint(offsetVector);
  std::int32_t count = 0;
  file.ReadInt(count);
  // The count is checked against what the file still holds before any entry is read, so a damaged
  // count cannot drive a long run of reads.
  if (!file.HasRecords(count, kEntrySize)) {
    EngRecordLoadFailure(std::string(kWhat) + ": an entry count reaches beyond the file");
    return leading;
  }
  if (!ReadEntries(file, count)) return leading;
  std::int32_t block = 0;
  file.ReadInt(block);
  if (!EngCheckNotTruncated(file, kWhat)) return leading;
  if (block < 0 || !file.HasBytes(block)) {
    EngRecordLoadFailure(std::string(kWhat) + ": the block size reaches beyond the file");
    return leading;
  }
  // Each member is read only when the block still holds it whole; what is
  // left of the block is skipped, never a negative amount.
  std::int64_t left = block;
  // A block too short for a member leaves that member at its current value. For example, a 4-byte
  // block with ratio count 0 leaves the skeleton kind, extra index and world pins untouched.
  if (left >= 4) {
    file.ReadInt(count);
    left -= 4;
    // Limiting the count to left / 8 keeps 8 * count within the block, so `left` cannot turn
    // negative after the subtraction below.
    if (count < 0 || count > left / 8) {
      EngRecordLoadFailure(std::string(kWhat) + ": the ratio count exceeds its block");
      return leading;
    }
    for (int i = 0; i < count; ++i) {
      double ratio = 0;
      file.ReadDouble(ratio);
      // A bone's current length over its rest length: never negative, and
      // a bone a thousand times its length is damage, not a pose.
      if (!(ratio >= 0.0 && ratio <= kMaxLengthRatio)) {
        EngRecordLoadFailure(std::string(kWhat) + ": a bone length ratio out of range");
        return leading;
      }
      if (!ratios.Add(ratio)) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return leading;
      }
    }
    left -= 8 * static_cast<std::int64_t>(count);
  }
  if (left >= 4) {
    file.ReadInt(value);
    skeletonKind = value;
    left -= 4;
  }
  if (left >= 4) {
    file.ReadInt(value);
    extraIndex = value;
    left -= 4;
  }
  if (left >= 4) {
    file.ReadInt(count);
    left -= 4;
    if (count < 0 || count > left / kEntrySize) {
      EngRecordLoadFailure(std::string(kWhat) + ": the world pin count exceeds its block");
      return leading;
    }
    if (!ReadEntries(file, count)) return leading;
    left -= static_cast<std::int64_t>(kEntrySize) * count;
  }
  // Block bytes past the members read here are skipped, so the file position ends at the block's
  // end.
  if (!EngSkipRecordBytes(file, left, kWhat)) return leading;
  EngCheckNotTruncated(file, kWhat);
  return leading;
}

void MAddPose::ScaleBy(double factor) {
  // The offset vector scales only when an offset joint is set; every entry vector scales, while
  // weights and ratios do not.
  if (offsetVertex >= 0) offsetVector = {offsetVector.x * factor, offsetVector.y * factor, offsetVector.z * factor};
  for (int i = 0; i < entryVectors.count; ++i) {
    PointRecord& v = entryVectors[i];
    v = {v.x * factor, v.y * factor, v.z * factor};
  }
}

bool MAddPose::IsBoneFlagged(int bone) const {
  if (skeletonKind < 0) return false;
  return EngGlobalM().IsBoneFlagged(skeletonKind, bone);
}

}  // namespace engine
