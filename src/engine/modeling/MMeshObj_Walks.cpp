// Modelling: selection walks (edge loops, quad rings, widths, silhouettes),
// closed loops in line nets, line nets turned into trees pointing away from
// a root, and tidying hidden quad diagonals.
#include <algorithm>
#include <cmath>

#include "engine/core/EngMath.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {

// A line flagged as a hidden quad diagonal counts as not visible, so the loop walk ignores it both
// when counting the lines around a vertex and when choosing the next line.
bool Visible(const MLine* line) { return (line->flags & kLineHiddenDiagonal) == 0; }

// The selection made consistent after a walk changed it.
void FinishSelection(MMeshObj& mesh) {
  mesh.SyncDiagonalSelection();
  mesh.PropagateLineSelection();
  mesh.PropagateRingSelection();
  // The walks set line and vertex flags directly, so the cache is invalidated only after the
  // diagonal sync and both propagations have finished changing flags.
  mesh.InvalidateSelectionCache();
}

}  // namespace

// ---- selections ---------------------------------------------------------------------------

void MMeshObj::InvertSelectionAll() {
  for (MVertex* v : vertices) v->flags ^= kVertexSelected;
  for (MLine* line : lines) line->flags ^= kLineSelected;
  FinishSelection(*this);
}

void MMeshObj::SelectLinesByWidth(double a, double b) {
  // Both bounds are truncated to int, and high is raised to at least low. For example, a = 2.7 and
  // b = 1.2 give low = high = 2, so only lines of width 2 are selected.
  const int low = static_cast<int>(a);
  const int high = std::max(low, static_cast<int>(b));
  PtrArray lineList;
  for (MLine* line : lines) {
    const int w = line->GetWidth();
    // On a failed append, out of memory is already recorded, and nothing is selected.
    if (w >= low && w <= high && !Append(lineList, line)) return;
  }
  SelectLists(nullptr, &lineList, nullptr);
}

void MMeshObj::SelectSilhouetteLines() {
  // The selection is cleared first, so the result replaces the selection instead of adding to it.
  ClearSelection();
  PtrArray lineList;
  for (MLine* line : lines)
    if (HasTwoFaces(line) &&
        line->forwardFace->GetScreenOrientation() != line->backwardFace->GetScreenOrientation() &&
        !Append(lineList, line))
      return;
  SelectLists(nullptr, &lineList, nullptr);
}

// ---- edge loops and quad rings ---------------------------------------------------------------

void MMeshObj::WalkEdgeLoop(int stamp, MLine* p, MVertex* o) {
  // Each step marks one line, so lines.count + 1 steps bound any walk that keeps going round a
  // loop without meeting its own stamp.
  for (int steps = 0; p != nullptr && steps < lines.count + 1; ++steps) {
    MVertex* r = p->OtherEnd(o);
    // Line and far end both stamped means the loop has closed, or it has met an earlier walk that
    // used the same stamp.
    if (p->id == stamp && r->id == stamp) return;
    p->id = r->id = stamp;
    p->flags |= kLineSelected;
    const bool sharp = p->IsSharp();
    // The counts include p itself when p is visible, so a count of 1 of p's kind means there is no
    // way onwards.
    int smoothCount = 0, sharpCount = 0;
    bool border = false;
    ForEachLineAround(r, [&](MLine* line) {
      if (!Visible(line)) return;
      (line->IsSharp() ? sharpCount : smoothCount)++;
      if (!HasTwoFaces(line)) border = true;
    });
    // An interior line that reaches a vertex on a border ends the loop there.
    if (HasTwoFaces(p) && border) return;
    if ((!sharp && smoothCount <= 1) || (sharp && sharpCount < 2)) return;
    MLine* next = nullptr;
    // With exactly two lines of p's kind at r, the loop simply follows the other one.
    if ((!sharp && smoothCount == 2) || (sharp && sharpCount == 2)) {
      // A chain: the one other line of the kind.
      ForEachLineAround(r, [&](MLine* line) {
        if (line != p && Visible(line) && line->IsSharp() == sharp) next = line;
      });
    } else {
      // The straightest line of the kind onwards, turning by less than a
      // right angle.
      double best = 0.001;
      ForEachLineAround(r, [&](MLine* line) {
        if (line == p || !Visible(line) || line->IsSharp() != sharp) return;
        const double c = SegmentTurnCos(o->position, r->position, line->OtherEnd(r)->position);
        // The comparison is strict, so among equal turns the first line met in ring order is kept.
        // If no line beats the bound, next stays null and the walk ends.
        if (c > best) {
          best = c;
          next = line;
        }
      });
    }
    o = r;
    p = next;
  }
}

