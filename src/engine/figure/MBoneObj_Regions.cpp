// Marked regions of the body meshes (their element groups) found for
// feature codes, and moved, scaled and shaped onto the feature points with
// a fall-off over the rings of vertices around them.
//
// Coincident vertices (rings) move as one: a region's walks take one vertex
// of each ring and move the whole ring with it.
#include <cmath>
#include <limits>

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

// A group found by the search with what the choice after the scan reads.
struct RegionCandidate {
  // Box centre in the rest frame; the marked choice compares its x and y, and the sized choice
  // compares its y.
  PointRecord centre;
  // Sum of the three box extents rather than a volume; it only orders the sized candidates.
  double size;
  MGroup* group;
  MMeshObj* mesh;
  // The mesh's fromRest matrix, handed back to the caller to map rest-frame points into that mesh.
  MatrixRecord frame;
};

// Axis-aligned bounds that start inverted at infinity, so the first Add sets both corners to that
// point; `empty` stays true until some point is added.
struct Box {
  PointRecord low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  std::numeric_limits<double>::infinity()};
  PointRecord high{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()};
  bool empty = true;
  void Add(const PointRecord& p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    empty = false;
  }
  // Midpoint of the corners; it means nothing while `empty`, so callers test `empty` first.
  PointRecord Centre() const { return Mul(detail::Add(low, high), 0.5); }
  // Example: extents 2, 1 and 0.5 give a size of 3.5.
  double Size() const { return (high.x - low.x) + (high.y - low.y) + (high.z - low.z); }
};

// The face beside a line that the marks are read from.
MFace* MarkFace(const MLine* line) { return line->forwardFace != nullptr ? line->forwardFace : line->backwardFace; }

// The landmarks along a limb chain, by the type of its region.
bool LimbLandmarks(int type, int& first) {
  // Gives the index of the first of four consecutive landmarks; the chain is the three lines
  // between them. Example: type 52 sets first to 9, so the lines run 9–10, 10–11 and 11–12.
  switch (type) {
    case 50: first = 5; return true;
    case 52: first = 9; return true;
    case 60: first = 13; return true;
    case 62: first = 17; return true;
    default: return false;
  }
}

// The group's vertices, with one vertex for each ring of coincident
// vertices in `representatives` and the full list's index of each.
bool CollectRegion(MMeshObj* mesh, MGroup* group, PtrArray& all, PtrArray& representatives, EngArray<int>& indices) {
  // Every member vertex goes into `all`, coincident copies included.
  mesh->CollectGroupMembers(group, nullptr, nullptr, &all);
  if (Failed()) return false;
  // A fresh stamp keeps marks from earlier walks from counting; a vertex already carrying it was
  // stamped through another member of its ring.
  const int stamp = mesh->TakeVisitStamp();
  for (int i = 0; i < all.count; ++i) {
    MVertex* v = static_cast<MVertex*>(all[i]);
    if (v->id == stamp) continue;
    // The whole coincident ring is stamped, so only its first member found becomes a
    // representative. `indices` keeps that member's place in `all`, which is how shape entries are
    // matched later.
    v->SetRingIds(stamp);
    if (!representatives.Add(v) || !indices.Add(i)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
  }
  return true;
}

}  // namespace

