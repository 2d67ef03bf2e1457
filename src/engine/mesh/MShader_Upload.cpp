#include <GL/gl.h>
#include <GL/glu.h>

#include "engine/core/CrPrefs.h"
#include "engine/core/EngRuntime.h"
#include "engine/mesh/MShader.h"
#include "engine/render/GlLayer.h"
#include "engine/render/OsUtilGl.h"
#include "platform/process/Hooks.h"

namespace engine {
namespace {

void SphereMapCoordinates(bool on) {
  if (on) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  } else {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
}

void SetFilters(GLint magnification, GLint minification) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnification);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minification);
}

// The pixels into the bound texture: a sphere map with all its mipmap
// levels, repeated, linear and modulating; any other texture as one level,
// bytes as they are (any leftover pixel-transfer scaling reset), repeated,
// with the chosen filter.
void SendPixels(const RgbaImageRecord& image, bool sphereMap, bool linear) {
  if (sphereMap) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    SetFilters(GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return;
  }
  GlTexImage(image.width, image.height, 4, kGlFormatRgba, kGlTypeUnsignedByte, image.pixels, 1, 1, linear ? 1 : 0,
             linear ? 1 : 0, -1, false);
}

}  // namespace

int MShader::UploadTexture(int existingName) {
  const CrPrefs* prefs = EngContext().prefs;
  const bool named = prefs != nullptr && prefs->namedTextures != 0;
  const bool linear = EngContext().textureMode == 2;
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  auto name = static_cast<GLuint>(existingName);

  if (existingName != 0 && named) {
    if (!glIsTexture(name)) {
      platform::Beep();
      return existingName;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    if (sphereMap) {
      SetFilters(GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
      SphereMapCoordinates(true);
      return existingName;
    }
    SetFilters(filter, filter);
  } else {
    if (texture.pixels == nullptr) return 0;
    glEnable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    name = 0;
    if (named) {
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
    }
    // GL gets a copy fitted to the sides it takes; the material keeps its
    // texture as it was read or set, so that what a save writes never
    // depends on what was drawn. When memory runs out for the copy (or GL
    // cannot scale the picture) it goes up as it is: the frame is whole,
    // and nothing is lost.
    RgbaImageRecord fitted;
    OsUtilFitTextureCopy(texture, EngTextureSizeLimit(), fitted);
    SendPixels(fitted.pixels != nullptr ? fitted : texture, sphereMap != 0, linear);
    OsUtilFreeImage(fitted);
    if (sphereMap) {
      SphereMapCoordinates(true);
      return static_cast<int>(name);
    }
  }
  SphereMapCoordinates(false);
  return static_cast<int>(name);
}

}  // namespace engine
