// Modelling: collapsing a line into one vertex (a line between faces, a
// free line, and all the coincident lines of a seam at once), the tests that
// keep a collapse from folding the surface, the corner texture coordinates
// a collapse carries over, and the edits built on it.
//
//        c                 c          The line a-b goes: b (given up) joins a,
//      / | \               |          the two faces on the line go, and each
//     a--+--b    ->        a          pair of wing lines (a-c, b-c and a-d,
//      \ | /               |          b-d) becomes one line. Refused when a
//        d                 d          face round b would turn over at a.
#include <cmath>
#include <unordered_set>
#include <vector>

#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {

// One side of the line from K = end0 to R = end1: its face and its wings at
// K and at R. A side with a face is a triangle (K, R, far).
struct CollapseSide {
  MFace* face;
  MLine* wingK;
  MLine* wingR;
  // Whether the face lies on wingK's forward side: the face beyond wingR
  // takes that side of wingK.
  bool onForwardOfWingK = false;
};

CollapseSide ForwardSide(MLine* l) {
  return {l->forwardFace, l->nextAround0, l->prevAround1, l->nextAround0->forwardFace == l->forwardFace};
}
CollapseSide BackwardSide(MLine* l) {
  return {l->backwardFace, l->prevAround0, l->nextAround1, l->prevAround0->forwardFace == l->backwardFace};
}

// The face on the other side of a wing from the side's face.
MFace* Beyond(const MLine* wing, const MFace* sideFace) {
  return wing->forwardFace == sideFace ? wing->backwardFace : wing->forwardFace;
}

bool BackToBack(MLine* l) { return l->nextAround0 == l->prevAround0 && l->prevAround1 == l->nextAround1; }

// The tetrahedron case: both sides closed and the faces beyond the wings at
// each end one face.
bool ClosesTetrahedron(MLine* l) {
  const CollapseSide f = ForwardSide(l), b = BackwardSide(l);
  if (f.face == nullptr || b.face == nullptr) return false;
  MFace* const beyondR = Beyond(f.wingR, f.face);
  MFace* const beyondK = Beyond(f.wingK, f.face);
  return beyondR != nullptr && beyondK != nullptr && beyondR == Beyond(b.wingR, b.face) &&
         beyondK == Beyond(b.wingK, b.face);
}

// The far ends of the lines around v, in a block: answers false, with
// nothing recorded, when they are more than fit or the cycle does not come
// back sound (the walks of FindLine then decide, as they would).
bool NeighboursOf(const MVertex* v, const MVertex* (&near)[32], int& count) {
  count = 0;
  MLine* const start = v->firstLine;
  if (start == nullptr) return true;
  const MLine* line = start;
  do {
    if (count == 32 || !line->HasEnd(v)) return false;
    near[count++] = line->OtherEnd(v);
    line = line->GetNextAround(v);
    if (line == nullptr || line->id == kItemDestroyedId) return false;
  } while (line != start);
  return true;
}

// A line around R, other than the line and the wings at R of its closed
// sides, whose far end is joined to K: the collapse would fold the surface,
// or, a line beside the line joining R to K, make a line from K to itself.
// K's neighbours are listed once rather than walked for each line.
bool WouldFold(MLine* l) {
  MVertex* const k = l->end0;
  MVertex* const r = l->end1;
  const CollapseSide f = ForwardSide(l), b = BackwardSide(l);
  const MVertex* near[32];
  int nearCount = 0;
  const bool listed = NeighboursOf(k, near, nearCount);
  const auto joinedToK = [&](const MVertex* far) {
    // A second line between R and K would join K to itself.
    if (far == k) return true;
    if (!listed) return k->FindLine(far) != nullptr;
    for (int i = 0; i < nearCount; ++i)
      if (near[i] == far) return true;
    return false;
  };
  bool fold = false;
  ForEachLineAround(r, [&](MLine* m) {
    if (m == l || (f.face != nullptr && m == f.wingR) || (b.face != nullptr && m == b.wingR)) return true;
    fold = joinedToK(m->OtherEnd(r));
    return !fold;
  });
  return fold;
}

