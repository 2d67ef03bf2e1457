// Modelling: faces in the closed loops of three and four lines of a
// drawing. Each loop found gets a face (a quad for four lines) on vertices
// of its own in the loop's rings, unless it is already faced, has no area
// or would lie over a face at one of its sides; the new faces are then
// turned like the surface they touch and zipped to it and to each other
// along the loop lines, and the drawn free lines under them go.
//
// While it runs, vertex id words hold ring numbers (negative until a line
// reaching the ring has been processed, then positive) and line id words -1
// or the index of the line's record: the border lines between one pair of
// rings.
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/core/EngMathValues.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {

constexpr std::uint32_t kRingNeighbourMark = 0x40;
constexpr std::uint32_t kFirstSetLine = 0x200;

// The border lines (one face) between one pair of rings; count 3 when a
// line there has faces on both sides.
struct LineRecord {
  int count;
  MLine* first;
  MLine* second;
};
using LineRecordArray = EngArray<LineRecord>;

// The next ring number after `n`, skipping the one whose negative is the
// destroyed mark: a ring numbered so would be taken for destroyed elements
// by every walk through it.
int NextRingNumber(int n) { return n + 1 == -kItemDestroyedId ? n + 2 : n + 1; }

// Twice the area of the triangle a, b, c, squared.
double DoubleAreaSquared(const PointRecord& a, const PointRecord& b, const PointRecord& c) {
  const PointRecord raw = Cross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
  return raw.x * raw.x + raw.y * raw.y + raw.z * raw.z;
}

// Whether the triangles a, b, c and a, b, d fold onto each other about
// their side a-b: c and d lie in one half-plane of that side.
bool FoldOntoEachOther(const PointRecord& a, const PointRecord& b, const PointRecord& c, const PointRecord& d) {
  const PointRecord e{b.x - a.x, b.y - a.y, b.z - a.z};
  const double ee = e.x * e.x + e.y * e.y + e.z * e.z;
  if (ee <= 0) return false;
  // The parts of a->c and a->d square to the side.
  auto across = [&](const PointRecord& p) {
    const PointRecord v{p.x - a.x, p.y - a.y, p.z - a.z};
    const double t = (v.x * e.x + v.y * e.y + v.z * e.z) / ee;
    return PointRecord{v.x - t * e.x, v.y - t * e.y, v.z - t * e.z};
  };
  const PointRecord u = across(c), w = across(d);
  const double uu = u.x * u.x + u.y * u.y + u.z * u.z, ww = w.x * w.x + w.y * w.y + w.z * w.z;
  if (uu <= 0 || ww <= 0) return false;
  const double uw = u.x * w.x + u.y * w.y + u.z * w.z;
  return uw > 0 && uw * uw >= (1 - 1e-9) * uu * ww;
}

class LoopSearch {
 public:
  LoopSearch(MMeshObj& mesh, PtrArray& newFaces, LineRecordArray& records)
      : mesh_(mesh), newFaces_(newFaces), records_(records) {}

  bool Followable(const MLine* line) const {
    if (line->flags & kLineHiddenDiagonal) return false;
    return mesh_.modelFlagsA != 0 || line->state != kItemCreated;
  }
  static int Ring(const MVertex* v) { return v->id; }
  static int AbsRing(const MVertex* v) { return std::abs(v->id); }

  // Ring numbers run from 1 to `rings`; false when memory ran out.
  bool SetRingCount(int rings) {
    try {
      for (ReachedRings& reached : reached_) reached.stamps.assign(static_cast<std::size_t>(rings) + 1, 0);
      return true;
    } catch (const std::bad_alloc&) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
  }

  // Every visible line from v's ring to a positive ring other than `not`,
  // the first line to each ring only: the loops through a ring are the
  // same whichever of its twins, or of the parallel lines to it, a step
  // takes, and a ring of many twins would otherwise be searched once for
  // each of them at every depth. Depth 0 or 1: the search nests once.
  template <class F>
  bool ForEachStep(int depth, MVertex* v, int notRing, F f) {
    ReachedRings& reached = reached_[depth];
    const unsigned walk = ++reached.walk;
    return ForEachRingMember(v, [&](MVertex* member) {
      return ForEachLineAround(member, [&](MLine* line) {
        if (!Followable(line)) return true;
        MVertex* far = line->OtherEnd(member);
        if (Ring(far) <= 0 || Ring(far) == notRing) return true;
        unsigned& stamp = reached.stamps[static_cast<std::size_t>(Ring(far))];
        if (stamp == walk) return true;
        stamp = walk;
        return f(line, far);
      });
    });
  }

  void FindTriangles(MLine* start) {
    MVertex* const p = start->end0;
    MVertex* const q = start->end1;
    ForEachStep(0, q, Ring(p), [&](MLine* qr, MVertex* r) {
      return ForEachStep(1, r, Ring(q), [&](MLine* rs, MVertex* s) {
        if (Ring(s) != Ring(p)) return true;
        MVertex* loop[3] = {p, q, r};
        MLine* lines[3] = {start, qr, rs};
        if (IsLoopFaceable(3, loop, lines)) MakeLoopFace(3, loop, lines);
        return !Failed();
      });
    });
  }

  void FindQuads(MLine* start) {
    MVertex* const p = start->end0;
    MVertex* const q = start->end1;
    MarkNeighbourRings(p, true);
    ForEachStep(0, q, Ring(p), [&](MLine* qr, MVertex* r) {
      return ForEachStep(1, r, Ring(q), [&](MLine* rs, MVertex* s) {
        if (Ring(s) == Ring(p) || !(s->flags & kRingNeighbourMark)) return true;
        MLine* sp = s->FindLineBetweenRings(p);
        if (sp == nullptr || !Followable(sp)) return true;
        MVertex* loop[4] = {p, q, r, s};
        MLine* lines[4] = {start, qr, rs, sp};
        if (IsLoopFaceable(4, loop, lines) && IsDiagonalFree(p, r)) MakeLoopFace(4, loop, lines);
        return !Failed();
      });
    });
    MarkNeighbourRings(p, false);
  }

  void MarkNeighbourRings(MVertex* p, bool set) {
    ForEachStep(0, p, 0, [&](MLine*, MVertex* far) {
      ForEachRingMember(far, [&](MVertex* m) {
        if (set)
          m->flags |= kRingNeighbourMark;
        else
          m->flags &= ~kRingNeighbourMark;
      });
      return true;
    });
  }

  bool IsLoopFaceable(int n, MVertex* const* loop, MLine* const* lines) {
    if (n == 3 && mesh_.modelFlagsA != 0 && mesh_.modelFlagsB == 0) return false;
    for (int k = 0; k < n; ++k) {
      const int a = AbsRing(loop[(k + n - 1) % n]);
      const int b = AbsRing(loop[(k + 1) % n]);
      bool spanned = false;
      ForEachRingMember(loop[k], [&](MVertex* member) {
        ForEachLineAround(member, [&](MLine* line) {
          MFace* face = line->LeavingFace(member);
          if (face == nullptr) return true;
          MVertex* c[3];
          face->GetVertices(c);
          int hits = 0;
          for (MVertex* corner : c)
            if (corner != member) hits += (AbsRing(corner) == a) + (AbsRing(corner) == b);
          spanned = hits >= 2 && a != b;
          return !spanned;
        });
        return !spanned;
      });
      if (spanned) return false;
    }
    if (!HasAreaAndLiesOverNoFace(n, loop, lines)) return false;
    if (mesh_.modelFlagsA == 0) return true;
    int firstSet = 0;
    for (int k = 0; k < n; ++k) {
      MLine* line = loop[k]->FindLineBetweenRings(loop[(k + 1) % n]);
      if (line == nullptr) continue;
      PtrArray same;
      if (!CollectLineAndCoincident(line, same)) return false;
      bool set = false;
      for (int i = 0; i < same.count; ++i) set = set || (At<MLine>(same, i)->flags & kFirstSetLine) != 0;
      firstSet += set;
    }
    return firstSet >= 2;
  }

  // Whether each face the loop would get has an area, and none folds onto
  // a face already at one of the loop's sides: coincident rings that the
  // spanned test cannot tell apart (a revolution's axis, twins of an
  // earlier fill) close loops over faces that are there, and each call
  // would cover them again with faces no zip can take, their corners new
  // twins in the rings.
  static bool HasAreaAndLiesOverNoFace(int n, MVertex* const* loop, MLine* const* lines) {
    auto at = [&](int k) { return loop[k % n]->position; };
    if (DoubleAreaSquared(at(0), at(1), at(2)) <= 1e-16) return false;
    if (n == 4 && DoubleAreaSquared(at(2), at(3), at(0)) <= 1e-16) return false;
    for (int k = 0; k < n; ++k) {
      // The corner opposite side k in the face over it.
      const PointRecord opposite = n == 3 ? at(k + 2) : (k == 0 || k == 3) ? at(2) : at(0);
      PtrArray same;
      if (!CollectLineAndCoincident(lines[k], same)) return false;
      for (int i = 0; i < same.count; ++i) {
        MLine* line = At<MLine>(same, i);
        for (MFace* face : {line->forwardFace, line->backwardFace}) {
          if (face == nullptr) continue;
          MVertex* c[3];
          face->GetVertices(c);
          MVertex* third = c[0];
          for (MVertex* corner : c)
            if (corner != line->end0 && corner != line->end1) third = corner;
          if (FoldOntoEachOther(at(k), at(k + 1), opposite, third->position)) return false;
        }
      }
    }
    return true;
  }

  static bool IsDiagonalFree(MVertex* p, MVertex* r) {
    bool free = true;
    ForEachRingMember(p, [&](MVertex* member) {
      ForEachLineAround(member, [&](MLine* line) {
        free = !(r->IsInRing(line->OtherEnd(member)) && line->forwardFace != nullptr && line->backwardFace != nullptr);
        return free;
      });
      return free;
    });
    return free;
  }

  // The record of the border lines between the line's two end rings.
  bool RecordLineSides(MLine* line) {
    LineRecord record{0, nullptr, nullptr};
    const int index = records_.count;
    PtrArray same;
    if (!CollectLineAndCoincident(line, same)) return false;
    for (int i = 0; i < same.count; ++i) {
      MLine* l = At<MLine>(same, i);
      l->id = index;
      if (record.count == 3) continue;
      if (l->forwardFace != nullptr && l->backwardFace != nullptr) {
        record.count = 3;
      } else if (l->HasFace()) {
        if (record.count == 0) record.first = l;
        if (record.count == 1) record.second = l;
        ++record.count;
      }
    }
    if (record.count > 3) record.count = 3;
    if (records_.Add(record)) return true;
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }

  void MakeLoopFace(int n, MVertex* const* loop, MLine* const* lines) {
    MShader* shader = mesh_.GetNewFaceShader();
    if (shader == nullptr) return;
    for (int k = 0; k < n; ++k) {
      ENG_FATAL_IF(!lines[k]->end0->IsInRing(loop[k]) && !lines[k]->end1->IsInRing(loop[k]));
      if (lines[k]->id == -1 && !RecordLineSides(lines[k])) return;
    }
    MVertex* made[4];
    for (int k = 0; k < n; ++k) {
      loop[k]->SaveUndoRing();
      if (Failed() || (made[k] = mesh_.AddVertexCopy(loop[k])) == nullptr) return;
      made[k]->id = -AbsRing(loop[k]);
    }
    MFace* a = mesh_.AddFace(made[0], made[1], made[2], shader);
    if (a == nullptr || !Append(newFaces_, a)) return;
    if (n == 4) {
      MFace* b = mesh_.AddFace(made[2], made[3], made[0], shader);
      if (b == nullptr || !Append(newFaces_, b)) return;
      MLine* diagonal = made[0]->FindLine(made[2]);
      ENG_FATAL_IF(diagonal == nullptr);
      diagonal->flags |= kLineHiddenDiagonal;
    }
    for (int k = 0; k < n; ++k) {
      MLine* edge = made[k]->FindLine(made[(k + 1) % n]);
      ENG_FATAL_IF(edge == nullptr);
      if (lines[k]->IsSharp()) edge->flags |= kLineSharp;
      edge->group = lines[k]->group;
      if (lines[k]->id < 0) continue;
      LineRecord& record = records_[lines[k]->id];
      if (record.count == 0) {
        record.first = edge;
        record.count = 1;
      } else if (record.count == 1) {
        record.second = edge;
        record.count = 2;
      }
      edge->id = lines[k]->id;
    }
  }

 private:
  MMeshObj& mesh_;
  PtrArray& newFaces_;
  LineRecordArray& records_;
  // The rings a walk of each depth has stepped to, by the walk's number.
  struct ReachedRings {
    std::vector<unsigned> stamps;
    unsigned walk = 0;
  };
  ReachedRings reached_[2];
};

// The face of a line with one face, and its quad partner.
void FaceAndQuad(MMeshObj& mesh, MLine* line, MFace* out[2]) {
  out[0] = line->forwardFace != nullptr ? line->forwardFace : line->backwardFace;
  out[1] = out[0] != nullptr ? mesh.GetQuadPartner(out[0]) : nullptr;
}

// ---- the steps of MakeFacesInLoops --------------------------------------------------------

// The triangles (first pass) and then the quads (second pass) of the loops
// through the listed lines; each pass numbers the rings afresh.
void FindLoopFaces(MMeshObj& mesh, LoopSearch& search, const PtrArray& lineList, bool borderOnly) {
  for (int pass = 3; pass <= 4 && !Failed(); ++pass) {
    for (MVertex* v : mesh.vertices) {
      v->id = 0;
      v->flags &= ~kRingNeighbourMark;
    }
    int next = 0;
    for (int i = 0; i < lineList.count; ++i) {
      MLine* line = At<MLine>(lineList, i);
      for (MVertex* end : {line->end0, line->end1})
        if (end->id == 0) end->SetRingIds(-(next = NextRingNumber(next)));
    }
    if (!search.SetRingCount(next)) break;
    for (int i = 0; i < lineList.count && !Failed(); ++i) {
      MLine* line = At<MLine>(lineList, i);
      if (!MItemIsLive(line)) continue;
      for (MVertex* end : {line->end0, line->end1})
        if (end->id < 0) end->SetRingIds(-end->id);
      if (borderOnly && line->forwardFace != nullptr && line->backwardFace != nullptr) continue;
      if (pass == 3)
        search.FindTriangles(line);
      else
        search.FindQuads(line);
    }
  }
}

// The drawn free lines under the new faces go (a selected one hands its
// selection to its coincident lines in loop-fill mode).
void RemoveFreeLinesUnder(MMeshObj& mesh, const PtrArray& newFaces) {
  for (int i = 0; i < newFaces.count && !Failed(); ++i) {
    MVertex* c[3];
    At<MFace>(newFaces, i)->GetVertices(c);
    for (int k = 0; k < 3; ++k) {
      MLine* free = c[k]->FindFreeLineBetweenRings(c[(k + 1) % 3]);
      if (free == nullptr) continue;
      if (mesh.modelFlagsA != 0 && (free->flags & kLineSelected)) {
        PtrArray same;
        if (CollectLineAndCoincident(free, same))
          for (int j = 0; j < same.count; ++j) At<MLine>(same, j)->flags |= kLineSelected;
      }
      mesh.SaveLineAndEnds(free);
      if (!Failed()) free->Remove(0);
    }
  }
}

// The lines of the face (or quad) into quadLines; whether one of them is
// an interior line (two faces, not a hidden diagonal).
bool GatherQuadLines(MFace* const (&quad)[2], PtrArray& quadLines) {
  bool interior = false;
  for (MFace* face : quad) {
    if (face == nullptr) continue;
    MLine* l[3];
    face->GetLines(l);
    for (MLine* e : l) {
      interior = interior ||
                 (e->forwardFace != nullptr && e->backwardFace != nullptr && !(e->flags & kLineHiddenDiagonal));
      if (!Append(quadLines, e)) break;
    }
  }
  return interior;
}

// The face (or quad) of the lines turns over: its lines, the diagonal once.
// Turning lines reverses the order around their ends, which holds together
// only when every line there turns: a face that shares a corner with other
// lines (another fan, free lines) stays, and the zip turns its whole part
// when it must. False when a failure stops the walk.
bool TurnOverWhenAlone(MMeshObj& mesh, const PtrArray& quadLines) {
  PtrArray unique;
  for (int i = 0; i < quadLines.count; ++i) {
    bool seen = false;
    for (int j = 0; j < unique.count; ++j) seen = seen || unique[j] == quadLines[i];
    if (!seen) Append(unique, quadLines[i]);
  }
  bool alone = true;
  for (int i = 0; i < unique.count && alone; ++i)
    for (MVertex* end : {At<MLine>(unique, i)->end0, At<MLine>(unique, i)->end1})
      alone = alone && ForEachLineAround(end, [&](MLine* around) {
                for (int j = 0; j < unique.count; ++j)
                  if (unique[j] == around) return true;
                return false;
              });
  if (Failed()) return false;
  if (alone) mesh.ReverseLines(unique.count, reinterpret_cast<MLine* const*>(&unique[0]));
  return true;
}

// Orientation spreads from each record's first line over the new faces (a
// heap stack of lines still to handle): a face that cannot be zipped to
// the other line of its record turns over.
void OrientAlongRecords(MMeshObj& mesh, const LineRecordArray& records) {
  for (MLine* line : mesh.lines) line->id = -1;
  for (int r = 0; r < records.count; ++r)
    if (records[r].count == 2) records[r].first->id = records[r].second->id = r;
  WorkStack<MLine*> pending;
  for (int r = 0; r < records.count && !Failed(); ++r) {
    if (records[r].count != 2 || records[r].first->id < 0) continue;
    if (!pending.Push(records[r].first)) break;
    while (!pending.Empty() && !Failed()) {
      MLine* line = pending.Top();
      pending.Pop();
      if (line->id < 0 || !MItemIsLive(line)) continue;
      const LineRecord record = records[line->id];
      MLine* other = record.first == line ? record.second : record.first;
      MFace* quad[2];
      FaceAndQuad(mesh, other, quad);
      MVertex *v1, *v2;
      bool fits = mesh.CanZipBorderLines(line, other, &v1, &v2);
      if (EngContext().failState == kEngFailDeclined) EngContext().ClearFailure();
      if (Failed()) break;
      PtrArray quadLines;
      const bool interior = GatherQuadLines(quad, quadLines);
      if (!fits && !interior && quadLines.count > 0 && !TurnOverWhenAlone(mesh, quadLines)) break;
      line->id = other->id = -1;
      for (int i = 0; i < quadLines.count; ++i) {
        MLine* e = At<MLine>(quadLines, i);
        if (e->id >= 0 && !pending.Push(e)) break;
      }
    }
  }
}

// Each record's two lines zipped into one; a pair that does not fit gets
// one turn of the newer part and is skipped when it still does not. Sides
// whose collapse is refused wait until every record is zipped.
void ZipRecords(MMeshObj& mesh, const LineRecordArray& records) {
  PtrArray leftSides;
  for (int r = 0; r < records.count && !Failed(); ++r) {
    const LineRecord record = records[r];
    if (record.count != 2 || !MItemIsLive(record.first) || !MItemIsLive(record.second)) continue;
    MVertex *v1, *v2;
    bool fits = mesh.CanZipBorderLines(record.first, record.second, &v1, &v2);
    if (!fits && !AnyFailure()) {
      // One turn of the newer part, then the test once more.
      MVertex* turn = v1->state == kItemCreated && v2->state != kItemCreated ? v1 : v2;
      mesh.FlipPartAt(turn);
      if (!Failed()) fits = mesh.CanZipBorderLines(record.first, record.second, &v1, &v2);
      if (!fits && !Failed()) {
        EngContext().ClearFailure();
        mesh.FlipPartAt(turn);  // back as it was: the record is skipped
      }
    }
    if (AnyFailure() && !Failed()) EngContext().ClearFailure();
    if (Failed()) break;
    if (fits) mesh.ZipBorderLines(record.first, record.second, v1, v2, &leftSides);
    if (AnyFailure() && !Failed()) EngContext().ClearFailure();
  }
  if (!Failed()) mesh.CloseLeftSides(leftSides);
}

}  // namespace

