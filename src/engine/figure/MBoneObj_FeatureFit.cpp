// Fitting the area marked around the red bone to the feature points, across
// and along that bone, and the per-bone pass that pushes marked vertices
// out through marked faces.
#include <cmath>
#include <new>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/figure/FigureInternal.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MGroup.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {

using namespace figure_detail;

namespace {

// What one bone gathers: its vertices with their rest-to-mesh matrices,
// and the faces beside them as quads in the figure's frame.
struct BoneGathering {
  // vertices and matrices run in parallel: matrix i belongs to vertex i and points into the
  // caller's fromRest array. faces and quads also run in parallel, one quad per face.
  PtrArray vertices;
  PtrArray matrices;
  PtrArray faces;
  QuadRecordArray quads;
};

}  // namespace

// Each vertex is taken out of its mesh with the inverse of its matrix, and its coordinate s along
// axis from origin is remapped piecewise linearly. The vertex is moved along axis by the change
// and put back through the matrix. Lists of different lengths, or fewer than two rows, return
// false. The inverse is recomputed only when the matrix pointer changes from the previous
// vertex's.
bool MBoneObj::MapAlongAxis(const PointRecord& origin, const PointRecord& axis, const DoubleArray& sources,
                            const DoubleArray& targets, const PtrArray& vertices, const PtrArray& matrices) {
  const int n = sources.count;
  if (n != targets.count || n < 2) return false;
  // Shifted as the first source below the first piece and as the last one
  // beyond the last; in between, linear from source to target.
  auto map = [&](double s) {
    int j = 0;
    while (j < n && !(s < sources[j])) ++j;
    if (j == 0) return s + (targets[0] - sources[0]);
    if (j == n) return s + (targets[n - 1] - sources[n - 1]);
    const double run = sources[j] - sources[j - 1];
    // A run shorter than 1e-8 uses slope 1 so that a repeated source does not divide by zero.
    const double slope = std::fabs(run) < 1e-8 ? 1.0 : (targets[j] - targets[j - 1]) / run;
    return targets[j - 1] + slope * (s - sources[j - 1]);
  };
  const MatrixRecord* last = nullptr;
  MatrixRecord back;
  for (int i = 0; i < vertices.count && i < matrices.count; ++i) {
    MVertex* v = static_cast<MVertex*>(vertices[i]);
    const MatrixRecord* toMesh = static_cast<const MatrixRecord*>(matrices[i]);
    if (toMesh != last) {
      back = Inverse(*toMesh);
      last = toMesh;
    }
    const PointRecord p = TransformPoint(back, v->position);
    const double s = Dot(Sub(p, origin), axis);
    // The first move that fails stops the fit and returns false.
    if (!MoveSavedVertex(v, TransformPoint(*toMesh, Add(p, Mul(axis, map(s) - s))))) return false;
  }
  return true;
}

