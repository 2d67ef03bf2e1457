/*
 * Carries out the engine's renderer calls on a view's OpenGL context, mostly by handing each one
 * straight to the GL layer. SetMaterial keeps a table pairing each material with the texture name
 * its upload returned, and LookupTexture and DeleteTextures read and clear that table. RenderTiles
 * draws the scene once per tile of an n by n grid and either copies each tile's pixels into the
 * view's output picture, shrunk by the sampling factor, or passes them to the view's tile sink.
 * Between BeginBatch and EndBatch, triangles, quads and lines go into a GlDrawBatch in the colour
 * SetColor stored, and GL's current colour is set only when the batch ends.
 */
#include "view/QImpGL.h"

#include <GL/gl.h>

#include <algorithm>

#include "engine/core/CrPrefs.h"
#include "engine/core/EngRuntime.h"
#include "engine/mesh/MShader.h"
#include "engine/render/GlLayer.h"
#include "platform/drawing/Blit.h"
#include "platform/gl/GlContext.h"
#include "view/QView.h"

namespace view {
namespace {

using engine::GlCorner;
using engine::GlVec3;

// Reads three floats, so p must point to at least three.
GlVec3 Vec(const float* p) { return {p[0], p[1], p[2]}; }

// A null t gives the corner texture coordinate (0, 0), as the untextured draws need.
GlCorner Corner(const float* p, const float* n, const float* t = nullptr) {
  return {Vec(p), Vec(n), t ? engine::GlVec2{t[0], t[1]} : engine::GlVec2{0.0f, 0.0f}};
}

void Vertex(const float* p) { glVertex3f(p[0], p[1], p[2]); }

// False when there are no preferences, so LookupTexture then gives 0 for every material.
bool NamedTextures() {
  const engine::CrPrefs* prefs = engine::EngContext().prefs;
  return prefs != nullptr && prefs->namedTextures != 0;
}

}  // namespace

QView* AsView(engine::QView* view) { return dynamic_cast<QView*>(view); }

void QImpGL::SetCullMode(int mode) { engine::GlSetCullMode(mode); }

void QImpGL::SetMaterial(engine::MShader* material, engine::MShader* previous, bool textured, engine::MShader*) {
  if (material == nullptr) return;
  // The specular colour material goes back to white before the material's
  // own values are set.
  glColorMaterial(GL_FRONT_AND_BACK, GL_SPECULAR);
  glEnable(GL_COLOR_MATERIAL);
  engine::GlColor(1.0f, 1.0f, 1.0f);
  glDisable(GL_COLOR_MATERIAL);

  float diffuse[4] = {static_cast<float>(material->diffuseColor.x), static_cast<float>(material->diffuseColor.y),
                      static_cast<float>(material->diffuseColor.z), static_cast<float>(material->opacity)};
  const float s = static_cast<float>(material->specular);
  float specular[4] = {s, s, s, 1.0f};
  const float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // With a previous material and texture mode 0 the texture is never uploaded again, even if its
  // pixels differ.
  const bool textureChanged =
      previous == nullptr ||
      (engine::EngContext().textureMode != 0 && material->texture.pixels != previous->texture.pixels);
  if (textured && textureChanged) {
    // Only materials that are not sphere-mapped get white diffuse and specular colour, and alpha
    // keeps its opacity.
    if (material->sphereMap == 0) {
      diffuse[0] = diffuse[1] = diffuse[2] = 1.0f;
      specular[0] = specular[1] = specular[2] = 1.0f;
    }
    // The name looked up (0 when there is none) goes to UploadTexture, and a different name coming
    // back is appended to the table.
    const unsigned recorded = LookupTexture(material);
    const int inUse = material->UploadTexture(static_cast<int>(recorded));
    if (static_cast<unsigned>(inUse) != recorded) RecordTexture(material, static_cast<unsigned>(inUse));
  }
  engine::GlSetMaterial(2, diffuse, diffuse, specular, 50.0f * s, emission);
  // Without a texture, 2D texturing is switched off after the material is set.
  if (!textured) engine::GlEnableTexture2D(false);
}

bool QImpGL::CreateContext(engine::QView* view, int, platform::Dc*) {
  QView* v = AsView(view);
  if (v == nullptr) return false;
  // The old context goes first, so a failed creation leaves the view with no context at all.
  v->DestroyContext();
  // A view's first context holds its place until its first render makes
  // one of the render's size. Left unbound, it does not make the driver
  // remake its buffers at this size and again at the render's for every
  // figure a page reads between its drawings.
  return v->CreateOffscreenContext(v->GetRequestedRect(), false) && v->HasContext();
}

void QImpGL::MakeCurrent(engine::QView* view, platform::Dc*, bool current) {
  QView* v = AsView(view);
  // Fatal even when only releasing, so a view must have a context before either call.
  ENG_FATAL_IF(v == nullptr || !v->HasContext());
  if (current)
    engine::GlMakeCurrent(*v->GetContext());
  else
    platform::GlContext::ReleaseCurrent();
}

void QImpGL::GetMaxViewport(int* width, int* height) {
  int w = 0, h = 0;
  engine::GlGetMaxViewport(w, h);
  // Null out-pointers are skipped, so a caller can ask for one value only.
  if (width) *width = w;
  if (height) *height = h;
}

void QImpGL::SetPolygonOffset(bool on) {
  if (on) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Faces go back by their slope per pixel: in an export drawn to a
    // larger scale the same slope spreads over more pixels, and faces go
    // back as far as the page's own picture puts them, behind lines grown
    // as wide.
    glPolygonOffset(static_cast<float>(std::max(engine::EngContext().outputScale, 1.0)), 1.0f);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
}

// Each edge of dst that passes the picture moves src's matching edge by the same amount, so tile
// and place must be the same size. Example: tile 0..256, place 768..1024, render width 1000 gives
// dst right 1000 and src right 232.
bool QImpGL::CutTile(const platform::RECT& tile, const platform::RECT& place, int renderWidth, int renderHeight,
                     platform::RECT& src, platform::RECT& dst) {
  src = tile;
  dst = place;
  // The last column and the top row of tiles reach past the picture: cut
  // source and destination alike.
  if (dst.right > renderWidth) {
    src.right -= dst.right - renderWidth;
    dst.right = renderWidth;
  }
  if (dst.bottom > renderHeight) {
    src.bottom -= dst.bottom - renderHeight;
    dst.bottom = renderHeight;
  }
  if (dst.top < 0) {
    src.top -= dst.top;
    dst.top = 0;
  }
  if (dst.left < 0) {
    src.left -= dst.left;
    dst.left = 0;
  }
  return src.right > src.left && src.bottom > src.top;
}

void QImpGL::CopyTile(const platform::RECT& tile, const platform::RECT& place, int divisor,
                      platform::Image& tileSurface, platform::Image& output) {
  // A divisor of 0 or less counts as 1.
  const int d = divisor > 0 ? divisor : 1;
  platform::RECT src, dst;
  if (!CutTile(tile, place, output.Width() * d, output.Height() * d, src, dst)) return;
  // Integer division can make a thin strip vanish: with d 2, dst 0..1 scales to 0..0 and nothing
  // is copied.
  const platform::RECT scaled{dst.left / d, dst.top / d, dst.right / d, dst.bottom / d};
  if (scaled.right <= scaled.left || scaled.bottom <= scaled.top) return;
  platform::StretchBits(output, scaled, tileSurface, src, platform::StretchMode::kHalftone);
}

void QImpGL::RenderTiles(engine::MObject* scene, engine::QView* engineView) {
  QView* view = AsView(engineView);
  if (view == nullptr) return;
  platform::Image* output = const_cast<platform::Image*>(view->GetOutputBitmap());
  const QView::TileSink& sink = view->GetTileSink();
  // The sink is used only when there is no output picture, so a picture always wins over a sink.
  const bool toSink = output == nullptr && sink && view->IsTiled();
  // With neither a picture nor a tiled sink, the scene is drawn once and no tiles are made.
  if (output == nullptr && !toSink) {
    view->DrawScene(scene, 0, 0, false, true);
    return;
  }
  const platform::RECT tileRect = view->GetTileRect();
  const int w = tileRect.right - tileRect.left, h = tileRect.bottom - tileRect.top;
  const int n = view->GetTileCount();
  const int divisor = view->GetSamplingFactor();
  const int d = divisor > 0 ? divisor : 1;
  const platform::RECT outputRect = toSink ? view->GetTargetRect() : platform::RECT{0, 0, output->Width(), output->Height()};
  // The render size is the output size times the sampling factor: a 500 by 400 output at factor 2
  // renders at 1000 by 800.
  const int renderWidth = outputRect.Width() * d, renderHeight = outputRect.Height() * d;
  // i walks the columns from the left and j the rows from the bottom.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      view->InvalidateMatrices();
      view->DrawScene(scene, 0, 0, false, false);
      view->UpdateGridScreenRect(scene);

      engine::GlBeginWindowCoords(w, h);
      engine::GlSetRenderState(engine::kDrawLinesOnTop);
      engine::GlSetXorDrawing(false);
      engine::GlLineWidth(1.0f);
      engine::GlClear();

      // Row 0 is the picture's bottom row of tiles: its top edge lies one
      // tile above the picture's bottom, whatever the last row's overshoot.
      view->InvalidateMatrices();
      // With render height 800 and tile height 256, row 0 spans 544..800 and row 3 spans -224..32,
      // whose part above 0 CutTile cuts off.
      const platform::RECT place{tileRect.left + i * w, renderHeight - (j + 1) * h, tileRect.right + i * w,
                                 renderHeight - j * h};
      view->DrawBackgroundPicture(place, scene);
      // glFinish waits until the background has been drawn before the viewport changes and the
      // tile's scene goes over it.
      glFinish();

      view->SetViewport(outputRect, true);
      view->DrawScene(scene, i, j, true, true);
      // A hard failure ends the loop at once, leaving the output partly filled and skipping the
      // closing draw.
      if (engine::EngContext().failState == engine::kEngFailFailed) return;
      view->FinishRendering();
      platform::RECT from, to;
      // The sink gets the whole tile surface with rectangles in render-size units, not divided by
      // the factor as CopyTile divides them.
      if (!toSink)
        CopyTile(tileRect, place, divisor, view->GetContext()->Pixels(), *output);
      else if (CutTile(tileRect, place, renderWidth, renderHeight, from, to))
        sink(view->GetContext()->Pixels(), from, to);
    }
  }
  // After the last tile, matrices are rebuilt and one more untiled pass is drawn.
  view->InvalidateMatrices();
  view->DrawScene(scene, 0, 0, false, false);
}

