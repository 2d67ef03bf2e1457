// Modelling: element groups (trees of groups, merging, ungrouping, members,
// clean-up), the stamp spread over lines drawn on faces, removing drawn
// lines and loose vertices, and the centre of the selection.
#include "engine/core/EngMath.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {

// Returns true when the element is already listed, without appending it again; false comes only
// from a failed Append.
bool AddOnce(PtrArray& list, void* element) {
  for (int i = 0; i < list.count; ++i)
    if (list[i] == element) return true;
  return Append(list, element);
}

// The three groups a selected line brings: its own and its ends'.
void LineGroups(const MLine* line, MGroup* out[3]) {
  // Any of the three may be null; MergeRootGroups counts those entries and UngroupSelected skips
  // them.
  out[0] = line->group;
  out[1] = line->end0->group;
  out[2] = line->end1->group;
}

}  // namespace

// Gathers every group of the tree that holds `group`, marking each with the current visit stamp,
// which the caller must have advanced beforehand. The first loop stamps `group` and its ancestors
// up to the root, stopping early at one already stamped; the second adds each group whose parent
// chain meets a stamped group, which covers every descendant of the root. Example: with R parent
// of A and B, and A parent of C, starting at C gives C, A, R, then B. On a failed Append the list
// is left partial.
void MMeshObj::CollectGroupTree(MGroup* group, PtrArray* out) {
  const int s = GetVisitStamp();
  for (MGroup* g = group; g != nullptr; g = g->parent) {
    if (g->id == s) break;
    g->id = s;
    if (!Append(out, g)) return;
  }
  for (MGroup* start : groups) {
    for (MGroup* g = start; g != nullptr; g = g->parent) {
      if (g->id != s) continue;
      // A chain may reach a stamped ancestor while `start` itself is unstamped; starts already
      // stamped, the ancestors, are not appended twice.
      if (start->id != s) {
        start->id = s;
        if (!Append(out, start)) return;
      }
      break;
    }
  }
}

// The stamp is advanced before collecting so that stale ids cannot match, and again afterwards so
// that the ids left on the tree are not the current stamp for the next user. Only workMark carries
// the result.
void MMeshObj::MarkGroupTree(MGroup* group, int value) {
  NextVisitStamp();
  PtrArray tree;
  CollectGroupTree(group, &tree);
  NextVisitStamp();
  for (int i = 0; i < tree.count; ++i) At<MGroup>(tree, i)->workMark = value;
}

void MMeshObj::SetAllGroupMarks(int value) {
  for (MGroup* g : groups) g->workMark = value;
}

// Makes each listed group other than `target` a direct child of `target`, replacing any earlier
// parent; a null target is replaced by a new group. Returns null when the new group cannot be made
// or an undo save fails, and groups before the failing one have then already been moved.
MGroup* MMeshObj::ParentGroups(MGroup* target, const PtrArray& groupList) {
  if (target == nullptr && (target = AddGroup()) == nullptr) return nullptr;
  for (int i = 0; i < groupList.count; ++i) {
    MGroup* g = At<MGroup>(groupList, i);
    if (g == target) continue;  // a group never becomes its own parent
    g->SaveUndo();
    if (Failed()) return nullptr;
    g->parent = target;
  }
  return target;
}

// Gives one new group to every listed line, line end and vertex that has none; elements already
// grouped keep their group. No undo is saved here, so callers save the touched elements first.
// Either list may be null.
MGroup* MMeshObj::NewGroupForUngrouped(const PtrArray* vertexList, const PtrArray* lineList) {
  MGroup* g = AddGroup();
  if (g == nullptr) return nullptr;
  for (int i = 0; lineList != nullptr && i < lineList->count; ++i) {
    MLine* line = At<MLine>(*lineList, i);
    if (line->group == nullptr) line->group = g;
    if (line->end0->group == nullptr) line->end0->group = g;
    if (line->end1->group == nullptr) line->end1->group = g;
  }
  for (int i = 0; vertexList != nullptr && i < vertexList->count; ++i) {
    MVertex* v = At<MVertex>(*vertexList, i);
    if (v->group == nullptr) v->group = g;
  }
  return g;
}

// Direct children become roots before the group is removed; elements still pointing at the group
// are not touched here, which is why UngroupSelected clears them first.
void MMeshObj::DissolveGroup(MGroup* group) {
  for (MGroup* g : groups) {
    if (g->parent != group) continue;
    g->SaveUndo();
    if (Failed()) return;
    g->parent = nullptr;
  }
  group->SaveUndo();
  if (!Failed()) group->Remove();
}

