// Geometric services of the body fitting: a bone's frame and coordinates in
// it, extents of points around a bone, box centres, pushing a point through
// a quad, and the collection of limb vertices by their colour marks.
#include <cmath>
#include <limits>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/figure/FigureInternal.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {

using namespace figure_detail;

double MBoneObj::GetBoneFrame(const BoneRecord& bone, PointRecord& origin, PointRecord& direction,
                              PointRecord& perpendicular) {
  const MLine* line = bone.line;
  // The origin is end1 when end0 joins more than one line, otherwise end0, and direction points
  // from it to the other end. The perpendicular turns direction a quarter turn in the xy plane and
  // drops z. The full end-to-end length is returned. Example: end0 (0,0,0) with one line and end1
  // (3,4,0) give direction (0.6,0.8,0), perpendicular (-0.8,0.6,0) and 5.
  const bool fromSecond = line->end0->CountLines() > 1;
  origin = fromSecond ? line->end1->position : line->end0->position;
  const PointRecord other = fromSecond ? line->end0->position : line->end1->position;
  direction = Unit(Sub(other, origin));
  perpendicular = Unit({-direction.y, direction.x, 0});
  return MUtilDistance(line->end0->position, line->end1->position);
}

void MBoneObj::ProjectOnBoneFrame(const PointRecord& origin, const PointRecord& u, const PointRecord& v,
                                  const PointRecord& p, double& a, double& b) {
  // a is the offset along v and b the offset along u. MeasureAroundBone passes direction as u and
  // the perpendicular as v, so there a is the across value and b the along value.
  const PointRecord d = Sub(p, origin);
  a = Dot(d, v);
  b = Dot(d, u);
}

int MBoneObj::MeasureAroundBone(const BoneRecord& bone, const PointArray& points, double& alongMin,
                                double& alongMax, double& acrossNegative, double& acrossPositive) {
  PointRecord o, u, v;
  // The reference spot is 40% of the bone's length from the frame origin. On each side of the
  // bone, the point whose along value is nearest this spot supplies the across extent.
  const double reference = 0.4 * GetBoneFrame(bone, o, u, v);
  alongMin = std::numeric_limits<double>::infinity();
  alongMax = -std::numeric_limits<double>::infinity();
  double nearestNegative = std::numeric_limits<double>::infinity();
  double nearestPositive = std::numeric_limits<double>::infinity();
  int found = 0;
  // Every point widens the along range, but a point with across exactly 0 counts for neither side.
  // With no points the range stays +inf..-inf and 0 is returned.
  for (int i = 0; i < points.count; ++i) {
    double across, along;
    ProjectOnBoneFrame(o, u, v, points[i], across, along);
    alongMin = std::min(alongMin, along);
    alongMax = std::max(alongMax, along);
    // Example: bone length 10 gives reference 4. A positive-side point at along 3 (off 1) beats
    // one at along 6 (off 2).
    const double off = std::fabs(along - reference);
    if (across < 0 && off < nearestNegative) {
      nearestNegative = off;
      acrossNegative = across;
      found |= 1;
    } else if (across > 0 && off < nearestPositive) {
      nearestPositive = off;
      acrossPositive = across;
      found |= 2;
    }
  }
  // Bit 1 means a negative-side extent was found and bit 2 a positive-side one. An output whose
  // bit is clear is left untouched.
  return found;
}

