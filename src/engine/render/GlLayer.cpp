/*
 * Wraps fixed-function OpenGL calls in small engine functions and keeps, per thread, a
 * GlLayerState holding what GL cannot cheaply report back: the recorded matrix mode, the
 * window-coordinate and wide-viewport flags, the last render state, XOR drawing and line width.
 * Every stateful call goes through CurrentLayerState, which throws that state away whenever the
 * current context binding differs from the one it was made for. The projection loaders leave
 * modelview current and clear the window-coordinate flag. GlPushWideViewport and GlPopWideViewport
 * must be called in pairs, since the push saves both matrices and the pop restores them.
 */
#include "engine/render/GlLayer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "engine/render/GlLayerState.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlLibrary.h"

namespace engine {
namespace {

// One copy per thread, tagged with the context binding it describes, so a thread switching
// contexts never reads another context's state.
thread_local GlLayerState layerState;

// 0 selects the front face, 1 the back face, and any other value both faces.
GLenum GlFaceOf(int face) {
  switch (face) {
    case 0:
      return GL_FRONT;
    case 1:
      return GL_BACK;
    default:
      return GL_FRONT_AND_BACK;
  }
}

void SetLightingAndLights(bool on) {
  if (on) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
  } else {
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
  }
}

// Cases 1 and 2 change only the polygon modes, so culling, depth test and lighting stay as the
// previous state left them. Unknown values change nothing, but GlSetRenderState still records
// them.
void ApplyRenderState(int state) {
  switch (state) {
    case 0:
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      glDisable(GL_CULL_FACE);
      glEnable(GL_DEPTH_TEST);
      SetLightingAndLights(true);
      break;
    case 1:
      glPolygonMode(GL_FRONT, GL_LINE);
      glPolygonMode(GL_BACK, GL_POINT);
      break;
    case 2:
      glPolygonMode(GL_FRONT, GL_POINT);
      glPolygonMode(GL_BACK, GL_LINE);
      break;
    case 3:
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      glDisable(GL_CULL_FACE);
      glDisable(GL_DEPTH_TEST);
      SetLightingAndLights(false);
      glDisable(GL_BLEND);
      break;
    case 4:
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LESS);
      glDisable(GL_LIGHTING);
      glDisable(GL_BLEND);
      break;
    case 5:
      glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      glDisable(GL_CULL_FACE);
      glEnable(GL_DEPTH_TEST);
      SetLightingAndLights(false);
      glDisable(GL_BLEND);
      break;
    default:
      break;
  }
}

// Ends through GlMatrixMode(0) rather than glMatrixMode, so the recorded mode stays in step with
// GL. Clearing windowCoords lets the next GlBeginWindowCoords set up its ortho projection again.
void LoadProjection(void (*load)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble), double left,
                    double right, double bottom, double top, double zNear, double zFar) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  load(left, right, bottom, top, zNear, zFar);
  GlMatrixMode(0);
  CurrentLayerState().windowCoords = false;
}

}  // namespace

GlLayerState& CurrentLayerState() {
  const std::uint64_t binding = platform::GlContext::CurrentBinding();
  // With binding 0 no context is current, so no GL query is made and the viewport limits keep
  // their reset values.
  if (layerState.binding != binding) {
    // Another context, or the same one bound again: nothing remembered
    // still holds.
    layerState = GlLayerState{};
    layerState.binding = binding;
    if (binding != 0) {
      GLint dims[2] = {0, 0};
      glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
      layerState.maxViewportWidth = dims[0];
      layerState.maxViewportHeight = dims[1];
    }
  }
  return layerState;
}

// ---- contexts --------------------------------------------------------------

std::unique_ptr<platform::GlContext> GlCreateContext(int width, int height, std::string* error, bool bind) {
  auto context = std::make_unique<platform::GlContext>();
  // `bind` chooses between Create and CreateUnbound. On failure the new context is destroyed and
  // null is returned.
  if (!(bind ? context->Create(width, height, error) : context->CreateUnbound(width, height, error))) return nullptr;
  if (bind) CurrentLayerState();  // reads the viewport limits of the new context
  return context;
}

bool GlCanDraw() { return platform::LoadOsMesa(); }

bool GlMakeCurrent(platform::GlContext& context) { return context.MakeCurrent(); }

void GlDeleteContext(std::unique_ptr<platform::GlContext>& context) { context.reset(); }

