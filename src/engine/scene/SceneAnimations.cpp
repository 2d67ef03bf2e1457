// The scene's animations and the copies the edit step keeps of them.
#include "engine/scene/SceneAnimations.h"

#include <new>

#include "engine/core/EngRuntime.h"

namespace engine {

namespace {

using failure::AnyFailure;

}  // namespace

void SceneAnimations::DropSaved() {
  saved.Clear();
  undoState = 0;
}

void SceneAnimations::Save() {
  saved.Clear();
  list.CopyTo(saved);
  if (AnyFailure()) {
    // A part of the list is no copy to undo to.
    saved.Clear();
    undoState = 0;
    return;
  }
  undoState = 1;
}

// Each call swaps the two lists and flips the sign: 1 becomes -1 on undo, and -1 becomes 1 on
// redo.
int SceneAnimations::SwapSaved() {
  if (undoState == 0) return 0;
  list.Swap(saved);
  undoState = -undoState;
  return undoState;
}

void SceneAnimations::RetargetSaved(const PtrArray& originals, const PtrArray& copies) {
  if (undoState == 0) {
    // With no copy and an empty live list there is nothing to retarget, so undoState stays 0.
    if (list.Count() == 0) return;
    Save();
    if (AnyFailure()) return;
  }
  // Pairs stop at the shorter array: with 3 originals and 2 copies, only the first two are
  // replaced.
  for (int i = 0; i < originals.count && i < copies.count; ++i)
    saved.ReplaceObject(static_cast<MObject*>(originals[i]), static_cast<MObject*>(copies[i]));
}

void SceneAnimations::PrepareSnapshot() {
  // An earlier snapshot that was never committed is thrown away here.
  delete pending;
  pending = new (std::nothrow) AnimList();
  if (pending == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return;
  }
  list.CopyTo(*pending);
}

void SceneAnimations::CommitSnapshot() {
  if (pending == nullptr) return;
  saved.Clear();
  // After the clear, pending receives an empty list, so deleting it frees nothing the step needs.
  saved.Swap(*pending);
  delete pending;
  pending = nullptr;
  undoState = 1;
}

void SceneAnimations::ForgetObject(MObject* object) {
  list.ForgetObject(object);
  saved.ForgetObject(object);
  // Pending is null when no snapshot is open or when one could not be made.
  if (pending != nullptr) pending->ForgetObject(object);
}

}  // namespace engine
