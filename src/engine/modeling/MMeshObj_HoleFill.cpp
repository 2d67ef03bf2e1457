// Modelling: filling closed chains of selected border lines. Holes that
// meet at one place leave a ring of coincident vertices there, one member
// per fan, and a walk round their borders passes two members of that ring:
// the chain is cut at those twins into one loop per hole, the twins' fans
// become one vertex again, and each loop is filled by itself.
#include <utility>

#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {

// The one line around v without its leaving face, or null when there is
// none or more than one; with `arriving`, the one without its arriving face.
MLine* OnlyOpenSide(MVertex* v, bool arriving) {
  MLine* open = nullptr;
  int found = 0;
  const bool whole = ForEachLineAround(v, [&](MLine* line) {
    if ((arriving ? v->ArrivingFace(line) : v->LeavingFace(line)) != nullptr) return true;
    open = line;
    return ++found < 2;
  });
  return whole && found == 1 ? open : nullptr;
}

// Whether a line from one vertex and a line from the other end in one ring:
// joined into one vertex they would run side by side.
bool ShareANeighbourRing(MVertex* a, MVertex* b) {
  bool shared = false;
  ForEachLineAround(a, [&](MLine* la) {
    const MVertex* farA = la->OtherEnd(a);
    ForEachLineAround(b, [&](MLine* lb) {
      shared = farA->IsInRing(lb->OtherEnd(b));
      return !shared;
    });
    return !shared;
  });
  return shared;
}

// Whether every corner of the loop lies in line with its neighbours: no
// face of it would have an area.
bool AllInLine(const PtrArray& loop) {
  for (int i = 0; i < loop.count; ++i) {
    const PointRecord p = static_cast<MVertex*>(loop[(i + loop.count - 1) % loop.count])->position;
    const PointRecord c = static_cast<MVertex*>(loop[i])->position;
    const PointRecord q = static_cast<MVertex*>(loop[(i + 1) % loop.count])->position;
    const PointRecord a{p.x - c.x, p.y - c.y, p.z - c.z}, b{q.x - c.x, q.y - c.y, q.z - c.z};
    const PointRecord raw{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    if (raw.x * raw.x + raw.y * raw.y + raw.z * raw.z > 1e-16) return false;
  }
  return true;
}

// Whether at every corner the line to the next corner, where it exists,
// is followed round the corner by the line from the previous one, as the
// loop's faces need: a free line between them (a loop of free lines walked
// the other way round) would stop the fill halfway.
bool SidesMeet(const PtrArray& loop) {
  for (int i = 0; i < loop.count; ++i) {
    MVertex* v = static_cast<MVertex*>(loop[i]);
    MLine* leaving = v->FindLine(static_cast<MVertex*>(loop[(i + 1) % loop.count]));
    MLine* arriving = v->FindLine(static_cast<MVertex*>(loop[(i + loop.count - 1) % loop.count]));
    if (leaving != nullptr && arriving != nullptr && leaving->GetNextAround(v) != arriving) return false;
  }
  return true;
}

void ReverseLoop(PtrArray& loop) {
  for (int i = 0, j = loop.count - 1; i < j; ++i, --j) std::swap(loop[i], loop[j]);
}

// The loop's vertices, pushed onto the pending list and closed by a null.
bool PushLoop(PtrArray& pending, const PtrArray& loop, int from, int count) {
  for (int k = 0; k < count; ++k)
    if (!Append(pending, loop[(from + k) % loop.count])) return false;
  return Append(pending, nullptr);
}

}  // namespace

bool MMeshObj::CanJoinTwinFans(MVertex* kept, MVertex* other) {
  if (kept == other || !kept->IsInRing(other) || other->onLine != nullptr) return false;
  if (other->mirrorPartner != nullptr && MItemIsLive(other->mirrorPartner)) return false;
  // Each one fan with one gap, every line with a face.
  for (MVertex* v : {kept, other}) {
    if (v->firstLine == nullptr || OnlyOpenSide(v, false) == nullptr || OnlyOpenSide(v, true) == nullptr) return false;
    if (!ForEachLineAround(v, [](MLine* line) { return line->HasFace(); })) return false;
  }
  return kept->FindLine(other) == nullptr && !ShareANeighbourRing(kept, other);
}