// Draws two unlit flat triangles with legs of 100 units: red in the z = 0 plane, blue in the x = 0
// plane. Lighting stays off and the shade model stays flat afterwards.
void QImpGL::DrawAxes(int) {
  engine::GlSetShadeModel(engine::kShadeFlat);
  glDisable(GL_LIGHTING);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  // With colour material on, each GlColorVec also sets the ambient and diffuse material.
  glEnable(GL_COLOR_MATERIAL);
  auto triangle = [](const float colour[3], const float normal[3], const float corners[3][3]) {
    engine::GlColorVec(colour);
    glBegin(GL_TRIANGLES);
    glNormal3fv(normal);
    for (int i = 0; i < 3; ++i) Vertex(corners[i]);
    glEnd();
  };
  const float red[3] = {1.0f, 0.1f, 0.1f}, redNormal[3] = {0, 0, 1};
  const float redCorners[3][3] = {{50, 50, 0}, {50, -50, 0}, {-50, -50, 0}};
  const float blue[3] = {0.1f, 0.1f, 1.0f}, blueNormal[3] = {1, 0, 0};
  const float blueCorners[3][3] = {{0, 50, 50}, {0, -50, 50}, {0, -50, -50}};
  triangle(red, redNormal, redCorners);
  triangle(blue, blueNormal, blueCorners);
  glDisable(GL_COLOR_MATERIAL);
}

