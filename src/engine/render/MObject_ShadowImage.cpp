// The steps of an object's projected shadow that make its image, its texture
// and draw it: they go through the GL layer and the shadow image, so they
// sit above them; the step that decides (MObject_Shadow.cpp) stays with the
// object.
#include "engine/core/CrPrefs.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MObject.h"
#include "engine/render/ShadowImage.h"
#include "platform/drawing/Image.h"

namespace engine {
namespace {

using failure::AnyFailure;

}  // namespace

void MObject::ComputeShadowFrame(QView* view) {
  ShadowInfo& s = shadowInfo;
  double angles[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  bool lightsFixed = false;
  MatrixRecord inverseView;
  MUtilIdentity(inverseView);
  if (s.lightKind == 0 || s.lightKind == 1) {
    view->GetLights(angles, lightsFixed);
    if (!lightsFixed) inverseView = view->GetInverseViewMatrix();
  }
  s.lightDir = ShadowLightDirection(s.lightKind, angles[s.lightKind == 1 ? 1 : 0], lightsFixed, inverseView);
  ShadowAxesAcross(s.lightDir, s.axisU, s.axisV);
}

bool MObject::NewShadowImage(platform::Image& image) {
  shadowInfo.FreeImage();
  return engine::NewShadowImage(image, GetShadowKeyColour());
}

void MObject::MakeShadowTexture(platform::Image& image) {
  ShadowInfo& s = shadowInfo;
  s.FreeImage();
  if (!MakeShadowTextureFrom(image, GetShadowKeyColour(), s.blurRadius, s.image) || AnyFailure()) return;
  ShadowCorners(s.centre, s.axisU, s.axisV, s.corners);
}

void MObject::DrawShadowQuad(QView*, const PointRecord& n, const PointRecord& q) {
  const CrPrefs* prefs = EngContext().prefs;
  ShadowQuadStyle style;
  style.opacity = shadowInfo.opacity;
  style.linearFilter = EngContext().textureMode == 2;
  style.rawUpload = prefs != nullptr && prefs->namedTextures == 1;
  DrawShadowQuadOnPlane(shadowInfo.corners, shadowInfo.lightDir, n, q, shadowInfo.image, style);
}

platform::COLORREF MObject::GetShadowKeyColour() {
  return ShadowKeyColourOf(static_cast<platform::COLORREF>(shadowInfo.shadowColour));
}

}  // namespace engine
