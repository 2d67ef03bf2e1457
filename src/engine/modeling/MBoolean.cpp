// The mesh boolean's frame: preparing the operands by type, the repeated
// pass over the candidate pairs, splitting and removing by class, the
// candidate grid, and the class of parts no crossing curve reaches.
#include "engine/modeling/MBoolean.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/core/EngMath.h"
#include "engine/core/EngRandom.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {

// In the grid, each face box is grown on every side by this many tolerances, so faces that almost
// touch still share a cell.
constexpr double kFaceBoxGrowth = 18;  // tolerances added to each face box in the grid

// B's elements become new elements of A: undoing A's step takes them away
// again. B's own history goes first, since B is destroyed.
void MarkEveryElementCreated(MMeshObj& mesh) {
  mesh.Checkpoint(false);
  for (MItem* item : mesh.vertices) item->state = kItemCreated;
  for (MItem* item : mesh.lines) item->state = kItemCreated;
  for (MItem* item : mesh.faces) item->state = kItemCreated;
  for (MItem* item : mesh.shaders) item->state = kItemCreated;
  for (MItem* item : mesh.groups) item->state = kItemCreated;
}

// Min is above max on every axis. A side with no faces keeps this box, and the intersection in
// ComputeFaceBounds then comes out empty.
BoundsRecord EmptyBox() { return {1e300, 1e300, 1e300, -1e300, -1e300, -1e300}; }

bool BoxesOverlap(const BoundsRecord& a, const BoundsRecord& b) {
  // The comparisons are strict, so boxes that only touch (one's max equal to the other's min)
  // count as overlapping.
  return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY || a.minZ > b.maxZ ||
           b.minZ > a.maxZ);
}

// A ray from `origin` crosses the triangle (Möller and Trumbore), ahead of
// the origin.
bool RayHitsTriangle(const PointRecord& origin, const PointRecord& dir, const PointRecord c[3]) {
  const PointRecord e1{c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z};
  const PointRecord e2{c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z};
  PointRecord p;
  OsUtilCrossProduct(dir, e2, p);
  const double det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
  // A determinant near zero means the ray runs along the triangle's plane, and no crossing is
  // counted.
  if (std::fabs(det) < 1e-300) return false;
  const double inv = 1 / det;
  const PointRecord s{origin.x - c[0].x, origin.y - c[0].y, origin.z - c[0].z};
  const double u = (s.x * p.x + s.y * p.y + s.z * p.z) * inv;
  // The barycentric bounds are inclusive, so a ray through an edge or a corner counts as a hit.
  if (u < 0 || u > 1) return false;
  PointRecord q;
  OsUtilCrossProduct(s, e1, q);
  const double v = (dir.x * q.x + dir.y * q.y + dir.z * q.z) * inv;
  if (v < 0 || u + v > 1) return false;
  // The distance along the ray must be positive: crossings behind the origin or at it are not
  // counted.
  return (e2.x * q.x + e2.y * q.y + e2.z * q.z) * inv > 0;
}

}  // namespace

MBoolean::MBoolean() { MUtilIdentity(bToA); }

// Only the working lists are freed here; the operands are freed by DestroyOperands.
MBoolean::~MBoolean() {
  delete faceListA;
  delete faceListB;
  delete intersectionVertices;
  delete imprintLines;
}

// All three widths come from one box. Each later call replaces the earlier values: Combine calls
// this for A, then for B, and BuildCandidateGrid calls it again for the overlap box.
void MBoolean::SetTolerance(const BoundsRecord& box) {
  tolerance = MUtilBoxTolerance(box);
  tripleTolerance = 3 * tolerance;
  band = 20 * tolerance;
}

void MBoolean::DestroyOperands(bool failed) {
  // After attaching, operandB names the merged A, so it is not deleted twice. A itself is deleted
  // only when the operation failed.
  if (operandB != nullptr && operandB != operandA) delete operandB;
  operandB = nullptr;
  // A failed pass after attaching leaves a merged mesh nobody else holds.
  if (failed && operandA != nullptr) delete operandA;
  if (failed) operandA = nullptr;
}