// Writes group, mesh and frame only when it picks a region. The early returns, the sized path
// without a pair and the four-region limit leave them as passed in, so callers start them at
// nullptr.
void MBoneObj::FindRegionForType(int type, MGroup*& group, MMeshObj*& mesh, MatrixRecord& frame,
                                 MGroup* excludedA, MGroup* excludedB) {
  if (bones == nullptr || restPositions == nullptr || skinRecords == nullptr) return;
  // Codes 70 and 72 search exactly as 50 and 52 do.
  if (type == 70) type = 50;
  if (type == 72) type = 52;
  const bool marked = type >= 4 && type <= 7;
  const bool sized = type == 74 || type == 90;
  const bool red = type == 100;
  int firstLandmark = 0;
  const bool limb = LimbLandmarks(type, firstLandmark);
  // Exactly one of the four modes holds past this point.
  if (!marked && !sized && !red && !limb) return;  // no region is marked for another code
  const MLine* chain[3] = {};
  if (limb) {
    // The chain lines depend on landmarks firstLandmark to firstLandmark+3 being found.
    if (!FindLandmarks(false)) return;
    for (int i = 0; i < 3; ++i)
      chain[i] = landmarks[firstLandmark + i]->FindLine(landmarks[firstLandmark + i + 1]);
  }
  BoundMeshArray meshes;
  if (!CollectBoundMeshes(meshes)) return;
  EngArray<RegionCandidate> candidates;
  for (int m = 0; m < meshes.count; ++m) {
    MMeshObj* candidateMesh = meshes[m].mesh;
    if (candidateMesh->IsBoneObject()) continue;
    MatrixRecord toRest, fromRest;
    // Boxes are built in the rest frame, so groups from different meshes are compared in one
    // space.
    GetRestMatrices(meshes[m], toRest, fromRest);
    for (MGroup* g : candidateMesh->groups) {
      // Groups already taken by the sized regions are passed here to keep them out of a limb's
      // search.
      if (g == excludedA || g == excludedB) continue;
      Box box;
      bool qualifies = true;
      for (MLine* line : candidateMesh->lines) {
        if (line->group != g) continue;
        // A marked group qualifies only if every line that has a face has a magenta one; lines
        // without faces are ignored.
        if (marked) {
          MFace* face = MarkFace(line);
          if (face == nullptr) continue;
          if (GetFaceColourClass(face) != kFaceMagenta) {
            qualifies = false;
            break;
          }
        } else if (limb) {
          if (BodyLineHasColourKind(line, kBodyBlue)) continue;
          // A limb group is recognised by the first influence on the first end of any non-blue
          // line. The first group whose bone is paired with a chain line is returned at once.
          const SkinRecord* record = GetSkinRecordOfVertex(line->end0);
          if (record == nullptr || record->count <= 0 || record->bones[0] < 0 || record->bones[0] >= bones->count)
            continue;
          const MLine* boneLine = (*bones)[record->bones[0]].line;
          if (boneLine == chain[0] || boneLine == chain[1] || boneLine == chain[2]) {
            group = g;
            mesh = candidateMesh;
            frame = fromRest;
            return;
          }
          continue;
        } else if (sized) {
          // Sized groups add the ends of their non-blue lines to the box.
          if (BodyLineHasColourKind(line, kBodyBlue)) continue;
        } else {  // red
          // The first group with a red face beside any of its lines is returned.
          MFace* face = MarkFace(line);
          if (face != nullptr && GetFaceColourClass(face) == kFaceRed) {
            group = g;
            mesh = candidateMesh;
            frame = fromRest;
            return;
          }
          continue;
        }
        box.Add(TransformPoint(toRest, line->end0->position));
        box.Add(TransformPoint(toRest, line->end1->position));
      }
      // Limb and red groups that reach here had no matching line. A group whose lines added no
      // points is never a candidate.
      if (limb || red || !qualifies || box.empty) continue;
      RegionCandidate c{box.Centre(), box.Size(), g, candidateMesh, fromRest};
      if (marked) {
        // Four marked regions at most; more leave the marks unreadable.
        if (candidates.count == 4) return;
        if (!candidates.Add(c)) {
          EngRecordFailure(kEngReasonOutOfMemory);
          return;
        }
      } else {
        // The two largest, the larger first (the earlier on equal sizes).
        if (candidates.count < 2) {
          if (!candidates.Add(c)) {
            EngRecordFailure(kEngReasonOutOfMemory);
            return;
          }
        } else if (c.size > candidates[1].size) {
          candidates[1] = c;
        }
        if (candidates.count == 2 && candidates[1].size > candidates[0].size) std::swap(candidates[0], candidates[1]);
      }
    }
  }
  auto take = [&](const RegionCandidate& c) {
    group = c.group;
    mesh = c.mesh;
    frame = c.frame;
  };
  // a is the candidate with the smallest centre x, b the one with the largest x, and c the one
  // with the lowest y.
  if (marked) {
    group = nullptr;
    if (candidates.count == 0) return;
    int a = 0, b = 0, c = 0;
    for (int i = 1; i < candidates.count; ++i) {
      if (candidates[i].centre.x < candidates[a].centre.x) a = i;
      if (candidates[i].centre.x > candidates[b].centre.x) b = i;
      if (candidates[i].centre.y < candidates[c].centre.y) c = i;
    }
    // The three must be distinct. With a single candidate all three are 0, so no group is taken.
    if (a == b || a == c || b == c) return;
    switch (type) {
      // Code 4 takes the largest-x region, 5 the smallest-x, 7 the lowest; code 6 takes a region
      // that is none of these.
      case 4: take(candidates[b]); return;
      case 5: take(candidates[a]); return;
      case 7: take(candidates[c]); return;
      default:
        for (int i = 0; i < candidates.count; ++i) {
          if (i != a && i != b && i != c) {
            take(candidates[i]);
            return;
          }
        }
        take(candidates[candidates.count - 1]);  // three candidates: the third found
        return;
    }
  }
  if (sized) {
    if (candidates.count != 2) return;  // the pair of sized regions is not there
    const RegionCandidate& larger = candidates[0];
    const RegionCandidate& smaller = candidates[1];
    // Unless both codes are present, the larger region is taken for either code.
    if (!HasFeatureCode(74) || !HasFeatureCode(90)) {
      take(larger);
    } else if (larger.centre.y == smaller.centre.y) {
      take(smaller);
    } else {
      const bool largerHigher = larger.centre.y > smaller.centre.y;
      // Code 74 takes the higher of the pair and 90 the lower. Example: type 90 with the larger
      // one lower compares false == false and takes the larger.
      take((type == 74) == largerHigher ? larger : smaller);
    }
  }
}

