#include "StandardFigure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "StandardFigureInternal.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngMathValues.h"
#include "engine/core/EngRuntime.h"
#include "engine/scene/MDocObj.h"

namespace standardfigure {

using namespace engine;
using namespace internal;

// The joints at rest (StandardFigureInternal.h).
const PointRecord internal::kJoints[kJointCount] = {
    {0, 1.70, 0},           {0, 1.50, 0},           {0, 1.38, 0},           {0, 1.15, 0},
    {0, 0.95, 0},           {0.18, 1.38, 0},        {0.34, 1.14, 0},        {0.48, 0.92, 0.02},
    {0.54, 0.82, 0.03},     {-0.18, 1.38, 0},       {-0.34, 1.14, 0},       {-0.48, 0.92, 0.02},
    {-0.54, 0.82, 0.03},    {0.10, 0.90, 0},        {0.11, 0.50, 0.01},     {0.12, 0.09, 0},
    {0.12, 0.02, 0.14},     {-0.10, 0.90, 0},       {-0.11, 0.50, 0.01},    {-0.12, 0.09, 0},
    {-0.12, 0.02, 0.14},
};

namespace {

bool Failed() { return EngContext().failState == kEngFailFailed; }

// The bones in their order in the figure's line list: parent joint, child
// joint. The hips are the root; bones 2, 4 and 17 start there.
const int kBones[20][2] = {
    {kChest, kNeck},         {kNeck, kHeadTop},       {kPelvis, kSpine},       {kSpine, kChest},
    {kPelvis, kHipR},        {kHipR, kKneeR},         {kKneeR, kAnkleR},       {kAnkleR, kToeR},
    {kChest, kShoulderR},    {kShoulderR, kElbowR},   {kElbowR, kWristR},      {kWristR, kHandR},
    {kChest, kShoulderL},    {kShoulderL, kElbowL},   {kElbowL, kWristL},      {kWristL, kHandL},
    {kHipL, kKneeL},         {kPelvis, kHipL},        {kKneeL, kAnkleL},       {kAnkleL, kToeL},
};

// Each bone's influence radius as thousandths of three times its length
// (the skeleton lines' stored ratios): wide enough that every body vertex
// lies well inside its nearest bone's reach. Wide radii also let a bone
// of the other leg take a share of the inner thigh and knee, so the legs'
// meshes are bound to their own leg's bones afterwards (BindToBones).
const int kInfluence[20] = {3600, 3600, 3600, 3600, 2400, 3000, 3000, 3000, 2400, 3000,
                            3000, 3000, 2400, 3000, 3000, 3000, 3000, 2400, 3000, 3000};

// A closed tube through centre points with elliptic sections: `sides`
// points per ring, radii (across, and across the other way) per centre, and
// caps at both ends. Faces run counter-clockwise seen from outside. The
// first radius lies as near `across` as the tube's direction allows (as
// near x when `across` is zero).
struct TubeShape {
  std::vector<PointRecord> centres;
  std::vector<double> radiusA;
  std::vector<double> radiusB;
  int sides = 10;
  PointRecord across{0, 0, 0};
};

// Adds the tube to the mesh as one closed shell. With `quads` each pair of
// triangles between two rings is a quad (its diagonal hidden), which the
// smooth surface refines as one patch. False when memory ran out.
bool AddTube(MMeshObj* mesh, MShader* shader, const TubeShape& tube, bool quads) {
  const int n = static_cast<int>(tube.centres.size());
  std::vector<std::vector<MVertex*>> rings(n);
  const bool fixedAcross = Dot(tube.across, tube.across) > 0;
  for (int i = 0; i < n; ++i) {
    const PointRecord prev = tube.centres[i > 0 ? i - 1 : i];
    const PointRecord next = tube.centres[i + 1 < n ? i + 1 : i];
    PointRecord t = Sub(next, prev);
    OsUtilNormalize(t);
    // A frame across the tube: u as near the wanted direction as the
    // tangent allows.
    PointRecord ref = fixedAcross ? tube.across : std::fabs(t.x) > 0.8 ? PointRecord{0, 1, 0} : PointRecord{1, 0, 0};
    PointRecord v = Cross(t, ref);
    OsUtilNormalize(v);
    PointRecord u = Cross(v, t);
    OsUtilNormalize(u);
    for (int k = 0; k < tube.sides; ++k) {
      const double a = 2 * M_PI * k / tube.sides;
      const PointRecord p = Add(tube.centres[i], Add(Mul(u, tube.radiusA[i] * std::cos(a)),
                                                     Mul(v, tube.radiusB[i] * std::sin(a))));
      MVertex* vertex = mesh->AddVertex(p);
      if (vertex == nullptr) return false;
      rings[i].push_back(vertex);
    }
  }
  // A triangle made to face away from `inside`.
  auto face = [&](MVertex* a, MVertex* b, MVertex* c, const PointRecord& inside) {
    const PointRecord normal = Cross(Sub(b->position, a->position), Sub(c->position, a->position));
    const PointRecord centre = Mul(Add(a->position, Add(b->position, c->position)), 1.0 / 3);
    if (Dot(normal, Sub(centre, inside)) < 0) std::swap(b, c);
    return mesh->AddFace(a, b, c, shader) != nullptr;
  };
  for (int i = 0; i + 1 < n; ++i) {
    const PointRecord inside = Lerp(tube.centres[i], tube.centres[i + 1], 0.5);
    for (int k = 0; k < tube.sides; ++k) {
      const int k2 = (k + 1) % tube.sides;
      if (!face(rings[i][k], rings[i][k2], rings[i + 1][k2], inside) ||
          !face(rings[i][k], rings[i + 1][k2], rings[i + 1][k], inside))
        return false;
      if (quads) {
        MLine* diagonal = rings[i][k]->FindLine(rings[i + 1][k2]);
        if (diagonal != nullptr) diagonal->flags |= kLineHiddenDiagonal;
      }
    }
  }
  for (int end = 0; end < 2; ++end) {
    const int i = end == 0 ? 0 : n - 1;
    const int j = end == 0 ? 1 : n - 2;
    PointRecord outward = Sub(tube.centres[i], tube.centres[j]);
    OsUtilNormalize(outward);
    const double capLength = 0.5 * std::min(tube.radiusA[i], tube.radiusB[i]);
    MVertex* tip = mesh->AddVertex(Add(tube.centres[i], Mul(outward, capLength)));
    if (tip == nullptr) return false;
    for (int k = 0; k < tube.sides; ++k)
      if (!face(tip, rings[i][k], rings[i][(k + 1) % tube.sides], tube.centres[i])) return false;
  }
  return true;
}

// A new mesh with one material of the colour; null when memory ran out.
MMeshObj* NewMesh(const PointRecord& colour, MShader** shaderOut) {
  MMeshObj* mesh = new (std::nothrow) MMeshObj();
  if (mesh == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return nullptr;
  }
  MShader* shader = mesh->AddShader();
  if (shader != nullptr) shader->diffuseColor = colour;
  *shaderOut = shader;
  return mesh;
}

MMeshObj* BuildTube(const TubeShape& tube, const PointRecord& colour, bool quads) {
  MShader* shader = nullptr;
  MMeshObj* mesh = NewMesh(colour, &shader);
  if (mesh != nullptr && shader != nullptr) AddTube(mesh, shader, tube, quads);
  return mesh;
}

// ---- the face -------------------------------------------------------------------
// The head's centre line runs at z = kHeadZ; the face looks along +z.
constexpr double kHeadZ = 0.01;
constexpr double kEyeX = 0.034, kEyeY = 1.600, kEyeZ = 0.093, kEyeRadius = 0.0125;
constexpr double kBrowY = 1.630, kBrowInner = 0.014, kBrowOuter = 0.058;
constexpr double kMouthY = 1.543, kMouthHalf = 0.025;

// The head's front surface depth at x (a little inside the smoothed skin).
double FaceDepth(double x, double height) {
  const double r = 0.090 * (1 - 0.55 * std::pow((height - 1.60) / 0.11, 2));
  const double rz = r * 1.12;
  const double t = std::clamp(x / r, -0.95, 0.95);
  return kHeadZ + rz * std::sqrt(1 - t * t) * 0.93;
}

enum class FacePart { kEye, kBrow, kMouth };

FacePart FacePartOf(const PointRecord& p) {
  if (p.y > kBrowY - 0.012) return FacePart::kBrow;
  if (p.y > kMouthY + 0.02) return FacePart::kEye;
  return FacePart::kMouth;
}

// Where a face point goes, as a displacement, for the named expression.
PointRecord ExpressionVector(const std::string& name, const PointRecord& p) {
  const FacePart part = FacePartOf(p);
  const double side = p.x < 0 ? -1 : 1;
  PointRecord d{0, 0, 0};
  if (part == FacePart::kEye) {
    const PointRecord c{side * kEyeX, kEyeY, kEyeZ};
    const PointRecord r = Sub(p, c);
    if (name == "smile") d = {0, -0.40 * r.y, 0};
    if (name == "anger") d = {0, -0.35 * r.y + (r.y > 0 ? -0.002 : 0), 0};
    if (name == "sorrow") d = {0, -0.25 * r.y, 0};
    if (name == "surprise") d = {0.30 * r.x, 0.45 * r.y, 0};
    if (name == "eyes_closed") d = {0, -0.9 * r.y, -0.3 * r.z};
  } else if (part == FacePart::kBrow) {
    // t: 0 at the brow's inner end, 1 at its outer end.
    const double t = std::clamp((std::fabs(p.x) - kBrowInner) / (kBrowOuter - kBrowInner), 0.0, 1.0);
    if (name == "smile") d = {0, 0.002, 0};
    if (name == "anger") d = {-side * 0.003 * (1 - t), -0.008 * (1 - t) + 0.002 * t, 0.002 * (1 - t)};
    if (name == "sorrow") d = {0, 0.008 * (1 - t) - 0.002 * t, 0};
    if (name == "surprise") d = {0, 0.010, 0.001};
    if (name == "eyes_closed") d = {0, -0.002, 0};
  } else {
    // m: -1 at one corner of the mouth, 1 at the other.
    const double m = std::clamp(p.x / kMouthHalf, -1.0, 1.0);
    const double dy = p.y - kMouthY;
    if (name == "smile") d = {0.004 * m, 0.008 * m * m - 0.002, 0};
    if (name == "anger") d = {-0.003 * m, -0.005 * m * m + 0.001, 0};
    if (name == "sorrow") d = {-0.002 * m, -0.008 * m * m + 0.003, 0};
    if (name == "surprise") d = {-0.40 * p.x, 2.6 * dy - 0.004, 0};
    if (name == "mouth_open") d = {-0.12 * p.x, 2.4 * dy - 0.005, 0};
  }
  return d;
}

const char* const kExpressionNames[] = {"smile", "anger", "sorrow", "surprise", "eyes_closed", "mouth_open"};

// The displacement of a morph's vertex (its rest position) for the target.
PointRecord MorphVector(const StandardMorph& morph, const PointRecord& base) {
  if (morph.path == kFaceMorphPath) return ExpressionVector(morph.name, base);
  const int side = morph.path == kHandMorphPathR ? 1 : -1;
  for (const HandShape& shape : HandShapes()) {
    if (morph.name != shape.name) continue;
    const HandFrame frame = MakeHandFrame(side);
    const PointRecord local = frame.ToLocal(base);
    return frame.VectorToWorld(Sub(ShapeHandPoint(shape, local), local));
  }
  return {0, 0, 0};
}

// The skeleton: joints in kJoint order (vertex list order), lines so that
// the live list runs in kBones order (the factory links at the head).
MBoneObj* BuildSkeleton() {
  MBoneObj* figure = new (std::nothrow) MBoneObj();
  if (figure == nullptr) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return nullptr;
  }
  MVertex* joints[kJointCount];
  for (int i = kJointCount - 1; i >= 0; --i) {
    joints[i] = figure->AddVertex(kJoints[i]);
    if (joints[i] == nullptr) return figure;
    if (kJoints[i].x == 0) joints[i]->flags |= kVertexOnMirror;
  }
  joints[kPelvis]->flags |= kVertexRootJoint;
  for (int b = 19; b >= 0; --b) {
    MLine* line = AddSkeletonLine(*figure, joints[kBones[b][0]], joints[kBones[b][1]]);
    if (line == nullptr) return figure;
    line->pairValue = kInfluence[b];
  }
  return figure;
}

}  // namespace

