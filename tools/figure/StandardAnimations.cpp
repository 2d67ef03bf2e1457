/*
 * Records the standard walk and wave animations, and one-key standard poses, on a figure group's
 * animation in a scene, and packs the scene's selected animation into an animation file. An
 * animation is a list of keys, each with a frame, a distance forward and bone turns. For each key
 * the recorder resets the pose, applies the turns, deforms the bound meshes and moves the group
 * along its placement's z axis. It then takes a key on the object track and on the pose track.
 * GroupAnimation must find or create the group's animation before any key is taken, and the
 * engine's failure state is checked after the steps.
 */
#include "StandardAnimations.h"

#include <cstdio>

#include "StandardFigure.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/figure/MPose.h"
#include "imaging/archive/SArchiver.h"

namespace standardfigure {

using namespace engine;

namespace {

// Turns the bone from joint `from` to joint `to`, with the bones below it, about `from` by
// `degrees`.
struct BoneTurn {
  int from, to;
  char axis;  // 'x' or 'z'
  double degrees;
};

struct AnimationKey {
  int frame;
  // Scaled by the placement's z row and added to its translation.
  double forward;  // the group's place along z
  std::vector<BoneTurn> turns;
};

// Strides: one leg forward, the other back with its knee bent, the arms
// swinging against the legs; passing: the standing leg straight under the
// body, the other lifted with its knee bent.
std::vector<AnimationKey> WalkKeys() {
  const std::vector<BoneTurn> strideA = {{kHipR, kKneeR, 'x', -25}, {kHipL, kKneeL, 'x', 20},
                                         {kKneeL, kAnkleL, 'x', 25},  {kShoulderR, kElbowR, 'x', 20},
                                         {kShoulderL, kElbowL, 'x', -20}, {kElbowR, kWristR, 'x', -15},
                                         {kElbowL, kWristL, 'x', -25}};
  const std::vector<BoneTurn> strideB = {{kHipL, kKneeL, 'x', -25}, {kHipR, kKneeR, 'x', 20},
                                         {kKneeR, kAnkleR, 'x', 25},  {kShoulderL, kElbowL, 'x', 20},
                                         {kShoulderR, kElbowR, 'x', -20}, {kElbowL, kWristL, 'x', -15},
                                         {kElbowR, kWristR, 'x', -25}};
  const std::vector<BoneTurn> passingA = {{kHipL, kKneeL, 'x', -20}, {kKneeL, kAnkleL, 'x', 45},
                                          {kElbowR, kWristR, 'x', -15}, {kElbowL, kWristL, 'x', -15}};
  const std::vector<BoneTurn> passingB = {{kHipR, kKneeR, 'x', -20}, {kKneeR, kAnkleR, 'x', 45},
                                          {kElbowR, kWristR, 'x', -15}, {kElbowL, kWristL, 'x', -15}};
  // Each key is 10 frames and 0.35 forward after the one before it, and the last key repeats the
  // first stride. Frame 20 therefore sits 0.7 along the placement's z axis, and frame 40 sits 1.4
  // along it.
  return {{0, 0.0, strideA}, {10, 0.35, passingA}, {20, 0.7, strideB}, {30, 1.05, passingB}, {40, 1.4, strideA}};
}

// The right arm goes up and the forearm waves three times.
std::vector<AnimationKey> WaveKeys() {
  // The same shoulder turns as the "standing" pose.
  const std::vector<BoneTurn> down = {{kShoulderR, kElbowR, 'z', -8}, {kShoulderL, kElbowL, 'z', 8}};
  // The right upper arm is lifted 100 degrees about z and the forearm is turned by `elbow`. The
  // left arm keeps its lowered angle.
  auto raised = [](double elbow) {
    return std::vector<BoneTurn>{{kShoulderR, kElbowR, 'z', 100}, {kElbowR, kWristR, 'z', elbow},
                                 {kShoulderL, kElbowL, 'z', 8}};
  };
  // The forearm goes 55, 5, 55, 5, 55 from frame 12 to frame 28, which gives three waves, and the
  // arm is back down at frame 36.
  return {{0, 0, down},          {8, 0, raised(20)},   {12, 0, raised(55)}, {16, 0, raised(5)},
          {20, 0, raised(55)},   {24, 0, raised(5)},   {28, 0, raised(55)}, {36, 0, down}};
}

// Any state other than kEngFailNone counts.
bool Failed() { return EngContext().failState != kEngFailNone; }

// The group's animation (object and pose tracks), made when it has none,
// under the name.
MAnim* GroupAnimation(MDocObj& scene, MGroupObj& group, const std::string& name) {
  int index = scene.FindAnimation(&group, false);
  // Only the group is left selected before the animation is made. The result is accepted only when
  // exactly two tracks were added.
  if (index < 0) {
    const int before = scene.GetTrackCount();
    scene.SelectAll(false);
    group.Select(true);
    if (scene.CreateObjectAnimation(&group) == 0) return nullptr;
    index = scene.FindAnimation(&group, false);
    if (index < 0 || scene.GetTrackCount() != before + 2) return nullptr;
  }
  MAnim* animation = scene.CurrentAnimations().At(index);
  // The animation is renamed on every call, even when it already existed.
  animation->SetName(name.c_str());
  return animation;
}

}  // namespace

std::vector<std::string> StandardAnimationNames() { return {"walk", "wave"}; }

bool RecordStandardAnimation(MDocObj& scene, MGroupObj& group, const std::string& name) {
  std::vector<AnimationKey> keys;
  if (name == "walk")
    keys = WalkKeys();
  else if (name == "wave")
    keys = WaveKeys();
  else
    return false;
  MBoneObj* figure = FigureOf(group);
  if (figure == nullptr) return false;
  MAnim* animation = GroupAnimation(scene, group, name);
  if (animation == nullptr) return false;
  const int objectTrack = animation->Track(0)->trackNumber;
  const int poseTrack = animation->Track(1)->trackNumber;
  // The figure moves forward the way its placement turns it.
  MatrixRecord placement;
  // Read once, so each key's offset is measured from the starting placement and not added to the
  // previous key's.
  group.GetMatrix(placement);
  for (const AnimationKey& key : keys) {
    // Turns apply from rest, so each key's turns are absolute and not added to the previous key's.
    figure->ResetPose();
    for (const BoneTurn& turn : key.turns)
      TurnBone(*figure, turn.from, turn.to, turn.axis == 'x' ? PointRecord{1, 0, 0} : PointRecord{0, 0, 1},
               turn.degrees);
    // Matrices are updated and meshes deformed before the keys are taken, so the pose track
    // captures the posed figure.
    figure->UpdateBoneMatrices(1);
    figure->DeformBoundObjects();
    MatrixRecord place = placement;
    // With a z row of (0, 0, 1), a translation of (2, 0, 3) and a forward of 0.7, the key's
    // translation is (2, 0, 3.7).
    for (int c = 0; c < 3; ++c) place.m[3][c] += key.forward * placement.m[2][c];
    group.SetMatrix(place);
    if (Failed()) return false;
    // RecordKey returning 0 means failure. Both tracks are keyed at the same frame.
    if (scene.RecordKey(key.frame, objectTrack, nullptr) == 0 || scene.RecordKey(key.frame, poseTrack, nullptr) == 0)
      return false;
    if (Failed()) return false;
  }
  // The walk moves at an even pace: straight segments for the object track.
  if (name == "walk")
    for (int i = 0; i < animation->Track(0)->keys.count; ++i) animation->Track(0)->KeyAt(i)->SetInterpolation(1);
  // The loop leaves the group at the last key's placement and pose, and the scene is then shown at
  // frame 0.
  scene.ShowFrame(0, nullptr);
  return !Failed();
}

bool RecordStandardPose(MDocObj& scene, MGroupObj& group, const std::string& poseName) {
  MBoneObj* figure = FigureOf(group);
  if (figure == nullptr) return false;
  MAnim* animation = GroupAnimation(scene, group, poseName);
  if (animation == nullptr) return false;
  MPose pose;
  if (!MakeStandardPose(*figure, poseName, pose)) return false;
  // MakeStandardPose has posed and deformed the figure. Both tracks then get one key at frame 0.
  figure->DeformBoundObjects();
  if (Failed()) return false;
  if (scene.RecordKey(0, animation->Track(0)->trackNumber, nullptr) == 0 ||
      scene.RecordKey(0, animation->Track(1)->trackNumber, nullptr) == 0)
    return false;
  scene.ShowFrame(0, nullptr);
  return !Failed();
}

bool WriteAnimationFile(MDocObj& scene, const std::string& path, const platform::Image* thumbnail,
                        const std::string& title) {
  std::string staging;
  if (imaging::ArcCreateTempFolder(staging) != imaging::kArcOk) {
    std::fprintf(stderr, "animation file %s: no temporary folder\n", path.c_str());
    return false;
  }
  bool ok = false;
  try {
    QFile file(staging + "/anim.Z4E", platform::File::Mode::kCreateWrite);
    // Here a result of 0 is success.
    ok = scene.WriteSelectedAnimation(file) == 0;
    file.FlushAndClose();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "animation file %s: %s\n", path.c_str(), e.what());
    ok = false;
  }
  // Thumbnail files are added only when a thumbnail is given, and only after the track block was
  // written.
  if (ok && thumbnail != nullptr && imaging::ArcWriteThumbnailFiles(staging, title, "", *thumbnail) != imaging::kArcOk) {
    std::fprintf(stderr, "animation file %s: the thumbnail cannot be written\n", path.c_str());
    ok = false;
  }
  if (ok && imaging::ArcPackFolderToFile(staging, path, {}, false) != imaging::kArcOk) {
    std::fprintf(stderr, "animation file %s cannot be written\n", path.c_str());
    ok = false;
  }
  // The staging folder is removed whether or not the writing succeeded.
  imaging::ArcDeleteFolder(staging);
  return ok;
}

}  // namespace standardfigure