void MMeshObj::WalkQuadRing(int stamp, MLine* start) {
  // The walk a recursion into each quad beside the line would make.
  struct Frame {
    MLine* line;
    // side is read and then incremented, so a frame reads 0 and then 1, and it is popped when it
    // reaches 2.
    int side;  // 0 the forward face next, 1 the backward face, 2 done
  };
  WorkStack<Frame> stack;
  auto visit = [&](MLine* line) {
    // A line that is already stamped answers true, so meeting it ends this branch without stopping
    // the walk.
    if (line->id == stamp) return true;
    line->id = stamp;
    line->flags |= kLineSelected;
    return stack.Push({line, 0});
  };
  if (!visit(start)) return;
  while (!stack.Empty()) {
    Frame& frame = stack.Top();
    if (frame.side == 2) {
      stack.Pop();
      continue;
    }
    // The line is copied out of the frame because a push in visit may move the stack's items,
    // which leaves frame dangling.
    MLine* const line = frame.line;
    MFace* face = frame.side++ == 0 ? line->forwardFace : line->backwardFace;
    if (face == nullptr) continue;
    MLine* sides[5];
    MVertex* corners[4];
    if (GetQuadCorners(face, nullptr, sides, corners, nullptr, nullptr, nullptr) != 4) continue;
    for (int j = 0; j < 4; ++j)
      if (sides[j] == line) {
        // The opposite side of the quad is two steps on. For example, j = 3 gives side 1.
        if (!visit(sides[(j + 2) % 4])) return;
        break;
      }
  }
}

void MMeshObj::ExtendLineSelection(int mode) {
  // One stamp is shared by every walk, so a later walk stops where an earlier one has already
  // been.
  const int stamp = TakeVisitStamp();
  // The start lines are taken before any walk, because the walks select more lines while they run.
  PtrArray selected;
  for (MLine* line : lines)
    if ((line->flags & kLineSelected) && !Append(selected, line)) return;
  for (int i = 0; i < selected.count && !Failed(); ++i) {
    MLine* line = At<MLine>(selected, i);
    // A mode of 10 or more walks edge loops in both directions from each end. Any lower mode walks
    // quad rings.
    if (mode >= 10) {
      WalkEdgeLoop(stamp, line, line->end0);
      WalkEdgeLoop(stamp, line, line->end1);
    } else {
      WalkQuadRing(stamp, line);
    }
  }
  if (mode >= 10)
    for (MVertex* v : vertices) {
      if (!(v->flags & kVertexSelected) || v->id == stamp || v->firstLine == nullptr) continue;
      // The callback answers false at the first selected line, which stops the walk around v. Only
      // selected vertices that no loop reached and that have no selected line get all their lines
      // selected.
      if (!ForEachLineAround(v, [](MLine* line) { return !(line->flags & kLineSelected); })) continue;
      ForEachLineAround(v, [](MLine* line) { line->flags |= kLineSelected; });
    }
  FinishSelection(*this);
}

// ---- closed loops and line trees -------------------------------------------------------------

bool MMeshObj::HasCycleFrom(int stamp, MVertex* v, MLine* arrival) {
  // The depth-first walk of a recursion into each line's far end; each
  // vertex carries the line it was reached by.
  RingWalk<MLine*> walk;
  auto enter = [&](MVertex* at, MLine* by) {
    at->id = stamp;
    return walk.Enter(at, by);
  };
  if (!enter(v, arrival)) return false;
  bool cycle = false;
  walk.Run([&](MVertex* at, MLine* line, MLine* reachedBy) {
    // The line a vertex was reached by is skipped, so the way back is not taken for a loop.
    if (line == reachedBy) return true;
    // A stamped line other than the arrival line was already crossed from elsewhere. This includes
    // a second line between the same two vertices.
    if (line->id == stamp) {
      cycle = true;
      return false;
    }
    line->id = stamp;
    // If a push fails, Run stops and the answer is false, with out of memory recorded.
    return enter(line->OtherEnd(at), line);
  });
  return cycle;
}

