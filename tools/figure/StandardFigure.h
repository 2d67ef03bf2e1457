#pragma once
// The standard figure: a standing drawing mannequin made from the
// engine's own functions. Its skeleton has the shape the figure's landmark
// search accepts (a top end, two arm ends, two leg ends, every limb a chain
// of three joints of two lines) and the standard skeleton's signature (20
// bones, the root at the hips with root bones 2, 4 and 17); its body is a
// set of closed tubes rounded by the mesh's smooth surface (trunk, head and
// face, arms, legs, feet with a heel and five toes, palms, and four
// jointed fingers and a thumb per hand), bound to the skeleton by the
// rig set-up, each piece to its own bones, with marker colours on its
// materials and lines. Fingers and expressions are morphs (below).
//
// The build's data step writes it and its poses with the engine's writers;
// the tests build it in memory.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/MGroupObj.h"
#include "engine/figure/MBoneObj.h"

namespace engine {
class MDocObj;
}

namespace standardfigure {

// The group holding the figure (first child) and its body meshes, all
// with identity matrices. Null when the engine ran out of memory (the
// failure state says so).
std::unique_ptr<engine::MGroupObj> BuildStandardFigure();

// The same skeleton bound to a part of the body only: everything but the
// head, or the head alone (the person composer's bodies and heads).
enum class FigurePart { kWhole, kBody, kHead };
std::unique_ptr<engine::MGroupObj> BuildStandardFigurePart(FigurePart part);

// The figure of a group made by BuildStandardFigure.
engine::MBoneObj* FigureOf(engine::MGroupObj& group);

// The standard poses by name, in order: "standing", "sitting", "walking",
// "arms_raised".
std::vector<std::string> StandardPoseNames();

// Poses the figure (from rest) as the named pose and captures it into
// `pose`; the figure is left posed. False for an unknown name.
bool MakeStandardPose(engine::MBoneObj& figure, const std::string& name, engine::MPose& pose);

// Turns the bone from joint a to joint b, with everything below it, about
// a by `degrees` about `axis` (joints as numbered below).
void TurnBone(engine::MBoneObj& figure, int a, int b, const engine::PointRecord& axis, double degrees);

// Building blocks, for the tests' small figures too.
// A line from `from` (parent joint) to `to` at the end of the cycles around
// both joints; null when memory ran out.
engine::MLine* AddSkeletonLine(engine::MBoneObj& figure, engine::MVertex* from, engine::MVertex* to);
// A closed tube through the centres with elliptic sections (radii across
// per centre), `sides` points per ring and caps at both ends, in one
// material of the colour; faces run counter-clockwise seen from outside.
engine::MMeshObj* MakeTubeMesh(const std::vector<engine::PointRecord>& centres, const std::vector<double>& radiusA,
                               const std::vector<double>& radiusB, int sides, const engine::PointRecord& colour);
// The rig set-up of a figure in its group: arrays, rest state with radii,
// binding by vertex, influence radii, skin bound, bone matrices; every mesh
// of the group checkpointed.
void RigFigure(engine::MBoneObj& figure, engine::MGroupObj& group);

// Binds the vertices of the meshes (bound meshes of the figure's group)
// to the bones of the skeleton lines alone and locks their skin records,
// so that rebinding the rest keeps them; every mesh of the group
// checkpointed.
void BindToBones(engine::MBoneObj& figure, engine::MGroupObj& group, const std::vector<engine::MMeshObj*>& meshes,
                 const std::vector<engine::MLine*>& boneLines);

// ---- morphs ------------------------------------------------------------------
// The face and each hand carry one morph (an object path) with several
// targets (shapes by name). A figure's skeleton stays the standard one, so
// fingers and expressions are shapes of the meshes, not bones.
struct StandardMorph {
  std::string path;  // the morph: "/tamarik/human/face/", ".../hand_r/", ".../hand_l/"
  std::string name;  // the target: "smile", "fist", ...
};

inline constexpr const char* kFaceMorphPath = "/tamarik/human/face/";
inline constexpr const char* kHandMorphPathR = "/tamarik/human/hand_r/";  // the +x hand
inline constexpr const char* kHandMorphPathL = "/tamarik/human/hand_l/";

// The face's targets, in list order: "smile", "anger", "sorrow",
// "surprise", "eyes_closed", "mouth_open".
std::vector<StandardMorph> StandardExpressionMorphs();
// Each hand's targets, the right hand's first, in list order: "open",
// "relaxed", "fist", "point", "grip".
std::vector<StandardMorph> StandardHandMorphs();
// Both lists, the face's first: every target the whole figure carries.
std::vector<StandardMorph> StandardMorphs();

// The targets of the morphs the group's meshes carry (a group made by
// BuildStandardFigure or BuildStandardFigurePart, at rest), weight 0, in
// StandardMorphs order; empty with the failure state set when memory ran
// out. The caller owns them.
std::vector<std::unique_ptr<engine::MMorphTgt>> MakeStandardMorphTargets(engine::MGroupObj& group);

// Hands the group's targets to the scene that holds the group (after the
// scene's own, morph indices numbered). False when memory ran out.
bool AddStandardMorphTargets(engine::MDocObj& scene, engine::MGroupObj& group);

// The target's weight in the scene, the meshes reshaped (the figures put at
// rest meanwhile and posed again), as the scene's own morph command does;
// the step is committed, so the page's undo copy takes it. The path's other
// targets keep their weights. False for a target the scene lacks.
bool SetStandardMorphWeight(engine::MDocObj& scene, const StandardMorph& morph, double weight);

// ---- the grip -----------------------------------------------------------------
// Where a hand of the figure at rest holds a handle: the axis the "grip"
// shape's fingers curl round, from the little finger's side towards the
// thumb's, through `centre` (between the fingers); `reach` runs across it
// from the wrist towards the knuckles (a bag hangs that way); `radius` is
// the handle's the curled fingers close on. side +1: the +x hand (kHandR),
// -1: the other.
struct HandGrip {
  engine::PointRecord centre;
  engine::PointRecord axis;
  engine::PointRecord reach;
  double radius = 0;
};
HandGrip StandardGrip(int side);

// The joint indices (vertex-list order) of the named landmarks, for tests.
enum Joint : int {
  kHeadTop = 0,
  kNeck,
  kChest,
  kSpine,
  kPelvis,
  kShoulderR,  // +x side
  kElbowR,
  kWristR,
  kHandR,
  kShoulderL,  // -x side
  kElbowL,
  kWristL,
  kHandL,
  kHipR,
  kKneeR,
  kAnkleR,
  kToeR,
  kHipL,
  kKneeL,
  kAnkleL,
  kToeL,
  kJointCount,
};

// The hand that holds items. The figure faces +z, so its own right hand is
// the -x one; held items and the hands they bring grip with it, the other
// hand rests.
inline constexpr int kHoldingSide = -1;  // the sign of x on the holding hand's side
inline constexpr Joint kHoldingWrist = kWristL;
inline constexpr Joint kHoldingHand = kHandL;
inline constexpr const char* kHoldingHandMorphPath = kHandMorphPathL;
inline constexpr const char* kRestingHandMorphPath = kHandMorphPathR;

}  // namespace standardfigure