MLine* AddSkeletonLine(MBoneObj& figure, MVertex* from, MVertex* to) {
  // The new line goes just before each joint's first line in its cycle.
  auto wings = [](MVertex* v, MLine*& next, MLine*& prev) {
    next = v->firstLine;
    prev = next != nullptr ? next->GetPrevAround(v) : nullptr;
  };
  MLine *next0, *prev0, *next1, *prev1;
  wings(from, next0, prev0);
  wings(to, next1, prev1);
  return figure.AddLine(from, to, next0, prev0, prev1, next1);
}

MMeshObj* MakeTubeMesh(const std::vector<PointRecord>& centres, const std::vector<double>& radiusA,
                       const std::vector<double>& radiusB, int sides, const PointRecord& colour) {
  TubeShape tube;
  tube.centres = centres;
  tube.radiusA = radiusA;
  tube.radiusB = radiusB;
  tube.sides = sides;
  return BuildTube(tube, colour, false);
}

void RigFigure(MBoneObj& figure, MGroupObj& group) {
  figure.AllocateRig(1);
  if (Failed()) return;
  figure.CaptureRestState(true);
  if (Failed()) return;
  // The radii stored in the skeleton's lines, when it has them, before the
  // binding uses them.
  figure.RestoreInfluenceRadii();
  figure.BuildRig();
  if (Failed()) return;
  figure.SetSkinBound(true);
  figure.UpdateBoneMatrices(2);
  for (int i = 0; i < group.GetChildCount(); ++i) {
    MObject* child = group.ChildAt(i);
    if (child->GetType() == kObjectMesh) static_cast<MMeshObj*>(child)->Checkpoint(false);
  }
}

