/*
 * Draws an object's shadow. The drawing is either handed to its children or projected as a
 * textured quad. When the scene's image state calls for it, a silhouette image is painted and
 * turned into a texture; each step stops at the first recorded failure. Every drawn shadow
 * increments a counter kept in EngGlobalM and is lifted that many grid steps above the floor, so
 * successive shadows sit at rising heights. The count keeps growing until ResetShadowPassCount
 * sets it back to zero.
 */
#include "engine/core/CRGlobalM.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MObject.h"
#include "engine/core/ShadowScene.h"
#include "platform/drawing/Image.h"

namespace engine {
namespace {

using failure::AnyFailure;

}  // namespace

double ObjectShadowStep(MShadowScene* scene) {
  int kind = 0, divisions = 0, subdivisions = 0;
  double size = 0.0;
  PointRecord colour, axisColour;
  scene->GetGridParams(kind, size, divisions, colour, axisColour, subdivisions);
  // Only the grid size and the number of divisions are used. A size of 100 with 10 divisions gives
  // a step of 0.1, and zero divisions gives 0, meaning no lift.
  return divisions != 0 ? size * 0.01 / divisions : 0.0;
}

int ShadowPassCount() { return EngGlobalM().shadowPassCount; }

void ResetShadowPassCount() { EngGlobalM().shadowPassCount = 0; }

void MObject::DrawProjectedShadow(QView* view, MShadowScene* scene) {
  const ShadowInfo& s = shadowInfo;
  if (s.shadowMode == kShadowFromChildren) {
    DrawShadows(view, scene);
    return;
  }
  // Modes other than these two draw nothing.
  if (s.shadowMode != kShadowCasts) return;

  ComputeShadowFrame(view);
  const int imageState = scene->ShadowImageState();
  // The image is rebuilt when the state is 0, or when the state is 1 and the light kind is
  // anything but 2. Otherwise the existing texture is reused.
  if (imageState == 0 || (imageState == 1 && s.lightKind != 2)) {
    MDocObj* document = scene->ShadowDocument();
    PrepareShadowImage(document);  // the class sets the centre and scales the axes to its extent
    if (AnyFailure()) return;
    platform::Image image;
    if (!NewShadowImage(image)) return;
    PaintShadowSilhouette(document, &image, s.shadowColour);
    if (AnyFailure()) return;
    MakeShadowTexture(image);
    if (AnyFailure()) return;
  }

  // The counter is incremented before use, so the first shadow already sits one step above y = 0.
  const int count = ++EngGlobalM().shadowPassCount;
  const double lift = ObjectShadowStep(scene) * count;
  // This is the floor plane: its normal points up the y axis and it passes through height lift.
  PointRecord normal{0.0, 1.0, 0.0}, point{0.0, lift, 0.0};
  if (s.projectOnObjects == 0) {
    // Light and object on the same side of the floor: no floor shadow.
    if (s.centre.y * s.lightDir.y >= 1e-8) return;
  } else if (!scene->RayCastObjects(s.centre, s.lightDir, normal, point, lift)) {
    return;
  }
  DrawShadowQuad(view, normal, point);
}

}  // namespace engine
