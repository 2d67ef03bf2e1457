// The figure record: the mesh record, then the rig kind, the skin flag, the
// skin records, the rest positions and the bone records, and in the newer
// formats a sized block with the pose additions and the carried block.
#include <string>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"
#include "engine/figure/MBoneObj.h"

namespace engine {

namespace {

constexpr const char* kWhat = "figure";
constexpr std::int64_t kBoneRecordSize = 212;

bool IsNewFormat() { return EngContext().formatVersion < -4; }

bool OddAndPositive(std::int32_t value) { return value > 0 && (value & 1) != 0; }

bool CountFits(QFile& file, std::int32_t count, std::int64_t minimumSize, const char* what) {
  if (file.HasRecords(count, minimumSize)) return true;
  EngRecordLoadFailure(std::string(kWhat) + ": the " + what + " count reaches beyond the file");
  return false;
}

// ---- the steps of reading a figure record -------------------------------------------------

// A fresh empty array of that capacity in place of the old one; false
// with out of memory recorded, the old one kept.
template <class A>
bool Renew(A*& array, int capacity) {
  A* fresh = NewFigureArray<A>(capacity);
  if (fresh == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  DeleteFigureArray(array);
  array = fresh;
  return true;
}

// Each array is made at its size at once, not grown record by record.
template <class A>
bool Reserve(A& array, std::int32_t count) {
  if (array.Reserve(count)) return true;
  EngRecordFailure(kEngReasonOutOfMemory);
  return false;
}

// The skin records: each at most four influences (bone, weight,
// parameter) and its lock flag.
bool ReadSkinRecords(QFile& file, SkinRecordArray& records) {
  std::int32_t skinCount = 0;
  file.ReadInt(skinCount);
  if (!CountFits(file, skinCount, 8, "skin record") || !Reserve(records, skinCount)) return false;
  for (int i = 0; i < skinCount; ++i) {
    // Read where it lies in the array (made at its size above).
    SkinRecord* r = records.AddCleared();
    if (r == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
    std::int32_t count = 0;
    file.ReadInt(count);
    if (count < 0 || count > 4) {
      --records.count;
      EngRecordLoadFailure(std::string(kWhat) + ": a skin record has " + std::to_string(count) + " influences");
      return false;
    }
    r->count = count;
    for (int j = 0; j < count; ++j) {
      std::int32_t bone = 0;
      file.ReadInt(bone);
      r->bones[j] = bone;
      file.ReadDouble(r->weights[j]);
      file.ReadDouble(r->params[j]);
    }
    std::int32_t locked = 0;
    file.ReadInt(locked);
    r->locked = OddAndPositive(locked) ? 1 : 0;
  }
  return true;
}

// The rest positions, read into both the array and its undo copy.
bool ReadRestPositions(QFile& file, RestPointArray& rest, RestPointArray& undoRest) {
  std::int32_t restCount = 0;
  file.ReadInt(restCount);
  if (!CountFits(file, restCount, 24, "rest position") || !Reserve(rest, restCount) || !Reserve(undoRest, restCount))
    return false;
  for (int i = 0; i < restCount; ++i) {
    PointRecord p;
    file.ReadPoint(p);
    if (!rest.Add(p) || !undoRest.Add(p)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
  }
  return true;
}

// The bone records: rest ends, blends, radius, twist, posed matrix and the
// exclusion flag; the undo copies start equal, the deform matrix at
// identity, every bone marked changed.
bool ReadBoneRecords(QFile& file, BoneRecordArray& bones) {
  std::int32_t boneCount = 0;
  file.ReadInt(boneCount);
  if (!CountFits(file, boneCount, kBoneRecordSize, "bone") || !Reserve(bones, boneCount)) return false;
  for (int i = 0; i < boneCount; ++i) {
    BoneRecord b;
    b.line = nullptr;
    file.ReadPoint(b.restStart);
    file.ReadPoint(b.restEnd);
    file.ReadDouble(b.startBlend);
    file.ReadDouble(b.endBlend);
    file.ReadDouble(b.radius);
    file.ReadDouble(b.twist);
    file.ReadMatrix(b.posedMatrix);
    b.posedMatrix.flag = 0;
    std::int32_t excluded = 0;
    file.ReadInt(excluded);
    b.excluded = OddAndPositive(excluded) ? 1 : 0;
    MUtilIdentity(b.deformMatrix);
    b.undoTwist = b.twist;
    b.undoPosedMatrix = b.posedMatrix;
    b.changed = 1;
    b.undoRadius = b.radius;
    b.undoExcluded = b.excluded;
    b.undoRestStart = b.restStart;
    b.undoRestEnd = b.restEnd;
    b.undoDeformMatrix = b.deformMatrix;
    for (void*& work : b.bindWork) work = nullptr;
    if (!bones.Add(b)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
  }
  return true;
}

// The sized block of the newer formats: the pose additions (none when it
// is empty), then the carried block when bytes are left; each part must
// end inside the block, and what the block holds beyond them is skipped.
bool ReadPoseBlock(QFile& file, MBoneObj& figure) {
  std::int32_t blockSize = 0;
  file.ReadInt(blockSize);
  if (blockSize < 0 || !file.HasBytes(blockSize)) {
    EngRecordLoadFailure(std::string(kWhat) + ": the block size reaches beyond the file");
    return false;
  }
  std::int64_t left = blockSize;
  if (left == 0) {
    figure.addPose.Reset(true);
  } else {
    const std::int64_t before = file.ReadPosition();
    figure.addPose.ReadFrom(file);
    if (EngContext().failState == kEngFailFailed) return false;
    left -= file.ReadPosition() - before;
    if (left < 0) {
      EngRecordLoadFailure(std::string(kWhat) + ": the pose additions overrun their block");
      return false;
    }
    if (left > 0) {
      const std::int64_t start = file.ReadPosition();
      figure.ReadExtraBlock(file);
      if (EngContext().failState == kEngFailFailed) return false;
      left -= file.ReadPosition() - start;
      if (left < 0) {
        EngRecordLoadFailure(std::string(kWhat) + ": the carried block overruns its block");
        return false;
      }
    }
  }
  return EngSkipRecordBytes(file, left, kWhat);
}

// Every line needs its bone record (a figure never rigged has no bone
// records at all), and every influence a bone.
bool RigFitsSkeleton(MBoneObj& figure) {
  int lineCount = 0;
  for (MLine* line : figure.lines) {
    (void)line;
    ++lineCount;
  }
  const int boneCount = figure.bones->count;
  if (boneCount != lineCount && boneCount != 0) {
    EngRecordLoadFailure(std::string(kWhat) + ": the bone records do not match the skeleton lines");
    return false;
  }
  for (int i = 0; i < figure.skinRecords->count; ++i) {
    const SkinRecord& r = (*figure.skinRecords)[i];
    for (int j = 0; j < r.count; ++j) {
      if (r.bones[j] < 0 || r.bones[j] >= boneCount) {
        EngRecordLoadFailure(std::string(kWhat) + ": a skin record names a bone that does not exist");
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void MBoneObj::WriteExtraBlock(QFile* file, int* size) {
  if (size != nullptr) {
    *size = 264 + extraByteCount + 128 * extraMatrices.count;
    return;
  }
  file->WriteInt(extraByteCount);
  if (extraByteCount > 0) file->Write(extraBytes, static_cast<std::size_t>(extraByteCount));
  file->WriteInt(extraMatrices.count);
  for (int i = 0; i < extraMatrices.count; ++i) file->WriteMatrix(extraMatrices[i]);
  file->WriteMatrix(extraMatrixA);
  file->WriteMatrix(extraMatrixB);
}

int MBoneObj::ReadExtraBlock(QFile& file) {
  std::int32_t byteCount = 0;
  file.ReadInt(byteCount);
  // The byte count must fit the file with the two matrices after it.
  if (byteCount < 0 || !file.HasBytes(std::int64_t{byteCount} + 260)) {
    EngRecordLoadFailure(std::string(kWhat) + ": the carried block's size reaches beyond the file");
    return 0;
  }
  unsigned char* bytes = nullptr;
  if (byteCount > 0) {
    bytes = static_cast<unsigned char*>(EngAlloc(static_cast<std::size_t>(byteCount)));
    if (bytes == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return 0;
    }
    file.Read(bytes, static_cast<std::size_t>(byteCount));
  }
  EngFree(extraBytes);
  extraBytes = bytes;
  extraByteCount = byteCount;
  std::int32_t matrixCount = 0;
  file.ReadInt(matrixCount);
  if (!CountFits(file, matrixCount, 128, "carried matrix")) return 0;
  extraMatrices.RemoveAll();
  for (int i = 0; i < matrixCount; ++i) {
    MatrixRecord m;
    file.ReadCarriedMatrix(m);
    m.flag = 0;
    if (!extraMatrices.Add(m)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return 0;
    }
  }
  file.ReadCarriedMatrix(extraMatrixA);
  file.ReadCarriedMatrix(extraMatrixB);
  extraMatrixA.flag = extraMatrixB.flag = 0;
  return 264 + byteCount + 128 * matrixCount;
}

void MBoneObj::ClearExtraBlock() {
  EngFree(extraBytes);
  extraBytes = nullptr;
  extraByteCount = 0;
  extraMatrices.RemoveAll();
}

void MBoneObj::WriteTo(QFile& file) {
  MMeshObj::WriteTo(file);
  if (!IsNewFormat()) return;
  file.WriteInt(rigKind);
  file.WriteInt(skinBound != 0 ? 1 : 0);
  const int skinCount = skinRecords != nullptr ? skinRecords->count : 0;
  file.WriteInt(skinCount);
  for (int i = 0; i < skinCount; ++i) {
    const SkinRecord& r = (*skinRecords)[i];
    file.WriteInt(r.count);
    for (int j = 0; j < r.count; ++j) {
      file.WriteInt(r.bones[j]);
      file.WriteDouble(r.weights[j]);
      file.WriteDouble(r.params[j]);
    }
    file.WriteInt(r.locked != 0 ? 1 : 0);
  }
  const int restCount = restPositions != nullptr ? restPositions->count : 0;
  file.WriteInt(restCount);
  for (int i = 0; i < restCount; ++i) file.WritePoint((*restPositions)[i]);
  const int boneCount = bones != nullptr ? bones->count : 0;
  file.WriteInt(boneCount);
  for (int i = 0; i < boneCount; ++i) {
    const BoneRecord& b = (*bones)[i];
    file.WritePoint(b.restStart);
    file.WritePoint(b.restEnd);
    file.WriteDouble(b.startBlend);
    file.WriteDouble(b.endBlend);
    file.WriteDouble(b.radius);
    file.WriteDouble(b.twist);
    file.WriteMatrix(b.posedMatrix);
    file.WriteInt(b.excluded != 0 ? 1 : 0);
  }
  int additionSize = 0, extraSize = 0;
  addPose.WriteTo(nullptr, &additionSize, 0, nullptr);
  WriteExtraBlock(nullptr, &extraSize);
  file.WriteInt(additionSize + extraSize);
  addPose.WriteTo(&file, nullptr, additionSize, nullptr);
  WriteExtraBlock(&file, nullptr);
}

void MBoneObj::ReadFrom(QFile& file) {
  if (!Renew(skinRecords, 100) || !Renew(restPositions, 100) || !Renew(bones, 10) || !Renew(undoRestPositions, 100))
    return;
  MMeshObj::ReadFrom(file);
  if (EngContext().failState == kEngFailFailed) return;
  std::int32_t value = 0;
  file.ReadInt(value);
  rigKind = value;
  file.ReadInt(value);
  skinBound = value != 0 ? 1 : 0;
  if (!ReadSkinRecords(file, *skinRecords) || !ReadRestPositions(file, *restPositions, *undoRestPositions) ||
      !ReadBoneRecords(file, *bones) || !EngCheckNotTruncated(file, kWhat))
    return;
  if (IsNewFormat() && !ReadPoseBlock(file, *this)) return;
  if (!EngCheckNotTruncated(file, kWhat) || !RigFitsSkeleton(*this)) return;
  PairBonesWithLines();
  UpdateBoneMatrices(2);
}

}  // namespace engine