// ---- frame, matrices and viewport ------------------------------------------

void GlClear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void GlClearColor(float r, float g, float b) { glClearColor(r, g, b, 1.0f); }

void GlViewport(int x, int y, int width, int height) {
  // A zero or negative size is ignored and the previous viewport stays in force.
  if (width > 0 && height > 0) glViewport(x, y, width, height);
}

void GlGetViewport(int& x, int& y, int& width, int& height) {
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, v);
  x = v[0];
  y = v[1];
  width = v[2];
  height = v[3];
}

void GlGetMaxViewport(int& width, int& height) {
  GLint dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  width = dims[0];
  height = dims[1];
}

// Kinds 0 to 2 pick modelview, projection or texture. Any other kind keeps the recorded mode and
// issues it again, and nothing is issued while no mode has been recorded (0).
void GlMatrixMode(int kind) {
  GlLayerState& state = CurrentLayerState();
  switch (kind) {
    case 0:
      state.matrixMode = GL_MODELVIEW;
      break;
    case 1:
      state.matrixMode = GL_PROJECTION;
      break;
    case 2:
      state.matrixMode = GL_TEXTURE;
      break;
    default:
      break;
  }
  if (state.matrixMode != 0) glMatrixMode(state.matrixMode);
}

// The copy follows the recorded mode, not GL's. In texture mode `out` is left untouched.
void GlGetCurrentMatrix(double out[16]) {
  const unsigned mode = CurrentLayerState().matrixMode;
  if (mode == GL_MODELVIEW)
    glGetDoublev(GL_MODELVIEW_MATRIX, out);
  else if (mode == GL_PROJECTION)
    glGetDoublev(GL_PROJECTION_MATRIX, out);
}

// Switches GL to modelview without updating the recorded mode, so GlGetCurrentMatrix may
// afterwards still read the previously recorded matrix.
void GlMultModelview(const double m[16]) {
  glMatrixMode(GL_MODELVIEW);
  glMultMatrixd(m);
}

void GlFrustum(double left, double right, double bottom, double top, double zNear, double zFar) {
  LoadProjection(glFrustum, left, right, bottom, top, zNear, zFar);
}

void GlOrtho(double left, double right, double bottom, double top, double zNear, double zFar) {
  LoadProjection(glOrtho, left, right, bottom, top, zNear, zFar);
}

void GlLookAt(double eyeX, double eyeY, double eyeZ, double centreX, double centreY, double centreZ, double upX,
              double upY, double upZ) {
  GlMatrixMode(0);
  glLoadIdentity();
  gluLookAt(eyeX, eyeY, eyeZ, centreX, centreY, centreZ, upX, upY, upZ);
}

// Does nothing while the flag is already set, until a projection load clears it. For 640 by 480,
// the ortho spans 0..640 by 0..480, so one unit is one pixel with the origin at the bottom left.
void GlBeginWindowCoords(int width, int height) {
  GlLayerState& state = CurrentLayerState();
  if (state.windowCoords || width == 0 || height == 0) return;
  state.windowCoords = true;
  state.windowWidth = width;
  state.windowHeight = height;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The current size is recorded for the pop even when the push is abandoned. In that case
// wideViewport stays false, so the matching pop does nothing. With maximum dimensions of 4096 by
// 4096, the ortho spans -2048..2048 and the viewport starts at -2048,-2048, putting the window's
// centre at the origin.
void GlPushWideViewport() {
  GlLayerState& state = CurrentLayerState();
  GLint v[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, v);
  state.windowWidth = v[2];
  state.windowHeight = v[3];
  if ((v[2] & 0xFFFF) == 0 || (v[3] & 0xFFFF) == 0) return;
  state.wideViewport = true;
  const int w = state.maxViewportWidth, h = state.maxViewportHeight;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(-w / 2, w / 2, -h / 2, h / 2);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(-w / 2, -h / 2, w, h);
}

// Restores the viewport at 0,0 with the recorded size, not at the origin it had before the push.
void GlPopWideViewport() {
  GlLayerState& state = CurrentLayerState();
  if (!state.wideViewport) return;
  state.wideViewport = false;
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glViewport(0, 0, state.windowWidth, state.windowHeight);
}

// ---- render states ---------------------------------------------------------

void GlSetRenderState(int state) {
  // Asking for the same state again skips ApplyRenderState. States above 2 still have lighting
  // turned off, since other calls may have enabled it in between.
  GlLayerState& layer = CurrentLayerState();
  if (state != layer.renderState) {
    ApplyRenderState(state);
    layer.renderState = state;
  } else if (state > 2) {
    glDisable(GL_LIGHTING);
  }
}

void GlSetCullMode(int mode) {
  switch (mode) {
    case 0:
      glDisable(GL_CULL_FACE);
      break;
    case 1:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      break;
    case 2:
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT);
      break;
    default:
      break;
  }
}

