// Modelling: deleting faces while their lines stay, the test whether two
// coincident border lines can be joined without turning faces, and rings of
// vertices about the z axis, whole or from the mirror plane to the mirror
// plane.
#include <cmath>

#include "engine/core/MUtilInternal.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {

using detail::kPi;
constexpr int kReasonZipNoSharedRing = 16;

}  // namespace

// ---- deleting faces ---------------------------------------------------------------------

void MMeshObj::DeleteFaces(const PtrArray& faceList) {
  // Saves the edit state once for the whole deletion, before any face's neighbourhood is saved.
  SaveEditState();
  PtrArray edges, corners;
  for (int i = 0; i < faceList.count; ++i) {
    MFace* face = At<MFace>(faceList, i);
    // The face's surroundings are saved while its lines and vertices are still attached, since
    // removal changes them.
    SaveFaceNeighbourhood(face);
    MLine* l[3];
    MVertex* c[3];
    face->GetLines(l);
    face->GetVertices(c);
    for (int k = 0; k < 3; ++k)
      if (!Append(edges, l[k]) || !Append(corners, c[k])) return;
    if (Failed()) return;
  }
  // Corner rings are saved only after every face is gathered, and before any removal.
  for (int i = 0; i < corners.count && !Failed(); ++i) SaveRingNeighbourhood(At<MVertex>(corners, i));
  if (Failed()) return;
  for (int i = 0; i < faceList.count; ++i) {
    MFace* face = At<MFace>(faceList, i);
    // Skips a face that is already removed, so none is removed twice.
    if (!IsRemoved(face)) face->Remove(2);
  }
  for (int i = 0; i < edges.count; ++i) {
    MLine* line = At<MLine>(edges, i);
    // Lines otherwise stay, but a hidden diagonal with no face left has nothing to split and is
    // removed.
    if (!IsRemoved(line) && (line->flags & kLineHiddenDiagonal) && !line->HasFace()) line->Remove(1);
  }
  // Only elements still live after the removals are handed on to tidying.
  PtrArray liveEdges, liveCorners;
  for (int i = 0; i < edges.count; ++i)
    if (!IsRemoved(At<MLine>(edges, i)) && !Append(liveEdges, edges[i])) return;
  for (int i = 0; i < corners.count; ++i)
    if (!IsRemoved(At<MVertex>(corners, i)) && !Append(liveCorners, corners[i])) return;
  TidyListedElements(&liveEdges, &liveCorners);
  MarkChanged();
}

void MMeshObj::DeleteAllFaces() {
  PtrArray faceList;
  // Every face in the mesh is gathered, not just the selected ones.
  GatherAll(&faceList, nullptr, nullptr);
  SaveEditState();
  if (!Failed()) ApplyToListVertices(&faceList, nullptr, nullptr);
  if (!Failed()) DeleteFaces(faceList);
}

void MMeshObj::DeleteSelectedFaces() {
  PtrArray faceList;
  GatherSelected(0, &faceList, nullptr, nullptr);
  SaveEditState();
  if (!Failed()) ApplyToListVertices(&faceList, nullptr, nullptr);
  if (!Failed()) DeleteFaces(faceList);
}

// ---- joining border lines --------------------------------------------------------------

bool MMeshObj::CanZipBorderLines(MLine* a, MLine* b, MVertex** v1, MVertex** v2) {
  *v1 = *v2 = nullptr;
  // Lines without a face have no border to join.
  if (!a->HasFace() || !b->HasFace()) {
    // A line without a face has no border to join, so the request is refused.
    Refuse();
    return false;
  }
  // A line with faces on both sides is not a border line.
  if ((a->forwardFace != nullptr && a->backwardFace != nullptr) ||
      (b->forwardFace != nullptr && b->backwardFace != nullptr)) {
    Refuse();
    return false;
  }
  *v1 = a->end0;
  // Pairs a's first end with whichever end of b shares its ring; that end becomes the partner
  // vertex.
  if (a->end0->IsInRing(b->end0))
    *v2 = b->end0;
  else if (a->end0->IsInRing(b->end1))
    *v2 = b->end1;
  else {
    EngRecordFailure(kReasonZipNoSharedRing);
    return false;
  }
  // Example: if both lines have only a forward face, sameSide is true and the join is allowed only
  // when v2 is b->end1, so b runs against a. If a has a forward face and b a backward one, v2 must
  // be b->end0.
  const bool sameSide = (a->forwardFace != nullptr) == (b->forwardFace != nullptr);
  const bool opposite = *v2 == b->end1;
  return sameSide == opposite;
}