// Two coincident lines of a seam that share one end S, a from S to v and b
// from S to w (v and w coincident): collapsing a gives S the lines of v, and
// when v and w have a neighbour in common (besides S), b's collapse would
// then give S a second line to it and is refused. Found before either goes,
// the whole collapse is refused with nothing changed.
bool ClosesCrack(MLine* a, MLine* b) {
  MVertex* const s = a->HasEnd(b->end0) ? b->end0 : a->HasEnd(b->end1) ? b->end1 : nullptr;
  if (s == nullptr) return false;
  MVertex* const v = a->OtherEnd(s);
  MVertex* const w = b->OtherEnd(s);
  // A line's wings at one of its ends on the sides that have a face: they
  // merge into the wings at the other end and take no far end along.
  auto mergingWing = [](MLine* l, MVertex* end, MLine* m) {
    const CollapseSide f = ForwardSide(l), bs = BackwardSide(l);
    const bool atK = end == l->end0;
    return (f.face != nullptr && m == (atK ? f.wingK : f.wingR)) ||
           (bs.face != nullptr && m == (atK ? bs.wingK : bs.wingR));
  };
  std::unordered_set<const MVertex*> nearV;
  ForEachLineAround(v, [&](MLine* m) {
    if (m != a && !(a->HasFace() && mergingWing(a, v, m))) nearV.insert(m->OtherEnd(v));
    return true;
  });
  nearV.erase(s);
  bool closes = false;
  ForEachLineAround(w, [&](MLine* m) {
    if (m == b || (b->HasFace() && mergingWing(b, w, m))) return true;
    MVertex* const far = m->OtherEnd(w);
    closes = far == v || nearV.count(far) != 0;
    return !closes;
  });
  return closes;
}

bool TexturesShown() { return EngContext().textureMode != 0; }

// ---- the steps of collapsing a line between faces -------------------------------------------

// Two triangles on the same three lines: both go, with what they leave.
void RemoveBackToBack(MLine* line) {
  MFace* a = line->forwardFace;
  MFace* b = line->backwardFace;
  if (a != nullptr) a->Remove(0);
  if (b != nullptr && MItemIsLive(b)) b->Remove(0);
}

// Where the vertex that stays ends: at the end not given up, or halfway.
PointRecord PositionAfterCollapse(const MVertex* k, const MVertex* r, const MVertex* givenUp) {
  if (givenUp == k) return r->position;
  if (givenUp == r) return k->position;
  return PointRecord{(k->position.x + r->position.x) / 2, (k->position.y + r->position.y) / 2,
                     (k->position.z + r->position.z) / 2};
}

// R's lines after the collapse in cycle order: from the one after the line
// round to the one before it, without the wings that merge.
// Most vertices have a few lines: those are held on the stack, any more in
// a block (a collapse per entry of a reduction, each taking a block, would
// make the heap a large share of its work).
class MovingLines {
 public:
  bool Gather(MLine* line, MVertex* r, const CollapseSide (&sides)[2]) {
    for (MLine* m = line->GetNextAround(r); m != line; m = m->GetNextAround(r)) {
      if ((sides[0].face != nullptr && m == sides[0].wingR) || (sides[1].face != nullptr && m == sides[1].wingR))
        continue;
      if (count_ < kHeld)
        held_[count_] = m;
      else if (!Append(more_, m))
        return false;
      ++count_;
    }
    return true;
  }
  int Count() const { return count_; }
  MLine* At(int i) const { return i < kHeld ? held_[i] : modeling::At<MLine>(more_, i - kHeld); }

 private:
  static constexpr int kHeld = 16;
  MLine* held_[kHeld];
  PtrArray more_;
  int count_ = 0;
};

// Each closed side's wing at R merges into its wing at K (while a support
// loop is made neither stays a hidden diagonal); K takes R's attributes.
void MergeSides(CollapseSide (&sides)[2], MVertex* k, MVertex* r, bool clearDiagonals) {
  for (CollapseSide& side : sides) {
    if (side.face == nullptr) continue;
    side.wingK->MergeAttributes(side.wingR);
    if (clearDiagonals) {
      side.wingK->flags &= ~static_cast<std::uint32_t>(kLineHiddenDiagonal);
      side.wingR->flags &= ~static_cast<std::uint32_t>(kLineHiddenDiagonal);
    }
  }
  k->MergeAttributes(r);
}