void BindToBones(MBoneObj& figure, MGroupObj& group, const std::vector<MMeshObj*>& meshes,
                 const std::vector<MLine*>& boneLines) {
  // The binding by selection: the meshes' vertices weighted among the
  // selected bones only, their records locked against later rebinding.
  for (MMeshObj* mesh : meshes)
    for (MVertex* v : mesh->vertices) v->flags |= kVertexSelected;
  for (MLine* line : boneLines) line->flags |= kLineSelected;
  figure.BindByVertex(1);
  for (MMeshObj* mesh : meshes)
    for (MVertex* v : mesh->vertices) v->flags &= ~kVertexSelected;
  for (MLine* line : boneLines) line->flags &= ~kLineSelected;
  if (Failed()) return;
  figure.UpdateBoneMatrices(2);
  for (int i = 0; i < group.GetChildCount(); ++i) {
    MObject* child = group.ChildAt(i);
    if (child->GetType() == kObjectMesh) static_cast<MMeshObj*>(child)->Checkpoint(false);
  }
}

namespace {

// Centres along joints a -> b -> ..., `per` rings per segment.
std::vector<PointRecord> Path(std::initializer_list<int> joints, int per) {
  std::vector<int> list(joints);
  std::vector<PointRecord> out;
  for (size_t s = 0; s + 1 < list.size(); ++s)
    for (int k = 0; k < per; ++k) out.push_back(Lerp(kJoints[list[s]], kJoints[list[s + 1]], double(k) / per));
  out.push_back(kJoints[list.back()]);
  return out;
}

// A round limb along the joints whose radius follows the profile (radii at
// evenly spaced points from the first centre to the last).
TubeShape Limb(std::initializer_list<int> joints, int per, std::initializer_list<double> profile, int sides) {
  TubeShape tube;
  tube.centres = Path(joints, per);
  tube.sides = sides;
  const std::vector<double> radii(profile);
  const int n = static_cast<int>(tube.centres.size());
  for (int i = 0; i < n; ++i) {
    const double at = double(i) / (n - 1) * (radii.size() - 1);
    const int k = std::min(static_cast<int>(at), static_cast<int>(radii.size()) - 2);
    const double r = radii[k] + (radii[k + 1] - radii[k]) * (at - k);
    tube.radiusA.push_back(r);
    tube.radiusB.push_back(r);
  }
  return tube;
}

// A ball of radius r about c, its rings across `axis`.
TubeShape Ball(const PointRecord& c, const PointRecord& axis, double r, int sides) {
  TubeShape tube;
  tube.sides = sides;
  for (const double degrees : {150.0, 120.0, 90.0, 60.0, 30.0}) {
    const double a = degrees * M_PI / 180.0;
    tube.centres.push_back(Add(c, Mul(axis, r * std::cos(a))));
    tube.radiusA.push_back(r * std::sin(a));
    tube.radiusB.push_back(r * std::sin(a));
  }
  return tube;
}

// A thin bar across the face following its surface: from x0 to x1 at the
// height `height(x)`, `rise` out of the skin.
template <class Height>
TubeShape FaceBar(double x0, double x1, int count, Height height, double rise, double radiusUp, double radiusOut) {
  TubeShape tube;
  tube.sides = 6;
  tube.across = {0, 1, 0};
  for (int i = 0; i < count; ++i) {
    const double x = x0 + (x1 - x0) * i / (count - 1);
    const double y = height(x);
    tube.centres.push_back({x, y, FaceDepth(x, y) + rise});
    tube.radiusA.push_back(radiusUp);
    tube.radiusB.push_back(radiusOut);
  }
  return tube;
}

// Marker colours: lines of one ring of a tube get a colour kind.
void ColourRing(MMeshObj* mesh, const PointRecord& centre, double reach, unsigned char r, unsigned char g,
                unsigned char b) {
  for (MLine* line : mesh->lines) {
    if (MUtilDistance(line->end0->position, centre) < reach && MUtilDistance(line->end1->position, centre) < reach) {
      line->colourR = r;
      line->colourG = g;
      line->colourB = b;
    }
  }
}

// What each mesh of the figure is: its part of the body decides which
// bones bind it and which morph it carries.
enum class Piece { kTorso, kHead, kFace, kArm, kLeg, kFoot, kPalm, kFingers };

struct BodyMesh {
  Piece piece;
  int side;  // +1 the right (+x) side, -1 the left, 0 the middle
  PointRecord colour;
  std::vector<TubeShape> tubes;
};

const PointRecord kSkin{0.93, 0.78, 0.66};  // no marker class
const PointRecord kShirt{0.25, 0.35, 0.80};  // blue: class 22
const PointRecord kTrousers{0.30, 0.62, 0.32};  // green: class 25
const PointRecord kShoes{0.72, 0.18, 0.12};  // red: class 21

// The body as the mannequin's control meshes, before smoothing.
std::vector<BodyMesh> DescribeBody() {
  std::vector<BodyMesh> body;
  {
    TubeShape torso;
    torso.sides = 12;
    const double heights[] = {0.84, 0.89, 0.95, 1.02, 1.09, 1.16, 1.23, 1.30, 1.36, 1.41, 1.445, 1.47};
    const double widths[] = {0.10, 0.16, 0.172, 0.158, 0.140, 0.142, 0.160, 0.180, 0.196, 0.190, 0.120, 0.055};
    const double depths[] = {0.07, 0.105, 0.112, 0.100, 0.095, 0.100, 0.112, 0.118, 0.112, 0.098, 0.075, 0.045};
    for (int i = 0; i < 12; ++i) {
      torso.centres.push_back({0, heights[i], 0});
      torso.radiusA.push_back(widths[i]);
      torso.radiusB.push_back(depths[i]);
    }
    body.push_back({Piece::kTorso, 0, kShirt, {torso}});
  }
  {
    TubeShape head;
    head.sides = 12;
    const double hh[] = {1.44, 1.47, 1.50, 1.525, 1.55, 1.575, 1.60, 1.625, 1.65, 1.675, 1.695, 1.71};
    const double hr[] = {0.040, 0.043, 0.048, 0.062, 0.076, 0.085, 0.090, 0.092, 0.090, 0.082, 0.066, 0.040};
    const double hz[] = {-0.005, -0.005, 0.0, 0.012, 0.012, 0.010, 0.010, 0.008, 0.006, 0.004, 0.002, 0.0};
    for (int i = 0; i < 12; ++i) {
      head.centres.push_back({0, hh[i], hz[i]});
      head.radiusA.push_back(hr[i]);
      head.radiusB.push_back(hr[i] * (i < 3 ? 1.0 : 1.12));
    }
    head.across = {1, 0, 0};
    // The nose, out of the skin below the eyes.
    TubeShape nose;
    nose.sides = 6;
    nose.centres = {{0, 1.603, FaceDepth(0, 1.603) - 0.012}, {0, 1.588, FaceDepth(0, 1.588) + 0.002},
                    {0, 1.572, FaceDepth(0, 1.572) + 0.012}};
    nose.radiusA = {0.007, 0.010, 0.011};
    nose.radiusB = {0.007, 0.010, 0.009};
    nose.across = {1, 0, 0};
    body.push_back({Piece::kHead, 0, kSkin, {head, nose}});
  }
  for (const int side : {1, -1}) {
    const int shoulder = side > 0 ? kShoulderR : kShoulderL, elbow = side > 0 ? kElbowR : kElbowL,
              wrist = side > 0 ? kWristR : kWristL;
    TubeShape arm = Limb({shoulder, elbow, wrist}, 6, {0.056, 0.048, 0.040, 0.042, 0.037, 0.030}, 8);
    // On a little into the palm, so that the wrist is whole where it bends.
    arm.centres.push_back(Add(kJoints[wrist], Mul(Unit(Sub(kJoints[wrist], kJoints[elbow])), 0.025)));
    arm.radiusA.push_back(0.027);
    arm.radiusB.push_back(0.027);
    body.push_back({Piece::kArm, side, kSkin, {arm}});
  }
  for (const int side : {1, -1}) {
    const int hip = side > 0 ? kHipR : kHipL, knee = side > 0 ? kKneeR : kKneeL, ankle = side > 0 ? kAnkleR : kAnkleL;
    TubeShape leg = Limb({hip, knee, ankle}, 5, {0.080, 0.074, 0.062, 0.050, 0.054, 0.050, 0.040, 0.036}, 8);
    leg.centres.front().y += 0.03;  // up into the hips
    body.push_back({Piece::kLeg, side, kTrousers, {leg}});
  }
  for (const int side : {1, -1}) {
    // The foot: a rounded heel behind the ankle, the instep, the ball of
    // the foot, and five toes ahead of it (the big toe on the inner side).
    const double x = side * 0.12;
    TubeShape foot;
    foot.sides = 8;
    foot.across = {1, 0, 0};
    foot.centres = {{x, 0.040, -0.062}, {x, 0.046, -0.038}, {x, 0.058, 0.000},
                    {x, 0.046, 0.045}, {x, 0.034, 0.080}, {x - side * 0.004, 0.030, 0.098}};
    foot.radiusA = {0.024, 0.033, 0.037, 0.042, 0.045, 0.042};
    foot.radiusB = {0.030, 0.042, 0.050, 0.040, 0.030, 0.022};
    BodyMesh feet{Piece::kFoot, side, kShoes, {foot}};
    const double toeAcross[5] = {-0.026, -0.006, 0.008, 0.021, 0.033};  // inwards negative
    const double toeEnd[5] = {0.176, 0.168, 0.160, 0.151, 0.141};
    const double toeRadius[5] = {0.0135, 0.0098, 0.0092, 0.0086, 0.0080};
    for (int t = 0; t < 5; ++t) {
      TubeShape toe;
      toe.sides = 6;
      toe.across = {1, 0, 0};
      const double tx = x + side * toeAcross[t], z0 = 0.092, z1 = toeEnd[t];
      const double r = toeRadius[t];
      for (const double f : {0.0, 0.4, 0.75, 1.0}) {
        toe.centres.push_back({tx, r + 0.003 + 0.004 * (1 - f), z0 + (z1 - z0) * f});
        toe.radiusA.push_back(r * (1.0 - 0.15 * f));
        toe.radiusB.push_back(r * (1.1 - 0.2 * f));
      }
      feet.tubes.push_back(toe);
    }
    body.push_back(feet);
  }
  for (const int side : {1, -1}) {
    const HandFrame frame = MakeHandFrame(side);
    TubeShape palm;
    palm.sides = 8;
    palm.across = frame.across;
    const double us[] = {0.0, 0.025, 0.050, 0.072, 0.090};
    const double widths[] = {0.028, 0.034, 0.038, 0.040, 0.037};
    const double thicknesses[] = {0.013, 0.015, 0.015, 0.014, 0.011};
    for (int i = 0; i < 5; ++i) {
      palm.centres.push_back(frame.ToWorld({us[i], 0, 0}));
      palm.radiusA.push_back(widths[i]);
      palm.radiusB.push_back(thicknesses[i]);
    }
    body.push_back({Piece::kPalm, side, kSkin, {palm}});
    BodyMesh fingers{Piece::kFingers, side, kSkin, {}};
    for (int d = 0; d < kDigitCount; ++d) {
      const Digit digit = DigitAt(d);
      TubeShape tube;
      tube.sides = 6;
      tube.across = frame.across;
      // Rings at the joints, a little fuller there than between them, so
      // that a finger reads as jointed and bends at its rings.
      const double j2 = digit.joint2, j3 = digit.joint3;
      const double at[] = {-0.15, 0, j2 / 2, j2, (j2 + j3) / 2, j3, (j3 + 1) / 2, 0.96};
      const double fullness[] = {1.0, 1.06, 0.93, 1.0, 0.9, 0.95, 0.88, 0.8};
      for (int i = 0; i < 8; ++i) {
        const double f = std::max(at[i], 0.0);
        tube.centres.push_back(frame.ToWorld(Add(digit.base, Mul(digit.direction, at[i] * digit.length))));
        const double r = (digit.radiusBase + (digit.radiusTip - digit.radiusBase) * f) * fullness[i];
        tube.radiusA.push_back(r);
        tube.radiusB.push_back(r * 0.92);
      }
      fingers.tubes.push_back(tube);
    }
    body.push_back(fingers);
  }
  {
    BodyMesh face{Piece::kFace, 0, {0.16, 0.12, 0.11}, {}};
    for (const int side : {1, -1})
      face.tubes.push_back(Ball({side * kEyeX, kEyeY, kEyeZ}, {0, 0, 1}, kEyeRadius, 8));
    for (const int side : {1, -1}) {
      auto arch = [](double x) {
        const double t = (std::fabs(x) - kBrowInner) / (kBrowOuter - kBrowInner);
        return kBrowY + 0.005 * (1 - std::pow(2 * t - 0.8, 2));
      };
      face.tubes.push_back(FaceBar(side * kBrowInner, side * kBrowOuter, 5, arch, 0.0065, 0.0045, 0.004));
    }
    face.tubes.push_back(FaceBar(-kMouthHalf, kMouthHalf, 7, [](double) { return kMouthY; }, 0.002, 0.004, 0.004));
    body.push_back(face);
  }
  return body;
}

// The morph a piece carries, or null.
const char* MorphPathOf(Piece piece, int side) {
  if (piece == Piece::kFace) return kFaceMorphPath;
  if (piece == Piece::kFingers) return side > 0 ? kHandMorphPathR : kHandMorphPathL;
  return nullptr;
}

// The bones a piece is bound to alone.
std::vector<std::pair<int, int>> BonesOf(Piece piece, int side) {
  const bool right = side > 0;
  switch (piece) {
    case Piece::kTorso:
      // The trunk's bones only: a raised arm leaves the chest as it is.
      return {{kPelvis, kSpine}, {kSpine, kChest}, {kChest, kNeck}, {kChest, kShoulderR}, {kChest, kShoulderL}};
    case Piece::kArm: {
      const int shoulder = right ? kShoulderR : kShoulderL, elbow = right ? kElbowR : kElbowL,
                wrist = right ? kWristR : kWristL;
      return {{kChest, shoulder}, {shoulder, elbow}, {elbow, wrist}};
    }
    case Piece::kHead:
    case Piece::kFace:
      return {{kNeck, kHeadTop}};
    case Piece::kPalm:
    case Piece::kFingers:
      return {{right ? kWristR : kWristL, right ? kHandR : kHandL}};
    case Piece::kLeg:
    case Piece::kFoot: {
      const int hip = right ? kHipR : kHipL, knee = right ? kKneeR : kKneeL, ankle = right ? kAnkleR : kAnkleL,
                toe = right ? kToeR : kToeL;
      return {{kPelvis, hip}, {hip, knee}, {knee, ankle}, {ankle, toe}};
    }
  }
  return {};
}

// Every morph of the group's meshes: one per path, its vertices numbered
// across the meshes that carry the path, in group order.
void MakeMorphs(const std::vector<std::pair<MMeshObj*, const char*>>& carriers) {
  std::map<std::string, int> counts;
  std::vector<std::string> order;
  for (const auto& [mesh, path] : carriers) {
    mesh->ClearSelection();
    for (MVertex* v : mesh->vertices) v->flags |= kVertexSelected;
    mesh->UpdateSelectionCache();
    if (counts.count(path) == 0) order.push_back(path);
    int shaderRequest = 0;
    mesh->CreateMorphFromSelection(path, counts[path], shaderRequest, nullptr);
    for (MVertex* v : mesh->vertices) v->flags &= ~kVertexSelected;
    mesh->UpdateSelectionCache();
    if (Failed()) return;
  }
  for (const auto& [mesh, path] : carriers) {
    MMorph* morph = mesh->FindMorph(path);
    morph->SetValue(counts[path]);
    // Numbered as the scene numbers its morphs: in order, from 0.
    morph->SetIndex(static_cast<int>(std::find(order.begin(), order.end(), path) - order.begin()));
    mesh->Checkpoint(false);
  }
}

}  // namespace