void MBoneObj::FindFeatureRegion(int type, MGroup*& group, MMeshObj*& mesh, MatrixRecord& frame) {
  MGroup* excluded[2] = {nullptr, nullptr};
  // Codes 70 and 72 are not in this list, so their searches run without exclusions.
  if (type == 50 || type == 52 || type == 60 || type == 62) {
    // The two sized regions are never taken for a limb's.
    const int sizedTypes[2] = {74, 90};
    for (int i = 0; i < 2; ++i) {
      if (!HasFeatureCode(sizedTypes[i])) continue;
      MMeshObj* m = nullptr;
      MatrixRecord f;
      // Only the group is kept. It stays nullptr when that region is missing, which excludes
      // nothing.
      FindRegionForType(sizedTypes[i], excluded[i], m, f, nullptr, nullptr);
    }
  }
  FindRegionForType(type, group, mesh, frame, excluded[0], excluded[1]);
}

// Moves the region (ring 0) and the rings of vertices around it, each with weight w. The move is
// one of three kinds: a fixed offset, placement of a saved shape about `centre`, or scaling by
// `factor` about `centre`. When `centre` is null, each vertex scales about its skeleton point.
void MBoneObj::MoveRegionWithFalloff(const PointRecord* offset, double factor, MGroup* group, MMeshObj* mesh,
                                     const MatrixRecord& frame, const PointRecord* centre, const PointArray* shape) {
  if (group == nullptr || mesh == nullptr) return;
  if (shape != nullptr && centre == nullptr) return;  // a shape is placed about a centre
  PtrArray all, ring;
  EngArray<int> indices;
  if (!CollectRegion(mesh, group, all, ring, indices)) return;
  // Shape entries follow the order of `all`, so the counts must agree.
  if (shape != nullptr && shape->count != all.count) return;  // captured from another region
  // The number of outer rings is the width of the group's first visible line, or 1 if it has none.
  int rings = 1;
  for (MLine* line : mesh->lines) {
    if (line->group == group && (line->flags & kLineHidden) == 0) {
      rings = line->GetWidth();
      break;
    }
  }
  mesh->SaveEditState();
  if (Failed()) return;
  // Ids at or above this stamp mark vertices already reached; numbers above it index the previous
  // ring's moves.
  const int stamp = mesh->TakeVisitStamp();
  int highest = stamp;
  for (int j = 0; j < ring.count; ++j) static_cast<MVertex*>(ring[j])->SetRingIds(stamp);
  const PointRecord centreInMesh = centre != nullptr ? TransformPoint(frame, *centre) : PointRecord{0, 0, 0};
  PointArray previous, current;
  PtrArray numbered;
  // The walk ends early when no unreached neighbours remain.
  for (int i = 0; i <= rings && ring.count > 0 && !Failed(); ++i) {
    // Weights fall linearly: with rings = 2, ring 0 moves fully, ring 1 by 2/3 and ring 2 by 1/3.
    const double w = double(rings - i + 1) / double(rings + 1);
    current.RemoveAll();
    for (int j = 0; j < ring.count; ++j) {
      MVertex* v = static_cast<MVertex*>(ring[j]);
      PointRecord d{0, 0, 0};
      if (offset != nullptr) {
        // The offset is the same for every ring; only w scales it down.
        d = TransformVector(frame, *offset);
      } else if (shape != nullptr) {
        if (i == 0) {
          // Target is the mesh-space centre plus the shape's offset for this vertex turned into
          // the mesh frame.
          d = Sub(Add(centreInMesh, TransformVector(frame, (*shape)[indices[j]])), v->position);
        } else {
          // The mean of the moves of its neighbours in the ring before.
          int n = 0;
          ForEachRingMember(v, [&](MVertex* member) {
            ForEachLineAround(member, [&](MLine* line) {
              // A neighbour numbered stamp+1+k in the previous ring gives its move previous[k].
              // Plain-stamped or older vertices fall outside 0..count-1 and are ignored.
              const int k = line->OtherEnd(member)->id - stamp - 1;
              if (k < 0 || k >= previous.count) return;
              d = Add(d, previous[k]);
              ++n;
            });
          });
          if (n > 0) d = Mul(d, 1.0 / n);
        }
      } else {
        PointRecord c = centreInMesh;
        if (centre == nullptr) {
          const SkinRecord* record = GetSkinRecordOfVertex(v);
          PointRecord s;
          if (record != nullptr) GetSkeletonPoint(*record, 0, s);
          c = record != nullptr ? TransformPoint(frame, s) : v->position;  // no rest state: no scaling
        }
        // Scaling about c: with factor 2, c at the origin and a vertex at (1,0,0), d is (1,0,0),
        // so at w = 1 the vertex ends at (2,0,0).
        d = Sub(Add(c, Mul(Sub(v->position, c), factor)), v->position);
      }
      if (!current.Add(d)) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return;
      }
      // Only the fraction w of each move is applied, through the saved edit state.
      if (!MoveSavedVertex(v, Add(v->position, Mul(d, w)))) return;
    }
    // The last ring needs no further neighbours.
    if (i == rings) break;
    // The next ring: unstamped neighbours across lines that are not hidden
    // diagonals (every vertex met so far carries the stamp or a number
    // above it).
    PtrArray next;
    for (int j = 0; j < ring.count; ++j) {
      MVertex* v = static_cast<MVertex*>(ring[j]);
      const bool ok = ForEachRingMember(v, [&](MVertex* member) {
        return ForEachLineAround(member, [&](MLine* line) {
          if ((line->flags & kLineHiddenDiagonal) != 0) return true;
          MVertex* n = line->OtherEnd(member);
          // Anything already stamped or numbered is skipped, so no vertex joins two rings.
          if (n->id >= stamp) return true;
          n->SetRingIds(stamp);
          return next.Add(n);
        });
      });
      if (!ok) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return;
      }
    }
    // This ring is numbered so that the next one finds its moves; the ring
    // before goes back to the plain stamp.
    for (int j = 0; j < numbered.count; ++j) static_cast<MVertex*>(numbered[j])->SetRingIds(stamp);
    for (int j = 0; j < ring.count; ++j) static_cast<MVertex*>(ring[j])->SetRingIds(stamp + 1 + j);
    // Tracks the highest number handed out, so the mesh's stamp can be raised past it.
    highest = std::max(highest, stamp + ring.count);
    previous = std::move(current);
    current = PointArray();
    numbered = std::move(ring);
    ring = std::move(next);
  }
  // Later stamps must lie above every number given out here.
  if (mesh->visitStamp <= highest) mesh->visitStamp = highest + 1;
}