// The four solid operations merge B into A. Turning one operand's faces over makes a difference an
// intersection with its outside. Mode 0 later removes faces marked 1 (inside), and mode 2 removes
// those marked 2. Imprint and trim keep two meshes.
void MBoolean::PrepareByType(int type, bool& prepared) {
  prepared = false;
  MMeshObj* a = operandA;
  MMeshObj* b = operandB;
  auto attach = [&] {
    MarkEveryElementCreated(*b);
    a->AttachMesh(b, bToA, faceListA, faceListB);
    // On failure B is neither deleted nor replaced, and `prepared` stays false, so Combine
    // destroys both operands.
    if (Failed()) return;
    delete b;
    operandB = a;
    prepared = true;
  };
  switch (type) {
    case kUnion:
      mode = 0;
      cutBoth = curvesMustClose = true;
      return attach();
    case kAMinusB:
      b->ReverseAllFaces();
      reversedB = true;
      mode = 2;
      cutBoth = curvesMustClose = true;
      return attach();
    case kIntersection:
      mode = 2;
      cutBoth = curvesMustClose = true;
      return attach();
    case kBMinusA:
      a->ReverseAllFaces();
      reversedA = true;
      mode = 2;
      cutBoth = curvesMustClose = true;
      return attach();
    case kImprint:
    case kTrim:
      // B is not attached here, so its vertices are moved into A's frame directly.
      for (MVertex* v : b->GetVertexList()) {
        PointRecord p;
        MUtilTransformPoint(bToA, v->position, p);
        v->position = p;
      }
      a->CollectFaces(*faceListA);
      if (!Failed()) b->CollectFaces(*faceListB);
      // Mode 4 makes RunCombine stop once the crossings are drawn. Trim sets sidesSwapped, which
      // flips every inside test.
      mode = type == kImprint ? 4 : 2;
      sidesSwapped = type == kTrim;
      prepared = !Failed();
      return;
    default:
      // Splitting a mesh along its own crossings is not offered; other
      // types are not operations at all.
      EngRecordFailure(type == kSelfSplit ? kEngReasonNotAvailable : kEngReasonDeclined);
      return;
  }
}

MMeshObj* MBoolean::Combine(MMeshObj* a, MMeshObj* b, const MatrixRecord& matrixA, const MatrixRecord& matrixB,
                            int type) {
  operandA = a;
  operandB = b;
  faceListA = new (std::nothrow) PtrArray(12);
  faceListB = new (std::nothrow) PtrArray(12);
  intersectionVertices = new (std::nothrow) PtrArray();
  if (faceListA == nullptr || faceListB == nullptr || intersectionVertices == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    // For every type but imprint, both operands, the caller's A included, are deleted and null is
    // returned. Imprint keeps A and returns it.
    DestroyOperands(type != kImprint);
    return type == kImprint ? a : nullptr;
  }
  MatrixRecord inverse;
  MUtilInvert(matrixA, inverse);
  // bToA = inverse(A) × B, which maps B's local points into A's local space.
  MUtilMultiply(inverse, matrixB, bToA);

  // The mesh's own tolerance is a working value of this operation only.
  const double ownTolerance = a->GetTolerance();
  BoundsRecord box;
  a->GetLocalBounds(box);
  SetTolerance(box);
  double s = tripleTolerance;
  a->SetTolerance(tolerance);
  if (b != a) {
    b->GetLocalBounds(box);
    SetTolerance(box);
    // The last SetTolerance call leaves B's values in `tolerance`, while `s` takes the smaller
    // triple tolerance. A mesh combined with itself caps `s` at 100.
    s = std::min(s, tripleTolerance);
    b->SetTolerance(tolerance);
  } else {
    s = std::min(s, 100.0);
  }
  // Exactly coincident faces of the two operands are kept apart by a
  // small shift of B: 50 to 99 triple tolerances on each axis, either way.
  PointRecord jitter;
  double* axes[3] = {&jitter.x, &jitter.y, &jitter.z};
  // For example, s = 0.003 gives a shift of 0.15 to 0.297 on each axis.
  for (double* axis : axes) *axis = (EngRandom() % 50 + 50) * s;
  for (double* axis : axes)
    if (EngRandom() % 2 == 0) *axis = -*axis;
  // The shift is folded into bToA, so it reaches B both through attaching and through the point
  // transform for imprint and trim.
  MUtilTranslate(bToA, jitter, bToA);

  // A's edit state is saved before any operand is changed.
  a->SaveEditState();
  bool prepared = false;
  PrepareByType(type, prepared);
  if (!prepared) {
    a->SetTolerance(ownTolerance);
    DestroyOperands(type != kImprint);
    return type == kImprint ? a : nullptr;
  }
  // After attaching, both mesh pointers name the same merged mesh; RunCombine works only through
  // these four.
  operandMesh0 = operandA;
  operandMesh1 = operandB;
  operandFaces0 = faceListA;
  operandFaces1 = faceListB;
  RunCombine();
  // Imprint returns A whether or not the pass failed, with A's own tolerance restored.
  if (type == kImprint) {
    operandA->SetTolerance(ownTolerance);
    DestroyOperands(false);
    return operandA;
  }
  // Each repair runs only while no failure is recorded. Failure is read again afterwards, so a
  // failed repair also discards the result.
  if (!Failed()) {
    MMeshObj* result = operandA;
    result->RepairMarkedVertices(*intersectionVertices);
    if (!Failed()) result->RepairDegenerateFaces();
    if (!Failed()) result->ResetElementStamps(1);
    result->SetTolerance(ownTolerance);
  }
  const bool failed = Failed();
  MMeshObj* result = failed ? nullptr : operandA;
  DestroyOperands(failed);
  return result;
}