bool MMeshObj::HasLineCycle() {
  const int stamp = TakeVisitStamp();
  for (MVertex* v : vertices)
    if (v->id != stamp && HasCycleFrom(stamp, v, nullptr)) return true;
  return false;
}

namespace {

// Breadth-first levels from the root over unstamped vertices; every vertex
// met gets the stamp. -1 when memory ran out.
int CountLevels(MVertex* root, int stamp) {
  PtrArray queue;
  // level[i] is the depth of queue[i]. The two arrays grow together and are read with the same
  // head index.
  EngArray<int> level;
  root->id = stamp;
  if (!queue.Add(root) || !level.Add(0)) return -1;
  int deepest = 0;
  for (int head = 0; head < queue.count; ++head) {
    MVertex* v = At<MVertex>(queue, head);
    const int here = level[head];
    deepest = std::max(deepest, here);
    bool ok = ForEachLineAround(v, [&](MLine* line) {
      MVertex* far = line->OtherEnd(v);
      if (far->id == stamp) return true;
      far->id = stamp;
      return queue.Add(far) && level.Add(here + 1);
    });
    if (!ok) return -1;
  }
  // The answer is the depth of the farthest vertex the search reached. For a chain a–b–c, it is 2
  // from a and 1 from b.
  return deepest;
}

}  // namespace

void MMeshObj::OrientLinesFrom(MVertex* root) {
  SaveEditState();
  const int stamp = TakeVisitStamp();
  PtrArray queue;
  root->SaveUndo();
  if (Failed()) return;
  root->id = stamp;
  if (!Append(queue, root)) return;
  for (int head = 0; head < queue.count; ++head) {
    MVertex* v = At<MVertex>(queue, head);
    // The flag is cleared on every vertex that is reached, and it is set again only on the root
    // once the walk completes.
    v->flags &= ~static_cast<std::uint32_t>(kVertexRootJoint);
    const bool ok = ForEachLineAround(v, [&](MLine* line) {
      MVertex* far = line->OtherEnd(v);
      if (far->id == stamp) return true;
      // A tree line whose end1 is the nearer vertex v is reversed. Lines leading back to a vertex
      // that is already stamped are left as they are.
      if (line->end1 == v) {
        line->SaveUndo();
        if (Failed()) return false;
        line->Reverse();
      }
      far->SaveUndo();
      if (Failed()) return false;
      far->id = stamp;
      return Append(queue, far);
    });
    if (!ok) return;
  }
  root->flags |= kVertexRootJoint;
}

void MMeshObj::OrientLineTrees() {
  // The parts one after another in `all`, each from its index in `starts`.
  EngArray<int> starts;
  PtrArray all;
  // GatherPartAt stamps each vertex it gathers with partStamp, so the test at the top of the loop
  // starts one part per unstamped vertex.
  NextVisitStamp();
  const int partStamp = GetVisitStamp();
  for (MVertex* v : vertices) {
    if (v->id == partStamp) continue;
    if (!starts.Add(all.count)) return EngRecordFailure(kEngReasonOutOfMemory);
    GatherPartAt(v, &all, nullptr, nullptr);
    if (Failed()) return;
  }
  NextVisitStamp();
  for (int p = 0; p < starts.count && !Failed(); ++p) {
    // A part runs from its start to the next part's start, and the last part runs to the end of
    // all.
    const int begin = starts[p], end = p + 1 < starts.count ? starts[p + 1] : all.count;
    MVertex* root = nullptr;
    for (int i = begin; i < end && root == nullptr; ++i)
      if (At<MVertex>(all, i)->flags & kVertexRootJoint) root = At<MVertex>(all, i);
    if (root == nullptr) {
      // The most central vertex: the fewest breadth-first levels.
      int best = 300000;
      for (int i = begin; i < end; ++i) {
        // Each candidate gets a fresh stamp, so earlier counts cannot block its search. The
        // comparison is strict, so the first vertex in gather order wins ties.
        const int levels = CountLevels(At<MVertex>(all, i), TakeVisitStamp());
        if (levels < 0) return EngRecordFailure(kEngReasonOutOfMemory);
        if (levels < best) {
          best = levels;
          root = At<MVertex>(all, i);
        }
      }
    }
    if (root != nullptr) OrientLinesFrom(root);
  }
}

// ---- hidden diagonals -------------------------------------------------------------------------

