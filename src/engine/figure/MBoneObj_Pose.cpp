// Capturing the pose into an MPose and writing pose files, recognising the
// standard skeletons, applying a pose (bone rotations breadth-first from the
// roots, with optional length ratios) and the length-ratio commands.
#include <cmath>

#include "engine/figure/FigureInternal.h"
#include "engine/core/EngError.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {

using namespace figure_detail;

namespace {

double LengthSquared(const PointRecord& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }

// Whether every value of the pose is one a record may hold (the rule the
// readers apply): a pose made any other way is held to it too, so a NaN
// never reaches a joint.
bool HoldsOnlyNumbers(const MPose& pose) {
  const auto point = [](const PointRecord& p) {
    return QFile::IsStorableNumber(p.x) && QFile::IsStorableNumber(p.y) && QFile::IsStorableNumber(p.z);
  };
  for (int i = 0; i < pose.bones.count; ++i) {
    const PoseBoneRecord& b = pose.bones[i];
    if (!point(b.start) || !point(b.end) || !point({b.angles[0], b.angles[1], b.angles[2]})) return false;
  }
  const MAddPose& add = pose.addPose;
  if (!point(add.offsetVector)) return false;
  for (int i = 0; i < add.entryVectors.count; ++i)
    if (!point(add.entryVectors[i]) || !QFile::IsStorableNumber(add.entryWeights[i])) return false;
  for (int i = 0; i < add.ratios.count; ++i)
    if (!QFile::IsStorableNumber(add.ratios[i])) return false;
  return true;
}

}  // namespace

// values[0] is the bone count. values[1..10] count joints by how many lines they join, with 10 or
// more landing in slot 10. values[11..15] hold the indices of up to five bones whose start joint
// is a root. Example: a joint with three lines adds one to values[3].
void MBoneObj::GetPoseHeader(PoseHeader& out) {
  for (int& v : out.values) v = 0;
  out.values[0] = bones != nullptr ? bones->count : 0;
  for (MVertex* joint : vertices) {
    const int c = joint->CountLines();
    if (c >= 1) ++out.values[std::min(c, 10)];
  }
  int slot = 11;
  for (int i = 0; bones != nullptr && i < bones->count && slot <= 15; ++i)
    if ((*bones)[i].line != nullptr && ((*bones)[i].line->end0->flags & kVertexRootJoint) != 0)
      out.values[slot++] = i;
}

