#pragma once
// What the scene asks of figures beyond the object base, through the
// services the figure part installs (engine/figure/FigureScene.h), and the
// scene's answers to what figures ask of it, which it installs itself.
#include "engine/core/MObject.h"
#include "engine/figure/FigureScene.h"

namespace engine {

class MDocObj;

// Whether the object is a figure whose skin is bound.
bool SceneFigureIsSkinBound(MObject* object);
// For a skin-bound figure: bones and skin follow its moved vertices.
void SceneFigureFollowVertices(MObject* object);
// For a figure just read whose rig does not fit its body: unbinds it and
// answers true.
bool SceneFigureUnbindUnfittingRig(MObject* object);

// Installs what figures ask of the scene (its meshes, its morph targets);
// every scene document does it as it is made.
void InstallSceneServicesForFigures();

}  // namespace engine