void MBoolean::NumberFaces() {
  // workValue becomes the face's position in its own list. Positions of the two lists overlap
  // (each has a face 0), so a reader must check the face against the list it looked in.
  for (int i = 0; i < operandFaces0->count; ++i) At<MFace>(*operandFaces0, i)->workValue = i;
  for (int i = 0; i < operandFaces1->count; ++i) At<MFace>(*operandFaces1, i)->workValue = i;
}

void MBoolean::ForgetFaceNumbers() {
  for (int i = 0; i < operandFaces0->count; ++i) At<MFace>(*operandFaces0, i)->workValue = -1;
  for (int i = 0; i < operandFaces1->count; ++i) At<MFace>(*operandFaces1, i)->workValue = -1;
}

void MBoolean::ClearFaceMarks() {
  for (int i = 0; i < operandFaces0->count; ++i) At<MFace>(*operandFaces0, i)->workMark = 0;
  for (int i = 0; i < operandFaces1->count; ++i) At<MFace>(*operandFaces1, i)->workMark = 0;
}

void MBoolean::RunCombine() {
  const EngCursorSet& cursors = EngContext().cursors;
  // Face numbers are working values: faces saved during the pass must not
  // keep them, so they live only while the grid and the classes are made.
  NumberFaces();
  // The grid fails only when memory runs out, and then the pass ends.
  const bool gridBuilt = BuildCandidateGrid();
  ForgetFaceNumbers();
  if (!gridBuilt) return cursors.SetArrowCursor();
  operandMesh0->SetTolerance(tolerance);
  operandMesh1->SetTolerance(tolerance);

  // The whole crossing pass repeats, with its results cleared, while the only failure is
  // kReasonDegenerate. After kPasses attempts that failure is replaced by kReasonMissingPair.
  for (int attempt = 0;; ++attempt) {
    operandMesh0->RemoveUnusedItems();
    if (operandMesh1 != operandMesh0) operandMesh1->RemoveUnusedItems();
    crossings.clear();
    intersectionVertices->count = 0;
    drawn.clear();
    // The grid's boxes serve the first pass; a nudge moved corners since.
    if (attempt > 0 && !BoxOperandFaces()) return cursors.SetArrowCursor();
    long pairs = 0;
    // An empty overlap leaves candidateStart with no entries, so no pair is tested.
    for (int i = 0; i < candidateStart.count - 1 && !AnyFailure(); ++i) {
      MFace* faceA = At<MFace>(*operandFaces0, i);
      for (int k = candidateStart[i]; k < candidateStart[i + 1] && !AnyFailure(); ++k) {
        const int b = candidates[k];
        // Cells were filled from grown boxes, so the plain box test drops most of the pairs that
        // merely share a cell.
        if (BoxesOverlap(faceBoxes[0][i], faceBoxes[1][b])) TestOverlappingPair(faceA, At<MFace>(*operandFaces1, b));
        if ((++pairs & 1023) == 0) cursors.SetWaitCursor();
      }
    }
    if (!AnyFailure()) CheckCurvesClosed();
    // A success, or any failure but kReasonDegenerate, ends the repeats.
    if (!(Failed() && EngContext().failReason == kReasonDegenerate)) break;
    EngContext().ClearFailure();
    if (attempt + 1 >= kPasses) {
      operandMesh0->RemoveUnusedItems();
      if (operandMesh1 != operandMesh0) operandMesh1->RemoveUnusedItems();
      EngRecordFailure(kReasonMissingPair);
      return cursors.SetArrowCursor();
    }
  }
  if (AnyFailure() || mode == 4) return cursors.SetArrowCursor();

  ClearFaceMarks();
  // Classes of untouched parts are found while both operands are whole.
  PtrArray unreached;
  EngArray<int> unreachedClass;
  NumberFaces();
  const bool classified = ClassifyUnreachedParts();
  ForgetFaceNumbers();
  if (classified) {
    for (int side = 0; side < 2; ++side) {
      const PtrArray& list = side == 0 ? *operandFaces0 : *operandFaces1;
      if (side == 1 && !cutBoth) break;
      for (int i = 0; i < list.count; ++i) {
        MFace* face = At<MFace>(list, i);
        if (face->workMark == 0) continue;
        if (!Append(unreached, face)) break;
        if (!unreachedClass.Add(face->workMark)) EngRecordFailure(kEngReasonOutOfMemory);
      }
    }
  }
  ClearFaceMarks();
  for (int side = 0; side < 2 && !AnyFailure(); ++side) {
    if (side == 1 && !cutBoth) break;
    const PtrArray& list = side == 0 ? *operandFaces0 : *operandFaces1;
    MMeshObj* mesh = MeshOf(side);
    for (int i = 0; i < list.count && !AnyFailure(); ++i) {
      mesh->SplitFaceByLines(At<MFace>(list, i), mode);
      cursors.SetWaitCursor();
    }
  }
  // The two arrays differ in length when adding a class failed, so only their common prefix is
  // paired.
  for (int i = 0; i < unreached.count && i < unreachedClass.count; ++i)
    At<MFace>(unreached, i)->workMark = static_cast<std::int16_t>(unreachedClass[i]);
  // A union drops what lies inside the other operand (mark 1). Intersection and both differences
  // drop what lies outside (mark 2); for a difference, the turned-over operand makes "outside"
  // mean the other operand's inside.
  if (!AnyFailure() && (mode == 0 || mode == 2)) operandMesh0->RemoveFacesWithMark(mode == 0 ? 1 : 2);
  // The kept untouched faces were never saved: their marks go again.
  for (int i = 0; i < unreached.count; ++i) {
    MFace* face = At<MFace>(unreached, i);
    // Removed faces are left as they are; only kept faces have their marks cleared.
    if (!IsRemoved(face)) face->workMark = 0;
  }
  // Each cleanup step is skipped once a failure is recorded.
  if (!Failed()) operandA->RemoveLooseVertices();
  if (!Failed()) operandA->ResetElementStamps(0);
  if (!Failed()) operandA->MergeParallelLines();
  cursors.SetArrowCursor();
}