// ---- rings about the z axis ---------------------------------------------------------------

namespace {

// Rotates counterclockwise about the z axis by angle radians, keeping z; for example (1,0,5)
// turned by pi/2 gives about (0,1,5).
PointRecord Turned(const PointRecord& p, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}

// The ring's first vertex: a member of v's ring on a free line, else a new
// member of it.
MVertex* FirstRingVertex(MMeshObj& mesh, MVertex* v) {
  if (MVertex* member = v->FindRingMemberOnFreeLine()) return member;
  return mesh.AddVertexCopy(v);
}

// Adds the chain of vertices at the points after the first; stops when
// the radius is below the tolerance (a vertex on the axis).
void AddChain(MMeshObj& mesh, MVertex* first, const PointRecord* points, int count, double radius, bool close,
              PtrArray& vertexOut, PtrArray& lineOut, MVertex** last) {
  *last = first;
  // A radius below the tolerance means the vertex is on the axis, so only the first vertex is
  // listed and no chain is built.
  if (!Append(vertexOut, first) || mesh.GetTolerance() > radius) return;
  MVertex* previous = first;
  for (int k = 1; k < count; ++k) {
    MVertex* v = mesh.AddVertex(points[k]);
    if (v == nullptr || !Append(vertexOut, v)) return;
    MLine* line = mesh.AddLineBetween(previous, v);
    if (line == nullptr || !Append(lineOut, line)) return;
    previous = v;
    *last = v;
  }
  // With only two points, a closing line would join the pair a second time.
  if (close && count > 2) {
    MLine* line = mesh.AddLineBetween(previous, first);
    if (line != nullptr) Append(lineOut, line);
  }
}

}  // namespace

void MMeshObj::MakeFullRing(int n, MVertex* v, PtrArray& vertexOut, PtrArray& lineOut) {
  // A full ring needs at least three vertices.
  if (n < 3) return Refuse();
  SaveEditState();
  v->SaveUndoRing();
  if (Failed()) return;
  const PointRecord p = v->position;
  const double radius = std::hypot(p.x, p.y);
  PointArray points;
  // Point k lies at angle k*2pi/n; for n=4 and p=(1,0,z) that gives about (1,0), (0,1), (-1,0),
  // (0,-1). Point 0 is p itself.
  for (int k = 0; k < n; ++k)
    if (!points.Add(Turned(p, k * 2 * kPi / n))) return EngRecordFailure(kEngReasonOutOfMemory);
  MVertex* first = FirstRingVertex(*this, v);
  if (first == nullptr) return;
  MVertex* last;
  AddChain(*this, first, &points[0], n, radius, true, vertexOut, lineOut, &last);
}

void MMeshObj::MakeHalfRing(int n, MVertex* v, PtrArray& vertexOut, PtrArray& lineOut) {
  if (n < 2) return Refuse();
  SaveEditState();
  v->SaveUndoRing();
  if (Failed()) return;
  const double radius = std::hypot(v->position.x, v->position.y);
  const PointRecord start{0, radius, v->position.z};
  // Example: n=4 gives 3 points at 0, pi/2 and pi from (0,r), ending at (0,-r). n=5 gives 4
  // points, the last being the midpoint of the points at 144 and 216 degrees, about (0,-0.809r).
  const int count = n % 2 + n / 2 + 1;
  PointArray points;
  for (int k = 0; k < count; ++k) {
    PointRecord q = Turned(start, k * 2 * kPi / n);
    if (n % 2 == 1 && k == count - 1) {
      const PointRecord before = Turned(start, (k - 1) * 2 * kPi / n);
      q = {(before.x + q.x) / 2, (before.y + q.y) / 2, q.z};
    }
    if (!points.Add(q)) return EngRecordFailure(kEngReasonOutOfMemory);
  }
  // Puts the end point exactly on the mirror plane, removing rounding error.
  points[count - 1].x = 0;
  MVertex* first = FirstRingVertex(*this, v);
  if (first == nullptr) return;
  first->SaveUndoRing();
  if (Failed()) return;
  // The first vertex is moved to (0, radius, z), which lies on the mirror plane.
  first->SetPosition(start);
  first->flags |= kVertexOnMirror;
  MVertex* last;
  AddChain(*this, first, &points[0], count, radius, false, vertexOut, lineOut, &last);
  // The last vertex is marked only when the chain grew beyond the first vertex.
  if (last != first) last->flags |= kVertexOnMirror;
}

}  // namespace engine
