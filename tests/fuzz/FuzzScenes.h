#pragma once
// Small scenes the 3D fuzz targets and their seeds share: built with the
// engine's own functions, small enough that the fuzzer reads thousands a
// second.
#include <memory>

#include "engine/core/MGroupObj.h"
#include "engine/figure/MBoneObj.h"
#include "engine/scene/MDocObj.h"

namespace fuzzscenes {

// A group holding a two-bone figure (joints 0 at the top, 1 in the middle,
// 2 the root) and a four-sided tube bound to it by the rig set-up.
std::unique_ptr<engine::MGroupObj> MakeChainFigure();
engine::MBoneObj* FigureOf(engine::MGroupObj& group);

// A scene of the floor grid, the chain figure and a plain group; the
// figure's group is child 1. Null when the engine ran out of memory.
std::unique_ptr<engine::MDocObj> MakeChainScene();

// Gives the figure's group in the scene an animation of object and pose
// keys at frames 0 and 10 (the upper bone turned between them), recorded as
// a user records keys. False when the engine failed.
bool RecordChainAnimation(engine::MDocObj& scene, engine::MGroupObj& group);

// Keeps a small mesh alive for the rest of the run, so that the element
// pools keep their chunks between inputs as they do in a running program
// with a figure open; else every input would map and free them anew.
void KeepElementPoolsWarm();

}  // namespace fuzzscenes