PointRecord& MBoneObj::GetTransformedBoxCentre(const PtrArray& vertices, const MatrixRecord& m, int mode,
                                               PointRecord& out) {
  // With no vertices the centre is the origin.
  if (vertices.count == 0) {
    out = {0, 0, 0};
    return out;
  }
  PointRecord low = TransformPoint(m, static_cast<MVertex*>(vertices[0])->position), high = low;
  for (int i = 1; i < vertices.count; ++i) {
    const PointRecord p = TransformPoint(m, static_cast<MVertex*>(vertices[i])->position);
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  // The centre is the midpoint of the axis-aligned box of the transformed positions. Example:
  // (0,0,2) and (4,2,6) give (2,1,4), or (2,1,0) when mode is negative.
  out = Mul(Add(low, high), 0.5);
  if (mode < 0) out.z = 0;
  return out;
}

bool MBoneObj::OffsetThroughQuad(const QuadRecord& quad, const PointRecord& a, const PointRecord& b, double distance,
                                 PointRecord& out) {
  double t;
  // t is measured along the line from b towards a: t=0 is at b and t=1 at a, as the point x below
  // shows. A negative result from the call means no crossing.
  if (MUtilLinePlaneParam(b, a, quad.n, quad.p0, t) < 0) return false;
  // The crossing is accepted only between the midpoint of b→a and 0.6 of its length past a.
  if (t < 0.5 || t > 1.6) return false;
  const double d = MUtilDistance(a, b);
  // For t above 1 the left side is negative, so a crossing beyond a always passes this test.
  if (d * (1 - t) > distance) return false;  // the crossing lies too far before a
  const PointRecord x = Add(b, Mul(Sub(a, b), t));
  double u, v;
  MUtilTriangleCoords(quad.p0, quad.p1, quad.p2, x, u, v);
  // Both coordinates must lie in 0..1, so the crossing falls inside the quad.
  if (u < 0 || u > 1 || v < 0 || v > 1) return false;
  // The crossing is pushed on by distance in the b→a direction. Example: b at 0 and a at 10 on one
  // axis, plane at 9, distance 2: t=0.9, 10·0.1=1 ≤ 2, so the result is 11.
  out = Add(x, Mul(Unit(Sub(a, b)), distance));
  return true;
}

void MBoneObj::ProjectVerticesOntoQuads(const PtrArray& vertices, const PtrArray& matrices, int& quadCount,
                                        const QuadRecordArray& quads, double distance) {
  // Only the first quadCount quads are tried, and never more than the array holds.
  const int count = std::min(quadCount, quads.count);
  // vertices and matrices are parallel, and matrices[i] maps vertex i from rest space into its
  // mesh.
  for (int i = 0; i < vertices.count && i < matrices.count; ++i) {
    MVertex* vertex = static_cast<MVertex*>(vertices[i]);
    const SkinRecord* record = GetSkinRecordOfVertex(vertex);
    if (record == nullptr) return;  // the list and the rest state disagree: nothing more is trusted
    PointRecord rest, skeleton;
    GetRestPosition(rest, vertex);
    GetSkeletonPoint(*record, 0, skeleton);
    for (int q = 0; q < count; ++q) {
      PointRecord moved;
      // Quads are tried in order, and the first that accepts the rest→skeleton segment moves the
      // vertex. The break then leaves its remaining quads untried.
      if (!OffsetThroughQuad(quads[q], rest, skeleton, distance, moved)) continue;
      const MatrixRecord& toMesh = *static_cast<const MatrixRecord*>(matrices[i]);
      // A failed move stops the whole walk, not just this vertex.
      if (!MoveSavedVertex(vertex, TransformPoint(toMesh, moved))) return;
      break;
    }
  }
}

void MBoneObj::RunLimbFitPasses() {
  const struct {
    int a, b;
  } passes[] = {{kBodyRed, 0}, {kBodyMagenta, 0}, {kBodyMagenta, kBodyRed}};
  for (const auto& pass : passes) {
    ProjectMarkedVerticesPerBone(pass.a, pass.b, 0.6);
    if (Failed()) return;
  }
}

bool MBoneObj::CollectMarkedLimbVertices(PtrArray& vertices, BoneRecord** bone, MatrixArray& matrices,
                                         PtrArray& matrixRefs, PtrArray& bestVertices, MMeshObj** bestMesh) {
  BoundMeshArray meshes;
  if (!CollectBoundMeshes(meshes)) return false;
  // Every mesh's rest-to-mesh matrix first: the references below point
  // into the array, which must not grow after them.
  const int base = matrices.count;
  for (int m = 0; m < meshes.count; ++m) {
    MatrixRecord toRest, fromRest;
    GetRestMatrices(meshes[m], toRest, fromRest);
    if (!matrices.Add(fromRest)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
  }
  if (bestMesh != nullptr) *bestMesh = nullptr;
  int bestCount = 0;
  int bestStamp = 0;
  for (int m = 0; m < meshes.count; ++m) {
    MMeshObj* mesh = meshes[m].mesh;
    if (mesh->IsBoneObject()) continue;
    // Two fresh stamps per mesh: one marks corners of magenta faces, the other marks vertices
    // already taken. bestStamp therefore picks out exactly the best mesh's taken vertices.
    const int corners = mesh->TakeVisitStamp();
    const int taken = mesh->TakeVisitStamp();
    for (MFace* face : mesh->GetFaceList()) {
      if (GetFaceColourClass(face) != kFaceMagenta) continue;
      MVertex* c[3];
      face->GetVertices(c);
      for (MVertex* v : c) v->SetRingIds(corners);
    }
    int count = 0;
    // Only vertices carrying this mesh's corner stamp are kept, and only when their first skin
    // bone is in range and red.
    for (MVertex* v : mesh->GetVertexList()) {
      if (v->id != corners) continue;
      const SkinRecord* record = GetSkinRecordOfVertex(v);
      if (record == nullptr || record->count <= 0 || record->bones[0] < 0 || record->bones[0] >= bones->count)
        continue;
      BoneRecord& first = (*bones)[record->bones[0]];
      if (!IsRedBone(first)) continue;
      // Each kept vertex gets a reference to its own mesh's matrix at base + m. Restamping it with
      // taken keeps it from matching corners again.
      if (!AppendOrFail(vertices, v) || !AppendOrFail(matrixRefs, &matrices[base + m])) return false;
      v->id = taken;
      // When several vertices qualify, *bone ends up as the bone of the last one kept.
      if (bone != nullptr) *bone = &first;
      ++count;
    }
    // The strict comparison keeps the earlier mesh on a tie. If no mesh yields a vertex, *bestMesh
    // stays null and bestVertices gets nothing.
    if (count > bestCount) {
      bestCount = count;
      bestStamp = taken;
      if (bestMesh != nullptr) *bestMesh = mesh;
    }
  }
  if (bestMesh != nullptr && *bestMesh != nullptr)
    for (MVertex* v : (*bestMesh)->GetVertexList())
      if (v->id == bestStamp && !AppendOrFail(bestVertices, v)) return false;
  return true;
}

bool MBoneObj::CollectRedLimbVertices(PtrArray& vertices, PointArray& positions) {
  // Without bones there is nothing to collect, and that counts as success.
  if (bones == nullptr) return true;
  BoundMeshArray meshes;
  if (!CollectBoundMeshes(meshes)) return false;
  for (int m = 0; m < meshes.count; ++m) {
    if (meshes[m].mesh->IsBoneObject()) continue;
    for (MVertex* v : meshes[m].mesh->GetVertexList()) {
      // Hidden vertices, grouped vertices and those without the red colour kind are skipped.
      if ((v->flags & kVertexHidden) != 0 || v->group != nullptr || !BodyVertexHasColourKind(v, kBodyRed)) continue;
      const SkinRecord* record = GetSkinRecordOfVertex(v);
      if (record == nullptr || record->count <= 0 || record->bones[0] < 0 || record->bones[0] >= bones->count ||
          !IsRedBone((*bones)[record->bones[0]]))
        continue;
      PointRecord rest;
      ToRestSpace(meshes[m], v->position, rest);
      // vertices and positions grow in step. If only the positions append fails, vertices holds
      // one extra entry when false is returned.
      if (!AppendOrFail(vertices, v)) return false;
      if (!positions.Add(rest)) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return false;
      }
    }
  }
  return true;
}

}  // namespace engine