void QImpGL::LookAt(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy,
                    double uz) {
  engine::GlLookAt(ex, ey, ez, cx, cy, cz, ux, uy, uz);
}

void QImpGL::Frustum(double l, double r, double b, double t, double n, double f) { engine::GlFrustum(l, r, b, t, n, f); }

void QImpGL::Ortho(double l, double r, double b, double t, double n, double f) { engine::GlOrtho(l, r, b, t, n, f); }

void QImpGL::SetViewport(int x, int y, int width, int height) { engine::GlViewport(x, y, width, height); }

void QImpGL::EnableLighting(bool on) { engine::GlSetLighting(on); }

void QImpGL::SetLightModel(const float* ambient, float localViewer, float twoSided) {
  // The ambient alpha is always 1, and the two float flags are cut to int, so 0.5 counts as 0.
  const float rgba[4] = {ambient[0], ambient[1], ambient[2], 1.0f};
  engine::GlSetLightModel(rgba, static_cast<int>(localViewer), static_cast<int>(twoSided));
}

void QImpGL::SetLight(int light, const float* ambient, const float* diffuse, const float* specular,
                      const float* position, const float* spotDirection) {
  engine::GlSetLight(light, ambient, diffuse, specular, position, spotDirection);
}

void QImpGL::GetViewport(int* x, int* y, int* width, int* height) {
  // Zeros go out if the layer leaves a value unset, and null pointers are skipped.
  int vx = 0, vy = 0, vw = 0, vh = 0;
  engine::GlGetViewport(vx, vy, vw, vh);
  if (x) *x = vx;
  if (y) *y = vy;
  if (width) *width = vw;
  if (height) *height = vh;
}

