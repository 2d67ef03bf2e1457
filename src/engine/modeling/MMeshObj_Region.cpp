// Modelling: growing a region of vertices ring by ring from seed lines and
// vertices, with sharp lines as soft barriers; splitting a grown region
// into interior and frontier; the border of a vertex and line set; the
// rings and coincident lines around an element; marking chains of sharp
// lines; and whether a segment on a face crosses the lines drawn on it.
#include <cmath>

#include "engine/core/EngMath.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {

// The cost of a side whose far end a sweep has already turned down: more
// than any angle, so the other side goes first.
constexpr double kBlockedCost = 10;
// A sweep on one side stops before it covers this share of the full angle.
constexpr double kOneSidedShare = 0.7;

// A vertex's id holds a visit stamp: during growth p marks region vertices and q marks neighbours
// closed to later steps. Any other value reads as unvisited.
bool Carries(const MVertex* v, int stamp) { return v->id == stamp; }
bool Unvisited(const MVertex* v, int p, int q) { return v->id != p && v->id != q; }

// The visible lines around v in cycle order; false when memory ran out or
// the links are broken (recorded).
bool CollectVisibleLines(const MVertex* v, PtrArray& out) {
  MLine* const start = v->GetFirstVisibleLine();
  if (start == nullptr) return true;
  LoopCheck<MLine> check(start);
  MLine* line = start;
  do {
    if (!Append(out, line)) return false;
    line = line->GetNextVisibleAround(v);
  } while (line != start && check.Reached(line));
  // The loop also ends when check.Reached returns false before the walk is back at start, and only
  // a closed cycle returns true without going through WalkFoundBrokenLinks. A vertex with no
  // visible line gives true and an empty list.
  return line == start || WalkFoundBrokenLinks();
}

// The far end's ring joins the region.
bool TakeRing(MVertex* w, int p, PtrArray& region) {
  // Success is read from the recorded failure state, so a failure left by either call stops the
  // caller's step.
  w->SetRingIds(p);
  w->CollectRing(region);
  return !Failed();
}

}  // namespace

// ---- growing a region ------------------------------------------------------------------

double MMeshObj::AngleAtVertex(MVertex* v, MLine* a, MLine* b) {
  ENG_FATAL_IF(!a->HasEnd(v));
  ENG_FATAL_IF(!b->HasEnd(v));
  const double c = MUtilCosAngle(a->OtherEnd(v)->position, v->position, b->OtherEnd(v)->position);
  // Rounding can push the cosine just outside [-1, 1], where acos gives NaN. For example,
  // 1.0000000001 is clamped to 1 and gives an angle of 0.
  return std::acos(c < -1 ? -1 : c > 1 ? 1 : c);
}

// This is the first ring's rule: every unvisited neighbour's ring joins, whatever its sharp lines.
// Vertices stamped p or q are passed over.
void MMeshObj::AddNeighbourRings(MVertex* v, int p, int q, PtrArray& region) {
  if (Unvisited(v, p, q)) v->SetRingIds(p);
  MLine* const start = v->GetFirstVisibleLine();
  if (start == nullptr) return;
  LoopCheck<MLine> check(start);
  MLine* line = start;
  do {
    MVertex* w = line->OtherEnd(v);
    if (Unvisited(w, p, q) && !TakeRing(w, p, region)) return;
    line = line->GetNextVisibleAround(v);
  } while (line != start && check.Reached(line));
  if (line != start) WalkFoundBrokenLinks();
}

