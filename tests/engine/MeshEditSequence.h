#pragma once
// Random edits of a mesh, each picked by a generator from a seed: the
// collapse of a vertex's shortest line, the merge of a line's ends, the
// turn, the split at the middle and the collapse of a line. Sequences of
// them make meshes with crowded and thinned vertices, seams pulled about
// and lines made in the step, for the tests that run an operation on
// whatever shape the edits leave.
#include <random>

#include "engine/mesh/MMeshObj.h"

namespace meshedits {

template <class T>
T* NthOf(const engine::MItemList<T>& list, int n) {
  for (T* element : list)
    if (n-- == 0) return element;
  return nullptr;
}

// (A list's `count` is no length: unlinking does not lower it.)

// One edit of the five, with the element it runs on, picked by the
// generator.
struct Edit {
  int kind = -1;
  engine::MVertex* vertex = nullptr;
  engine::MLine* line = nullptr;
};

inline Edit PickEdit(const engine::MMeshObj& m, std::mt19937& random) {
  Edit edit;
  edit.kind = std::uniform_int_distribution<int>(0, 4)(random);
  if (edit.kind == 0) {
    const int count = m.vertices.Length();
    if (count > 0) edit.vertex = NthOf(m.vertices, std::uniform_int_distribution<int>(0, count - 1)(random));
  } else {
    const int count = m.lines.Length();
    if (count > 0) edit.line = NthOf(m.lines, std::uniform_int_distribution<int>(0, count - 1)(random));
  }
  return edit;
}

// Runs the edit as its callers do (saving first what it changes); refusals
// are part of the game and are cleared. It tolerates any failure on the way.
inline void RunEdit(engine::MMeshObj& m, const Edit& edit) {
  using namespace engine;
  auto sound = [] { return EngContext().failState == kEngFailNone; };
  MLine* const line = edit.line;
  if (edit.kind == 0) {
    if (edit.vertex != nullptr) m.CollapseShortestLine(edit.vertex);
  } else if (line != nullptr) {
    switch (edit.kind) {
      case 1:
        m.MergeVertexInto(line->end0, line->end1);
        break;
      case 2:
        m.SaveLineEndsStar(line);
        if (sound()) m.FlipLineIfPossible(line);
        break;
      case 3: {
        m.SaveLineFaces(line);
        const PointRecord a = line->end0->position, b = line->end1->position;
        if (sound())
          m.SplitCoincidentLinesAtPoint(line, {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}, nullptr, nullptr);
        break;
      }
      default:
        m.SaveLineNeighbourhood(line);
        if (sound()) m.CollapseLine(line, nullptr, nullptr, nullptr, nullptr);
        break;
    }
  }
  if (EngContext().failState == kEngFailDeclined) EngContext().ClearFailure();
}

inline void RandomEdit(engine::MMeshObj& m, std::mt19937& random) { RunEdit(m, PickEdit(m, random)); }

}  // namespace meshedits