void MBoneObj::GetPoseBones(PoseBoneArray& out) {
  if (bones == nullptr) return;
  for (int i = 0; i < bones->count; ++i) {
    const BoneRecord& b = (*bones)[i];
    PoseBoneRecord r{b.restStart, b.restEnd, {0, 0, 0}};
    PointRecord scale, translation;
    // Only the rotation angles of the posed matrix are kept; scale and translation are dropped.
    MUtilDecomposeMatrix(b.posedMatrix, r.angles[0], r.angles[1], r.angles[2], scale, translation);
    if (!out.Add(r)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
}

bool MBoneObj::IsPoseCompatible(bool kind) {
  PoseHeader h;
  GetPoseHeader(h);
  const int* v = h.values;
  // The header must match fixed counts: 20 bones; 5, 14, 1 and 1 joints joining one to four lines;
  // first root bone index 2. The next two root indices depend on kind.
  return v[0] == 20 && v[1] == 5 && v[2] == 14 && v[3] == 1 && v[4] == 1 && v[11] == 2 && v[12] == (kind ? 4 : 3) &&
         v[13] == (kind ? 17 : 0);
}

bool MBoneObj::MatchesPoseHeader(const PoseHeader& header) {
  PoseHeader own;
  GetPoseHeader(own);
  return PoseHeaderEqual(header, own);
}

void MBoneObj::GetPose(MPose& pose) {
  // Refreshing first makes the copied add pose match the current joints.
  UpdateAddPose();
  GetPoseHeader(pose.header);
  pose.bones.RemoveAll();
  GetPoseBones(pose.bones);
  if (Failed()) return;
  pose.addPose.CopyFrom(addPose);
}

int MBoneObj::WritePose(QFile& file, bool enable, int kind, int extraIndex) {
  MPose pose;
  GetPose(pose);
  if (Failed()) {
    EngThrowRecordedFailure("a figure's pose");
  }
  if (enable) pose.addPose.SetEnabled(true);
  pose.addPose.skeletonKind = kind;
  pose.addPose.extraIndex = extraIndex;
  int size = 0;
  // The first call only measures the size with no file. The second writes the pose using that
  // size.
  pose.WriteTo(nullptr, &size, 0, nullptr);
  pose.WriteTo(&file, nullptr, size, nullptr);
  return 0;
}

void MBoneObj::ApplyPoseRotations(MPose& pose) {
  if (bones == nullptr) return;
  ENG_FATAL_IF(pose.bones.count != bones->count);
  const int count = bones->count;
  int current = TakeVisitStamp();
  PointArray lengths;
  const DoubleArray& ratios = addPose.ratios;
  // Each bone's current vector is kept. When ratios exist, it is rescaled to rest length times
  // ratio, with a missing ratio counting as 1. Example: rest length 2, ratio 1.5 and current
  // vector (0,1,0) give (0,3,0). A near-zero vector is replaced by one along z.
  for (int i = 0; i < count; ++i) {
    const BoneRecord& b = (*bones)[i];
    PointRecord d = Sub(b.line->end1->position, b.line->end0->position);
    if (ratios.count > 0) {
      const double ratio = i < ratios.count ? ratios[i] : 1.0;
      const double m = MUtilDistance(b.restStart, b.restEnd) * ratio;
      if (LengthSquared(d) > 1e-16) {
        const double s = m / std::sqrt(LengthSquared(d));
        d = {d.x * s, d.y * s, d.z * s};
      } else {
        d = {0, 0, m};
      }
    }
    if (!lengths.Add(d)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
    if ((b.line->end0->flags & kVertexRootJoint) != 0) b.line->end0->id = current;
  }
  const PointRecord origin{0, 0, 0};
  int handled = 1;
  // Breadth-first from the roots: a pass handles bones whose start joint carries the current
  // stamp, then stamps their ends for the next pass. At most 2·count passes run, stopping when a
  // pass handles nothing.
  for (int passes = 0; handled > 0 && passes < 2 * count; ++passes) {
    const int next = TakeVisitStamp();
    handled = 0;
    for (int i = 0; i < count; ++i) {
      BoneRecord& b = (*bones)[i];
      MVertex* start = b.line->end0;
      MVertex* end = b.line->end1;
      if (start->id != current) continue;
      ++handled;
      // A flagged bone keeps its end joint where it is, but its children are still reached.
      if (pose.addPose.IsBoneFlagged(i)) {
        end->id = next;
        continue;
      }
      const PoseBoneRecord& r = pose.bones[i];
      PointRecord h = Sub(r.end, r.start);
      OsUtilNormalize(h);
      PointRecord n = lengths[i];
      const double length = std::sqrt(LengthSquared(n));
      OsUtilNormalize(n);
      MatrixRecord m;
      MUtilComposeMatrix(r.angles[0], r.angles[1], r.angles[2], {1, 1, 1}, origin, nullptr, m);
      // n is turned onto the pose's direction h before the pose angles apply. If the angle is NaN,
      // the pose angles alone make the matrix.
      const double angle = std::acos(MUtilCosAngle(n, origin, h));
      if (!MUtilIsNaN(angle)) {
        PointRecord axis;
        OsUtilCrossProduct(n, h, axis);
        MatrixRecord identity, turn;
        MUtilIdentity(identity);
        MUtilRotateAxis(identity, angle, axis, turn);
        MUtilMultiply(m, turn, b.posedMatrix);  // the turn, then M
      } else {
        b.posedMatrix = m;
      }
      b.posedMatrix.flag = 0;
      end->SaveUndo();
      if (Failed()) return;
      PointRecord dir;
      // The end joint is placed at the start joint's already-updated position plus the pose
      // rotation of h scaled to the bone's length.
      MUtilTransformVector(m, {h.x * length, h.y * length, h.z * length}, dir);
      PointRecord p{start->position.x + dir.x, start->position.y + dir.y, start->position.z + dir.z};
      if ((end->flags & kVertexOnMirror) != 0) p.x = 0;
      end->SetPosition(p);
      end->id = next;
    }
    current = next;
  }
}

void MBoneObj::SetPose(MPose& pose) {
  // A pose of another skeleton (a pose file made for another figure), or
  // one holding a value that is not a number, is declined before anything
  // changes.
  if (bones == nullptr || pose.BoneCount() != bones->count || !HoldsOnlyNumbers(pose)) {
    // An earlier failure state is kept rather than replaced by the decline.
    if (EngContext().failState == kEngFailNone) {
      EngContext().failState = kEngFailDeclined;
      EngContext().failReason = kEngReasonDeclined;
    }
    return;
  }
  SaveEditState();
  if (Failed()) return;
  ClearSelection();
  MPose* applied = &pose;
  MPose kept;
  // With a skeleton kind set, the current pose is kept and only the unflagged bones are taken from
  // the given pose.
  if (pose.addPose.skeletonKind >= 0) {
    GetPose(kept);
    if (Failed()) return;
    kept.CopyUnflaggedBones(pose);
    applied = &kept;
  }
  ResetPose();
  if (Failed()) return;
  // EnableAddPose must come before the rotations, since they read its ratios. DisableAddPose at
  // the end puts back the ratios it saved.
  EnableAddPose(applied);
  if (Failed()) return;
  ApplyPoseRotations(*applied);
  if (!Failed()) ApplyAddPose(false);
  // Bone matrices and bound objects are updated twice in a row.
  for (int i = 0; i < 2 && !Failed(); ++i) {
    UpdateBoneMatrices(2);
    if (!Failed()) DeformBoundObjects();
  }
  DisableAddPose();
}

void MBoneObj::EnableAddPose(MPose* pose) {
  // The figure's own ratios are saved first, so DisableAddPose can restore them.
  addPose.GetRatioList(&lengthRatios);
  if (pose != nullptr) {
    addPose.CopyFrom(pose->addPose);
    if (Failed()) return;
  }
  addPose.skeletonKind = -1;
  DoubleArray& ratios = addPose.ratios;
  // When the pose's ratios match the saved list in count, they are scaled by it entry by entry.
  // Example: 1.5 against a saved 2 gives 3.
  if (ratios.count == lengthRatios.count && ratios.count > 0)
    for (int i = 0; i < ratios.count; ++i) ratios[i] *= lengthRatios[i];
  // An enabled add pose with ratios keeps them; otherwise the saved list is put back.
  if (ratios.count > 0 && addPose.IsEnabled()) return;
  addPose.SetRatioList(lengthRatios);
}

void MBoneObj::DisableAddPose() {
  addPose.SetRatioList(lengthRatios);
  addPose.SetEnabled(false);
}

// Indices follow the order of the joint list, found by a linear walk. A negative or too-large
// index gives null.
MVertex* MBoneObj::GetVertexByIndex(int index) {
  if (index < 0) return nullptr;
  int i = 0;
  for (MVertex* v : vertices)
    if (i++ == index) return v;
  return nullptr;
}

int MBoneObj::GetVertexIndex(const MVertex* joint) {
  int i = 0;
  for (MVertex* v : vertices) {
    if (v == joint) return i;
    ++i;
  }
  return -1;
}

void MBoneObj::GetRootPositions(PointRecord* rest, PointRecord* current) {
  PointRecord r{0, 0, 0}, c{0, 0, 0};
  bool found = false;
  // Bones' start joints are searched first, then their end joints, and the first root joint found
  // wins. With none, both outputs are the origin.
  for (int pass = 0; pass < 2 && !found && bones != nullptr; ++pass) {
    for (int i = 0; i < bones->count && !found; ++i) {
      const BoneRecord& b = (*bones)[i];
      if (b.line == nullptr) continue;
      MVertex* joint = pass == 0 ? b.line->end0 : b.line->end1;
      if ((joint->flags & kVertexRootJoint) == 0) continue;
      r = pass == 0 ? b.restStart : b.restEnd;
      c = joint->position;
      found = true;
    }
  }
  if (rest != nullptr) *rest = r;
  if (current != nullptr) *current = c;
}

void MBoneObj::MoveAllJoints(const PointRecord& d) {
  for (MVertex* joint : vertices) {
    joint->SaveUndo();
    if (Failed()) return;
    PointRecord p{joint->position.x + d.x, joint->position.y + d.y, joint->position.z + d.z};
    // A joint on the mirror is kept at x = 0.
    if ((joint->flags & kVertexOnMirror) != 0) p.x = 0;
    joint->SetPosition(p);
  }
}

MLine* MBoneObj::GetLineEndingAt(MVertex* joint) {
  MLine* found = nullptr;
  MLine* last = nullptr;
  ForEachLineAround(joint, [&](MLine* line) {
    last = line;
    if (line->end1 != joint) return true;
    found = line;
    return false;
  });
  // A line whose end1 is the joint is preferred. Otherwise the last line walked is returned, or
  // null when the joint has no lines.
  return found != nullptr ? found : last;
}

void MBoneObj::GetStartJointPosition(PointRecord& out, const MLine* line) { out = line->end0->position; }

void MBoneObj::StoreBoneLengthRatios() {
  if (bones == nullptr) return;
  addPose.ResizeRatioList(bones->count);
  if (Failed()) return;
  for (int i = 0; i < bones->count; ++i) {
    const BoneRecord& b = (*bones)[i];
    const double rest = MUtilDistance(b.restStart, b.restEnd);
    // Each ratio is current length over rest length, so rest 2 and current 3 give 1.5. A rest
    // length below 1e-8 counts as ratio 1.
    addPose.ratios[i] = rest < 1e-8 ? 1.0 : MUtilDistance(b.line->end0->position, b.line->end1->position) / rest;
  }
}

void MBoneObj::SaveAndStoreLengthRatios() {
  // The old ratios are saved so RestoreLengthRatios can put them back after this call.
  addPose.GetRatioList(&savedLengthRatios);
  StoreBoneLengthRatios();
}

void MBoneObj::RestoreLengthRatios() { addPose.SetRatioList(savedLengthRatios); }

void MBoneObj::ReapplyLengthRatios() {
  // Without ratios there is nothing to reapply. Otherwise the current pose is applied again, so
  // each bone takes its rest length times ratio.
  if (addPose.ratios.count == 0) return;
  MPose pose;
  GetPose(pose);
  if (Failed()) return;
  ApplyPoseRotations(pose);
  if (!Failed()) UpdateBoneMatrices(2);
}

}  // namespace engine