void MMeshObj::GrowAtVertex(MVertex* v, int p, int q, PtrArray& region) {
  PtrArray around;
  if (!CollectVisibleLines(v, around) || around.count == 0) return;
  const int n = around.count;
  // Indices wrap both ways, so i - 1 and i + 1 work at the ends. With n = 5, i = -1 reads entry 4
  // and i = 5 reads entry 0.
  auto lineAt = [&](int i) { return At<MLine>(around, ((i % n) + n) % n); };
  auto far = [&](MLine* line) { return line->OtherEnd(v); };
  int sharpCount = 0, unvisited = 0;
  bool sharpBetweenRegion = false;
  MLine* start = nullptr;
  // One pass counts the sharp lines and the still-unvisited neighbours. It keeps the last
  // non-sharp line into the region as the sweep's start, and notes any sharp line whose two cycle
  // neighbours both lead into the region.
  for (int i = 0; i < n; ++i) {
    MLine* line = lineAt(i);
    if (line->IsSharp()) {
      ++sharpCount;
      if (Carries(far(lineAt(i - 1)), p) && Carries(far(lineAt(i + 1)), p)) sharpBetweenRegion = true;
    } else if (Carries(far(line), p)) {
      start = line;
    }
    if (Unvisited(far(line), p, q)) ++unvisited;
  }
  if (unvisited == 0) return;
  // The sweep applies only when v has a sharp line, a non-sharp line into the region, and no sharp
  // line enclosed by region on both sides. Otherwise all neighbours join as in the first ring.
  if (sharpCount == 0 || start == nullptr || sharpBetweenRegion) return AddNeighbourRings(v, p, q, region);

  // The crease sweep: two fronts turn away from the region's side of v and
  // stop at sharp lines.
  double full = 0;
  // The sum includes the wrap from the last line back to the first, so for lines spread flat
  // around v, full is about 2π.
  for (int i = 0; i < n; ++i) full += AngleAtVertex(v, lineAt(i), lineAt(i + 1));
  MLine* back = start;
  MLine* front = start;
  double swept = 0;
  // Each pass that does not break moves back or front one line, and 4n + 4 passes bound the loop.
  for (int steps = 0; steps < 4 * n + 4; ++steps) {
    MLine* backNext = back->GetPrevVisibleAround(v);
    MLine* frontNext = front->GetNextVisibleAround(v);
    MVertex* g = far(backNext);
    MVertex* f = far(frontNext);
    const bool backSharp = back->IsSharp(), frontSharp = front->IsSharp();
    // Lines into vertices already in the region are crossed first, back before front, adding their
    // angle without taking a ring.
    if (!backSharp && Carries(g, p)) {
      swept += AngleAtVertex(v, backNext, back);
      back = backNext;
      continue;
    }
    if (backSharp && frontSharp) break;
    if (!frontSharp && Carries(f, p)) {
      swept += AngleAtVertex(v, frontNext, front);
      front = frontNext;
      continue;
    }
    // With both sides open, the cheaper turn is taken, with front winning a tie. A far end stamped
    // q costs kBlockedCost, so an open side beats a closed one; if both are closed, the sweep
    // ends.
    if (!backSharp && !frontSharp) {
      if (Carries(g, q) && Carries(f, q)) break;
      const double backCost = Carries(g, q) ? kBlockedCost : AngleAtVertex(v, backNext, back);
      const double frontCost = Carries(f, q) ? kBlockedCost : AngleAtVertex(v, frontNext, front);
      if (frontCost <= backCost) {
        if (!TakeRing(f, p, region)) return;
        swept += frontCost;
        front = frontNext;
      } else {
        if (!TakeRing(g, p, region)) return;
        swept += backCost;
        back = backNext;
      }
      continue;
    }
    // One side open: it may turn on while the sweep stays below its share.
    MLine*& open = backSharp ? front : back;
    MLine* next = backSharp ? frontNext : backNext;
    const double widened = swept + AngleAtVertex(v, next, open);
    // With full = 2π (about 6.28), the limit is about 4.40. At swept = 4.0, a further angle of 0.5
    // gives 4.5, so the sweep stops without taking that ring.
    if (kOneSidedShare * full <= widened) break;
    if (!TakeRing(far(next), p, region)) return;
    swept = widened;
    open = next;
  }
  // Neighbours the sweep did not take are closed to later steps.
  for (int i = 0; i < n; ++i)
    if (!Carries(far(lineAt(i)), p)) far(lineAt(i))->SetRingIds(q);
}

