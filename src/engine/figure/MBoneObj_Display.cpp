// What a figure shows of its skeleton: overlay segments for bones, joints,
// twist, pins, influence prisms and the rotation rings of the one selected
// bone; picking those rings; and, in bone editing, the lines of the bound
// meshes shaded by the selected bones' influence. Also the services the
// bone rotation tracker asks of the figure.
#include <cmath>
#include <limits>

#include "engine/figure/FigureInternal.h"
#include "engine/core/CrPrefs.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngMathValues.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/QImp.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/render/GlLayer.h"

namespace engine {

using namespace figure_detail;

namespace {

// The view direction in world coordinates.
PointRecord ViewDirection(QView* view) {
  // The view fills the direction in world coordinates; AddRotationHandles takes it into the
  // figure's own frame with the inverse of W before comparing it with ring points.
  PointRecord direction;
  view->GetViewDirection(direction);
  return direction;
}

// Appends a segment; false (out of memory recorded) when the list is full.
bool AppendSegment(LineSegArray& out, const PointRecord& from, const PointRecord& to, int kind) {
  // A dot is a segment whose two ends coincide. The kind picks how the segment is shown, and the
  // last field is always zero here. On a full list the out-of-memory reason is recorded, so
  // callers that test Failed() stop adding.
  if (out.Add(LineSegRecord{from, to, kind, 0})) return true;
  EngRecordFailure(kEngReasonOutOfMemory);
  return false;
}
bool AppendDot(LineSegArray& out, const PointRecord& p, int kind) { return AppendSegment(out, p, p, kind); }

}  // namespace

// handleLine is cleared first and set again only when AddRotationHandles runs in this pass, so
// ProjectToScreen and PickLine use the ring points only while the rings are on show.
void MBoneObj::CollectOverlaySegments(LineSegArray& out, const MatrixRecord& parentMatrix, QView* view) {
  handleLine = nullptr;
  const int quick = view->GetQuickDrawLevel();
  // Quick draw levels 1 to 3 show no overlays at all, and neither does a view that is not
  // collecting outlines; level 0 and levels above 3 go on.
  if ((quick >= 1 && quick <= 3) || !view->IsCollectingOutlines()) return;
  MObject::CollectOverlaySegments(out, parentMatrix, view);
  if (Failed() || bones == nullptr) return;
  MatrixRecord own, w;
  GetMatrix(own);
  MUtilMultiply(parentMatrix, own, w);  // the figure's matrix, then V
  // The influence prisms appear only while the skin is not bound.
  if (!IsSkinBound())
    for (int i = 0; i < bones->count && !Failed(); ++i) AddBoneShape(out, w, (*bones)[i]);
  // The rotation rings need exactly one selected line in the whole figure; this is decided once
  // and passed to every bone.
  const bool single = CountSelectedLines() == 1;
  for (int i = 0; i < bones->count && !Failed(); ++i) AddBoneOverlay(out, w, (*bones)[i], view, single);
  // Joint dots follow all the bone segments in the list, and each joint first checks whether an
  // earlier append failed.
  for (MVertex* joint : vertices) {
    if (Failed()) return;
    AddJointOverlay(out, w, view, joint);
  }
}

// The steps run in order: the bone line, its midpoint dot, the sibling-walk dot, the twist stick,
// the pin line and last the rings. Any failed append ends the bone there.
void MBoneObj::AddBoneOverlay(LineSegArray& out, const MatrixRecord& w, BoneRecord& bone, QView* view,
                              bool single) {
  MLine* line = bone.line;
  if ((line->flags & (kLineHidden | kLineHiddenDiagonal)) != 0) return;
  const PointRecord p0 = TransformPoint(w, line->end0->position);
  const PointRecord p1 = TransformPoint(w, line->end1->position);
  const bool selected = (line->flags & kLineSelected) != 0;
  const int quick = view->GetQuickDrawLevel();
  // Kind 4 in any quick draw level, 2 for a selected bone, otherwise 17.
  if (!AppendSegment(out, p0, p1, quick > 0 ? 4 : selected ? 2 : 17)) return;
  // In quick draw, and for an excluded bone of an unbound figure, only the bone line is shown.
  if ((!IsSkinBound() && bone.excluded != 0) || quick > 0) return;
  const PointRecord mid = Mul(Add(p0, p1), 0.5);
  if (!AppendDot(out, mid, 13)) return;
  if ((line->flags & kLineSiblingWalk) != 0 && !AppendDot(out, p0, 44)) return;
  // The 1e-16 bound on the squared distance skips bones whose placed ends are closer than 1e-8.
  if (!IsSkinBound() || MUtilDistanceSquared(p0, p1) < 1e-16) return;
  // The twist indicator: a short stick across the bone, turned by the twist.
  // It is worked out in the figure's own coordinates, like the rest
  // direction it turns from, and placed by W once: placing the stick made
  // from the placed ends again threw it far off a scaled figure.
  const PointRecord d = Sub(line->end1->position, line->end0->position);
  // c is square to both the current and the rest direction. When the two are parallel, an axis is
  // used instead: y when d lies within about 18 degrees of x (|cos| > 0.95), otherwise x. For
  // example, d = (1, 0.1, 0) gives |cos| ≈ 0.995, so y is used.
  PointRecord c = Cross(d, Sub(bone.restEnd, bone.restStart));
  if (Dot(c, c) < 1e-16) {
    const double cosine = std::fabs(MUtilCosAngle({1, 0, 0}, {0, 0, 0}, d));
    c = Cross(d, cosine > 0.95 ? PointRecord{0, 1, 0} : PointRecord{1, 0, 0});
  }
  OsUtilNormalize(c);
  PointRecord turned;
  // The unit c is turned by bone.twist about d and scaled to a quarter of the bone's length, so a
  // bone of length 2 gets a stick of length 0.5.
  MUtilTransformVector(RotationAbout(d, bone.twist), c, turned);
  turned = Mul(turned, MUtilLength(d) * 0.25);
  PointRecord stick;
  // Only the direction goes through W; it is then added to mid, which is already placed.
  MUtilTransformVector(w, turned, stick);
  if (!AppendSegment(out, mid, Add(mid, stick), selected ? 2 : 20)) return;
  PointRecord target;
  // The pin line and its target dot are shown only for unselected bones whose pin lookup returns
  // 1.
  if (!selected && GetBonePinTarget(line, w, &target) == 1) {
    if (!AppendSegment(out, mid, target, 1) || !AppendDot(out, target, 30)) return;
  }
  // rotationMode is reset to 0 each time the rings are drawn.
  if (single && selected) {
    rotationMode = 0;
    AddRotationHandles(out, w, bone, view);
  }
}

// Three rings of 32 points each are built in the figure's own coordinates around the bone's
// midpoint, each with the bone's length as radius. Ring r fills handleModelPoints[32r] to [32r +
// 31], so all 96 entries are written. Each segment's kind records where its ends lie along the
// view direction.
void MBoneObj::AddRotationHandles(LineSegArray& out, const MatrixRecord& w, BoneRecord& bone, QView* view) {
  handleLine = bone.line;
  const PointRecord p0 = bone.line->end0->position;
  const PointRecord p1 = bone.line->end1->position;
  const double s = MUtilDistance(p0, p1);
  const PointRecord mid = Mul(Add(p0, p1), 0.5);
  MatrixRecord inverse;
  // e is the view direction in the figure's frame, so it can be compared with the ring points,
  // which are in that frame too.
  MUtilInvert(w, inverse);
  PointRecord e;
  MUtilTransformVector(inverse, ViewDirection(view), e);
  static const int kKinds[3][3] = {{35, 34, 36}, {38, 37, 39}, {41, 40, 43}};
  for (int ring = 0; ring < 3; ++ring) {
    PointRecord a;
    GetBoneAxis(a, bone.line, ring + 1);
    // The helper axis h is x when a leans more to y than to x, otherwise y. u = a × h is then
    // square to a, with z as a fallback when it vanishes. v = a × u completes the plane of the
    // ring.
    const PointRecord h = std::fabs(a.y) > std::fabs(a.x) ? PointRecord{1, 0, 0} : PointRecord{0, 1, 0};
    PointRecord u = Cross(a, h);
    if (Dot(u, u) <= 1e-16)
      u = {0, 0, 1};
    else
      OsUtilNormalize(u);
    const PointRecord v = Cross(a, u);
    int side[32];
    for (int k = 0; k < 32; ++k) {
      const double angle = k * 2 * M_PI / 32;
      // The point at angle t is mid + s·(u·sin t + v·cos t).
      const PointRecord p = Add(mid, Mul(Add(Mul(u, std::sin(angle)), Mul(v, std::cos(angle))), s));
      handleModelPoints[32 * ring + k] = p;
      const double along = Dot(Sub(p, mid), e);
      // The side is +1 beyond s/2 along e from the midpoint, -1 beyond s/2 against it, and 0 in
      // between.
      side[k] = along > s / 2 ? 1 : along < -s / 2 ? -1 : 0;
    }
    for (int k = 0; k < 32; ++k) {
      // A segment's kind comes from the sum of its two ends' sides: 2 or more gives the third
      // entry of the ring's row, 1 gives the second, and anything else (0, -1 or -2) gives the
      // first. For example, ring 0 with sides 1 and 0 gets kind 34.
      const int sum = side[k] + side[(k + 1) % 32];
      const int kind = sum >= 2 ? kKinds[ring][2] : sum == 1 ? kKinds[ring][1] : kKinds[ring][0];
      if (!AppendSegment(out, TransformPoint(w, handleModelPoints[32 * ring + k]), TransformPoint(w, handleModelPoints[32 * ring + (k + 1) % 32]),
                  kind))
        return;
    }
  }
}

// Kind 1 is the bone's direction, kind 2 is the deform matrix's z axis, and kind 3 is that z axis
// crossed with the direction; each is normalised. A line that is not a bone gives the unit z axis,
// and any other kind is fatal.
void MBoneObj::GetBoneAxis(PointRecord& out, MLine* line, int kind) {
  const BoneRecord* bone = FindBoneByLine(line);
  if (bone == nullptr) {
    out = {0, 0, 1};
    return;
  }
  const PointRecord direction = Sub(line->end1->position, line->end0->position);
  switch (kind) {
    case 1:
      out = direction;
      break;
    case 2:
      MUtilTransformVector(bone->deformMatrix, {0, 0, 1}, out);
      break;
    case 3: {
      PointRecord z;
      MUtilTransformVector(bone->deformMatrix, {0, 0, 1}, z);
      out = Cross(z, direction);
      break;
    }
    default:
      ENG_FATAL();
  }
  OsUtilNormalize(out);
}

// Draws a hexagonal prism of radius bone.radius around the bone. u is turned by 60° each step over
// seven positions, and the seventh meets the first. From the second position on, each step adds
// one lengthwise edge and one rim edge at each end, so the prism has 6 edges along it and 12
// around its rims.
void MBoneObj::AddBoneShape(LineSegArray& out, const MatrixRecord& w, const BoneRecord& bone) {
  const MLine* line = bone.line;
  if ((line->flags & (kLineHidden | kLineHiddenDiagonal)) != 0 || bone.excluded != 0) return;
  const PointRecord p0 = line->end0->position;
  const PointRecord p1 = line->end1->position;
  const PointRecord d = Sub(p1, p0);
  // A bone shorter than 1e-8 has no direction to build around and is skipped.
  if (MUtilLength(d) < 1e-8) return;
  const double cosine = std::fabs(MUtilCosAngle({1, 0, 0}, {0, 0, 0}, d));
  PointRecord u = Cross(d, cosine > 0.95 ? PointRecord{0, 1, 0} : PointRecord{1, 0, 0});
  OsUtilNormalize(u);
  u = Mul(u, bone.radius);
  // The prism is built in the figure's own coordinates, and each corner is placed through W as it
  // is emitted.
  const MatrixRecord step = RotationAbout(d, M_PI / 3);
  PointRecord previousA{}, previousB{};
  for (int i = 0; i <= 6; ++i) {
    const PointRecord a = TransformPoint(w, Add(p0, u));
    const PointRecord b = TransformPoint(w, Add(p1, u));
    if (i >= 1 && (!AppendSegment(out, a, b, 12) || !AppendSegment(out, a, previousA, 12) || !AppendSegment(out, b, previousB, 12)))
      return;
    previousA = a;
    previousB = b;
    PointRecord turned;
    MUtilTransformVector(step, u, turned);
    u = turned;
  }
}

// The dot's kind is 14 in quick draw, 21 when selected, 19 for a root joint and 18 otherwise. An
// unselected joint with a non-zero add-pose role also gets a line to its target, with a dot whose
// kind comes from kTargetKinds. That table covers roles 0 to 4.
void MBoneObj::AddJointOverlay(LineSegArray& out, const MatrixRecord& w, QView* view, MVertex* joint) {
  if ((joint->flags & kVertexHidden) != 0) return;
  const PointRecord p = TransformPoint(w, joint->position);
  const bool selected = (joint->flags & kVertexSelected) != 0;
  const int kind =
      view->GetQuickDrawLevel() > 0 ? 14 : selected ? 21 : (joint->flags & kVertexRootJoint) != 0 ? 19 : 18;
  if (!AppendDot(out, p, kind)) return;
  PointRecord target;
  const int role = GetJointAddPoseRole(joint, w, &target);
  if (role == 0 || selected) return;
  static const int kTargetKinds[5] = {0, 31, 32, 33, 42};
  if (AppendSegment(out, p, target, 1)) AppendDot(out, target, kTargetKinds[role]);
}

// Ring points are projected only in mode 0 and only when rings exist. The figure's own matrix acts
// first, then the projection, and all 96 points are projected.
void MBoneObj::ProjectToScreen(const MatrixRecord& projection, int mode) {
  MMeshObj::ProjectToScreen(projection, mode);
  if (mode != 0 || handleLine == nullptr) return;
  MatrixRecord own, full;
  GetMatrix(own);
  MUtilMultiply(projection, own, full);
  for (int i = 0; i < 96; ++i) MUtilProjectPoint(full, handleModelPoints[i], handleScreenPoints[i]);
}

// Returns true for any point.
bool MBoneObj::IsNearPoint(const PointRecord&) { return true; }

// The mesh is picked first and the ring segments are then tested in screen space. The hit ring
// segment with the smallest summed screen depth wins, unless the mesh hit lies no farther along
// the ray. A ring hit returns handleLine, sets handleHitKind to the ring (1 to 3) and stores the
// segment's unit screen direction in handleHitDirection.
MLine* MBoneObj::PickLine(const PointRecord& point, const PointRecord& rayStart, const PointRecord& rayEnd,
                          MFace* face, double* depth, bool* ofFace, const PtrArray* lineList, bool anyLine) {
  // Cleared first so that a ring hit from an earlier pick does not last when the mesh or nothing
  // wins.
  handleHitKind = 0;
  double meshDepth = std::numeric_limits<double>::infinity();
  MLine* meshHit = MMeshObj::PickLine(point, rayStart, rayEnd, face, &meshDepth, ofFace, lineList, anyLine);
  // depth is written only when the mesh hit something; otherwise the caller's value is left as it
  // was.
  auto meshAnswer = [&]() {
    if (meshHit != nullptr) *depth = meshDepth;
    return meshHit;
  };
  if (handleLine == nullptr) return meshAnswer();
  // The tolerance is in screen units. With both scales at 1, c = 3: the segment's box grows by 3
  // on each side, and the squared distance must be under 18, about 4.24 pixels.
  const double c = 3 * EngContext().pickScale * EngContext().pageHitScale;
  int best = -1;
  double bestKey = 0;
  for (int ring = 0; ring < 3; ++ring) {
    for (int k = 0; k < 32; ++k) {
      const PointRecord& a = handleScreenPoints[32 * ring + k];
      const PointRecord& b = handleScreenPoints[32 * ring + (k + 1) % 32];
      // A segment with either end behind the viewer (z < 0) is not picked.
      if (a.z < 0 || b.z < 0) continue;
      if (!(point.x > std::min(a.x, b.x) - c && point.x < std::max(a.x, b.x) + c)) continue;
      if (!(point.y > std::min(a.y, b.y) - c && point.y < std::max(a.y, b.y) + c)) continue;
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double len2 = dx * dx + dy * dy;
      // A zero-length segment is measured as the distance to its point a.
      const double d2 = len2 > 0 ? MUtilPointLineDistanceSquared2D(a.x, a.y, b.x, b.y, point.x, point.y)
                                 : (point.x - a.x) * (point.x - a.x) + (point.y - a.y) * (point.y - a.y);
      if (!(d2 < 2 * c * c)) continue;
      // A smaller sum of the two screen depths counts as nearer; with the strict <, the first
      // segment found wins a tie.
      const double key = a.z + b.z;
      if (best < 0 || key < bestKey) {
        best = 32 * ring + k;
        bestKey = key;
      }
    }
  }
  if (best < 0) return meshAnswer();
  const int ring = best / 32;
  // next is the other end of the segment, wrapping within its ring: best = 63 is ring 1, and next
  // is 32.
  const int next = 32 * ring + (best % 32 + 1) % 32;
  const PointRecord m0 = handleModelPoints[best];
  const PointRecord m1 = handleModelPoints[next];
  PointRecord e = Sub(m1, m0);
  PointRecord r = Sub(rayEnd, rayStart);
  OsUtilNormalize(r);
  // The normal lies in the plane of r and e and is square to e. t is where the ray meets the plane
  // through m0 that holds e, and t stays 1 when that solve reports a non-zero result.
  const PointRecord normal = Cross(e, Cross(r, e));
  double t = 1.0;
  if (MUtilLinePlaneParam(rayStart, rayEnd, normal, m0, t) != 0) t = 1.0;
  // A mesh hit at a depth no greater than t wins over the ring.
  if (meshHit != nullptr && meshDepth <= t) return meshAnswer();
  handleHitKind = ring + 1;
  // The direction is the segment's screen step from best to next, with z set to 0.
  PointRecord direction{handleScreenPoints[next].x - handleScreenPoints[best].x,
                        handleScreenPoints[next].y - handleScreenPoints[best].y, 0};
  OsUtilNormalize(direction);
  handleHitDirection = direction;
  *depth = t;
  if (ofFace != nullptr) *ofFace = false;
  return handleLine;
}

// Appends every line of the figure that is not hidden, in list order, and stops at the first
// failed add.
void MBoneObj::CollectLinesBetween(PtrArray& out) {
  for (MLine* line : lines) {
    if ((line->flags & (kLineHidden | kLineHiddenDiagonal)) != 0) continue;
    if (!out.Add(line)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
}

void MBoneObj::DrawBody(QView* view, const DrawRecord&) {
  // The figure's own mesh (its joints and bones) is never drawn: the bones
  // show as overlays, the skin through the bound meshes.
  if (view->GetQuickDrawLevel() == 3) DrawFeaturePoints(view);
  const CrPrefs* prefs = EngContext().prefs;
  // The bound meshes' influence lines are drawn only in line display mode 2, and not in draw mode
  // 6.
  if (prefs == nullptr || prefs->lineDisplayMode != 2) return;
  if (view->GetDrawMode() != 6) DrawBones(view);
}

void MBoneObj::DrawBones(QView* view) {
  const int mode = view->GetDrawMode();
  // Draw modes 3 and 5 show no influence.
  if (mode == 3 || mode == 5) return;
  if (ComputeSelectedInfluence()) DrawInfluenceLines(view);
}

// Skin records are used in the order of the bound meshes and their vertices, skipping bone
// objects, one record per vertex. The sum takes at most four influences, ignores out-of-range bone
// indices and counts only bones whose line is selected. When the records run out, true is returned
// and later vertices keep their old work values. Selected weights of 0.25 and 0.5, for example,
// store 750.
bool MBoneObj::ComputeSelectedInfluence() {
  if (bones == nullptr || restPositions == nullptr || skinRecords == nullptr) return false;
  BoundMeshArray meshes;
  if (!CollectBoundMeshes(meshes)) return false;
  int k = 0;
  for (int m = 0; m < meshes.count; ++m) {
    if (meshes[m].mesh->IsBoneObject()) continue;
    for (MVertex* v : meshes[m].mesh->GetVertexList()) {
      if (k >= skinRecords->count) return true;
      const SkinRecord& r = (*skinRecords)[k++];
      double sum = 0;
      for (int j = 0; j < r.count && j < 4; ++j)
        if (r.bones[j] >= 0 && r.bones[j] < bones->count &&
            ((*bones)[r.bones[j]].line->flags & kLineSelected) != 0)
          sum += r.weights[j];
      // The work value holds the influence in thousandths.
      v->workValue = static_cast<int>(sum * 1000.0 + 0.5);
    }
  }
  return true;
}

// Each visible line of non-zero width in a non-bone bound mesh is drawn in world coordinates. Each
// end is coloured green in proportion to its vertex's influence, so 750 gives 0.75 green.
// ComputeSelectedInfluence must run first, or the work values are stale.
void MBoneObj::DrawInfluenceLines(QView* view) {
  BoundMeshArray meshes;
  if (!CollectBoundMeshes(meshes)) return;
  GlSetRenderState(4);
  MatrixRecord own;
  GetMatrix(own);
  for (int m = 0; m < meshes.count; ++m) {
    MMeshObj* mesh = meshes[m].mesh;
    if (mesh->IsBoneObject()) continue;
    MatrixRecord t;
    MUtilMultiply(meshes[m].toParent, own, t);  // the figure's matrix, then the mesh's
    for (MLine* line : mesh->lines) {
      if ((line->flags & (kLineHidden | kLineHiddenDiagonal)) != 0 || line->GetWidth() == 0) continue;
      // Thin-line views use width 1; others use the line's own width. Both are scaled by
      // renderScale.
      const double width = (view->IsThinLines() ? 1 : line->GetWidth()) * EngContext().renderScale;
      GlLineWidth(static_cast<float>(width));
      const PointRecord a = TransformPoint(t, line->end0->position);
      const PointRecord b = TransformPoint(t, line->end1->position);
      GlColoredLine({static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)},
                    {static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z)},
                    {0.0f, line->end0->workValue / 1000.0f, 0.0f}, {0.0f, line->end1->workValue / 1000.0f, 0.0f});
    }
  }
  // The width goes back to 1 so that later drawing is not left with the last line's width.
  GlLineWidth(1);
}

// Does something only in line display mode 2 with no bound skin: it captures the rest state and
// builds the rig. It returns true when there is nothing to do.
bool MBoneObj::RebuildRigIfUnbound() {
  const CrPrefs* prefs = EngContext().prefs;
  if (prefs == nullptr || prefs->lineDisplayMode != 2 || IsSkinBound()) return true;
  CaptureRestState(false);
  if (Failed()) return false;
  BuildRig();
  return !Failed();
}

// Every listed line must be a bone, or the call is fatal. The first pass puts the rotation in
// front of each listed bone's posed matrix and clears its flag. The second pass turns each listed
// line's end1 about centre. A line's end0 therefore moves only if it is also the end1 of another
// listed line. Joints on the mirror keep x = 0.
void MBoneObj::RotateBonesAbout(const PointRecord& centre, const MatrixRecord& rotation, const PtrArray& list) {
  for (int i = 0; i < list.count; ++i) {
    BoneRecord* bone = FindBoneByLine(static_cast<MLine*>(list[i]));
    ENG_FATAL_IF(bone == nullptr);
    MatrixRecord out;
    MUtilMultiply(rotation, bone->posedMatrix, out);
    out.flag = 0;
    bone->posedMatrix = out;
  }
  for (int i = 0; i < list.count; ++i) {
    MVertex* end = static_cast<MLine*>(list[i])->end1;
    PointRecord turned;
    MUtilTransformPoint(rotation, Sub(end->position, centre), turned);
    PointRecord p = Add(centre, turned);
    if ((end->flags & kVertexOnMirror) != 0) p.x = 0;
    end->SetPosition(p);
  }
}

// Positions are appended in joint order. RestoreVertexPositions pairs them back in the same order
// and stops at the shorter of the two lists.
void MBoneObj::SaveVertexPositions(PointArray& out) {
  for (MVertex* joint : vertices) {
    if (!out.Add(joint->position)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
}

void MBoneObj::RestoreVertexPositions(const PointArray& saved) {
  int i = 0;
  for (MVertex* joint : vertices) {
    if (i >= saved.count) break;
    PointRecord p = saved[i++];
    if ((joint->flags & kVertexOnMirror) != 0) p.x = 0;
    joint->SetPosition(p);
  }
}

// For each add-pose entry with a negative key, this looks at the line three steps up the chain
// from the pinned vertex. If that line is listed and does not touch joint, the bones below it are
// turned back by the inverse rotation about its start. The return value is the total number of
// bones turned.
int MBoneObj::RotateAddPoseTargets(MVertex* joint, const MatrixRecord& rotation, const PtrArray& list) {
  int turned = 0;
  MatrixRecord back;
  MUtilInvert(rotation, back);
  back.flag = 0;
  for (int i = 0; i < addPose.GetEntryCount(); ++i) {
    if (addPose.entryKeys[i] >= 0) continue;
    MVertex* pinned = GetVertexByIndex(addPose.entryVertices[i]);
    if (pinned == nullptr) continue;
    MLine* line = GetLineEndingAt(pinned);
    // This starts at the line ending at the pinned vertex and steps up twice. A shorter chain
    // gives null, and the entry is skipped.
    for (int step = 0; step < 2 && line != nullptr; ++step) line = GetLineEndingAt(line->end0);
    if (line == nullptr || line->HasEnd(joint)) continue;
    bool listed = false;
    for (int j = 0; j < list.count; ++j)
      if (list[j] == line) listed = true;
    if (!listed) continue;
    PtrArray below;
    CollectBonesBelow(false, line, below, false);
    if (Failed()) return turned;
    RotateBonesAbout(line->end0->position, back, below);
    turned += below.count;
  }
  return turned;
}

}  // namespace engine