// Each merged wing at R hands the face beyond it to the wing at K, which
// takes the side the removed face left free, then goes.
bool HandOverFacesBeyond(CollapseSide (&sides)[2]) {
  for (CollapseSide& side : sides) {
    if (side.face == nullptr) continue;
    MLine* const wr = side.wingR;
    MLine* const wk = side.wingK;
    // Both sides' wing at R, when it is one line (its two faces are the
    // sides' faces, R has no other line): it goes once, and the two wings
    // at K, lines beside each other, stay with the faces beyond them.
    if (!MItemIsLive(wr)) continue;
    MFace* const beyond = wr->forwardFace != nullptr ? wr->forwardFace : wr->backwardFace;
    if (beyond != nullptr && beyond->firstLine == wr) {
      // Saved here: a whole-mesh reduction leaves the faces it does not
      // change unsaved.
      beyond->SaveUndo();
      if (Failed()) return false;
    }
    wr->forwardFace = wr->backwardFace = nullptr;
    if (beyond != nullptr) {
      if (side.onForwardOfWingK)
        wk->forwardFace = beyond;
      else
        wk->backwardFace = beyond;
      if (beyond->firstLine == wr) beyond->firstLine = wk;
    }
    wr->Remove(1);
  }
  return true;
}

// R's remaining lines join K's cycle where the line was: after kPrev and
// before kNext, or as K's whole cycle when the line was K's only one.
void JoinCycleOfK(MVertex* k, const MVertex* r, bool kAlone, MLine* kPrev, MLine* kNext, const MovingLines& moving) {
  MLine* before = kAlone ? nullptr : kPrev;
  for (int i = 0; i < moving.Count(); ++i) {
    MLine* m = moving.At(i);
    if (m->end0 == r)
      m->end0 = k;
    else
      m->end1 = k;
    if (before != nullptr) {
      m->SetPrevAround(k, before);
      before->SetNextAround(k, m);
    }
    before = m;
  }
  if (moving.Count() == 0) return;
  MLine* first = moving.At(0);
  MLine* last = moving.At(moving.Count() - 1);
  MLine* after = kAlone ? first : kNext;
  last->SetNextAround(k, after);
  after->SetPrevAround(k, last);
  if (kAlone) {
    first->SetPrevAround(k, last);
    k->firstLine = first;
  }
  k->lineCount += moving.Count();
  if (k->firstLine == nullptr) k->firstLine = first;
}

// A wing at K after the merge: a hidden diagonal stays one only between two
// faces of one material that make a quad; a wing left without faces goes.
// Answers the wing, or null when it is gone.
MLine* TidyMergedWing(MLine* wing) {
  if (wing == nullptr || !MItemIsLive(wing)) return nullptr;
  if (wing->flags & kLineHiddenDiagonal) {
    MFace* a = wing->forwardFace;
    MFace* b = wing->backwardFace;
    const bool keeps = a != nullptr && b != nullptr && a->shader == b->shader && a->CountHiddenEdges() <= 1 &&
                       b->CountHiddenEdges() <= 1;
    if (!keeps) wing->flags &= ~static_cast<std::uint32_t>(kLineHiddenDiagonal);
  }
  if (!wing->HasFace()) {
    wing->Remove(0);
    return nullptr;
  }
  return wing;
}

}  // namespace

// ---- corner texture coordinates --------------------------------------------------------