bool MMeshObj::JoinTwinFans(MVertex* kept, MVertex* other) {
  if (!CanJoinTwinFans(kept, other)) return false;
  PtrArray moving;
  if (!ForEachLineAround(other, [&](MLine* line) { return Append(moving, line); })) return false;
  SaveEditState();
  SaveVertexStar(kept);
  if (!Failed()) SaveVertexStar(other);
  if (!Failed()) other->SaveUndoRing();
  if (Failed()) return false;
  MLine* const keptGap = OnlyOpenSide(kept, false);
  MLine* const keptAfter = keptGap->GetNextAround(kept);
  MLine* const otherGap = OnlyOpenSide(other, false);
  MLine* const otherAfter = otherGap->GetNextAround(other);
  for (int i = 0; i < moving.count; ++i) {
    MLine* line = At<MLine>(moving, i);
    (line->end0 == other ? line->end0 : line->end1) = kept;
  }
  // The other fan goes into the kept one's gap: two gaps, one per hole.
  keptGap->SetNextAround(kept, otherAfter);
  otherAfter->SetPrevAround(kept, keptGap);
  otherGap->SetNextAround(kept, keptAfter);
  keptAfter->SetPrevAround(kept, otherGap);
  kept->lineCount += other->lineCount;
  other->lineCount = 0;
  other->firstLine = nullptr;
  kept->MergeAttributes(other);
  other->Remove();
  kept->CheckLinks(0);
  return true;
}

void MMeshObj::FillLoopAtTwins(const PtrArray& chain, PtrArray& joined) {
  // Loops still to fill, one after another, each closed by a null. Loops
  // without twins go first: a joined vertex takes another twin only once
  // one of its two holes is filled.
  PtrArray pending, loop;
  if (!PushLoop(pending, chain, 0, chain.count)) return;
  while (pending.count > 0 && !AnyFailure()) {
    int begin = -1, end = -1, first = -1, second = -1;
    for (int from = 0; from < pending.count && (begin < 0 || first >= 0);) {
      int to = from;
      while (pending[to] != nullptr) ++to;
      int i0 = -1, j0 = -1;
      for (int i = from; i < to && i0 < 0; ++i)
        for (int j = i + 1; j < to && i0 < 0; ++j)
          if (At<MVertex>(pending, i)->IsInRing(At<MVertex>(pending, j))) {
            i0 = i - from;
            j0 = j - from;
          }
      if (begin < 0 || i0 < 0) {
        begin = from;
        end = to;
        first = i0;
        second = j0;
      }
      from = to + 1;
    }
    loop.count = 0;
    for (int k = begin; k < end; ++k)
      if (!Append(loop, pending[k])) return;
    for (int k = end + 1; k < pending.count; ++k) pending[k - (end + 1 - begin)] = pending[k];
    pending.count -= end + 1 - begin;
    MVertex** corners = reinterpret_cast<MVertex**>(&loop[0]);
    if (first < 0) {
      if (!SidesMeet(loop)) ReverseLoop(loop);
      if (AllInLine(loop) || !SidesMeet(loop) || !IsFillableLoop(loop.count, corners)) return Refuse();
      // The material is made only for a loop that is filled.
      if (MShader* shader = GetNewFaceShader()) FillLoop(loop.count, corners, shader, false);
      continue;
    }
    // The very same vertex twice, or twins that cannot be one, refuse.
    MVertex* const twin = At<MVertex>(loop, first);
    MVertex* const other = At<MVertex>(loop, second);
    if (!JoinTwinFans(twin, other)) return Refuse();
    if (!Append(joined, twin)) return;
    for (PtrArray* list : {&loop, &pending})
      for (int k = 0; k < list->count; ++k)
        if ((*list)[k] == other) (*list)[k] = twin;
    // From the twin to the other's place, and from there round to the twin,
    // both through the joined vertex; a chain that stepped over from one
    // twin to the other has no hole between them.
    const int firstCount = second - first, secondCount = loop.count - firstCount;
    if (firstCount > 1 && !PushLoop(pending, loop, first, firstCount)) return;
    if (secondCount > 1 && !PushLoop(pending, loop, second, secondCount)) return;
  }
}

