#pragma once
// Private helpers of the modelling operations: failure tests, the soft
// refusal, appending to element lists, and the explicit stack the walks
// over a whole mesh use instead of the call stack.
#include "engine/core/EngArrays.h"
#include "engine/core/EngRuntime.h"
#include "engine/mesh/MItem.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MVertex.h"

namespace engine::modeling {

// Working marks of the modelling operations, never kept past the operation
// that sets them (except 0x04 and 0x08, which a split's follow-up clears).
constexpr std::uint32_t kLineCutMark = 0x04;     // made along a cut
constexpr std::uint32_t kLineCurveMark = 0x08;   // a line lying on a face being split
constexpr std::uint32_t kLineWorkMark = 0x200;
constexpr std::uint32_t kVertexPlaneHalf = 0x20;  // a former plane vertex of a mirrored half
constexpr std::uint32_t kVertexWorkMark = 0x200;
constexpr std::uint32_t kLinePlaneHalf = 0x40;  // a former plane line of a mirrored half
// The highest packed fields of a line's and of a vertex's crease weight.
constexpr std::uint32_t kLineCreaseHigh = 0x0F000000;
constexpr std::uint32_t kVertexCreaseHigh = 0x000F0000;

inline bool HasTwoFaces(const MLine* line) { return line->forwardFace != nullptr && line->backwardFace != nullptr; }
// The vertex a mirror copy stands for: its partner, else itself.
inline MVertex* StandsFor(MVertex* w) { return w->mirrorPartner != nullptr ? w->mirrorPartner : w; }

// Clears the bits on every live line, without saving: they are marks of
// the running operation only.
template <class Lines>
void ClearLineBits(Lines& lines, std::uint32_t bits) {
  for (MLine* line : lines) line->flags &= ~bits;
}

using failure::AnyFailure;
using failure::Failed;
using failure::Refuse;

// Appends to the list (a null list takes nothing); out of memory is
// recorded and answered false.
inline bool Append(PtrArray* out, void* element) {
  if (out == nullptr || out->Add(element)) return true;
  EngRecordFailure(kEngReasonOutOfMemory);
  return false;
}
inline bool Append(PtrArray& out, void* element) { return Append(&out, element); }

// Removed in this step (state 2 or 6).
inline bool IsRemoved(const MItem* item) {
  return item->state == kItemRemoved || item->state == kItemCreatedRemoved;
}

// The line and every line joining the same two rings (a line alone in its
// rings lists only itself).
// Appended to what the list already holds.
inline bool CollectLineAndCoincident(MLine* line, PtrArray& out) {
  const int before = out.count;
  line->CollectCoincidentLines(out);
  if (Failed()) return false;
  return out.count > before || Append(out, line);
}

template <class T>
T* At(const PtrArray& list, int i) {
  return static_cast<T*>(list[i]);
}

// An operation refused or failed part way gives its step back on the way
// out (MMeshObj::GiveBackStep): a refusal changes nothing, and the undo
// ring stays as it was before the command.
class GiveBackStepOnFailure {
 public:
  explicit GiveBackStepOnFailure(MMeshObj& mesh) : mesh_(mesh) {}
  ~GiveBackStepOnFailure() {
    if (AnyFailure()) mesh_.GiveBackStep();
  }
  GiveBackStepOnFailure(const GiveBackStepOnFailure&) = delete;
  GiveBackStepOnFailure& operator=(const GiveBackStepOnFailure&) = delete;

 private:
  MMeshObj& mesh_;
};

// While it lives, the mesh's neighbourhood saves return at once: for an
// operation that saved every live element first and only removes elements
// and makes new ones, so that every save in it would find its element saved
// or created. The flag is put back as it was.
class NeighbourhoodsSavedScope {
 public:
  explicit NeighbourhoodsSavedScope(MMeshObj& mesh, bool saved)
      : mesh_(mesh), before_(mesh.neighbourhoodsSaved) {
    if (saved) mesh.neighbourhoodsSaved = true;
  }
  ~NeighbourhoodsSavedScope() { mesh_.neighbourhoodsSaved = before_; }
  NeighbourhoodsSavedScope(const NeighbourhoodsSavedScope&) = delete;
  NeighbourhoodsSavedScope& operator=(const NeighbourhoodsSavedScope&) = delete;

 private:
  MMeshObj& mesh_;
  bool before_;
};

// A stack of work items kept on the heap; a failed push records out of
// memory.
template <class T>
class WorkStack {
 public:
  bool Push(const T& item) {
    if (items_.Add(item)) return true;
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  bool Empty() const { return items_.count == 0; }
  T& Top() { return items_[items_.count - 1]; }
  void Pop() { --items_.count; }

 private:
  EngArray<T> items_;
};

// The depth-first walk over vertex rings that a recursion per vertex would
// make, its frames on a WorkStack. Each entered vertex carries a `Data`
// (a depth, the line it was reached by ...); Run takes the lines around the
// top vertex in ring order, from its first line, and calls
// step(vertex, line, data) for each. A vertex entered during a step is
// walked whole before the rest of the ring it was entered from.
template <class Data>
class RingWalk {
 public:
  // False (out of memory recorded) when the frame cannot be pushed.
  bool Enter(MVertex* v, const Data& data) { return stack_.Push({v, data, nullptr, v->firstLine == nullptr}); }
  // Until every entered vertex's ring is walked, or a step answers false
  // (the walk then answers false at once).
  template <class Step>
  bool Run(Step step) {
    while (!stack_.Empty()) {
      Frame& frame = stack_.Top();
      if (frame.done) {
        stack_.Pop();
        continue;
      }
      MVertex* const at = frame.v;
      frame.line = frame.line == nullptr ? at->firstLine : frame.line->GetNextAround(at);
      MLine* const line = frame.line;
      if (line->GetNextAround(at) == at->firstLine) frame.done = true;
      const Data data = frame.data;  // a step's Enter may move the frames
      if (!step(at, line, data)) return false;
    }
    return true;
  }

 private:
  struct Frame {
    MVertex* v;
    Data data;
    MLine* line;  // the line reached around v, null before the first
    bool done;
  };
  WorkStack<Frame> stack_;
};

}  // namespace engine::modeling