// The reference is the group's box centre in frame space, found once before any move. With b
// given, the region is scaled first; with a negative type, it is then translated; types 4 to 7
// place the saved shape.
void MBoneObj::MoveRegionToFeature(const PointRecord& a, const PointRecord* b, MGroup* group,
                                   MMeshObj* mesh, const MatrixRecord& frame, bool rebuild, int rebuildArgument,
                                   bool scaleAboutBones, int type) {
  if (group == nullptr || mesh == nullptr) return;
  // The scene's edit step stays open: the whole fitting is one undo.
  mesh->SaveEditState();
  if (Failed()) return;
  PtrArray vertices;
  mesh->CollectGroupMembers(group, nullptr, nullptr, &vertices);
  if (Failed()) return;
  const MatrixRecord back = Inverse(frame);
  PointRecord reference;
  GetTransformedBoxCentre(vertices, back, type, reference);
  // The guard keeps the centroid division clear of zero members.
  if (b != nullptr && vertices.count > 0) {
    double radius = 0;
    PointRecord centroid{0, 0, 0};
    for (int i = 0; i < vertices.count; ++i) {
      const PointRecord p = TransformPoint(back, static_cast<MVertex*>(vertices[i])->position);
      radius = std::max(radius, std::sqrt((p.x - reference.x) * (p.x - reference.x) +
                                          (p.y - reference.y) * (p.y - reference.y) + reference.z * reference.z));
      centroid = Add(centroid, p);
    }
    centroid = Mul(centroid, 1.0 / vertices.count);
    if (radius > 1e-12) {
      // Example: a and b 4 apart with a radius of 1 give s = 2, doubling the region about the
      // centroid or about the bones.
      const double s = MUtilDistance(a, *b) / (2 * radius);
      MoveRegionWithFalloff(nullptr, s, group, mesh, frame, scaleAboutBones ? nullptr : &centroid, nullptr);
    }
  }
  if (type < 0 && !Failed()) {
    const PointRecord target = b != nullptr ? Mul(Add(a, *b), 0.5) : a;
    // x and y bring the reference onto the target; z brings it to zero in the frame.
    const PointRecord offset{target.x - reference.x, target.y - reference.y, -reference.z};
    MoveRegionWithFalloff(&offset, 1, group, mesh, frame, nullptr, nullptr);
  }
  if (type >= 4 && type <= 7 && !Failed())
    MoveRegionWithFalloff(nullptr, 1, group, mesh, frame, &reference, regionShapes[type - 4]);
  if (rebuild && !Failed()) RebuildRigFromObjects(rebuildArgument != 0);
}