// The marked area is first remapped across the bone (along n) and then along it (along d). Each
// row pairs a measured place in the area with where a feature point says it belongs. The across
// pass uses the centres of marked regions 4 to 7; the along pass also uses the extents measured
// around the bone.
bool MBoneObj::FitMarkedRegionsAlongBone(const BoneRecord& bone, const PtrArray& vertices,
                                         const PtrArray& matrices, const PointArray& points, std::string* why) {
  PointRecord o, d, n;
  GetBoneFrame(bone, o, d, n);
  for (int code : {1, 4, 5, 6, 7, 8, 9})
    if (!HasFeatureCode(code)) return Refuse(why, "the feature point " + std::to_string(code) + " is missing");
  PointRecord centres[4];
  for (int k = 0; k < 4; ++k) {
    MGroup* group = nullptr;
    MMeshObj* mesh = nullptr;
    MatrixRecord frame;
    FindFeatureRegion(4 + k, group, mesh, frame);
    if (Failed()) return false;
    if (group == nullptr) return Refuse(why, "the marked region " + std::to_string(4 + k) + " is not found");
    PtrArray regionVertices;
    mesh->CollectGroupMembers(group, nullptr, nullptr, &regionVertices);
    if (Failed()) return false;
    // The centre of the region's box is taken through the inverse of the frame that
    // FindFeatureRegion returns.
    GetTransformedBoxCentre(regionVertices, Inverse(frame), 1, centres[k]);
  }
  auto across = [&](const PointRecord& p) { return Dot(Sub(p, o), n); };
  auto along = [&](const PointRecord& p) { return Dot(Sub(p, o), d); };
  auto mid = [](const PointRecord& a, const PointRecord& b) { return Mul(Add(a, b), 0.5); };
  auto p = [&](int code) { return GetFeaturePoint(code); };
  const PointRecord& c4 = centres[0];
  const PointRecord& c5 = centres[1];
  const PointRecord& c6 = centres[2];
  const PointRecord& c7 = centres[3];

  double alongMin = 0, alongMax = 0, acrossNegative = 0, acrossPositive = 0;
  // Bit 1 of sides marks points on the negative side across the bone, and bit 2 marks points on
  // the positive side.
  const int sides = MeasureAroundBone(bone, points, alongMin, alongMax, acrossNegative, acrossPositive);
  // A side of the marked area with no points has no extent to move: its
  // row is left out.
  DoubleArray sources, targets;
  bool ok = true;
  auto row = [&](double source, double target) { ok = ok && AppendOrFail(sources, source) && AppendOrFail(targets, target); };
  // When feature 3 or 2 is missing, the outer row maps its extent to itself, so that edge stays
  // where it is.
  if ((sides & 1) != 0) row(acrossNegative, HasFeatureCode(3) ? across(p(3)) : acrossNegative);
  row(across(c5), across(p(5)));
  row(across(mid(c6, c7)), across(mid(mid(p(7), p(8)), p(6))));
  row(across(c4), across(p(4)));
  if ((sides & 2) != 0) row(acrossPositive, HasFeatureCode(2) ? across(p(2)) : acrossPositive);
  if (!ok || !MapAlongAxis(o, n, sources, targets, vertices, matrices)) return false;

  // The arrays are emptied so that the along pass starts with no rows from the across pass.
  sources.RemoveAll();
  targets.RemoveAll();
  if (points.count > 0) row(alongMin, along(p(1)));
  row(along(mid(c4, c5)), along(mid(p(5), p(4))));
  row(along(c6), along(p(6)));
  row(along(c7), along(mid(p(7), p(8))));
  if (points.count > 0) row(alongMax, along(p(9)));
  return ok && MapAlongAxis(o, d, sources, targets, vertices, matrices);
}

// The steps run in order, each checked for failure: check the rig, save edit state for the figure
// and every bound mesh, number the body vertices, gather the red limb and marked vertices, spread
// displacement in mode 2, capture the rest state, fit along the bone, and spread displacement
// again in mode 1.
bool MBoneObj::FitToSceneObjects(std::string* why) {
  if (bones == nullptr || restPositions == nullptr || skinRecords == nullptr)
    return Refuse(why, "the figure has no rig");
  if (!RigFitsBody()) return Refuse(why, "the body has changed since the rig was made");
  SaveEditState();
  BoundMeshArray meshes;
  if (Failed() || !CollectBoundMeshes(meshes)) return false;
  for (int m = 0; m < meshes.count && !Failed(); ++m) meshes[m].mesh->SaveEditState();
  NumberBodyVertices();
  if (Failed()) return false;
  PtrArray redVertices;
  PointArray points;
  if (!CollectRedLimbVertices(redVertices, points)) return false;
  PtrArray marked, matrixRefs, best;
  MatrixArray matrices;
  BoneRecord* bone = nullptr;
  MMeshObj* bestMesh = nullptr;
  if (!CollectMarkedLimbVertices(marked, &bone, matrices, matrixRefs, best, &bestMesh)) return false;
  if (bone == nullptr || bestMesh == nullptr) return Refuse(why, "no marked area lies on a red bone");
  // The figure's frame into the mesh: the figure's world matrix acts first.
  const MatrixRecord m = Multiply(Inverse(WorldMatrixOf(bestMesh)), WorldMatrixOf(this));
  PropagateDisplacement(bestMesh, nullptr, m, &best, 2);
  if (Failed()) return false;
  CaptureRestState(false);
  if (Failed()) return false;
  if (!FitMarkedRegionsAlongBone(*bone, marked, matrixRefs, points, why)) return false;
  PropagateDisplacement(bestMesh, nullptr, m, &best, 1);
  return !Failed();
}