void QImpGL::SetDrawingMode(int mode) { engine::GlSetRenderState(mode); }

void QImpGL::SetClearColor(const float* rgb) { engine::GlClearColor(rgb[0], rgb[1], rgb[2]); }

void QImpGL::MultMatrix(const double* m) { engine::GlMultModelview(m); }

void QImpGL::SetMatrixMode(int mode) { engine::GlMatrixMode(mode); }

void QImpGL::GetMatrices(double* out) { engine::GlGetCurrentMatrix(out); }

void QImpGL::SetShadeModel(int model) { engine::GlSetShadeModel(model); }

void QImpGL::EnableTexture(bool on) { engine::GlEnableTexture2D(on); }

void QImpGL::DrawTriangleNormals(const float* p0, const float* n0, const float* p1, const float* n1, const float* p2,
                                 const float* n2) {
  const GlCorner corners[3] = {Corner(p0, n0), Corner(p1, n1), Corner(p2, n2)};
  engine::GlTriangleNormals(corners);
}

void QImpGL::DrawTriangleTextured(const float* p0, const float* n0, const float* t0, const float* p1,
                                  const float* n1, const float* t1, const float* p2, const float* n2,
                                  const float* t2) {
  const GlCorner corners[3] = {Corner(p0, n0, t0), Corner(p1, n1, t1), Corner(p2, n2, t2)};
  engine::GlTriangleTextured(corners);
}

void QImpGL::PushMatrix() { glPushMatrix(); }

void QImpGL::PopMatrix() { glPopMatrix(); }

void QImpGL::LightingOn() { glEnable(GL_LIGHTING); }

void QImpGL::LightingOff() { glDisable(GL_LIGHTING); }

void QImpGL::DrawQuadNormals(const float* p0, const float* n0, const float* p1, const float* n1, const float* p2,
                             const float* n2, const float* p3, const float* n3) {
  // Each corner's normal is given before its vertex, so every vertex takes its own normal.
  glBegin(GL_QUADS);
  const float* points[4] = {p0, p1, p2, p3};
  const float* normals[4] = {n0, n1, n2, n3};
  for (int i = 0; i < 4; ++i) {
    glNormal3f(normals[i][0], normals[i][1], normals[i][2]);
    Vertex(points[i]);
  }
  glEnd();
}

void QImpGL::DrawQuadTextured(const float* p0, const float* n0, const float* t0, const float* p1, const float* n1,
                              const float* t1, const float* p2, const float* n2, const float* t2, const float* p3,
                              const float* n3, const float* t3) {
  const GlCorner corners[4] = {Corner(p0, n0, t0), Corner(p1, n1, t1), Corner(p2, n2, t2), Corner(p3, n3, t3)};
  engine::GlBeginQuads();
  engine::GlQuadTexturedCorners(corners);
  engine::GlEnd();
}

void QImpGL::SetLineWidth(float width) {
  // Gathered lines are drawn at the width they were given under (GL's:
  // below 1 is 1).
  const float drawn = width < 1.0f ? 1.0f : width;
  // A batch is flushed only when the clamped width changes, so lines gathered so far keep the
  // width they were given. Going from 1 to 0.5 clamps to 1 and does not flush.
  if (batch_ && drawn != batchLineWidth_) engine::GlFlushBatch();
  engine::GlLineWidth(width);
  batchLineWidth_ = drawn;
}

void QImpGL::SetColor(float r, float g, float b) {
  // Outside a batch the colour goes straight to GL. Inside one it is only stored, with alpha 1,
  // and colours the batched primitives that follow.
  if (!batch_) {
    engine::GlColor(r, g, b);
    return;
  }
  batchColour_[0] = r;
  batchColour_[1] = g;
  batchColour_[2] = b;
  batchColour_[3] = 1.0f;
  batchColourSet_ = true;
}

void QImpGL::BeginBatch() {
  // Nested calls are not counted: the first EndBatch closes the batch.
  if (batch_) return;
  // A primitive before any SetColor takes the colour current now.
  glGetFloatv(GL_CURRENT_COLOR, batchColour_);
  glGetFloatv(GL_LINE_WIDTH, &batchLineWidth_);
  batch_.emplace();
  batchColourSet_ = false;
}

void QImpGL::EndBatch() {
  if (!batch_) return;
  batch_.reset();
  // GL's colour is set to the last SetColor value only if one was given during the batch.
  // Otherwise GL keeps the colour read when the batch began.
  if (batchColourSet_) engine::GlColorVec(batchColour_);
}