void MMeshObj::GrowRegion(int rings, PtrArray& region, int& lastRingStart, const PtrArray* seedLines,
                          const PtrArray* seedVertices) {
  if (rings < 1) return Refuse();
  const int p = TakeVisitStamp();
  const int q = TakeVisitStamp();
  int k = region.count;
  lastRingStart = k;
  // Seeds are appended after whatever region already holds. A vertex shared by two seed lines is
  // appended once per line.
  const int seedLineCount = seedLines == nullptr ? 0 : seedLines->count;
  const int seedVertexCount = seedVertices == nullptr ? 0 : seedVertices->count;
  for (int i = 0; i < seedLineCount; ++i) {
    MLine* line = At<MLine>(*seedLines, i);
    if (!Append(region, line->end0) || !Append(region, line->end1)) return;
  }
  for (int i = 0; i < seedVertexCount; ++i)
    if (!Append(region, (*seedVertices)[i])) return;
  // Entries already in region before the call are stamped too, so they count as region.
  for (int i = 0; i < region.count; ++i) At<MVertex>(region, i)->id = p;

  // The first ring uses AddNeighbourRings, so sharp lines do not limit it; the crease rules start
  // with the second ring.
  for (int i = 0; i < seedLineCount && !Failed(); ++i) {
    MLine* line = At<MLine>(*seedLines, i);
    AddNeighbourRings(line->end0, p, q, region);
    if (!Failed()) AddNeighbourRings(line->end1, p, q, region);
  }
  for (int i = 0; i < seedVertexCount && !Failed(); ++i) AddNeighbourRings(At<MVertex>(*seedVertices, i), p, q, region);
  if (Failed()) return;
  // Each further ring grows from what the ring before it added (the seeds
  // with the first ring, for the second).
  for (int ring = 2; ring <= rings; ++ring) {
    const int end = region.count;
    for (int i = k; i < end; ++i) {
      MVertex* v = At<MVertex>(region, i);
      GrowAtVertex(v, p, q, region);
      if (Failed()) return;
      // v is re-stamped as region after its step, whatever stamp it had, so later steps in this
      // pass treat it as region.
      v->id = p;
    }
    k = end;
  }
  // With one ring, this stays the old count, so the seeds and the first ring share the last range.
  // With two rings, it is the count after the first ring, so only the second ring's additions
  // follow it.
  lastRingStart = k;
}

// ---- interior and frontier -------------------------------------------------------------

void MMeshObj::ClassifyGrownRegion(const PtrArray& region, int lastRingStart, const PtrArray* seedLines,
                                   const PtrArray* seedVertices, PtrArray* interior, PtrArray* isolated,
                                   PtrArray* frontierLines) {
  const int s1 = TakeVisitStamp();
  const int s2 = TakeVisitStamp();
  const int s3 = TakeVisitStamp();
  // Seeds are stamped s1 afterwards, so a seed reads as s1 wherever it sits in the list. Seed
  // lines take s1 too.
  for (int i = 0; i < region.count; ++i) At<MVertex>(region, i)->id = i < lastRingStart ? s2 : s3;
  if (seedLines != nullptr)
    for (int i = 0; i < seedLines->count; ++i) {
      MLine* line = At<MLine>(*seedLines, i);
      line->id = line->end0->id = line->end1->id = s1;
    }
  if (seedVertices != nullptr)
    for (int i = 0; i < seedVertices->count; ++i) At<MVertex>(*seedVertices, i)->id = s1;

  PtrArray frontier;
  for (int i = 0; i < region.count; ++i) {
    MVertex* v = At<MVertex>(region, i);
    if (v->id == s1) continue;
    // Last-ring vertices always join the frontier. Earlier rings join it only through the test
    // below.
    if (v->id == s3) {
      if (!Append(frontier, v)) return;
      continue;
    }
    ENG_FATAL_IF(v->id != s2);
    int outside = 0, openSharp = 0;
    PtrArray around;
    if (!CollectVisibleLines(v, around)) return;
    for (int j = 0; j < around.count; ++j) {
      MLine* line = At<MLine>(around, j);
      // Any neighbour whose id is below s1 counts as outside. A sharp line with exactly one face
      // counts as open.
      if (line->OtherEnd(v)->id < s1) ++outside;
      if (line->IsSharp() && (line->forwardFace == nullptr) != (line->backwardFace == nullptr)) ++openSharp;
    }
    if (!Append(outside == 0 && openSharp == 0 ? interior : &frontier, v)) return;
  }

  // s4 marks the frontier. Each line joining two frontier vertices is stamped when taken, so the
  // visit from its other end skips it.
  const int s4 = TakeVisitStamp();
  for (int i = 0; i < frontier.count; ++i) At<MVertex>(frontier, i)->id = s4;
  PtrArray found;
  for (int i = 0; i < frontier.count; ++i) {
    MVertex* v = At<MVertex>(frontier, i);
    PtrArray around;
    if (!CollectVisibleLines(v, around)) return;
    for (int j = 0; j < around.count; ++j) {
      MLine* line = At<MLine>(around, j);
      if (line->id == s4 || line->OtherEnd(v)->id != s4) continue;
      line->id = s4;
      if (!Append(found, line) || !Append(frontierLines, line)) return;
    }
  }
  // Ends of frontier lines are moved off s4, so a frontier vertex still at s4 has no frontier line
  // and is reported as isolated.
  for (int i = 0; i < found.count; ++i) {
    MLine* line = At<MLine>(found, i);
    line->end0->id = line->end1->id = s3;
  }
  for (int i = 0; i < frontier.count; ++i)
    if (At<MVertex>(frontier, i)->id == s4 && !Append(isolated, frontier[i])) return;
}