void MMeshObj::FillSelectedLoops() {
  if (!HasSelectedVertex()) return;
  PtrArray faceList, lineList;
  GatherSelected(2, &faceList, &lineList, nullptr);
  if (Failed()) return;
  SaveEditState();
  // One loop refused refuses the fill: the loops filled before it are
  // given back with the step.
  const GiveBackStepOnFailure giveBack(*this);
  const int a = TakeVisitStamp();
  const int v = TakeVisitStamp();
  for (int i = 0; i < lineList.count; ++i) At<MLine>(lineList, i)->id = a;
  PtrArray joined, corners;
  for (int i = 0; i < lineList.count && !AnyFailure(); ++i) {
    MLine* line = At<MLine>(lineList, i);
    if (line->id != a || (line->forwardFace != nullptr && line->backwardFace != nullptr)) continue;
    MLine* const first = line;
    MVertex* const start = line->forwardFace != nullptr ? line->end1 : line->end0;
    PtrArray chain;
    if (!Append(chain, start)) return;
    // A closed chain is filled unless it touches the mirror plane.
    auto fill = [&] {
      for (int k = 0; k < chain.count; ++k)
        if (At<MVertex>(chain, k)->flags & kVertexOnMirror) return;
      for (int k = 0; k < chain.count; ++k)
        if (!Append(corners, chain[k])) return;
      FillLoopAtTwins(chain, joined);
    };
    MVertex* at = start;
    for (;;) {
      line->id = v;
      MVertex* w = line->OtherEnd(at);
      if (w == start) {
        fill();
        break;
      }
      if (!Append(chain, w)) return;
      const bool faceA = line->forwardFace != nullptr;
      MLine* next = w == line->end0 ? (faceA ? line->prevAround0 : line->nextAround0)
                                    : (faceA ? line->nextAround1 : line->prevAround1);
      if (next->id != a) {
        // The hole's border may go on from a twin of w (holes meeting
        // there): by the open side the walk would leave it by, back at the
        // start or along a line still to walk.
        const bool enteredByGap = w->LeavingFace(line) == nullptr;
        MVertex* twin = nullptr;
        ForEachRingMember(w, [&](MVertex* member) {
          if (member == w || !CanJoinTwinFans(w, member)) return true;
          MLine* open = OnlyOpenSide(member, enteredByGap);
          if (member == start ? open == first : open->id == a) {
            twin = member;
            next = open;
          }
          return twin == nullptr;
        });
        if (twin == nullptr) break;
        if (twin == start) {
          fill();
          break;
        }
        w = twin;
        if (!Append(chain, w)) return;
      }
      at = w;
      line = next;
    }
  }
  // A joined vertex whose holes both stayed open is parted again.
  for (int i = 0; i < joined.count && !Failed(); ++i) {
    MVertex* twin = At<MVertex>(joined, i);
    if (MItemIsLive(twin) && OnlyOpenSide(twin, false) == nullptr && twin->HasGap()) SplitVertexFans(twin, nullptr);
  }
  // A corner of a loop of free lines that had other free lines keeps them
  // on a ring member of their own, as after any edit.
  PtrArray mixed;
  for (int i = 0; i < corners.count && !Failed(); ++i) {
    MVertex* corner = At<MVertex>(corners, i);
    if (MItemIsLive(corner) && corner->GetBoundaryKind() == 2 && !Append(mixed, corner)) return;
  }
  if (mixed.count > 0 && !Failed()) TidyListedElements(nullptr, &mixed);
  InvalidateSelectionCache();
}

}  // namespace engine