void QImpGL::DrawTriangle(const float* p0, const float* p1, const float* p2) {
  if (batch_) {
    const GlVec3 corners[3] = {Vec(p0), Vec(p1), Vec(p2)};
    engine::GlColouredTriangle(corners, batchColour_);
    return;
  }
  // Outside a batch the triangle takes GL's current colour.
  glBegin(GL_POLYGON);
  Vertex(p0);
  Vertex(p1);
  Vertex(p2);
  glEnd();
}

void QImpGL::DrawQuad(const float* p0, const float* p1, const float* p2, const float* p3) {
  // Gathered as quads (GL cuts an array's quads as it cuts those given
  // one by one), in the colour set for them.
  if (batch_) {
    const GlVec3 corners[4] = {Vec(p0), Vec(p1), Vec(p2), Vec(p3)};
    engine::GlColouredQuad(corners, batchColour_);
    return;
  }
  glBegin(GL_QUADS);
  Vertex(p0);
  Vertex(p1);
  Vertex(p2);
  Vertex(p3);
  glEnd();
}

void QImpGL::DrawLine(const float* p0, const float* p1) {
  if (batch_) {
    engine::GlColouredLine(Vec(p0), Vec(p1), batchColour_);
    return;
  }
  engine::GlLine(Vec(p0), Vec(p1));
}

void QImpGL::DrawLineStrip(int n, const float* points) {
  // The strip never goes into a batch. It needs n points of three floats each, copied before
  // drawing.
  if (n <= 0 || points == nullptr) return;
  std::vector<GlVec3> strip(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) strip[static_cast<std::size_t>(i)] = Vec(points + 3 * i);
  engine::GlPolyline(n, strip.data());
}

void QImpGL::SetPointSize(float size) { engine::GlPointSize(size); }

void QImpGL::DrawPoint(float x, float y, float z) { engine::GlPoint(x, y, z); }

bool QImpGL::ProjectWidthScale(const engine::MatrixRecord* projection, const double* segment,
                               const engine::PointRecord* offsetDirection, double* scales,
                               engine::PointRecord* screenDirection, engine::QView* view) {
  // Without a view the tile count is 0.
  const int tiles = view != nullptr ? view->GetTileCount() : 0;
  return engine::QImpProjectWidthScale(*projection, segment, *offsetDirection, scales, *screenDirection, tiles);
}

void QImpGL::BeginDisplayList(engine::QView* engineView) {
  QView* view = AsView(engineView);
  if (view == nullptr) return;
  // The view's old list is deleted first. Every GL call after glNewList is compiled into the new
  // list until EndDisplayList.
  DeleteDisplayList(view);
  const unsigned list = glGenLists(1);
  view->SetDisplayList(list);
  glNewList(list, GL_COMPILE);
}

void QImpGL::EndDisplayList() { glEndList(); }

void QImpGL::CallDisplayList(engine::QView* engineView) {
  if (QView* view = AsView(engineView)) glCallList(view->GetDisplayList());
}

void QImpGL::DeleteDisplayList(engine::QView* engineView) {
  QView* view = AsView(engineView);
  // Without a current context nothing is deleted and the view keeps its recorded name.
  if (view == nullptr || !platform::GlContext::AnyCurrent()) return;
  if (glIsList(view->GetDisplayList())) glDeleteLists(view->GetDisplayList(), 1);
  // The name may be given to another view's list next.
  view->SetDisplayList(0);
}

bool QImpGL::IsDisplayListMissing(engine::QView* engineView) {
  QView* view = AsView(engineView);
  // Also missing when the recorded name is 0 or is not a list in the current context.
  return view == nullptr || !platform::GlContext::AnyCurrent() || !glIsList(view->GetDisplayList());
}

void QImpGL::Finish() { glFinish(); }

void QImpGL::DeleteTextures() {
  // Texture objects are deleted only under a current context, but the table is cleared either way.
  if (platform::GlContext::AnyCurrent()) {
    for (const BindTexInfo& entry : textures_) {
      const GLuint name = entry.name;
      if (glIsTexture(name)) glDeleteTextures(1, &name);
    }
  }
  textures_.clear();
}

unsigned QImpGL::LookupTexture(const engine::MShader* material) const {
  if (!NamedTextures()) return 0;
  // The search is linear and gives the first entry recorded for the material.
  for (const BindTexInfo& entry : textures_)
    if (entry.material == material) return entry.name;
  return 0;
}

// Appends without checking, so a material can hold more than one entry.
void QImpGL::RecordTexture(const engine::MShader* material, unsigned name) { textures_.push_back({material, name}); }

}  // namespace view