// Needs feature codes 4 to 8. Four passes move the first three regions onto points 4, 5 and 6. The
// fourth region is scaled by points 7 and 8 in the first pass and only translated to their
// midpoint afterwards. A last round places the saved shapes.
void MBoneObj::FitMarkedRegions() {
  NumberBodyVertices();
  // The fourth region is placed by its pair of points 7 and 8.
  for (int code : {4, 5, 6, 7, 8})
    if (!HasFeatureCode(code)) return;
  MGroup* groups[4] = {};
  MMeshObj* meshes[4] = {};
  MatrixRecord frames[4];
  for (int k = 0; k < 4; ++k) {
    FindFeatureRegion(4 + k, groups[k], meshes[k], frames[k]);
    // All four regions must be found, or nothing is moved.
    if (groups[k] == nullptr || Failed()) return;
  }
  const PointRecord p7 = GetFeaturePoint(7), p8 = GetFeaturePoint(8);
  for (int pass = 0; pass < 4 && !Failed(); ++pass) {
    for (int k = 0; k < 3 && !Failed(); ++k)
      MoveRegionToFeature(GetFeaturePoint(4 + k), nullptr, groups[k], meshes[k], frames[k], false, 0, false, -1);
    if (Failed()) return;
    if (pass == 0)
      MoveRegionToFeature(p7, &p8, groups[3], meshes[3], frames[3], false, 0, false, -1);
    else
      MoveRegionToFeature(Mul(Add(p7, p8), 0.5), nullptr, groups[3], meshes[3], frames[3], false, 0, false,
                          -1);
  }
  // With b null and a non-negative type, the point passed as a plays no part; only the shape
  // placement runs.
  for (int k = 0; k < 4 && !Failed(); ++k)
    MoveRegionToFeature(GetFeaturePoint(4 + k), nullptr, groups[k], meshes[k], frames[k], false, 0, false,
                        4 + k);
}