MBoneObj* FigureOf(MGroupObj& group) { return FindBoneObj(&group); }

std::unique_ptr<MGroupObj> BuildStandardFigure() { return BuildStandardFigurePart(FigurePart::kWhole); }

std::unique_ptr<MGroupObj> BuildStandardFigurePart(FigurePart part) {
  auto group = std::unique_ptr<MGroupObj>(new (std::nothrow) MGroupObj());
  if (!group) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return nullptr;
  }
  MBoneObj* figure = BuildSkeleton();
  if (figure == nullptr || !group->AddChild(figure)) {
    delete figure;
    return nullptr;
  }
  if (Failed()) return nullptr;

  std::vector<BodyMesh> body = DescribeBody();
  struct Built {
    MMeshObj* mesh;
    Piece piece;
    int side;
  };
  std::vector<Built> built;
  for (const BodyMesh& piece : body) {
    const bool head = piece.piece == Piece::kHead || piece.piece == Piece::kFace;
    if ((part == FigurePart::kHead && !head) || (part == FigurePart::kBody && head)) continue;
    MShader* shader = nullptr;
    MMeshObj* mesh = NewMesh(piece.colour, &shader);
    if (mesh == nullptr) return nullptr;
    if (!group->AddChild(mesh)) {
      delete mesh;
      return nullptr;
    }
    if (Failed() || shader == nullptr) return nullptr;
    for (const TubeShape& tube : piece.tubes)
      if (!AddTube(mesh, shader, tube, true)) return nullptr;
    // The engine's own smooth surface rounds the tubes off, one level.
    mesh->SaveEditState();
    mesh->BuildSmoothSurface(1);
    if (Failed()) return nullptr;
    // The surface's arrays are spent once they are the mesh's elements.
    mesh->FreeSmoothSurface();
    mesh->Checkpoint(false);
    built.push_back({mesh, piece.piece, piece.side});
  }
  // Lines of width 1 (the outlines and the bone editing's influence
  // lines draw them); line markers: cyan rings at the wrists, yellow at the
  // ankles, on the limbs.
  for (const Built& b : built) {
    for (MLine* line : b.mesh->lines) line->flags |= 1u << kLineWidthShift;
    if (b.piece == Piece::kArm) ColourRing(b.mesh, kJoints[b.side > 0 ? kWristR : kWristL], 0.05, 0, 255, 255);
    if (b.piece == Piece::kLeg) ColourRing(b.mesh, kJoints[b.side > 0 ? kAnkleR : kAnkleL], 0.05, 255, 255, 0);
  }
  // The rig set-up binds the body to the skeleton; then each piece goes to
  // its own bones alone: each leg's and arm's to that limb's, so that
  // posing one limb leaves the other and the chest; the head, the hands and
  // the feet to theirs, so that they turn whole.
  RigFigure(*figure, *group);
  if (Failed()) return nullptr;
  std::map<std::vector<std::pair<int, int>>, std::vector<MMeshObj*>> byBones;
  for (const Built& b : built) {
    std::vector<std::pair<int, int>> bones = BonesOf(b.piece, b.side);
    if (!bones.empty()) byBones[bones].push_back(b.mesh);
  }
  for (const auto& [bones, meshes] : byBones) {
    std::vector<MLine*> lines;
    for (const auto& [a, b] : bones) lines.push_back(figure->GetVertexByIndex(a)->FindLine(figure->GetVertexByIndex(b)));
    BindToBones(*figure, *group, meshes, lines);
    if (Failed()) return nullptr;
  }
  std::vector<std::pair<MMeshObj*, const char*>> carriers;
  for (const Built& b : built)
    if (const char* path = MorphPathOf(b.piece, b.side)) carriers.push_back({b.mesh, path});
  MakeMorphs(carriers);
  if (Failed()) return nullptr;
  // Shaded as weighting a shape and opening a file shade meshes with shapes,
  // so that the new figure draws as it will when saved and opened again.
  for (const auto& carrier : carriers) carrier.first->UpdateVertexNormals();
  return group;
}