// Only elements whose own group is `group` are cleared; elements in its subgroups keep theirs.
void MMeshObj::ClearGroupFromElements(MGroup* group) {
  for (MLine* line : lines) {
    if (line->group != group) continue;
    line->SaveUndo();
    if (Failed()) return;
    line->group = nullptr;
  }
  for (MVertex* v : vertices) {
    if (v->group != group) continue;
    v->SaveUndo();
    if (Failed()) return;
    v->group = nullptr;
  }
}

// Puts every tree touched by the selected lines and their ends under one root, first giving any
// ungrouped line or end a new group.
void MMeshObj::MergeRootGroups() {
  SaveEditState();
  PtrArray faceList, lineList, roots;
  GatherSelected(3, &faceList, &lineList, nullptr);
  if (Failed()) return;
  int ungrouped = 0;
  for (int i = 0; i < lineList.count; ++i) {
    MGroup* three[3];
    LineGroups(At<MLine>(lineList, i), three);
    for (MGroup* g : three) {
      if (g == nullptr)
        ++ungrouped;
      else if (!AddOnce(roots, g->GetRoot()))
        return;
    }
  }
  SaveEditState();
  MGroup* target = nullptr;
  if (ungrouped > 0) {
    // The lines and ends that get the new group are saved first.
    for (int i = 0; i < lineList.count && !Failed(); ++i) {
      MLine* line = At<MLine>(lineList, i);
      line->SaveUndo();
      line->end0->SaveUndo();
      line->end1->SaveUndo();
    }
    if (Failed() || (target = NewGroupForUngrouped(nullptr, &lineList)) == nullptr) return;
  }
  // Example: trees rooted at R1 and R2 with nothing ungrouped get a new group as parent of both;
  // one root plus ungrouped elements goes under the new group that holds them; one root alone is
  // left as it is.
  if (roots.count > 1 || (roots.count >= 1 && target != nullptr)) ParentGroups(target, roots);
}

// Dissolves the root of every tree touched by the selected lines: elements held directly by a root
// lose their group, the root's children become roots themselves, and groups left holding nothing
// are removed. `dissolved` becomes 1 once any root has been dissolved.
void MMeshObj::UngroupSelected(unsigned char& dissolved) {
  dissolved = 0;
  SaveEditState();
  PtrArray faceList, lineList, roots;
  GatherSelected(3, &faceList, &lineList, nullptr);
  if (Failed()) return;
  SaveEditState();
  for (int i = 0; i < lineList.count; ++i) {
    MGroup* three[3];
    LineGroups(At<MLine>(lineList, i), three);
    for (MGroup* g : three) {
      if (g == nullptr) continue;
      MGroup* root = g->GetRoot();
      bool listed = false;
      // A root is cleared and listed only once, however many lines reach it.
      for (int r = 0; r < roots.count; ++r) listed = listed || roots[r] == root;
      if (listed) continue;
      ClearGroupFromElements(root);
      if (Failed() || !Append(roots, root)) return;
    }
  }
  for (int r = 0; r < roots.count; ++r) {
    DissolveGroup(At<MGroup>(roots, r));
    if (Failed()) return;
    dissolved = 1;
  }
  RemoveUnusedGroups();
}

// A group counts as used when it holds a line or vertex, or is an ancestor of such a group. Each
// chain is stamped upward and stops at the first group already stamped, since everything above
// that group is stamped too. Unstamped groups are gathered first and removed in a second pass.
void MMeshObj::RemoveUnusedGroups() {
  SaveEditState();
  const int s = TakeVisitStamp();
  auto stampChain = [s](MGroup* g) {
    for (; g != nullptr && g->id != s; g = g->parent) g->id = s;
  };
  for (MLine* line : lines) stampChain(line->group);
  for (MVertex* v : vertices) stampChain(v->group);
  PtrArray unused;
  for (MGroup* g : groups)
    if (g->id != s && !Append(unused, g)) return;
  for (int i = 0; i < unused.count; ++i) {
    MGroup* g = At<MGroup>(unused, i);
    g->SaveUndo();
    if (Failed()) return;
    g->Remove();
  }
}