void MMeshObj::MakeFacesInLoops(const PtrArray& lineList, bool borderOnly) {
  SaveEditState();
  for (MLine* line : lines) line->id = -1;
  PtrArray newFaces;
  LineRecordArray records;
  LoopSearch search(*this, newFaces, records);
  FindLoopFaces(*this, search, lineList, borderOnly);
  if (!Failed()) RemoveFreeLinesUnder(*this, newFaces);
  if (!Failed()) {
    OrientAlongRecords(*this, records);
    ZipRecords(*this, records);
  }
  for (MLine* line : lines) line->id = 0;
  for (MVertex* v : vertices) {
    v->id = 0;
    v->flags &= ~kRingNeighbourMark;
  }
  // Copies saved for undo while the numbers were written carry them too;
  // an id below 0 means a destroyed element.
  for (MLine* line : removedLines)
    if (line->id < 0) line->id = 0;
  for (MVertex* v : removedVertices)
    if (v->id < 0) v->id = 0;
  if (visitStamp <= records.count + vertices.count) SetVisitStamp(records.count + vertices.count + 1);
  MarkChanged();
}

void MMeshObj::MakeFacesInLoopsAll() {
  SaveEditState();
  PtrArray lineList;
  GatherAll(nullptr, &lineList, nullptr);
  if (!Failed()) ApplyToListVertices(nullptr, &lineList, nullptr);
  if (!Failed()) MakeFacesInLoops(lineList, true);
}