bool MMeshObj::CollectCornerUVs(MVertex* kept, MVertex* other, PtrArray& shaderList, DoubleArray& uList,
                                DoubleArray& vList) {
  if (!TexturesShown() || facesUntextured) return false;
  struct Entry {
    MShader* shader;
    double u, v;
  };
  // Each vertex's (material, u, v); a material met twice with other
  // coordinates means a texture seam runs through the vertex.
  auto collect = [](MVertex* vertex, std::vector<Entry>& out) {
    bool seam = false;
    ForEachLineAround(vertex, [&](MLine* line) {
      MFace* face = line->LeavingFace(vertex);
      // The corner block first: an untextured face has none, and that costs
      // no look at the material.
      if (face == nullptr || face->uv == nullptr || !face->IsTextured()) return true;
      const MFaceUV::Pair uv = face->uv->corner[face->CornerIndex(vertex)];
      for (const Entry& e : out)
        if (e.shader == face->shader) {
          seam = seam || std::fabs(e.u - uv.u) > 1e-8 || std::fabs(e.v - uv.v) > 1e-8;
          return !seam;
        }
      out.push_back({face->shader, uv.u, uv.v});
      return true;
    });
    return !seam;
  };
  std::vector<Entry> first, second;
  if (!collect(kept, first) || !collect(other, second)) return false;
  for (const Entry& e : first) {
    bool shared = false;
    for (const Entry& s : second) shared = shared || s.shader == e.shader;
    if (!shared) continue;
    if (!shaderList.Add(e.shader) || !uList.Add(e.u) || !vList.Add(e.v)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
  }
  return shaderList.count > 0;
}

void MMeshObj::ApplyCornerUVs(MVertex* v, const PtrArray& shaderList, const DoubleArray& uList,
                              const DoubleArray& vList) {
  ForEachLineAround(v, [&](MLine* line) {
    MFace* face = line->LeavingFace(v);
    if (face == nullptr || !face->IsTextured() || face->uv == nullptr) return true;
    for (int i = 0; i < shaderList.count; ++i)
      if (shaderList[i] == face->shader) {
        // Saved here: a whole-mesh reduction leaves the faces it does not
        // change unsaved.
        face->SaveUndo();
        if (Failed()) return false;
        face->uv->corner[face->CornerIndex(v)] = {uList[i], vList[i]};
      }
    return true;
  });
}

// ---- the collapse tests -------------------------------------------------------------------

bool MMeshObj::CanCollapseSingleLine(MLine* line, MVertex* givenUp) {
  if (!line->HasFace()) return FreeLineCollapseKeepsFaces(line, givenUp);
  if (BackToBack(line)) return true;
  return !ClosesTetrahedron(line) && !WouldFold(line);
}

bool MMeshObj::CanCollapseRings(MLine* line) {
  if (line->end0->ringNext == line->end0 && line->end1->ringNext == line->end1) return true;
  PtrArray coincident;
  if (!CollectLineAndCoincident(line, coincident)) return false;
  std::unordered_set<const void*> marked, farRings, oppositeEdges;
  for (int i = 0; i < coincident.count; ++i) {
    MLine* l = At<MLine>(coincident, i);
    marked.insert(l->forwardFace);
    marked.insert(l->backwardFace);
  }
  // What each side's vertices reach over lines between two unmarked faces.
  auto reach = [&](MVertex* v, auto&& onFar, auto&& onOpposite) {
    bool go = true;
    ForEachLineAround(v, [&](MLine* m) {
      if (m->forwardFace == nullptr || m->backwardFace == nullptr) return true;
      if (marked.count(m->forwardFace) || marked.count(m->backwardFace)) return true;
      go = onFar(m->OtherEnd(v));
      MFace* face = m->LeavingFace(v);
      MLine* edges[3];
      face->GetLines(edges);
      for (MLine* e : edges)
        if (!e->HasEnd(v) && go) go = onOpposite(e);
      return go;
    });
    return go;
  };
  bool ok = ForEachRingMember(line->end0, [&](MVertex* a) {
    return reach(
        a,
        [&](MVertex* far) {
          ForEachRingMember(far, [&](MVertex* member) { farRings.insert(member); });
          return true;
        },
        [&](MLine* edge) {
          PtrArray same;
          if (!CollectLineAndCoincident(edge, same)) return false;
          for (int i = 0; i < same.count; ++i) oppositeEdges.insert(same[i]);
          return true;
        });
  });
  if (!ok) return false;
  return ForEachRingMember(line->end1, [&](MVertex* b) {
    return reach(
        b, [&](MVertex* far) { return farRings.count(far) == 0; },
        [&](MLine* edge) { return oppositeEdges.count(edge) == 0; });
  });
}

// ---- collapsing one line ------------------------------------------------------------------

bool MMeshObj::CollapseOneLine(MLine* line, MVertex* givenUp, MVertex** survivor, MLine** wing0, MLine** wing1) {
  if (wing0 != nullptr) *wing0 = nullptr;
  if (wing1 != nullptr) *wing1 = nullptr;
  if (!line->HasFace()) return CollapseFreeLine(line, givenUp, survivor);
  return CollapseFacedLine(line, givenUp, survivor, wing0, wing1);
}

bool MMeshObj::CollapseFacedLine(MLine* line, MVertex* givenUp, MVertex** survivor, MLine** wing0, MLine** wing1) {
  if (survivor != nullptr) *survivor = nullptr;
  if (wing0 != nullptr) *wing0 = nullptr;
  if (wing1 != nullptr) *wing1 = nullptr;
  MVertex* const k = line->end0;
  MVertex* const r = line->end1;
  SaveEditState();
  SaveLineNeighbourhood(line);
  if (Failed()) return false;
  if (BackToBack(line)) {
    RemoveBackToBack(line);
    return true;
  }
  if (ClosesTetrahedron(line) || WouldFold(line)) return false;

  // The corner coordinates of the vertex whose position stays.
  PtrArray uvShaders;
  DoubleArray uvU, uvV;
  const bool haveUVs = givenUp == k ? CollectCornerUVs(r, k, uvShaders, uvU, uvV)
                                    : CollectCornerUVs(k, r, uvShaders, uvU, uvV);
  if (Failed()) return false;
  const PointRecord newPosition = PositionAfterCollapse(k, r, givenUp);

  CollapseSide sides[2] = {ForwardSide(line), BackwardSide(line)};
  MLine* const kPrev = line->prevAround0;
  MLine* const kNext = line->nextAround0;
  MovingLines moving;
  if (!moving.Gather(line, r, sides)) return false;
  MergeSides(sides, k, r, supportDistance > 0);
  for (CollapseSide& side : sides)
    if (side.face != nullptr) side.face->Remove(2);
  line->Remove(1);
  if (!HandOverFacesBeyond(sides)) return false;
  JoinCycleOfK(k, r, kPrev == line, kPrev, kNext, moving);
  r->lineCount = 0;
  r->firstLine = nullptr;
  r->Remove();

  // K alone between two faceless wings does not survive.
  MLine* wings[2] = {sides[0].face != nullptr ? sides[0].wingK : nullptr,
                     sides[1].face != nullptr ? sides[1].wingK : nullptr};
  const bool kGoes = k->lineCount == 2 && wings[0] != nullptr && wings[1] != nullptr && !wings[0]->HasFace() &&
                     !wings[1]->HasFace();
  if (!kGoes && haveUVs) ApplyCornerUVs(k, uvShaders, uvU, uvV);
  if (Failed()) return false;
  for (MLine*& wing : wings) wing = TidyMergedWing(wing);
  if (kGoes || !MItemIsLive(k)) return true;
  k->position = newPosition;
  if (k->flags & kVertexOnMirror) k->position.x = 0;
  SplitVertexFans(k, nullptr);
  if (survivor != nullptr) *survivor = k;
  if (wing0 != nullptr) *wing0 = wings[0];
  if (wing1 != nullptr) *wing1 = wings[1];
  return true;
}

// ---- collapsing across rings ----------------------------------------------------------------

bool MMeshObj::CollapseLine(MLine* line, MVertex* givenUp, MVertex** survivor, MLine** wing0, MLine** wing1) {
  if (survivor != nullptr) *survivor = nullptr;
  if (wing0 != nullptr) *wing0 = nullptr;
  if (wing1 != nullptr) *wing1 = nullptr;
  if (!CanCollapseRings(line)) return false;
  if (Failed()) return false;
  // The survivors of both rings become one ring at the first one's place.
  // A later collapse of a coincident line may have removed the first
  // survivor: joining it to the ring would bring a removed vertex back into
  // the live ring, where the tidy-up removes it a second time (a vertex made
  // in this step then comes back on undo, in a ring that does not close).
  const auto joinRings = [&](MVertex* first, int count, auto memberAt) {
    MVertex* ringHead = first != nullptr && MItemIsLive(first) ? first : nullptr;
    for (int i = 0; i < count; ++i) {
      MVertex* v = memberAt(i);
      if (!MItemIsLive(v)) continue;
      if (ringHead == nullptr)
        ringHead = v;
      else if (!ringHead->IsInRing(v)) {
        v->SaveUndoRing();
        if (Failed()) return false;
        ringHead->JoinRing(v);
      }
    }
    if (ringHead != nullptr) {
      ringHead->SaveUndoRing();
      if (Failed()) return false;
      ringHead->SetPosition(ringHead->position);
      ringHead->SpreadMirrorFlag();
      MVertex* tidy = TidyVertexRing(ringHead);
      if (tidy != nullptr && !Failed()) MergeCoincidentLinesAt(tidy);
    }
    if (survivor != nullptr) *survivor = first != nullptr && MItemIsLive(first) ? first : nullptr;
    return true;
  };
  if (line->end0->ringNext == line->end0 && line->end1->ringNext == line->end1) {
    // Alone in its rings: the line is its only coincident line and each
    // ring is its end, with no lists to gather.
    MVertex* const ends[2] = {line->end0, line->end1};
    MVertex* first = nullptr;
    if (!CollapseOneLine(line, givenUp, &first, wing0, wing1) || Failed()) return false;
    return joinRings(first, 2, [&](int i) { return ends[i]; });
  }
  PtrArray coincident, members;
  if (!CollectLineAndCoincident(line, coincident)) return false;
  line->end0->CollectRing(members);
  line->end1->CollectRing(members);
  if (Failed()) return false;
  MVertex* first = nullptr;
  if (coincident.count == 1) {
    if (!CollapseOneLine(line, givenUp, &first, wing0, wing1)) return false;
  } else {
    // Each line's own end in the given vertex's ring gives up its position.
    const auto ownEnd = [&](MLine* l) -> MVertex* {
      if (givenUp == nullptr) return nullptr;
      return givenUp->IsInRing(l->end0) ? l->end0 : givenUp->IsInRing(l->end1) ? l->end1 : nullptr;
    };
    for (int i = 0; i < coincident.count; ++i) {
      MLine* l = At<MLine>(coincident, i);
      if (!CanCollapseSingleLine(l, ownEnd(l))) return false;
      for (int j = 0; j < i; ++j)
        if (ClosesCrack(At<MLine>(coincident, j), l)) return false;
    }
    for (int i = 0; i < coincident.count && !Failed(); ++i) {
      MLine* l = At<MLine>(coincident, i);
      if (IsRemoved(l)) continue;
      MVertex* const own = ownEnd(l);
      MVertex* kept = nullptr;
      const bool done = l == line ? CollapseOneLine(l, own, &kept, wing0, wing1)
                                  : CollapseOneLine(l, own, &kept, nullptr, nullptr);
      if (!done) {
        EngRecordFailure(14);
        return false;
      }
      if (first == nullptr && kept != nullptr) first = kept;
    }
  }
  if (Failed()) return false;
  return joinRings(first, members.count, [&](int i) { return At<MVertex>(members, i); });
}

// ---- edits built on the collapse -------------------------------------------------------------

void MMeshObj::CollapseShortestLine(MVertex* v) {
  MLine* shortest = nullptr;
  double best = 0;
  ForEachLineAround(v, [&](MLine* line) {
    const PointRecord a = line->PointAt(0), b = line->PointAt(1);
    const double d = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
    if (shortest == nullptr || d < best) {
      shortest = line;
      best = d;
    }
  });
  if (shortest == nullptr) return;
  SaveEditState();
  SaveLineNeighbourhood(shortest);
  if (!Failed()) CollapseLine(shortest, v, nullptr, nullptr, nullptr);
}

void MMeshObj::MergeVertexInto(MVertex* a, MVertex* b) {
  if (!MItemIsLive(a) || !MItemIsLive(b)) return;
  MLine* line = a->FindLineBetweenRings(b);
  if (line == nullptr) return;
  const PointRecord target = b->position;
  SaveEditState();
  SaveLineNeighbourhood(line);
  if (Failed()) return;
  MVertex* kept = nullptr;
  if (CollapseLine(line, line->end0, &kept, nullptr, nullptr)) {
    if (kept != nullptr) kept->SetPosition(target);
  } else if (!line->HasFace() && !Failed()) {
    line->Remove(2);
  }
}

void MMeshObj::RemoveFaceAndTidy(MFace* face) {
  SaveEditState();
  SaveFaceNeighbourhood(face);
  MVertex* corners[3];
  face->GetVertices(corners);
  for (MVertex* c : corners)
    if (!Failed()) SaveRingNeighbourhood(c);
  if (Failed()) return;
  face->Remove(0);
  for (MVertex* c : corners)
    if (MItemIsLive(c) && !Failed()) SplitVertexFans(c, nullptr);
}

}  // namespace engine