HandGrip StandardGrip(int side) {
  const HandFrame frame = MakeHandFrame(side);
  HandGrip grip;
  grip.centre = frame.ToWorld({kGripU, 0, kGripW});
  grip.axis = frame.across;
  grip.reach = frame.along;
  grip.radius = 1.0;
  for (int d = 0; d < 4; ++d) {
    double clearance = 0;
    GripBends(DigitAt(d), &clearance);
    grip.radius = std::min(grip.radius, clearance);
  }
  return grip;
}

std::vector<StandardMorph> StandardExpressionMorphs() {
  std::vector<StandardMorph> out;
  for (const char* name : kExpressionNames) out.push_back({kFaceMorphPath, name});
  return out;
}

std::vector<StandardMorph> StandardHandMorphs() {
  std::vector<StandardMorph> out;
  for (const char* path : {kHandMorphPathR, kHandMorphPathL})
    for (const HandShape& shape : HandShapes()) out.push_back({path, shape.name});
  return out;
}

std::vector<StandardMorph> StandardMorphs() {
  std::vector<StandardMorph> out = StandardExpressionMorphs();
  for (const StandardMorph& m : StandardHandMorphs()) out.push_back(m);
  return out;
}

std::vector<std::unique_ptr<MMorphTgt>> MakeStandardMorphTargets(MGroupObj& group) {
  std::vector<std::unique_ptr<MMorphTgt>> out;
  std::vector<MMeshObj*> meshes;
  for (int i = 0; i < group.GetChildCount(); ++i) {
    MObject* child = group.ChildAt(i);
    if (child->GetType() == kObjectMesh && !child->IsBoneObject()) meshes.push_back(static_cast<MMeshObj*>(child));
  }
  for (const StandardMorph& m : StandardMorphs()) {
    std::vector<MMorph*> morphs;
    int count = 0;
    for (MMeshObj* mesh : meshes)
      if (MMorph* morph = mesh->FindMorph(m.path.c_str())) {
        morphs.push_back(morph);
        count = std::max(count, morph->GetValue());
      }
    if (morphs.empty()) continue;
    auto target = std::unique_ptr<MMorphTgt>(new (std::nothrow) MMorphTgt());
    if (!target) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return {};
    }
    target->SetGroupName(m.path.c_str());
    target->SetTargetName(m.name.c_str());
    target->SetVectorCount(count);
    if (Failed()) return {};
    for (const MMorph* morph : morphs)
      for (int i = 0; i < morph->entries.count; ++i) {
        const MorphVertexEntry& entry = morph->entries[i];
        if (entry.targetIndex >= 0 && entry.targetIndex < count)
          target->SetVector(entry.targetIndex, MorphVector(m, entry.basePosition));
      }
    target->SetWeight(0);
    out.push_back(std::move(target));
  }
  return out;
}