// ---- the candidate grid ------------------------------------------------------

void MBoolean::GetFaceCorners(MFace* face, PointRecord corners[3], BoundsRecord& box) const {
  MVertex* c[3];
  face->GetVertices(c);
  for (int k = 0; k < 3; ++k) corners[k] = c[k]->position;
  MUtilBoxOfPoints(3, corners, box);
}

bool MBoolean::FaceBoxesOverlap(MFace* faceA, MFace* faceB) const {
  PointRecord c[3];
  BoundsRecord a, b;
  GetFaceCorners(faceA, c, a);
  // The corner array is overwritten by the second call; only the two boxes are compared.
  GetFaceCorners(faceB, c, b);
  return BoxesOverlap(a, b);
}

bool MBoolean::BoxOperandFaces() {
  const PtrArray* lists[2] = {operandFaces0, operandFaces1};
  for (int side = 0; side < 2; ++side) {
    EngArray<BoundsRecord>& boxes = faceBoxes[side];
    boxes.count = 0;
    // Room is reserved for at least one box, so an empty list still succeeds. Box i belongs to
    // face i of its list, the same numbering as the candidates.
    if (!boxes.Reserve(std::max(lists[side]->count, 1))) return EngRecordFailure(kEngReasonOutOfMemory), false;
    for (int i = 0; i < lists[side]->count; ++i) {
      PointRecord c[3];
      GetFaceCorners(At<MFace>(*lists[side], i), c, boxes.items[i]);
    }
    boxes.count = lists[side]->count;
  }
  return true;
}