// Fill mode and normal renormalisation are forced for every mode. Modes other than 0 and 1 leave
// the shade model unchanged.
void GlSetShadeModel(int mode) {
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_NORMALIZE);
  if (mode == 0)
    glShadeModel(GL_FLAT);
  else if (mode == 1)
    glShadeModel(GL_SMOOTH);
}

void GlSetLightingOnly(bool on) {
  if (on) glEnable(GL_LIGHTING);
  else glDisable(GL_LIGHTING);
}

// Turning lighting off also disables the depth test but leaves both lights enabled. Turning it on
// does not enable the depth test again.
void GlSetLighting(bool on) {
  if (on) {
    SetLightingAndLights(true);
  } else {
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
  }
}

void GlSetLight(int which, const float* ambient, const float* diffuse, const float* specular, const float* position,
                const float* spotDirection) {
  // Any `which` other than 0 selects light 1. Null parameters are skipped and keep their previous
  // GL values.
  const GLenum light = which == 0 ? GL_LIGHT0 : GL_LIGHT1;
  if (ambient) glLightfv(light, GL_AMBIENT, ambient);
  if (diffuse) glLightfv(light, GL_DIFFUSE, diffuse);
  if (specular) glLightfv(light, GL_SPECULAR, specular);
  if (position) glLightfv(light, GL_POSITION, position);
  if (spotDirection) glLightfv(light, GL_SPOT_DIRECTION, spotDirection);
}

void GlSetLightModel(const float ambient[4], int localViewer, int twoSided) {
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, localViewer);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided);
}

// An alpha below 1 enables alpha blending, but an opaque colour never disables it. The diffuse
// colour always goes to both faces.
void GlSetDiffuse(const float rgba[4]) {
  if (rgba[3] < 1.0f) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, rgba);
}

void GlSetMaterial(int face, const float* ambient, const float* diffuse, const float* specular, float shininess,
                   const float* emission) {
  const GLenum f = GlFaceOf(face);
  if (ambient) glMaterialfv(f, GL_AMBIENT, ambient);
  // Goes through GlSetDiffuse, so the diffuse colour reaches both faces whatever `face` is.
  if (diffuse) GlSetDiffuse(diffuse);
  if (specular) glMaterialfv(f, GL_SPECULAR, specular);
  glMaterialf(f, GL_SHININESS, shininess);
  if (emission) glMaterialfv(f, GL_EMISSION, emission);
}

// XOR mode draws in white with depth writes off, so drawing the same shape twice restores the
// pixels. Calling again with on still resets the colour to white.
void GlSetXorDrawing(bool on) {
  GlLayerState& state = CurrentLayerState();
  if (on != state.xorDrawing) {
    state.xorDrawing = on;
    if (on) {
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
      glDepthMask(GL_FALSE);
      glEnable(GL_COLOR_LOGIC_OP);
      glLogicOp(GL_XOR);
    } else {
      glDepthMask(GL_TRUE);
      glDisable(GL_COLOR_LOGIC_OP);
    }
  } else if (on) {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  }
}

void GlLineWidth(float width) {
  GlLayerState& state = CurrentLayerState();
  // Widths below 1 are raised to 1 before being recorded.
  state.lineWidth = width < 1.0f ? 1.0f : width;
  // GL draws up to its widest; wider ones become polygons, and the lines
  // GL still draws (none of ours) meet its widest.
  const float drawn = GlLinesAreWide() ? state.widestLine : state.lineWidth;
  GlNoteLineWidth(drawn);
  glLineWidth(drawn);
}

void GlPointSize(float size) { glPointSize(size); }

void GlEnableTexture2D(bool on) {
  GlNoteTextureSwitch(on);
  if (on)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}

void GlPixelZoom(float x, float y) { glPixelZoom(x, y); }

}  // namespace engine