bool AddStandardMorphTargets(MDocObj& scene, MGroupObj& group) {
  std::vector<std::unique_ptr<MMorphTgt>> targets = MakeStandardMorphTargets(group);
  if (Failed()) return false;
  for (std::unique_ptr<MMorphTgt>& target : targets) scene.InsertMorphTarget(target.release(), nullptr);
  scene.RenumberMorphIndices();
  return !Failed();
}

bool SetStandardMorphWeight(MDocObj& scene, const StandardMorph& morph, double weight) {
  if (scene.FindMorphTarget(morph.path.c_str(), morph.name.c_str()) == nullptr) return false;
  scene.SetObjectMorphWeights(morph.path.c_str(), nullptr, nullptr, 2, morph.name.c_str(), weight, false);
  scene.EndEdit(0);
  return !Failed();
}

std::vector<std::string> StandardPoseNames() { return {"standing", "sitting", "walking", "arms_raised"}; }



void TurnBone(MBoneObj& figure, int a, int b, const PointRecord& axis, double degrees) {
  MVertex* from = figure.GetVertexByIndex(a);
  MVertex* to = figure.GetVertexByIndex(b);
  MLine* line = from->FindLine(to);
  PtrArray below;
  figure.CollectBonesBelow(false, line, below, false);
  MatrixRecord identity, rotation;
  MUtilIdentity(identity);
  MUtilRotateAxis(identity, degrees * M_PI / 180.0, axis, rotation);
  // The rotation about the joint (its translation is zero).
  figure.RotateBonesAbout(from->position, rotation, below);
}