void MBoolean::ComputeFaceBounds(BoundsRecord& gridBox, bool& empty) {
  BoundsRecord boxes[2] = {EmptyBox(), EmptyBox()};
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < faceBoxes[side].count; ++i) {
      const BoundsRecord& face = faceBoxes[side][i];
      MMeshObj::ExtendBounds({face.minX, face.minY, face.minZ}, boxes[side]);
      MMeshObj::ExtendBounds({face.maxX, face.maxY, face.maxZ}, boxes[side]);
    }
  // The grid box is the overlap of both operands' bounds, the only place where faces of both can
  // meet. It is empty when any axis has min above max.
  gridBox = {std::max(boxes[0].minX, boxes[1].minX), std::max(boxes[0].minY, boxes[1].minY),
             std::max(boxes[0].minZ, boxes[1].minZ), std::min(boxes[0].maxX, boxes[1].maxX),
             std::min(boxes[0].maxY, boxes[1].maxY), std::min(boxes[0].maxZ, boxes[1].maxZ)};
  empty = gridBox.minX > gridBox.maxX || gridBox.minY > gridBox.maxY || gridBox.minZ > gridBox.maxZ;
}

void MBoolean::GetGridCellCounts(const BoundsRecord& gridBox, int& nx, int& ny, int& nz) {
  double dx = gridBox.maxX - gridBox.minX, dy = gridBox.maxY - gridBox.minY, dz = gridBox.maxZ - gridBox.minZ;
  // Each side is at least 5% of the longest one, so a flat box still gives cells a width.
  const double m = 0.05 * std::max({dx, dy, dz});
  dx = std::max(dx, m);
  dy = std::max(dy, m);
  dz = std::max(dz, m);
  const double n = operandFaces0->count + operandFaces1->count;
  // This aims at about one cell per face, shaped like the box. For example, a 10×10×10 box with
  // 1000 faces gives w = cbrt(1000·100/100) = 10, so 10×10×10 cells. A box of zero size gives one
  // cell.
  const double w = m > 0 ? std::cbrt(n * dx * dx / (dy * dz)) : 1;
  auto cells = [](double value) { return std::clamp(static_cast<int>(value), 1, 1 << 20); };
  nx = cells(w);
  ny = cells(w * dy / dx);
  nz = cells(w * dz / dx);
}