bool MMeshObj::UnhideBentDiagonal(MLine* p, MVertex* o) {
  MLine* a = p->GetNextAround(o);
  MLine* b = p->GetPrevAround(o);
  // da and db run from o to the far ends of p's two neighbours around o.
  PointRecord da = a->OtherEnd(o)->position, db = b->OtherEnd(o)->position;
  da = {da.x - o->position.x, da.y - o->position.y, da.z - o->position.z};
  db = {db.x - o->position.x, db.y - o->position.y, db.z - o->position.z};
  const double la = da.x * da.x + da.y * da.y + da.z * da.z;
  const double lb = db.x * db.x + db.y * db.y + db.z * db.z;
  const double dot = da.x * db.x + da.y * db.y + da.z * db.z;
  MLine* twoAfter = a->GetNextAround(o);
  MLine* twoBefore = b->GetPrevAround(o);
  // Either neighbour of no length counts alike: both are tested against the
  // same bound.
  const bool bent = la < 1e-16 || lb < 1e-16 || dot * dot / (la * lb) > 0.97 ||
                    (twoAfter == twoBefore && (twoAfter->flags & kLineHiddenDiagonal));
  if (!bent) return false;
  p->SaveUndo();
  if (Failed()) return false;
  p->flags &= ~static_cast<std::uint32_t>(kLineHiddenDiagonal);
  return true;
}

void MMeshObj::UnhideBentDiagonalsAll() {
  SaveEditState();
  PtrArray hidden;
  for (MLine* line : lines)
    if ((line->flags & kLineHiddenDiagonal) && !Append(hidden, line)) return;
  for (int i = 0; i < hidden.count && !Failed(); ++i) {
    MLine* line = At<MLine>(hidden, i);
    // Unhiding changes flags only: the lines round the end stay as they are
    // while they are walked.
    for (MVertex* end : {line->end0, line->end1})
      ForEachLineAround(end, [&](MLine* other) {
        // A line that has been unhidden loses the flag, so it is not tested again when another
        // ring meets it.
        if (other->flags & kLineHiddenDiagonal) UnhideBentDiagonal(other, end);
        return !Failed();
      });
  }
}

void MMeshObj::FlipMirrorPlaneDiagonals() {
  SaveEditState();
  PtrArray wrong;
  for (MLine* line : lines) {
    // A candidate is a hidden diagonal on the mirror plane that has two faces, of which exactly
    // one has all its corners on the mirror.
    if (!(line->flags & kLineHiddenDiagonal) || !line->IsOnMirrorPlane() || !HasTwoFaces(line)) continue;
    if (line->forwardFace->AllCornersOnMirror() != line->backwardFace->AllCornersOnMirror() &&
        !Append(wrong, line))
      return;
  }
  for (int i = 0; i < wrong.count && !Failed(); ++i) {
    MLine* line = At<MLine>(wrong, i);
    // A flip earlier in this pass can remove a collected line, so a removed line is skipped.
    if (IsRemoved(line)) continue;
    SaveLineEndsStar(line);
    if (Failed()) return;
    // The quad keeps its two triangles: the turned line is its diagonal.
    if (MLine* turned = FlipLine(line)) turned->flags |= kLineHiddenDiagonal;
  }
}

// ---- queries ------------------------------------------------------------------------------------

bool MMeshObj::HasOpenOrSeamLine(bool allLines) {
  for (MLine* line : lines) {
    if (!allLines && !(line->flags & kLineSelected)) continue;
    // The answer is true at the first line that has fewer than two faces or has a coincident line.
    // With allLines false, only selected lines are tested.
    if (!HasTwoFaces(line) || line->HasCoincidentLine()) return true;
  }
  return false;
}

void MMeshObj::CollectVisibleFacesOfShader(MShader* shader, PtrArray& out) {
  for (MFace* face : faces)
    if (!(face->flags & kFaceHidden) && face->shader != nullptr && face->shader->IsEqual(*shader, false) &&
        !Append(out, face))
      return;
}

void MMeshObj::CollectRingRepresentatives(PtrArray& out) {
  const int stamp = TakeVisitStamp();
  for (MVertex* v : vertices) {
    if (v->id == stamp) continue;
    // v's ring is stamped here, so the test above skips the other members of the ring, and one
    // vertex of each ring is listed.
    v->SetRingIds(stamp);
    if (!Append(out, v)) return;
  }
}

}  // namespace engine