void MMeshObj::MakeFacesInLoopsSelected() {
  SaveEditState();
  PtrArray lineList;
  GatherSelected(0, nullptr, &lineList, nullptr);
  if (!Failed()) ApplyToListVertices(nullptr, &lineList, nullptr);
  if (!Failed()) MakeFacesInLoops(lineList, false);
}

void MMeshObj::FillBetweenLines(const PtrArray& setA, const PtrArray& setB, const PtrArray& setC, bool oneSided) {
  SaveEditState();
  PtrArray both;
  for (const PtrArray* set : {&setA, &setB})
    for (int i = 0; i < set->count; ++i)
      if (!Append(both, (*set)[i])) return;
  ApplyToListVertices(nullptr, &both, nullptr);
  for (int i = 0; i < setC.count && !Failed(); ++i) At<MLine>(setC, i)->SaveUndo();
  if (Failed()) return;
  for (int i = 0; i < setA.count; ++i) At<MLine>(setA, i)->flags |= kFirstSetLine;
  if (!oneSided)
    for (const PtrArray* set : {&setB, &setC})
      for (int i = 0; i < set->count; ++i) {
        MLine* line = At<MLine>(*set, i);
        if (line->forwardFace != nullptr && line->backwardFace != nullptr) continue;
        if ((line->forwardFace != nullptr) != (line->backwardFace != nullptr)) line->flags |= kLineSharp;
      }
  PtrArray selection;
  for (int i = 0; i < setC.count; ++i) {
    MLine* line = At<MLine>(setC, i);
    if (line->forwardFace != nullptr && line->backwardFace != nullptr) continue;
    if (!Append(selection, line)) return;
  }
  ReplaceSelection(nullptr, &selection, nullptr);
  modelFlagsA = 1;
  modelFlagsB = oneSided ? 1 : 0;
  MakeFacesInLoops(both, false);
  modelFlagsA = modelFlagsB = 0;
  for (MLine* line : lines) line->flags &= ~kFirstSetLine;
}

}  // namespace engine