bool MBoolean::BuildCandidateGrid() {
  candidateStart.count = candidates.count = 0;
  if (!BoxOperandFaces()) return false;
  BoundsRecord grid;
  bool empty = false;
  ComputeFaceBounds(grid, empty);
  // Operands whose boxes do not meet have no face pair to test.
  if (empty) return true;
  // The tolerance now comes from the overlap box, and RunCombine applies it to both meshes.
  SetTolerance(grid);
  int n[3];
  GetGridCellCounts(grid, n[0], n[1], n[2]);
  const double lo[3] = {grid.minX, grid.minY, grid.minZ};
  const double hi[3] = {grid.maxX, grid.maxY, grid.maxZ};
  double size[3];
  // An axis of zero extent gives size 0, and range then spans that whole axis.
  for (int axis = 0; axis < 3; ++axis) size[axis] = (hi[axis] - lo[axis]) / n[axis];
  const double grow = kFaceBoxGrowth * tolerance;

  // The cell range of a face's grown box; false when it misses the grid.
  auto range = [&](const BoundsRecord& box, int first[3], int last[3]) {
    const double bmin[3] = {box.minX - grow, box.minY - grow, box.minZ - grow};
    const double bmax[3] = {box.maxX + grow, box.maxY + grow, box.maxZ + grow};
    for (int axis = 0; axis < 3; ++axis) {
      if (bmax[axis] < lo[axis] || bmin[axis] > hi[axis]) return false;
      const int top = n[axis] - 1;
      // For example, lo = 0, size = 2 and a grown min of 5.3 give first cell 2. Anything below the
      // grid is clamped to cell 0.
      first[axis] = bmin[axis] <= lo[axis] || size[axis] <= 0
                        ? 0
                        : std::clamp(static_cast<int>((bmin[axis] - lo[axis]) / size[axis]), 0, top);
      last[axis] = bmax[axis] >= hi[axis] || size[axis] <= 0
                       ? top
                       : std::clamp(static_cast<int>((bmax[axis] - lo[axis]) / size[axis]), 0, top);
    }
    return true;
  };
  auto forCells = [&](const int first[3], const int last[3], auto&& visit) {
    for (int k = first[2]; k <= last[2]; ++k)
      for (int j = first[1]; j <= last[1]; ++j)
        for (int i = first[0]; i <= last[0]; ++i) visit(i + n[0] * (j + n[1] * k));
  };

  // Cells hold list-B positions, packed: a count pass, then a fill pass.
  const std::size_t cellCount = static_cast<std::size_t>(n[0]) * n[1] * n[2];
  EngArray<int> start, fill, members;
  for (std::size_t c = 0; c <= cellCount; ++c)
    if (!start.Add(0)) return EngRecordFailure(kEngReasonOutOfMemory), false;
  const PtrArray& listB = *operandFaces1;
  for (int b = 0; b < listB.count; ++b) {
    int first[3], last[3];
    if (range(faceBoxes[1][b], first, last)) forCells(first, last, [&](int cell) { ++start[cell + 1]; });
  }
  // The counts at start[c + 1] become offsets, so cell c's members sit at start[c] up to start[c +
  // 1].
  for (std::size_t c = 0; c < cellCount; ++c) start[c + 1] += start[c];
  // fill[c] is cell c's write cursor. After the fill pass it equals start[c + 1].
  for (std::size_t c = 0; c < cellCount; ++c)
    if (!fill.Add(start[c])) return EngRecordFailure(kEngReasonOutOfMemory), false;
  for (int i = 0; i < start[cellCount]; ++i)
    if (!members.Add(0)) return EngRecordFailure(kEngReasonOutOfMemory), false;
  for (int b = 0; b < listB.count; ++b) {
    int first[3], last[3];
    if (range(faceBoxes[1][b], first, last)) forCells(first, last, [&](int cell) { members[fill[cell]++] = b; });
  }

  // One stamp per face of list B, shared by every face of list A, keeps
  // each candidate list free of repeats; sorting restores list-B order.
  EngArray<int> stamp;
  for (int b = 0; b < listB.count; ++b)
    if (!stamp.Add(-1)) return EngRecordFailure(kEngReasonOutOfMemory), false;
  const PtrArray& listA = *operandFaces0;
  if (!candidateStart.Reserve(listA.count + 1) || !candidateStart.Add(0))
    return EngRecordFailure(kEngReasonOutOfMemory), false;
  for (int a = 0; a < listA.count; ++a) {
    int first[3], last[3];
    bool ok = true;
    if (range(faceBoxes[0][a], first, last))
      forCells(first, last, [&](int cell) {
        for (int m = start[cell]; m < start[cell + 1] && ok; ++m) {
          const int b = members[m];
          // stamp[b] == a means b is already listed for face a. Since a only rises, one array
          // serves every face without being reset.
          if (stamp[b] == a) continue;
          stamp[b] = a;
          ok = candidates.Add(b);
        }
      });
    if (!ok) return EngRecordFailure(kEngReasonOutOfMemory), false;
    const int from = candidateStart[a];
    // Only this face's new slice is sorted.
    if (candidates.count - from > 1) std::sort(&candidates[from], &candidates[0] + candidates.count);
    candidateStart.Add(candidates.count);
  }
  return true;
}