// Lists what belongs to the whole tree of `group`: vertices that have lines, each together with
// its ring; lines whose group is in the tree; and faces whose three lines all are. The vertex
// stamp s is taken before MarkGroupTree moves the stamp on, and workMarks are cleared at the end
// even after a failure.
void MMeshObj::CollectGroupMembers(MGroup* group, PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList) {
  const int s = TakeVisitStamp();
  MarkGroupTree(group, 1);
  auto marked = [](const MGroup* g) { return g != nullptr && g->workMark != 0; };
  if (vertexList != nullptr)
    for (MVertex* v : vertices) {
      // Skips vertices already listed as members of an earlier vertex's ring.
      if (!marked(v->group) || v->firstLine == nullptr || v->id == s) continue;
      v->CollectRing(*vertexList);
      if (Failed()) break;
      v->SetRingIds(s);
    }
  if (lineList != nullptr && !Failed())
    for (MLine* line : lines)
      if (marked(line->group) && !Append(lineList, line)) break;
  if (faceList != nullptr && !Failed())
    for (MFace* face : faces) {
      MLine* edges[3];
      face->GetLines(edges);
      if (marked(edges[0]->group) && marked(edges[1]->group) && marked(edges[2]->group) && !Append(faceList, face))
        break;
    }
  SetAllGroupMarks(0);
}

// ---- the stamp spread over lines drawn on faces -----------------------------------
//
// The three steps call each other once per junction and mesh vertex; they
// run here as tasks on one heap stack. A task pushed later runs first, so
// a step that "continues with A, then with B" pushes B, then A.

namespace {

// kFrom fans out over the first one or two lines around `v`; kThrough crosses the mesh vertex `v`
// reached along mesh line `line`; kAlong follows a drawn curve from `v`, starting with `line`.
enum class StampTask { kFrom, kThrough, kAlong };
struct StampFrame {
  StampTask task;
  MVertex* v;
  MLine* line;
};

}  // namespace

namespace {

// Any id at or above `stamp` counts as visited, so each vertex fans out and each line is walked
// only once. A failed Push returns with the spread unfinished, and a recorded failure stops the
// loop.
void SpreadStamp(const StampFrame& start, int stamp) {
  WorkStack<StampFrame> stack;
  if (!stack.Push(start)) return;
  while (!stack.Empty() && !Failed()) {
    const StampFrame frame = stack.Top();
    stack.Pop();
    MVertex* const at = frame.v;
    switch (frame.task) {
      case StampTask::kFrom: {
        MLine* l1 = at->firstLine;
        if (l1 == nullptr) break;
        MLine* l2 = l1->GetNextAround(at);
        // The first line's curve first, then (when it is still unstamped
        // by then) the second's.
        if (l2 != l1 && !stack.Push({StampTask::kAlong, at, l2})) return;
        if (!stack.Push({StampTask::kAlong, at, l1})) return;
        break;
      }
      case StampTask::kThrough: {
        MLine* const m = frame.line;
        m->id = stamp;
        if (m->forwardFace != nullptr) m->forwardFace->id = stamp;
        if (m->backwardFace != nullptr) m->backwardFace->id = stamp;
        // m and its faces are stamped even on a repeat visit; only the fan-out below is done once
        // per vertex.
        if (at->id >= stamp) break;
        at->id = stamp;
        // Every other line around the vertex, in walk order.
        PtrArray others;
        // The callback keeps the walk going past m without listing it.
        ForEachLineAround(at, [&](MLine* k) { return k == m || Append(others, k); });
        // Pushed last to first, so they run in walk order. For each line, the drawn vertex lying
        // on it nearest to `at` continues the spread; a line with none is crossed to its far end.
        for (int i = others.count - 1; i >= 0; --i) {
          MLine* k = At<MLine>(others, i);
          MVertex *first, *last;
          k->GetOnLineVertexRange(first, last);
          MVertex* nearest = k->end0 == at ? first : last;
          const bool pushed = nearest != nullptr ? stack.Push({StampTask::kFrom, nearest, nullptr})
                                                 : stack.Push({StampTask::kThrough, k->OtherEnd(at), k});
          if (!pushed) return;
        }
        break;
      }
      case StampTask::kAlong: {
        MLine* line = frame.line;
        if (line->id >= stamp) break;  // stamped meanwhile by an earlier branch
        if (line->fltabEntry != nullptr && line->fltabEntry->face != nullptr) line->fltabEntry->face->id = stamp;
        MVertex* cur = at;
        MVertex* junction = nullptr;
        MLine* reachedBy = line;
        // A start vertex that is itself an unstamped junction ends the walk before any line is
        // stamped, with `line` as the line reaching it.
        if (cur->onLine != nullptr && cur->id < stamp) junction = cur;
        // Stamps lines in turn, each time moving to the next line around the far end; the walk
        // stops at a dead end, where the far end has only this line, or at a line already stamped,
        // as on a closed curve.
        while (junction == nullptr) {
          line->id = stamp;
          MVertex* w = line->OtherEnd(cur);
          if (w->onLine != nullptr && w->id < stamp) {
            junction = w;
            reachedBy = line;
            break;
          }
          MLine* n = cur == line->end0 ? line->nextAround1 : line->nextAround0;
          if (n == line || n->id >= stamp) break;
          cur = w;
          line = n;
        }
        if (junction == nullptr) break;
        // The junction: W lies on the mesh line M.
        MLine* const l = reachedBy;
        MVertex* const w = junction;
        MLine* const m = w->onLine;
        MLine* const n = w == l->end0 ? l->nextAround0 : l->nextAround1;
        w->id = stamp;
        m->id = stamp;
        const MFace* lFace = l->fltabEntry != nullptr ? l->fltabEntry->face : nullptr;
        // Three ±1 factors pick the direction along m. Example: pairValue 1 gives -1, w as end1
        // gives +1 and m's forward face being l's face gives -1, so sign is +1 and the next
        // on-line vertex after w is taken; with none, m's end1 is crossed.
        const int sign = (l->pairValue == 1 ? -1 : 1) * (w == l->end0 ? -1 : 1) * (m->forwardFace == lFace ? -1 : 1);
        MVertex* following = sign >= 0 ? m->GetNextOnLineVertex(w) : m->GetPrevOnLineVertex(w);
        const bool pushed = following != nullptr
                                ? stack.Push({StampTask::kFrom, following, nullptr})
                                : stack.Push({StampTask::kThrough, sign >= 0 ? m->end1 : m->end0, m});
        if (!pushed) return;
        // Pushed after the crossing, so the curve beyond the junction runs first.
        if (n->id < stamp && !stack.Push({StampTask::kAlong, w, n})) return;
        break;
      }
    }
  }
}

}  // namespace

