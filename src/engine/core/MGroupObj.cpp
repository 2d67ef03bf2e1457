/*
 * Implements the group object, which owns its children: the destructor deletes them, and AddChild
 * sets each child's parent and marks the group changed. ApplyScale, SetPivot and ResetPivot
 * replace the group's own matrix and multiply each child's matrix by the change, so the children
 * keep their world placement. The record is the object header, the child count and each child in
 * turn, plus a trailing int when formatVersion is below -4. Failures are recorded in the engine
 * context, and loops stop once AnyFailure reports one.
 */
#include "engine/core/MGroupObj.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"

namespace engine {
namespace {

using failure::AnyFailure;

// The smallest record a child can have: its tag, packed word and matrix.
constexpr std::int64_t kSmallestChildRecord = 4 + 4 + 128;

}  // namespace

MGroupObj::MGroupObj() {
  editState = kEditUnchanged;
  typeCode = kObjectGroup;
}

MGroupObj::~MGroupObj() {
  // Children are deleted before the array is emptied; only a group typed as a scene also compacts
  // the element pools.
  for (int i = 0; i < children.count; ++i) delete ChildAt(i);
  children.RemoveAll();
  if (typeCode == kObjectScene) CompactElementPoolsIfInstalled();
}

// ---- own operations ---------------------------------------------------------

bool MGroupObj::AddChild(MObject* child) {
  // When the add fails the child is not adopted, and the caller still owns it (CopyTo and ReadFrom
  // delete it).
  if (!children.Add(child)) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  child->SetParent(this);
  MarkChanged();
  return true;
}

void MGroupObj::RemoveChild(MObject* child) {
  children.Remove(child);
  child->SetParent(nullptr);
  MarkChanged();
}

void MGroupObj::GetChildren(PtrArray& out) {
  for (int i = 0; i < children.count; ++i) {
    // On out of memory, the entries already appended stay in `out`.
    if (!out.Add(children[i])) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
}

int MGroupObj::GetChildCount() { return children.count; }

// Walks `list`, or the group's own children when it is null. Nested groups are finished
// recursively and removed once they end up empty, symmetric meshes are removed and deleted, and
// other meshes get their faces reversed. Answers whether this group has no children left.
bool MGroupObj::FinishMirroredCopies(PtrArray* list) {
  PtrArray& walked = list != nullptr ? *list : children;
  int i = 0;
  while (i < walked.count) {
    MObject* object = static_cast<MObject*>(walked[i]);
    bool remove = false;
    switch (object->GetType()) {
      case kObjectGroup: {
        const bool empty = static_cast<MGroupObj*>(object)->FinishMirroredCopies(nullptr);
        if (AnyFailure()) return false;
        remove = empty;
        break;
      }
      case kObjectEmpty:  // nothing to mirror: kept, as grids are
      case kObjectGrid:
        break;
      case kObjectMesh:
        if (object->IsSymmetric()) {
          remove = true;
        } else {
          object->ReverseAllFaces();
          if (AnyFailure()) return false;
        }
        break;
      default:
        ENG_FATAL();
    }
    if (!remove) {
      ++i;
      continue;
    }
    // The same position of the list holds the next object afterwards.
    RemoveChild(object);
    if (list != nullptr) list->Remove(object);
    delete object;
  }
  return children.count == 0;
}

bool MGroupObj::HasBoneChild(bool force) {
  // Unless forced, a group counts as holding no bones while face picking is active.
  if (!force && EngContext().facePickActive != 0) return false;
  for (int i = 0; i < children.count; ++i)
    if (ChildAt(i)->IsBoneObject()) return true;
  return false;
}

bool MGroupObj::HasExcludedPart() {
  // Only direct children are checked; grandchildren are not.
  if (excluded != 0) return true;
  for (int i = 0; i < children.count; ++i)
    if (ChildAt(i)->excluded != 0) return true;
  return false;
}

// ---- overrides --------------------------------------------------------------

void MGroupObj::SetLayer(int value) {
  SaveUndo();
  // A failed undo save leaves the layer unchanged; a failure in a child stops the loop and leaves
  // the later children unchanged.
  if (AnyFailure()) return;
  layer = value;
  for (int i = 0; i < children.count && !AnyFailure(); ++i) ChildAt(i)->SetLayer(value);
}

void MGroupObj::CopyTo(MObject* target) {
  MObject::CopyTo(target);
  auto* group = dynamic_cast<MGroupObj*>(target);
  ENG_FATAL_IF(group == nullptr);
  for (int i = 0; i < children.count; ++i) {
    MObject* copy = ChildAt(i)->Clone();
    // Children copied before the failure stay in the target.
    if (copy == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
    if (!group->AddChild(copy)) {
      delete copy;
      return;
    }
  }
}

MObject* MGroupObj::Clone() { return FinishClone(new (std::nothrow) MGroupObj()); }

void MGroupObj::GetLocalBounds(BoundsRecord& out) {
  // Recomputed only when this group's flag or some child's world bounds are stale, starting from
  // an empty box. On failure `out` gets the partial union and the cache stays stale.
  if (IsBoundsChanged()) {
    BoundsRecord box{};
    box.empty = 1;
    for (int i = 0; i < children.count; ++i) {
      BoundsRecord child;
      ChildAt(i)->GetWorldBounds(child);
      if (AnyFailure()) {
        out = box;
        return;
      }
      MUtilBoxUnion(box, child, box);
    }
    localBounds = box;
    localBoundsStale = 0;
  }
  out = localBounds;
}

bool MGroupObj::IsBoundsChanged() {
  if (localBoundsStale != 0) return true;
  for (int i = 0; i < children.count; ++i)
    if (ChildAt(i)->IsWorldBoundsStale()) return true;
  return false;
}

bool MGroupObj::IsWorldBoundsStale() { return worldBoundsStale != 0 || IsBoundsChanged(); }

// Answers inverse(new)·old. Put in front of a child's matrix m it gives new·inverse(new)·old·m =
// old·m, so the child's world placement is unchanged.
MatrixRecord MGroupObj::ReplaceMatrix(const MatrixRecord& n) {
  MatrixRecord old, inverse, change;
  GetMatrix(old);
  SetMatrix(n);
  GetInverseMatrix(inverse);
  MUtilMultiply(inverse, old, change);
  return change;
}

void MGroupObj::CarryChild(MObject* child, const MatrixRecord& change) {
  // Each child saves its own undo before its matrix changes.
  child->SaveUndo();
  MatrixRecord m;
  child->GetMatrix(m);
  MUtilMultiply(change, m, m);
  child->SetMatrix(m);
}

void MGroupObj::ApplyScale() {
  if (HasBoneChild(false)) return;
  // A group being created saves no undo, and its children are marked as created before they apply
  // their own scale.
  if (editState != kEditCreated) SaveUndo();
  double angleY, angleX, angleZ;
  PointRecord scale, translation;
  MUtilDecomposeMatrix(matrix, angleY, angleX, angleZ, scale, translation);
  MatrixRecord unscaled;
  // Rotation and translation are kept and the scale becomes 1, so the change carries the old scale
  // into each child, and the child's ApplyScale pushes it further down.
  MUtilComposeMatrix(angleY, angleX, angleZ, PointRecord{1.0, 1.0, 1.0}, translation, nullptr, unscaled);
  const MatrixRecord change = ReplaceMatrix(unscaled);
  for (int i = 0; i < children.count && !AnyFailure(); ++i) {
    MObject* child = ChildAt(i);
    CarryChild(child, change);
    if (editState == kEditCreated) child->SetEditState(kEditCreated);
    child->ApplyScale();
  }
  MarkChanged();
}

void MGroupObj::SetPivot(const PointRecord& point) {
  SaveUndo();
  double angleY, angleX, angleZ;
  PointRecord scale, translation;
  MUtilDecomposeMatrix(matrix, angleY, angleX, angleZ, scale, translation);
  MatrixRecord moved;
  // Only the translation moves to `point`, and the children take the opposite shift.
  MUtilComposeMatrix(angleY, angleX, angleZ, scale, point, nullptr, moved);
  const MatrixRecord change = ReplaceMatrix(moved);
  for (int i = 0; i < children.count; ++i) CarryChild(ChildAt(i), change);
  MarkChanged();
}

void MGroupObj::ResetPivot() {
  SaveUndo();
  double angleY, angleX, angleZ;
  PointRecord scale, translation;
  MUtilDecomposeMatrix(matrix, angleY, angleX, angleZ, scale, translation);
  MatrixRecord plain;
  // Rotation and translation are cleared and the scale is kept.
  MUtilComposeMatrix(0.0, 0.0, 0.0, scale, PointRecord{0.0, 0.0, 0.0}, nullptr, plain);
  const MatrixRecord change = ReplaceMatrix(plain);
  for (int i = 0; i < children.count; ++i) CarryChild(ChildAt(i), change);
  MarkChanged();
}

void MGroupObj::AssignIndex(int& counter) {
  // Pre-order numbering: the group takes the current value, then each child numbers its own
  // subtree from the next value.
  index = counter++;
  for (int i = 0; i < children.count; ++i) ChildAt(i)->AssignIndex(counter);
}

void MGroupObj::SetIndex(int value) {
  index = value;
  // Unlike AssignIndex, every descendant gets the same value.
  for (int i = 0; i < children.count; ++i) ChildAt(i)->SetIndex(value);
}

bool MGroupObj::IsSymmetric() {
  for (int i = 0; i < children.count; ++i)
    if (ChildAt(i)->IsSymmetric()) return true;
  return false;
}

// ---- record -----------------------------------------------------------------

void MGroupObj::WriteTo(QFile& file) {
  MObject::WriteTo(file);
  file.WriteInt(children.count);
  for (int i = 0; i < children.count && !AnyFailure(); ++i) ChildAt(i)->WriteTo(file);
  // When formatVersion is below -4 (for example -5), a trailing zero is written; ReadFrom reads it
  // as a byte count to skip.
  if (EngContext().formatVersion < -4 && !AnyFailure()) file.WriteInt(0);
}

void MGroupObj::ReadFrom(QFile& file) {
  MObject::ReadFrom(file);
  if (AnyFailure()) return;
  std::int32_t count = 0;
  file.ReadInt(count);
  if (!EngCheckNotTruncated(file, "group record")) return;
  // Each child needs at least 136 bytes, so a count larger than the rest of the file could hold
  // fails before any child is read.
  if (!file.HasRecords(count, kSmallestChildRecord)) {
    EngRecordLoadFailure("group record: child count " + std::to_string(count) + " does not fit the file");
    return;
  }
  for (int i = 0; i < count; ++i) {
    MObject* child = ReadObject(file);
    if (AnyFailure()) return;  // the children read so far stay
    if (!AddChild(child)) {
      delete child;
      return;
    }
  }
  if (EngContext().formatVersion < -4) {
    std::int32_t trailer = 0;
    file.ReadInt(trailer);
    // The trailer's value is the number of bytes skipped.
    if (EngCheckNotTruncated(file, "group record")) EngSkipRecordBytes(file, trailer, "group record");
  }
}

int ObjectNestingDepth(MObject& object) {
  int deepest = 0;
  // Depth-first walk with an explicit stack. The object itself counts as 1, so a group holding a
  // group holding a mesh gives 3. Only groups add levels below them.
  std::vector<std::pair<MObject*, int>> open{{&object, 1}};
  while (!open.empty()) {
    const auto [next, level] = open.back();
    open.pop_back();
    deepest = std::max(deepest, level);
    if (next->GetType() != kObjectGroup) continue;
    auto* group = static_cast<MGroupObj*>(next);
    for (int i = 0; i < group->children.count; ++i) open.emplace_back(group->ChildAt(i), level + 1);
  }
  return deepest;
}

}  // namespace engine
