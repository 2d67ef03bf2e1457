/*
 * Builds a projected shadow out of parts that do not depend on the casting object. The light
 * direction, two axes across it and a centre give a rectangle facing the light. An image filled
 * with the key colour is painted by the caller, then keyed to alpha, blurred and turned into RGBA.
 * DrawShadowQuadOnPlane projects the rectangle along the light onto a plane and draws that texture
 * there through a GL texture made and deleted within the call.
 */
#include "engine/render/ShadowImage.h"

#include <GL/gl.h>

#include <cmath>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MUtilInternal.h"
#include "engine/image/OsUtilImage.h"
#include "engine/render/GlLayer.h"

namespace engine {
namespace {

using detail::Dot;

GlVec3 ToGlVec(const PointRecord& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

}  // namespace

platform::COLORREF ShadowKeyColourOf(platform::COLORREF shadowColour) {
  const int green = platform::GetGValue(shadowColour);
  // Example: shadow colour (10, 0, 20) gives key (10, 1, 20), and (10, 5, 20) gives (10, 4, 20).
  return platform::MakeRgb(platform::GetRValue(shadowColour), green == 0 ? 1 : green - 1,
                           platform::GetBValue(shadowColour));
}

PointRecord ShadowLightDirection(int lightKind, const double angles[2], bool lightsFixed,
                                 const MatrixRecord& inverseView) {
  // Light kinds other than 0, 1 and 2 keep this +z direction.
  PointRecord light{0, 0, 1};
  if (lightKind == 0 || lightKind == 1) {
    MatrixRecord turn;
    MUtilIdentity(turn);
    // Both turns build up the same matrix, the Y turn first, before it is applied to the light.
    MUtilRotateY(turn, -angles[0], turn);
    MUtilRotateX(turn, -angles[1], turn);
    MUtilTransformVector(turn, light, light);
    if (!lightsFixed) MUtilTransformVector(inverseView, light, light);
  } else if (lightKind == 2) {
    light = {0, -1, 0};
  }
  OsUtilNormalize(light);
  return light;
}

void ShadowAxesAcross(const PointRecord& lightDir, PointRecord& u, PointRecord& v) {
  OsUtilCrossProduct(lightDir, PointRecord{1, 0, 0}, u);
  // When the light runs nearly along x, light × x has almost no length and could not be
  // normalized, so y is used instead.
  if (Dot(u, u) < 0.001) OsUtilCrossProduct(lightDir, PointRecord{0, 1, 0}, u);
  OsUtilNormalize(u);
  OsUtilCrossProduct(lightDir, u, v);
  OsUtilNormalize(v);
}

void ShadowCorners(const PointRecord& centre, const PointRecord& u, const PointRecord& v, PointRecord corners[4]) {
  // The signs walk the four corners in order around the rectangle, so the quadrilateral drawn from
  // them never crosses itself.
  const double su[4] = {-1, -1, 1, 1}, sv[4] = {-1, 1, 1, -1};
  for (int i = 0; i < 4; ++i)
    corners[i] = {centre.x + su[i] * u.x + sv[i] * v.x, centre.y + su[i] * u.y + sv[i] * v.y,
                  centre.z + su[i] * u.z + sv[i] * v.z};
}

bool NewShadowImage(platform::Image& image, platform::COLORREF key) {
  if (!image.Create(kShadowImageSize, kShadowImageSize, 32, true)) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  OsUtilFillImage(image, key, 255, nullptr);
  return true;
}

bool MakeShadowTextureFrom(platform::Image& painted, platform::COLORREF key, int blurRadius, RgbaImageRecord& out) {
  OsUtilKeyColorToAlpha(painted, key, nullptr);
  platform::Image blurred;
  if (!blurred.Create(painted.Width(), painted.Height(), 32, true)) {
    // The painted image is released on this path too.
    painted.Destroy();
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  const int blurResult = OsUtilBoxBlur(painted, blurred, blurRadius, nullptr);
  painted.Destroy();
  // A blur that fails is not recorded here.
  if (blurResult != 0) return false;
  return OsUtilImageToRgba(blurred, out, false) > 0;
}

void DrawShadowQuadOnPlane(const PointRecord corners[4], const PointRecord& lightDir, const PointRecord& n,
                           const PointRecord& q, const RgbaImageRecord& texture, const ShadowQuadStyle& style) {
  // With |n · light| under 0.01 the projected corners would land very far away or nowhere.
  if (std::fabs(Dot(n, lightDir)) < 0.01 || texture.pixels == nullptr) return;
  PointRecord onPlane[4];
  for (int i = 0; i < 4; ++i) {
    const PointRecord along{corners[i].x + lightDir.x, corners[i].y + lightDir.y, corners[i].z + lightDir.z};
    // Each corner moves along the light line through it onto the plane; a miss returns before any
    // GL state is touched.
    if (MUtilLinePlaneIntersect(corners[i], along, n, q, onPlane[i]) == -1) return;
  }

  // Blending, culling, texturing and the blend function go back to what
  // they were: the drawing after the shadows relies on the states the GL
  // layer remembers having set.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  // Colour material brings the current colour to white, then the material
  // takes over: white, with the shadow's opacity as its alpha.
  glEnable(GL_COLOR_MATERIAL);
  GlColor(1, 1, 1);
  glDisable(GL_COLOR_MATERIAL);
  GlSetCullMode(0);
  const float alpha = static_cast<float>(style.opacity);
  const float white[4] = {1, 1, 1, alpha}, black[4] = {0, 0, 0, alpha};
  GlSetMaterial(2, white, white, black, 0.0f, black);
  // The texture's own alpha shapes the shadow, so it is blended even when
  // the shadow is fully opaque.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  // A fresh texture name is used for each draw and deleted after the quad, so nothing stays bound
  // between shadows.
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const int filter = style.linearFilter ? 1 : 0;
  GlTexImage(texture.width, texture.height, 4, kGlFormatRgba, kGlTypeUnsignedByte, texture.pixels, 1, 1, filter,
             filter, 0, style.rawUpload);

  // Corner 0 (centre − u − v) takes texture coordinate (0, 1), so the texture's rows follow v and
  // its columns follow u.
  const GlVec2 tex[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  GlCorner quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = {ToGlVec(onPlane[i]), ToGlVec(n), tex[i]};
  GlBeginQuads();
  GlQuadTexturedCorners(quad);
  GlEnd();
  glDeleteTextures(1, &name);
  glPopAttrib();
}

}  // namespace engine