// Each bone gathers the vertices that carry colour kind kindA but not kindB, going to the first
// bone of their skin record. It also gathers every face with an edge of kindB, given to each bone
// that influences any of its corners. Each bone's vertices are then projected onto its own faces,
// taken as quads in the rest frame, with factor.
void MBoneObj::ProjectMarkedVerticesPerBone(int kindA, int kindB, double factor) {
  if (bones == nullptr || restPositions == nullptr || skinRecords == nullptr) return;
  NumberBodyVertices();
  BoundMeshArray meshes;
  if (Failed() || !CollectBoundMeshes(meshes)) return;
  MatrixArray toRest, fromRest;
  for (int m = 0; m < meshes.count; ++m) {
    MatrixRecord a, b;
    GetRestMatrices(meshes[m], a, b);
    if (!toRest.Add(a) || !fromRest.Add(b)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
  const int boneCount = bones->count;
  // The block holds at least one element so that a figure with no bones does not ask for zero
  // bytes. No return lies between the construction below and the teardown at the end, so each
  // gathering is destroyed before the block is freed.
  void* block = EngAlloc(sizeof(BoneGathering) * static_cast<std::size_t>(boneCount > 0 ? boneCount : 1));
  if (block == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return;
  }
  BoneGathering* gathered = static_cast<BoneGathering*>(block);
  for (int i = 0; i < boneCount; ++i) ::new (gathered + i) BoneGathering();
  auto validBone = [&](int index) { return index >= 0 && index < boneCount; };

  for (int m = 0; m < meshes.count && !Failed(); ++m) {
    MMeshObj* mesh = meshes[m].mesh;
    if (mesh->IsBoneObject()) continue;
    mesh->SaveEditState();
    if (Failed()) break;
    for (MVertex* v : mesh->GetVertexList()) {
      if (!BodyVertexHasColourKind(v, kindA) || BodyVertexHasColourKind(v, kindB)) continue;
      const SkinRecord* record = GetSkinRecordOfVertex(v);
      if (record == nullptr || record->count <= 0 || !validBone(record->bones[0])) continue;
      BoneGathering& g = gathered[record->bones[0]];
      // The stored matrix points into fromRest, which gets no more entries after this, so the
      // pointer stays valid.
      if (!AppendOrFail(g.vertices, v) || !AppendOrFail(g.matrices, &fromRest[m])) break;
    }
    for (MFace* face : mesh->GetFaceList()) {
      if (Failed()) break;
      MLine* edges[3];
      face->GetLines(edges);
      if (!BodyLineHasColourKind(edges[0], kindB) && !BodyLineHasColourKind(edges[1], kindB) &&
          !BodyLineHasColourKind(edges[2], kindB))
        continue;
      MVertex* corners[3];
      face->GetVertices(corners);
      QuadRecord quad;
      quad.p0 = TransformPoint(toRest[m], corners[0]->position);
      quad.p1 = TransformPoint(toRest[m], corners[1]->position);
      quad.p2 = TransformPoint(toRest[m], corners[2]->position);
      const PointRecord normal = Cross(Sub(quad.p1, quad.p0), Sub(quad.p2, quad.p0));
      // A face with no area gets the unit z normal; any other face gets its unit normal.
      quad.n = Dot(normal, normal) <= 1e-16 ? PointRecord{0, 0, 1} : Mul(normal, 1.0 / std::sqrt(Dot(normal, normal)));
      for (int c = 0; c < 3 && !Failed(); ++c) {
        const SkinRecord* record = GetSkinRecordOfVertex(corners[c]);
        if (record == nullptr) continue;
        for (int i = 0; i < record->count && i < 4; ++i) {
          if (!validBone(record->bones[i])) continue;
          BoneGathering& g = gathered[record->bones[i]];
          const int k = g.faces.count;
          // For one bone, a face can be added only once per corner, and no other bone's list grows
          // in between. So a repeat from the second or third corner can only be among the bone's
          // last two entries.
          if (c > 0 && ((k >= 1 && g.faces[k - 1] == face) || (k >= 2 && g.faces[k - 2] == face))) continue;
          if (!AppendOrFail(g.faces, face)) break;
          if (!g.quads.Add(quad)) {
            EngRecordFailure(kEngReasonOutOfMemory);
            break;
          }
        }
      }
    }
  }
  for (int i = 0; i < boneCount && !Failed(); ++i) {
    // The face count equals the quad count, because both are added together; when a quad add
    // fails, Failed() ends this loop.
    int quadCount = gathered[i].faces.count;
    ProjectVerticesOntoQuads(gathered[i].vertices, gathered[i].matrices, quadCount, gathered[i].quads, factor);
  }
  for (int i = 0; i < boneCount; ++i) gathered[i].~BoneGathering();
  EngFree(block);
}

}  // namespace engine