void MMeshObj::FindSetBorder(const PtrArray& vertexList, const PtrArray& lineList, PtrArray* vertexOut,
                             PtrArray* lineOut, bool wholeSetWhenBorderless) {
  const int b = TakeVisitStamp();
  const int c = TakeVisitStamp();
  for (int i = 0; i < vertexList.count; ++i) At<MVertex>(vertexList, i)->id = b;
  for (int i = 0; i < lineList.count; ++i) At<MLine>(lineList, i)->id = b;
  PtrArray open;
  for (int i = 0; i < vertexList.count; ++i) {
    MVertex* v = At<MVertex>(vertexList, i);
    // A vertex is open, and restamped c, when the walk over its lines meets one outside the line
    // set.
    const bool leaves = !ForEachLineAround(v, [&](MLine* line) { return line->id == b; });
    if (!leaves) continue;
    v->id = c;
    if (!Append(open, v)) return;
  }
  PtrArray border;
  for (int i = 0; i < lineList.count; ++i) {
    MLine* line = At<MLine>(lineList, i);
    // A border line is a set line with both ends open.
    if (line->end0->id == c && line->end1->id == c && !Append(border, line)) return;
  }
  // The ends are stamped only once every border line is found: a shared end
  // must still read as open for the next line.
  const int a = TakeVisitStamp();
  // The count covers border lines and the open vertices on none of them, so the fallback runs only
  // when neither was found. An empty set yields nothing.
  int output = border.count;
  for (int i = 0; i < border.count; ++i) {
    MLine* line = At<MLine>(border, i);
    line->end0->id = line->end1->id = a;
    if (!Append(lineOut, line)) return;
  }
  for (int i = 0; i < open.count; ++i) {
    if (At<MVertex>(open, i)->id == a) continue;
    if (!Append(vertexOut, open[i])) return;
    ++output;
  }
  if (output == 0 && wholeSetWhenBorderless && (vertexList.count > 0 || lineList.count > 0)) {
    for (int i = 0; i < vertexList.count; ++i)
      if (!Append(vertexOut, vertexList[i])) return;
    for (int i = 0; i < lineList.count; ++i)
      if (!Append(lineOut, lineList[i])) return;
  }
}

// ---- elements around seeds -------------------------------------------------------------

