// Mesh object: opening and closing edit steps, and the ring of finished
// steps.
#include <climits>
#include <cstdint>

#include "engine/mesh/MMeshObj.h"
#include "platform/process/Hooks.h"

namespace engine {
namespace {

// Appends the chain of `from` at the end of `to`, keeping its order; `from`
// is left empty.
template <class T>
void SpliceToEnd(MItemList<T>& from, MItemList<T>& to) {
  // The walk to the last element of `to` costs its length. An empty `from` (a null sentinel.next)
  // changes nothing, not even the change counters.
  MItem* first = from.sentinel.next;
  if (first == nullptr) return;
  MItem* last = &to.sentinel;
  while (last->next != nullptr) last = last->next;
  last->next = first;
  first->prev = last;
  to.count += from.count;
  from.sentinel.next = nullptr;
  from.count = 0;
  ++from.changes;
  ++to.changes;
}

// A table of the list's elements with their state codes and copy links, in
// list order. False when it cannot be had (a size beyond 32 bits counts as
// failed).
template <class T>
bool StoreStates(const MItemList<T>& list, int count, ElementStateRecord*& table, int& tableCount) {
  // The product is taken in 64 bits so a large count cannot overflow int. With records of N bytes,
  // any count above UINT32_MAX / N fails.
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(ElementStateRecord);
  table = bytes <= UINT32_MAX ? static_cast<ElementStateRecord*>(EngAlloc(static_cast<std::size_t>(bytes))) : nullptr;
  if (table == nullptr) return false;
  int n = 0;
  for (T* element : list) {
    // tableCount is the number actually filled. It is less than count when the list is shorter,
    // and extra elements beyond count are not stored.
    if (n == count) break;
    table[n++] = ElementStateRecord{element->state, element->copy, element};
  }
  tableCount = n;
  return true;
}

// Each record names its element, so the restore does not depend on the order the lists are in now.
void RestoreStates(const ElementStateRecord* table, int count) {
  for (int i = 0; i < count; ++i) {
    table[i].element->state = table[i].state;
    table[i].element->copy = table[i].copy;
  }
}

template <class T>
void ResetStates(MItemList<T>& list) {
  // After a checkpoint, every element counts as unchanged for the next step.
  for (T* element : list) element->state = kItemUnchanged;
}

}  // namespace

// This can be called at the start of every edit: once a mesh step or a created state is open, it
// does nothing. The object's own undo is skipped when a transform save already took it.
void MMeshObj::SaveEditState() {
  if (editState == kEditMeshStep || editState == kEditCreated) return;
  if (editState != kEditTransformSaved) MObject::SaveUndo();
  SaveMorphTransforms();
  SnapshotStepValues();
  editState = kEditMeshStep;
}

// These values are taken at the step's start. StoreStepValues moves them into a ring entry and
// takes them again for the next step.
void MMeshObj::SnapshotStepValues() {
  savedMirrorMode = mirrorMode;
  savedVertexSelectionCache = vertexSelectionCache;
  savedLineSelectionCache = lineSelectionCache;
  savedFaceSelectionCache = faceSelectionCache;
  savedVisitStamp = visitStamp;
  savedSmoothDisplay = smoothDisplay;
  savedPageLineStyle = pageLineStyle;
}

// Every entry is emptied before the ring is rebuilt. The morphs are detached from each entry's
// vertices first.
void MMeshObj::AllocateUndoRing() {
  for (MeshUndoEntry& entry : undoRing) {
    // The stored steps' vertices are freed with them: no morph may keep one.
    if (entry.vertexHolder != nullptr) DetachMorphVertices(*entry.vertexHolder);
    entry.Free();
  }
  backCount = 0;
  forwardCount = 0;
  const int depth = EngContext().undoDepth;
  // The depth is clamped to between 1 and kUndoRingSize: 0 becomes 1, and a value above the ring
  // size becomes kUndoRingSize.
  undoDepth = depth < 1 ? 1 : depth > kUndoRingSize ? kUndoRingSize : depth;
  ringPos = undoDepth - 1;
  SetUndoDirection(0);
  for (int i = 0; i < undoDepth; ++i) {
    MeshUndoEntry& entry = undoRing[i];
    entry.vertexHolder = new (std::nothrow) MItemList<MVertex>();
    entry.lineHolder = new (std::nothrow) MItemList<MLine>();
    entry.faceHolder = new (std::nothrow) MItemList<MFace>();
    entry.shaderHolder = new (std::nothrow) MItemList<MShader>();
    entry.groupHolder = new (std::nothrow) MItemList<MGroup>();
    if (entry.vertexHolder == nullptr || entry.lineHolder == nullptr || entry.faceHolder == nullptr ||
        entry.shaderHolder == nullptr || entry.groupHolder == nullptr) {
      // The loop stops at the first failed allocation, so later entries are not given holders.
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
}

// Discards what the open step removed. The vertices leave the morphs before they are freed.
void MMeshObj::DropStepHolders() {
  // The morphs must not keep vertices that are about to be freed.
  DetachMorphVertices(removedVertices);
  removedVertices.Clear();
  removedLines.Clear();
  removedFaces.Clear();
  removedShaders.Clear();
  removedGroups.Clear();
}

// The && chain stops at the first table that cannot be had. Tables stored before it stay attached
// to the entry until FreeEntry frees them.
bool MMeshObj::StoreElementStates(int entry) {
  MeshUndoEntry& e = undoRing[entry];
  int vertexTotal = 0, lineTotal = 0, faceTotal = 0, drawn = 0;
  CountElements(vertexTotal, lineTotal, faceTotal, drawn);
  const bool ok = StoreStates(vertices, vertexTotal, e.vertexStates, e.vertexStateCount) &&
                  StoreStates(lines, lineTotal, e.lineStates, e.lineStateCount) &&
                  StoreStates(faces, faceTotal, e.faceStates, e.faceStateCount) &&
                  StoreStates(shaders, shaders.Length(), e.shaderStates, e.shaderStateCount) &&
                  StoreStates(groups, groups.Length(), e.groupStates, e.groupStateCount);
  if (!ok) EngRecordFailure(kEngReasonOutOfMemory);
  return ok;
}

// The open step's removed lists end up empty; their elements now belong to the entry.
void MMeshObj::MoveHoldersToEntry(int entry) {
  MeshUndoEntry& e = undoRing[entry];
  SpliceToEnd(removedVertices, *e.vertexHolder);
  SpliceToEnd(removedLines, *e.lineHolder);
  SpliceToEnd(removedFaces, *e.faceHolder);
  SpliceToEnd(removedShaders, *e.shaderHolder);
  SpliceToEnd(removedGroups, *e.groupHolder);
}

// Stores the values snapshotted at the step's start, then snapshots the current ones as the start
// of the next step.
void MMeshObj::StoreStepValues(int entry) {
  MeshUndoEntry& e = undoRing[entry];
  e.storedMirrorMode = savedMirrorMode;
  e.storedVertexSelectionCache = savedVertexSelectionCache;
  e.storedLineSelectionCache = savedLineSelectionCache;
  e.storedFaceSelectionCache = savedFaceSelectionCache;
  e.storedVisitStamp = savedVisitStamp;
  e.storedSmoothDisplay = savedSmoothDisplay;
  e.storedPageLineStyle = savedPageLineStyle;
  SnapshotStepValues();
}

// The entry written is the one just before ringPos: with depth 5 and ringPos 0, a is 4. It is
// freed before it is filled.
bool MMeshObj::StoreStep() {
  const int a = (ringPos + undoDepth - 1) % undoDepth;
  FreeEntry(a);
  // Only this store's own failure counts: a failure an edit left recorded
  // must not keep the step's holders out of the ring.
  if (undoRing[a].vertexHolder != nullptr && StoreElementStates(a)) {
    MoveHoldersToEntry(a);
    StoreStepValues(a);
    return true;
  }
  // Forward steps occupy ringPos + i for i below forwardCount. When all undoDepth entries are
  // forward steps, entry a was the last of them and has just been freed.
  if (forwardCount == undoDepth) --forwardCount;
  return false;
}

// The state tables are always freed and their counts zeroed. The holders are freed only when the
// ring was set up.
void MMeshObj::FreeEntry(int entry) {
  MeshUndoEntry& e = undoRing[entry];
  for (ElementStateRecord** table : {&e.vertexStates, &e.lineStates, &e.faceStates, &e.shaderStates, &e.groupStates}) {
    EngFree(*table);
    *table = nullptr;
  }
  e.vertexStateCount = e.lineStateCount = e.faceStateCount = e.shaderStateCount = e.groupStateCount = 0;
  if (e.vertexHolder == nullptr) return;  // the ring could not be set up
  DetachMorphVertices(*e.vertexHolder);
  e.vertexHolder->Clear();
  e.lineHolder->Clear();
  e.faceHolder->Clear();
  e.shaderHolder->Clear();
  e.groupHolder->Clear();
}

// Mode 1 drops only the back steps, mode 0 drops both sides, and any other mode drops nothing. The
// double modulo keeps indices non-negative: ringPos 0, i 1, depth 5 gives (-1 + 5) % 5 = 4.
void MMeshObj::DropSteps(int mode) {
  if (mode != 0 && mode != 1) return;
  for (int i = 1; i <= backCount; ++i) FreeEntry(((ringPos - i) % undoDepth + undoDepth) % undoDepth);
  backCount = 0;
  if (mode != 0) return;
  for (int i = 0; i < forwardCount; ++i) FreeEntry((ringPos + i) % undoDepth);
  forwardCount = 0;
}

// Direction 0 needs an undo direction of 0 or a forward step. Direction 1 needs a direction of 1
// or a back step. Any other value is refused.
bool MMeshObj::CanStep(int direction) const {
  if (direction == 0) return undoDirection == 0 || forwardCount > 0;
  if (direction == 1) return undoDirection == 1 || backCount > 0;
  return false;
}

void MMeshObj::RestoreElementStates(int entry) {
  const MeshUndoEntry& e = undoRing[entry];
  RestoreStates(e.vertexStates, e.vertexStateCount);
  RestoreStates(e.lineStates, e.lineStateCount);
  RestoreStates(e.faceStates, e.faceStateCount);
  RestoreStates(e.shaderStates, e.shaderStateCount);
  RestoreStates(e.groupStates, e.groupStateCount);
}

// The entry's holders are left empty; their elements return to the removed lists.
void MMeshObj::RestoreHolders(int entry) {
  MeshUndoEntry& e = undoRing[entry];
  SpliceToEnd(*e.vertexHolder, removedVertices);
  SpliceToEnd(*e.lineHolder, removedLines);
  SpliceToEnd(*e.faceHolder, removedFaces);
  SpliceToEnd(*e.shaderHolder, removedShaders);
  SpliceToEnd(*e.groupHolder, removedGroups);
}

// These go into the saved* snapshot, not the live fields.
void MMeshObj::RestoreStepValues(int entry) {
  const MeshUndoEntry& e = undoRing[entry];
  savedMirrorMode = e.storedMirrorMode;
  savedVertexSelectionCache = e.storedVertexSelectionCache;
  savedLineSelectionCache = e.storedLineSelectionCache;
  savedFaceSelectionCache = e.storedFaceSelectionCache;
  savedVisitStamp = e.storedVisitStamp;
  savedSmoothDisplay = e.storedSmoothDisplay;
  savedPageLineStyle = e.storedPageLineStyle;
}

void MMeshObj::LoadStep(int entry) {
  RestoreElementStates(entry);
  RestoreHolders(entry);
  RestoreStepValues(entry);
}

// Direction 1 stores the current state at ringPos - 1, loads ringPos - 2 and moves ringPos back.
// Any other direction stores, loads ringPos and moves forward. With depth 5 and ringPos 2,
// direction 1 stores entry 1, loads entry 0 and leaves ringPos at 1.
bool MMeshObj::TravelStep(int direction) {
  const int d = undoDepth;
  // No step stored on that side: nothing to travel to, nothing changes.
  if (direction == 1) {
    if (backCount <= 0) return false;
    if (!StoreStep()) {
      platform::Beep();
      return false;
    }
    LoadStep((d + ringPos - 2) % d);
    backCount = backCount > 0 ? backCount - 1 : 0;
    forwardCount = forwardCount < d ? forwardCount + 1 : d;
    ringPos = (d + ringPos - 1) % d;
    return true;
  }
  if (forwardCount <= 0) return false;
  if (!StoreStep()) {
    platform::Beep();
    return false;
  }
  LoadStep(ringPos);
  forwardCount = forwardCount > 0 ? forwardCount - 1 : 0;
  backCount = backCount < d ? backCount + 1 : d;
  ringPos = (ringPos + 1) % d;
  return true;
}

// Keeping drops the back steps. An undone step's removed elements are discarded; otherwise the
// step is stored and forwardCount grows, capped at undoDepth - 1 (depth 5, count 4 stays 4). Not
// keeping drops every step. Either way, all element states then read as unchanged.
void MMeshObj::Checkpoint(bool keep) {
  if (keep) {
    DropSteps(1);
    if (undoDirection == 1) {
      // The step was undone and can no longer be redone.
      DropStepHolders();
    } else {
      ENG_FATAL_IF(backCount > 0);
      if (!StoreStep()) {
        platform::Beep();
        return;
      }
      forwardCount = forwardCount + 1 < undoDepth - 1 ? forwardCount + 1 : undoDepth - 1;
      ringPos = (ringPos + undoDepth - 1) % undoDepth;
    }
  } else {
    DropSteps(0);
    DropStepHolders();
  }
  SetUndoDirection(0);
  MObject::SaveState();
  ResetStates(vertices);
  ResetStates(lines);
  ResetStates(faces);
  ResetStates(shaders);
  ResetStates(groups);
  SetEditState(kEditUnchanged);
}

// Acts only while a mesh step is open, then closes that step with Checkpoint(true).
void MMeshObj::GiveBackStep() {
  if (GetEditState() != kEditMeshStep) return;
  ExchangeUndoStep(0);
  Checkpoint(true);
}

}  // namespace engine