// Each code is fitted from its own point and the next code's point. Limbs rebuild with argument 1
// and scale about their bones; codes 74, 90 and 100 scale about the centroid.
void MBoneObj::FitPairedRegions() {
  NumberBodyVertices();
  for (int code : {50, 52, 70, 72, 60, 62, 74, 90, 100}) {
    // A region is sized by its pair of points: without the second one
    // it stays as it is.
    if (!HasFeatureCode(code) || !HasFeatureCode(code + 1)) continue;
    MGroup* group = nullptr;
    MMeshObj* mesh = nullptr;
    MatrixRecord frame;
    FindFeatureRegion(code, group, mesh, frame);
    if (Failed()) return;
    const bool limb = code != 74 && code != 90 && code != 100;
    const PointRecord second = GetFeaturePoint(code + 1);
    MoveRegionToFeature(GetFeaturePoint(code), &second, group, mesh, frame, true, limb ? 1 : 0, limb, -1);
    if (Failed()) return;
  }
}

void MBoneObj::CaptureRegionShapes() {
  // All four shapes are emptied first, so a code without a region leaves an empty shape. Its count
  // then fails the match in MoveRegionWithFalloff.
  for (int k = 0; k < 4; ++k) {
    PointArray* fresh = NewFigureArray<PointArray>(0);
    if (fresh == nullptr) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
    DeleteFigureArray(regionShapes[k]);
    regionShapes[k] = fresh;
  }
  for (int k = 0; k < 4; ++k) {
    if (!HasFeatureCode(4 + k)) continue;
    MGroup* group = nullptr;
    MMeshObj* mesh = nullptr;
    MatrixRecord frame;
    FindFeatureRegion(4 + k, group, mesh, frame);
    if (group == nullptr || Failed()) continue;
    PtrArray vertices;
    mesh->CollectGroupMembers(group, nullptr, nullptr, &vertices);
    const MatrixRecord back = Inverse(frame);
    PointRecord centre;
    // Entries are offsets from the box centre in the rest frame, in member order, matching the
    // `indices` lookup when the shape is placed.
    GetTransformedBoxCentre(vertices, back, 1, centre);
    for (int i = 0; i < vertices.count; ++i) {
      if (!regionShapes[k]->Add(Sub(TransformPoint(back, static_cast<MVertex*>(vertices[i])->position), centre))) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return;
      }
    }
  }
}

void MBoneObj::AlignRedRegion() {
  if (!HasFeatureCode(100)) return;
  MGroup* group = nullptr;
  MMeshObj* mesh = nullptr;
  MatrixRecord frame;
  FindRegionForType(100, group, mesh, frame, nullptr, nullptr);
  if (group == nullptr) return;  // no red region: nothing to align
  PtrArray vertices;
  mesh->CollectGroupMembers(group, nullptr, nullptr, &vertices);
  PointRecord reference;
  // The box centre is found with argument 1, while the move finds its reference with -1. The shift
  // in x and y is the difference between those two centres, and z goes to zero.
  GetTransformedBoxCentre(vertices, Inverse(frame), 1, reference);
  MoveRegionToFeature(reference, nullptr, group, mesh, frame, true, 0, false, -1);
}