void MMeshObj::CollectElementRings(MVertex* vertex, MLine* line, MFace* face, PtrArray* lineOut,
                                   PtrArray* vertexOut) {
  // Only the first non-null of vertex, line and face is used. ring reports success even when
  // vertexOut is null, so coincident lines are still collected.
  auto ring = [&](MVertex* v) {
    if (vertexOut != nullptr) v->CollectRing(*vertexOut);
    return !Failed();
  };
  auto coincident = [&](MLine* l) {
    if (lineOut == nullptr) return true;
    return CollectLineAndCoincident(l, *lineOut);
  };
  if (vertex != nullptr) {
    ring(vertex);
  } else if (line != nullptr) {
    if (ring(line->end0) && ring(line->end1)) coincident(line);
  } else if (face != nullptr) {
    MLine* edges[5];
    MVertex* corners[4];
    const int n = GetQuadCorners(face, nullptr, edges, corners, nullptr, nullptr, nullptr);
    for (int k = 0; k < n; ++k)
      if (!ring(corners[k])) return;
    for (int k = 0; k < n; ++k)
      if (!coincident(edges[k])) return;
    if (n == 4) coincident(edges[4]);
  }
}

void MMeshObj::CollectLinesWithin(const PtrArray& vertexList, PtrArray& out) {
  // One stamp marks the listed vertices and each visited line. A line is taken once, and only when
  // both its ends are listed.
  const int stamp = TakeVisitStamp();
  for (int i = 0; i < vertexList.count; ++i) At<MVertex>(vertexList, i)->id = stamp;
  for (int i = 0; i < vertexList.count; ++i) {
    PtrArray around;
    if (!CollectVisibleLines(At<MVertex>(vertexList, i), around)) return;
    for (int j = 0; j < around.count; ++j) {
      MLine* line = At<MLine>(around, j);
      if (line->id == stamp) continue;
      line->id = stamp;
      if (line->end0->id == stamp && line->end1->id == stamp && !Append(out, line)) return;
    }
  }
}

// ---- sharp chains and line marks ---------------------------------------------------------

void MMeshObj::ClearLineFlag04() { ClearLineBits(lines, kLineCutMark); }

void MMeshObj::ClearLineFlag100() { ClearLineBits(lines, kLineNotSharp); }

void MMeshObj::SuppressSharpChain(int depth, int stamp, MVertex* v) {
  // The walk a recursion per line would make; the flag set on each line and
  // the depth (the walk's data) bound it.
  RingWalk<int> walk;
  // With depth 0, only the sharp lines at v are flagged, since left is 0 and nothing is entered.
  // Depth 1 also flags the sharp lines at the far ends reached.
  if (!walk.Enter(v, depth)) return;
  walk.Run([&](MVertex* at, MLine* line, int left) {
    MVertex* w = line->OtherEnd(at);
    // Lines leading to a stamped vertex are left as they are, so a chain stops at any listed
    // vertex.
    if (w->id == stamp || !line->IsSharp()) return true;
    line->flags |= kLineNotSharp;
    return left <= 0 || walk.Enter(w, left - 1);
  });
}

void MMeshObj::SuppressSharpChainsFrom(int depth, PtrArray& vertexList) {
  // The whole list is stamped before any walk, so chains stop at every listed vertex, not only
  // those already walked.
  const int stamp = TakeVisitStamp();
  for (int i = 0; i < vertexList.count; ++i) At<MVertex>(vertexList, i)->id = stamp;
  for (int i = 0; i < vertexList.count && !Failed(); ++i) SuppressSharpChain(depth, stamp, At<MVertex>(vertexList, i));
}

bool MMeshObj::SegmentCrossesAttachedLines(MFace* face, const PointRecord& a, const PointRecord& b,
                                           const MVertex* ignored) {
  if (face->fltabList == nullptr || face->fltabList->IsEmpty()) return false;
  double as = 0, at = 0, bs = 0, bt = 0;
  // Both ends are mapped to the face's (s, t) parameters and tested in 2D against each attached
  // line's faceS and faceT, with zero tolerance. The first crossing returns true.
  face->GetPointParams(a, as, at);
  face->GetPointParams(b, bs, bt);
  for (const MFltab* entry : *face->fltabList) {
    const MLine* line = entry->line;
    // A line ending at ignored is not tested, so meeting the segment there is not a crossing.
    if (line == nullptr || line->HasEnd(ignored)) continue;
    double s = 0;
    if (LineIntersect2D({as, at}, {bs, bt}, {line->end0->faceS, line->end0->faceT},
                        {line->end1->faceS, line->end1->faceT}, 0, s))
      return true;
  }
  return false;
}

}  // namespace engine