// ---- parts no curve reaches ----------------------------------------------------

bool MBoolean::ClassifyUnreachedParts() {
  // A direction no axis-aligned or diagonal face lies along.
  PointRecord dir{0.3713906763541037, 0.5570860145311556, 0.7427813527082074};
  // Each side is flood-filled into parts of faces that share lines, staying within its own list. A
  // part with any face whose CountFltabs is above zero is reached by a curve and keeps no class.
  for (int side = 0; side < 2; ++side) {
    if (side == 1 && !cutBoth) break;
    const PtrArray& own = side == 0 ? *operandFaces0 : *operandFaces1;
    const PtrArray& other = side == 0 ? *operandFaces1 : *operandFaces0;
    const bool otherReversed = side == 0 ? reversedB : reversedA;
    EngArray<char> seen;
    for (int i = 0; i < own.count; ++i)
      if (!seen.Add(0)) return EngRecordFailure(kEngReasonOutOfMemory), false;
    WorkStack<int> stack;
    PtrArray part;
    for (int i = 0; i < own.count; ++i) {
      if (seen[i]) continue;
      part.count = 0;
      bool reached = false;
      seen[i] = 1;
      if (!stack.Push(i)) return false;
      while (!stack.Empty()) {
        MFace* face = At<MFace>(own, stack.Top());
        stack.Pop();
        if (!Append(part, face)) return false;
        reached = reached || face->CountFltabs() > 0;
        MLine* lines[3];
        face->GetLines(lines);
        for (MLine* line : lines) {
          // The neighbour is the face on the line's other side; an open border has none.
          MFace* next = line->forwardFace == face ? line->backwardFace : line->forwardFace;
          if (next == nullptr) continue;
          const int at = next->workValue;
          // After attaching, a neighbour's number may be a position in the other list, so the face
          // at that position must be the neighbour itself.
          if (at < 0 || at >= own.count || own[at] != next || seen[at]) continue;
          seen[at] = 1;
          if (!stack.Push(at)) return false;
        }
      }
      if (reached) continue;
      // Inside the other operand when a ray from a face centre crosses its
      // surface an odd number of times; a turned-over operand stands for
      // the space outside it.
      MVertex* c[3];
      // The centre of the part's first face stands for the whole part.
      At<MFace>(part, 0)->GetVertices(c);
      const PointRecord centre{(c[0]->position.x + c[1]->position.x + c[2]->position.x) / 3,
                               (c[0]->position.y + c[1]->position.y + c[2]->position.y) / 3,
                               (c[0]->position.z + c[1]->position.z + c[2]->position.z) / 3};
      int hits = 0;
      // Every face of the other operand is tested, without the grid, so the cost is parts × faces.
      for (int k = 0; k < other.count; ++k) {
        PointRecord corners[3];
        BoundsRecord box;
        GetFaceCorners(At<MFace>(other, k), corners, box);
        if (RayHitsTriangle(centre, dir, corners)) ++hits;
      }
      // For example, 3 hits with neither reversed nor swapped gives inside, so mark 1, which a
      // union then removes.
      const bool inside = (((hits % 2) == 1) != otherReversed) != sidesSwapped;
      for (int k = 0; k < part.count; ++k) At<MFace>(part, k)->workMark = inside ? 1 : 2;
    }
  }
  return true;
}

}  // namespace engine
