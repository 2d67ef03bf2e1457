#pragma once
// The scene's animations: the live list, the copies the edit step keeps of
// it, and the switches the animation-list record carries.
//
// The step's copy (`saved`) trades places with the live list on undo and on
// redo; `undoState` is 0 without a copy, 1 while the copy holds the state
// before the step, -1 once they have traded. A command that may fail part
// way makes a copy first (`pending`) and turns it into the step's copy only
// when it succeeds.
#include <cstdint>

#include "engine/core/EngArrays.h"
#include "engine/scene/AnimList.h"

namespace engine {

class MObject;

struct SceneAnimations {
  SceneAnimations() = default;
  ~SceneAnimations() { delete pending; }
  SceneAnimations(const SceneAnimations&) = delete;
  SceneAnimations& operator=(const SceneAnimations&) = delete;

  void DropSaved();
  // The step's copy made from the live list; none kept when the copy fails
  // part way (the failure stays recorded).
  void Save();
  // Undo and redo: the live list and the step's copy trade places; answers
  // the new undo state (0 when there is no copy, nothing changed).
  int SwapSaved();
  // The step's copy (made first when the step has none and the live list
  // holds animations) names each copy in place of its original.
  void RetargetSaved(const PtrArray& originals, const PtrArray& copies);
  // A copy of the live list before a command; out of memory recorded when
  // it cannot be made.
  void PrepareSnapshot();
  // The command succeeded: the copy made before it becomes the step's copy.
  void CommitSnapshot();
  // Takes the object out of every list: live, saved and pending.
  void ForgetObject(MObject* object);

  AnimList list;
  AnimList saved;
  AnimList* pending = nullptr;  // owned
  int undoState = 0;
  // The animation-list record's switches.
  int index = -1;
  unsigned char switchA = 0;
  unsigned char switchB = 0;
  int value = -1;
  int flags = 0;
};

}  // namespace engine