bool MakeStandardPose(MBoneObj& figure, const std::string& name, MPose& pose) {
  const PointRecord x{1, 0, 0}, z{0, 0, 1};
  figure.ResetPose();
  if (name == "standing") {
    // The rest pose with the arms a little lower.
    TurnBone(figure, kShoulderR, kElbowR, z, -8);
    TurnBone(figure, kShoulderL, kElbowL, z, 8);
  } else if (name == "sitting") {
    TurnBone(figure, kHipR, kKneeR, x, -85);
    TurnBone(figure, kHipL, kKneeL, x, -85);
    TurnBone(figure, kKneeR, kAnkleR, x, 90);
    TurnBone(figure, kKneeL, kAnkleL, x, 90);
    TurnBone(figure, kElbowR, kWristR, x, -40);
    TurnBone(figure, kElbowL, kWristL, x, -40);
    figure.MoveAllJoints({0, -0.42, 0});
  } else if (name == "walking") {
    TurnBone(figure, kHipR, kKneeR, x, -25);
    TurnBone(figure, kHipL, kKneeL, x, 20);
    TurnBone(figure, kKneeL, kAnkleL, x, 25);
    TurnBone(figure, kShoulderR, kElbowR, x, 20);
    TurnBone(figure, kShoulderL, kElbowL, x, -20);
    TurnBone(figure, kElbowR, kWristR, x, -15);
    TurnBone(figure, kElbowL, kWristL, x, -25);
  } else if (name == "arms_raised") {
    TurnBone(figure, kShoulderR, kElbowR, z, 115);
    TurnBone(figure, kShoulderL, kElbowL, z, -115);
    TurnBone(figure, kElbowR, kWristR, z, 15);
    TurnBone(figure, kElbowL, kWristL, z, -15);
  } else {
    return false;
  }
  if (Failed()) return false;
  figure.UpdateBoneMatrices(1);
  figure.DeformBoundObjects();
  figure.GetPose(pose);
  return !Failed();
}

}  // namespace standardfigure