// The viewing axis, +z or -z, is turned into each mesh's local space. The first mesh with any red
// face facing it wins. `faces` is cleared for each mesh, and `matrix` is set only on a match.
void MBoneObj::FindRedFacingObject(bool fromBehind, MDocObj* scene, PtrArray& faces, MatrixRecord& matrix,
                                   MMeshObj** mesh) {
  *mesh = nullptr;
  PtrArray meshes;
  if (!CollectSceneMeshes(this, scene, meshes)) return;
  PtrArray facing;
  for (int i = 0; i < meshes.count; ++i) {
    MMeshObj* candidate = static_cast<MMeshObj*>(meshes[i]);
    const MatrixRecord world = WorldMatrixOf(candidate);
    const PointRecord direction = TransformVector(Inverse(world), {0, 0, fromBehind ? -1.0 : 1.0});
    faces.RemoveAll();
    facing.RemoveAll();
    candidate->CollectFacingFaces(1, &facing, direction);
    for (int f = 0; f < facing.count; ++f) {
      if (GetFaceColourClass(static_cast<MFace*>(facing[f])) != kFaceRed) continue;
      if (!faces.Add(facing[f])) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return;
      }
    }
    if (faces.count > 0) {
      matrix = world;
      *mesh = candidate;
      return;
    }
  }
}

void MBoneObj::FindCentralFace(const PtrArray& faces, const MatrixRecord& m, MFace** out) {
  *out = nullptr;
  Box box;
  // Each call also widens the box, so the first loop builds the bounds and ignores the centroids.
  auto centroid = [&](MFace* face) {
    MVertex* c[3];
    face->GetVertices(c);
    PointRecord sum{0, 0, 0};
    for (MVertex* v : c) {
      const PointRecord p = TransformPoint(m, v->position);
      box.Add(p);
      sum = Add(sum, p);
    }
    return Mul(sum, 1.0 / 3);
  };
  for (int i = 0; i < faces.count; ++i) centroid(static_cast<MFace*>(faces[i]));
  if (box.empty) return;
  // Target is the middle of the box's high-x side. The nearest face centroid wins; on a tie, the
  // earlier face is kept.
  const PointRecord target{box.high.x, 0.5 * (box.low.y + box.high.y), 0.5 * (box.low.z + box.high.z)};
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < faces.count; ++i) {
    MFace* face = static_cast<MFace*>(faces[i]);
    const double d = MUtilDistance(centroid(face), target);
    if (d < best) {
      best = d;
      *out = face;
    }
  }
}

void MBoneObj::GetFaceUVBounds(MFace* face, double& uMin, double& uMax, double& vMin, double& vMax) {
  MVertex* c[3];
  face->GetVertices(c);
  for (int i = 0; i < 3; ++i) {
    double u, v;
    c[i]->GetFaceUV(face, u, v);
    // The first corner initialises all four bounds, so values passed in are ignored.
    uMin = i == 0 ? u : std::min(uMin, u);
    uMax = i == 0 ? u : std::max(uMax, u);
    vMin = i == 0 ? v : std::min(vMin, v);
    vMax = i == 0 ? v : std::max(vMax, v);
  }
  // A zero range is widened by 0.01; for example, u of 0.5 at every corner gives 0.5 to 0.51.
  if (uMax - uMin == 0) uMax = uMin + 0.01;
  if (vMax - vMin == 0) vMax = vMin + 0.01;
}

void MBoneObj::GetFacesBounds(const PtrArray& faces, const MatrixRecord& m, BoundsRecord& out) {
  Box box;
  for (int i = 0; i < faces.count; ++i) {
    MVertex* c[3];
    static_cast<MFace*>(faces[i])->GetVertices(c);
    for (MVertex* v : c) box.Add(TransformPoint(m, v->position));
  }
  out = {box.low.x, box.low.y, box.low.z, box.high.x, box.high.y, box.high.z, box.empty ? 1 : 0};
  // The last field flags an empty set, and an empty set reports zeros instead of infinite bounds.
  if (box.empty) out = {0, 0, 0, 0, 0, 0, 1};
}

}  // namespace engine