// Each entry starts the spread with a single task; anything whose id is already at or above
// `stamp` is treated as visited.
void MMeshObj::StampLinesFrom(MVertex* v, int stamp) { SpreadStamp({StampTask::kFrom, v, nullptr}, stamp); }

void MMeshObj::StampThroughMeshVertex(MVertex* v, MLine* meshLine, int stamp) {
  SpreadStamp({StampTask::kThrough, v, meshLine}, stamp);
}

void MMeshObj::StampAlongCurve(MVertex* v, MLine* line, int stamp) {
  SpreadStamp({StampTask::kAlong, v, line}, stamp);
}

// ---- lined faces, loose items, the selection's centre ---------------------------------

void MMeshObj::CheckpointLinedFaces() {
  SaveEditState();
  PtrArray lined, grown;
  // Only faces carrying at least one fltab, grown by GrowFaceList, are handed to
  // ApplyToListVertices.
  for (MFace* face : faces)
    if (face->CountFltabs() > 0 && !Append(lined, face)) return;
  GrowFaceList(lined, grown);
  if (!Failed()) ApplyToListVertices(&grown, nullptr, nullptr);
}

void MMeshObj::RemoveUnusedItems() {
  // The next line is read before the current one may be removed.
  for (MLine* line = lines.First(); line != nullptr;) {
    MLine* following = line->Next();
    if (line->fltabEntry != nullptr && line->state < 10) line->Remove(2);
    line = following;
  }
  for (MVertex* v = vertices.First(); v != nullptr;) {
    MVertex* following = v->Next();
    if (v->firstLine == nullptr && v->state < 10) {
      // A lone vertex of the mesh as it was may stand in a ring, which
      // closes behind it: the undo needs every member as it was.
      v->SaveUndoRing();
      if (Failed()) return;
      v->Remove();
    }
    v = following;
  }
}

// The centre of the selected vertices' bounding box, not their mean: selected x values 0, 1 and 4
// give x = 2. With nothing selected, or when the point list cannot grow, `out` stays at the
// origin.
PointRecord& MMeshObj::GetSelectionCentre(PointRecord& out) {
  out = {0, 0, 0};
  TakeVisitStamp();
  PointArray points;
  for (const MVertex* v : vertices)
    if ((v->flags & kVertexSelected) && !points.Add(v->position)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return out;
    }
  if (points.count == 0) return out;
  BoundsRecord box;
  MUtilBoxOfPoints(points.count, &points[0], box);
  out = {(box.minX + box.maxX) * 0.5, (box.minY + box.maxY) * 0.5, (box.minZ + box.maxZ) * 0.5};
  return out;
}

}  // namespace engine
