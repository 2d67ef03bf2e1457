#pragma once
// Walks around a vertex in cycle order (MLine::GetNextAround from the
// vertex's firstLine until it is back) and around a ring of coincident
// vertices. The callback takes the element and returns void, or bool where
// false stops the walk.
//
// Every walk ends: links that lead into a circle which never comes back to
// the start, to a null link or to a destroyed element make the walk stop
// with the failure kEngReasonBrokenLinks recorded (LoopCheck), so damaged
// links cost the edit, never a hang. A sound ring of n members ends after n
// steps as before.
#include <type_traits>

#include "engine/core/EngRuntime.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MVertex.h"

namespace engine {

// Tells a walk along links that can never return to its start. Each element
// reached after the start is passed to Reached, which answers false when it
// is null, destroyed (mesh elements), or an element met before (Brent's cycle finding: one
// remembered element, replaced after 1, 2, 4, ... steps). A walk through
// e elements is known broken within about 3e steps; no sound walk is ever
// taken for a broken one, whatever its length.
template <class T>
class LoopCheck {
 public:
  explicit LoopCheck(const T* start) : mark_(start) {}
  bool Reached(const T* element) {
    if (element == nullptr || element == mark_) return false;
    if constexpr (std::is_base_of_v<MItem, T>) {
      if (element->id == kItemDestroyedId) return false;
    }
    if (++steps_ == span_) {
      mark_ = element;
      span_ *= 2;
      steps_ = 0;
    }
    return true;
  }

 private:
  const T* mark_;
  long long span_ = 1;
  long long steps_ = 0;
};

// Records that a walk found its links broken; answers false for the walk.
inline bool WalkFoundBrokenLinks() {
  EngRecordFailure(kEngReasonBrokenLinks);
  return false;
}

// Calls the callback on one step of a walk; false when it asks to stop.
template <class F, class E>
bool WalkStep(F& f, E* element) {
  if constexpr (std::is_void_v<decltype(f(element))>) {
    f(element);
    return true;
  } else {
    return f(element);
  }
}

// Answers false when the callback stopped the walk or the links are broken
// (recorded).
template <class F>
bool ForEachLineAround(const MVertex* v, F&& f) {
  MLine* const start = v->firstLine;
  if (start == nullptr) return true;
  LoopCheck<MLine> check(start);
  MLine* line = start;
  do {
    if (!line->HasEnd(v)) return WalkFoundBrokenLinks();
    MLine* const following = line->GetNextAround(v);
    if (!WalkStep(f, line)) return false;
    line = following;
    if (line != start && !check.Reached(line)) return WalkFoundBrokenLinks();
  } while (line != start);
  return true;
}

// Calls f(member) for every member of v's ring of coincident vertices,
// starting with v; false from the callback stops the walk. Answers false
// when stopped or when the ring is broken (recorded).
template <class V, class F>
bool ForEachRingMember(V* v, F&& f) {
  LoopCheck<MVertex> check(v);
  V* member = v;
  do {
    V* const following = member->ringNext;
    if (!WalkStep(f, member)) return false;
    member = following;
    if (member != v && !check.Reached(member)) return WalkFoundBrokenLinks();
  } while (member != v);
  return true;
}

}  // namespace engine
