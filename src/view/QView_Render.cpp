// QView: construction, the off-screen context, output pictures and tiles,
// frames and the drawing pass, lights and the background colour.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include "engine/core/CrPrefs.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MObject.h"
#include "engine/core/QFile.h"
#include "engine/mesh/MShader.h"
#include "engine/render/GlLayer.h"
#include "platform/gl/GlContext.h"
#include "view/QImpGL.h"
#include "view/QView.h"


namespace view {
namespace {

using engine::MatrixRecord;
using engine::PointRecord;

using engine::failure::Failed;

// Sets up a QView with its renderer and GL context. It builds an off-screen context or tiled
// output, draws each frame, and applies lights and the background colour. CreateRenderTarget and
// SetupTiles use TileCounts to split oversized or supersampled output into equal tiles no larger
// than maxViewport_. Each frame, RenderFrame publishes line scales to the engine context before
// the renderer draws the tiles. The first DrawScene call of a frame, marked by framePrepared_,
// takes the depth unit, builds the projection and applies the lights; every call then sets the
// view matrix and draws the scene. Allocation failures are recorded through the engine's failure
// state, and Failed() checks it to stop the steps that follow.
void RecordOutOfMemory() {
  engine::EngRecordFailure(engine::kEngReasonOutOfMemory);
  engine::EngReleaseReserveIfOutOfMemory();
}

int NowMilliseconds() {
  using namespace std::chrono;
  return static_cast<int>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

QView::QView(const platform::RECT& rect, int rendererMode) : QView(rect, std::make_unique<QImpGL>()) {
  // Only renderer mode 0 is accepted; any other value is a fatal error.
  ENG_FATAL_IF(rendererMode != 0);
}

QView::QView(const platform::RECT& rect, std::unique_ptr<QImpGL> renderer) {
  SetUp(rect, std::move(renderer));
  if (!renderer_->CreateContext(this, 0, nullptr)) return;
  // The first context is not bound (QImpGL::CreateContext): the limits are
  // those the thread's context read when it was first bound.
  if (context_) {
    const platform::SIZE limits = context_->MaxViewportDims();
    SetMaxViewport(limits.cx, limits.cy);
  }
  depthUnit_ = kDefaultDepthUnit;
  MakeCurrent(false);
}

// No GL context is created here, so only non-drawing use works until a context is made.
QView::QView(const platform::RECT& rect, WithoutContext) {
  SetUp(rect, std::make_unique<QImpGL>());
  depthUnit_ = kDefaultDepthUnit;
}

void QView::SetUp(const platform::RECT& rect, std::unique_ptr<QImpGL> renderer) {
  renderer_ = std::move(renderer);
  SetViewPreset(0);
  overrideShader_.reset(new engine::MShader());
  GetDefaultLights(lights_);
  requestedRect_ = rect;
}

QView::~QView() {
  // The cache is cleared first because display lists can only be deleted while the context still
  // exists.
  InvalidateCache();
  DestroyContext();
}

engine::QImp* QView::GetRenderer() { return renderer_.get(); }

void QView::GetLights(double angles[2][2], bool& fixedInScene) const {
  for (int i = 0; i < 2; ++i) {
    angles[i][0] = lights_.firstAngles[i];
    angles[i][1] = lights_.secondAngles[i];
  }
  fixedInScene = lights_.sceneFixed != 0;
}

void QView::DrawDot(const PointRecord& point, double size, const int colour[3], double unit) {
  // The point size is multiplied by the sampling factor so dots keep their on-screen size in
  // supersampled output. Colours are divided by unit: markers store 0–255 and use unit 255, while
  // point colours are used as stored with unit 1.
  renderer_->SetPointSize(static_cast<float>(size * (samplingFactor_ != 0 ? samplingFactor_ : 1)));
  renderer_->SetColor(static_cast<float>(colour[0] / unit), static_cast<float>(colour[1] / unit),
                      static_cast<float>(colour[2] / unit));
  renderer_->DrawPoint(static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z));
}

void QView::DrawMarkerPoint(const PointRecord& point, double size) {
  DrawDot(point, size == 0.0 ? markerSize_ : size, markerColour_, 255.0);
}

void QView::SetMarkerColor(double r, double g, double b) {
  // Values are truncated, not rounded: 0.5 gives 127, which is drawn as 127/255 ≈ 0.498.
  markerColour_[0] = static_cast<int>(r * 255);
  markerColour_[1] = static_cast<int>(g * 255);
  markerColour_[2] = static_cast<int>(b * 255);
}

void QView::GetMarkerColor(double out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = markerColour_[i] / 255.0;
}

void QView::DrawPoint(const PointRecord& point) { DrawDot(point, pointSize_, pointColour_, 1.0); }

void QView::SetPointColor(double r, double g, double b) {
  pointColour_[0] = static_cast<int>(r);
  pointColour_[1] = static_cast<int>(g);
  pointColour_[2] = static_cast<int>(b);
}

void QView::AddOverlayLine3(engine::MObject* object, void* face, void* element, double depth) {
  const engine::CrPrefs* prefs = engine::EngContext().prefs;
  // The mirror pass of the current preferences is captured with each entry, or 0 when there are no
  // preferences.
  const int mirrored = prefs != nullptr ? prefs->mirrorPass : 0;
  try {
    deferred_.push_back(DeferredEntry{object, face, element, depth, mirrored});
  } catch (const std::bad_alloc&) {
    RecordOutOfMemory();
  }
}

bool QView::AddDeferredFace(engine::MObject* object, engine::MFace* face, const void* patch, double value) {
  AddOverlayLine3(object, face, const_cast<void*>(patch), value);
  // This checks the global failure state, so it also returns false after a failure recorded
  // earlier.
  return engine::EngContext().failState != engine::kEngFailFailed;
}

void QView::ClearOverlayLines3(bool force) {
  // Unless forced, the list is kept whenever the renderer keeps its overlay lines.
  if (!force && renderer_->KeepsOverlayLines()) return;
  deferred_.clear();
}

bool QView::AllocReadbackImage(int width, int height) {
  // A negative width returns success without freeing the current buffers.
  if (width < 0) return true;  // starts empty, nothing to free
  FreeReadbackImage();
  try {
    // The size is computed in size_t so that width × height × 4 cannot overflow int.
    readbackBytes_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  } catch (const std::bad_alloc&) {
    FreeReadbackImage();
    return false;
  }
  if (!readbackImage_.Create(width, height, 32, false)) {
    FreeReadbackImage();
    return false;
  }
  return true;
}

void QView::FreeReadbackImage() {
  // Swapping with an empty vector releases the capacity as well as the contents.
  std::vector<std::uint8_t>().swap(readbackBytes_);
  readbackImage_.Destroy();
}

// ---- contexts -------------------------------------------------------------------

bool QView::CreateOffscreenContext(const platform::RECT& rect, bool bind) {
  DestroyContext();
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // Empty or inverted rectangles still get a 40×40 context.
  if (width < 1) width = 40;
  if (height < 1) height = 40;
  context_ = engine::GlCreateContext(width, height, nullptr, bind);
  if (!context_) {
    // Without the library that draws GL the view stays without a context,
    // as a read-only view does: no memory ran out, and the program tells
    // the user why once.
    if (engine::GlCanDraw()) RecordOutOfMemory();
    return false;
  }
  if (bind) MakeCurrent(true);
  return true;
}

void QView::DestroyContext() {
  // Texture objects and the display list live in the context the surfaces
  // share, not in this view's surface. The surface is bound to delete them
  // only when there are some: binding it for nothing makes the driver
  // change its buffers to the surface's size and back (a new figure's
  // first surface is small) and fill new ones at the next render.
  const bool holdsNames = renderer_->TextureCount() > 0 || GetDisplayList() != 0;
  if (context_ && holdsNames && context_->MakeCurrent()) {
    renderer_->DeleteTextures();
    renderer_->DeleteDisplayList(this);
  }
  // Whatever context is current on the thread is released before this view's context is destroyed.
  if (context_ && platform::GlContext::AnyCurrent()) platform::GlContext::ReleaseCurrent();
  context_.reset();
}

void QView::MakeCurrent(bool current) { renderer_->MakeCurrent(this, nullptr, current); }

void QView::FinishRendering() {
  renderer_->Finish();
  if (context_) context_->Finish();
}

bool QView::HasContext() const { return context_ && context_->IsValid(); }

const platform::Image* QView::GetFramePicture() const { return const_cast<QView*>(this)->GetFramePicture(); }

platform::Image* QView::GetFramePicture() {
  if (!outputBitmap_.IsNull()) return &outputBitmap_;
  // Tiled output reads from the assembled bitmap; otherwise it reads the context's pixels, or null
  // when there is no context.
  return context_ ? &context_->Pixels() : nullptr;
}

void QView::GetMaxViewport(int& width, int& height) const {
  width = maxViewport_[0];
  height = maxViewport_[1];
}

void QView::SetMaxViewport(int width, int height) {
  // Non-positive sizes are ignored, so the limits stay usable as divisors in TileCounts.
  if (width > 0 && height > 0) {
    maxViewport_[0] = width;
    maxViewport_[1] = height;
  }
}

// ---- output and tiles ----------------------------------------------------------

void QView::TileCounts(const platform::RECT& rect, bool forceTiles, int& n, int& tileWidth, int& tileHeight) const {
  // The output is split into n×n equal tiles. Take a 3000×2000 rect with sampling factor 2 and a
  // 4096×4096 limit. The sampled size is 6000×4000, so columns = 2 and rows = 1, giving n = 2.
  // Tiles are then 3000×2000 sampled pixels. Because of the +1, an exact fit such as 4096 still
  // gives 2.
  const int factor = samplingFactor_;
  long long w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  n = 1;
  tileWidth = static_cast<int>(w);
  tileHeight = static_cast<int>(h);
  if (factor != 0) {
    w *= factor;
    h *= factor;
  }
  // A single tile is used only without sampling, without forced tiles, and when the rect fits
  // within the viewport limits.
  if (factor == 0 && !forceTiles && w <= maxViewport_[0] && h <= maxViewport_[1]) return;
  const long long columns = w / maxViewport_[0] + 1, rows = h / maxViewport_[1] + 1;
  n = static_cast<int>(std::max(columns, rows));
  tileWidth = static_cast<int>((w + n - 1) / n);
  tileHeight = static_cast<int>((h + n - 1) / n);
  if (factor > 1) {
    // Whole output pixels per tile: the averaging never straddles two tiles
    // and every tile lands on whole pixels of the output.
    tileWidth = (tileWidth + factor - 1) / factor * factor;
    tileHeight = (tileHeight + factor - 1) / factor * factor;
  }
}

void QView::CreateRenderTarget(const platform::RECT& rect, bool forceTiles) {
  outputBitmap_.Destroy();
  tileColumns_ = tileRows_ = 1;
  DestroyContext();
  int n = 1, tileWidth = 0, tileHeight = 0;
  TileCounts(rect, forceTiles, n, tileWidth, tileHeight);
  // With sampling the output is always tiled, even as a single tile, so it is assembled in the
  // output bitmap.
  const bool tiled = samplingFactor_ != 0 || forceTiles || n > 1;
  const int width = std::max(1, static_cast<int>(rect.right - rect.left));
  const int height = std::max(1, static_cast<int>(rect.bottom - rect.top));
  targetRect_ = platform::RECT{0, 0, width, height};
  tiled_ = tiled;
  if (tiled) {
    tileColumns_ = tileRows_ = n;
    tileRect_ = platform::RECT{0, 0, tileWidth, tileHeight};
    if (!CreateOffscreenContext(tileRect_)) return;
    // With a tile sink set, no full-size output bitmap is allocated.
    if (!tileSink_ && !outputBitmap_.Create(width, height, 32, false)) {
      RecordOutOfMemory();
      return;
    }
  } else {
    tileRect_ = platform::RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    if (!CreateOffscreenContext(rect)) return;
  }
  ApplyDrawingMode();
  if (Failed()) return;
  SetDepthUnit(kDefaultDepthUnit);
  SetViewportRect(rect);
  renderer_->DeleteTextures();
}

void QView::SetupTiles(const platform::RECT& rect, bool forceTiles) {
  int n = 1, tileWidth = 0, tileHeight = 0;
  TileCounts(rect, forceTiles, n, tileWidth, tileHeight);
  tileColumns_ = tileRows_ = n;
  tileRect_ = platform::RECT{0, 0, tileWidth, tileHeight};
  // This is the same tile split as CreateRenderTarget, but it reuses the current context. Each
  // step is skipped once a failure has been recorded.
  if (!Failed()) ApplyDrawingMode();
  if (!Failed()) SetDepthUnit(kDefaultDepthUnit);
  if (!Failed()) SetLights(nullptr, true);
  if (!Failed()) SetViewportRect(rect);
}

void QView::DestroyRenderTarget() {
  DestroyContext();
  outputBitmap_.Destroy();
  tiled_ = false;
}

// ---- frames --------------------------------------------------------------------

void QView::ComputeLineScales(double& scale, int& scaleInt) const {
  // With recordSpare_ set to 1, sampling does not widen lines. For sampling 3 and lineScale_ 1.5,
  // scale is 4.5 and scaleInt is 3, because the line scale is truncated before multiplying.
  const int base = samplingFactor_ != 0 && recordSpare_ != 1 ? samplingFactor_ : 1;
  scale = base * lineScale_;
  scaleInt = base * static_cast<int>(lineScale_);
}

void QView::RenderFrame(engine::MObject* scene) {
  const int start = NowMilliseconds();
  engine::EngGlobalContext& context = engine::EngContext();
  // The scales go into the global context before the tiles are drawn, because drawing code reads
  // them from there.
  ComputeLineScales(context.renderScale, context.renderScaleInt);
  context.outputScale = outputScale_;
  renderer_->SetPolygonOffset(true);
  renderer_->RenderTiles(scene, this);
  MatrixRecord worldToScreen;
  GetProjectionMatrix(worldToScreen);
  renderer_->SetPolygonOffset(false);
  // The frame time is measured in milliseconds with a steady clock.
  lastFrameTime_ = NowMilliseconds() - start;
}

std::optional<double> QView::SceneDepthUnit(engine::MObject* scene) const {
  engine::BoundsRecord bounds;
  scene->GetLocalBounds(bounds);
  // The unit is the sum of the three bounding-box extents, plus the camera distance for
  // non-parallel projections. Empty bounds, or a sum that is not positive (including NaN), give no
  // unit.
  if (bounds.empty != 0) return std::nullopt;
  double unit = (bounds.maxX - bounds.minX) + (bounds.maxY - bounds.minY) + (bounds.maxZ - bounds.minZ);
  if (projectionKind_ != kProjectionParallel) unit += distance_;
  if (!(unit > 0.0)) return std::nullopt;
  return engine::QFile::NearestStorable(unit, unit);
}

void QView::TakeDepthUnit(engine::MObject* scene) {
  if (const std::optional<double> unit = SceneDepthUnit(scene)) depthUnit_ = *unit;
}

void QView::KeepDepthUnitAsRead(engine::MObject* scene) {
  // The depth unit read from the file is paired with the scene's unit at that moment. ReadRecord
  // resets this pair, so it only describes the latest read.
  depthUnitAsRead_ = DepthUnitAsRead{depthUnit_, SceneDepthUnit(scene)};
}

double QView::RecordDepthUnit(engine::MObject* scene) const {
  const std::optional<double> unit = SceneDepthUnit(scene);
  // Without a record read, the scene's unit is used, or the default when the scene has none.
  if (!depthUnitAsRead_) return unit.value_or(kDefaultDepthUnit);
  // Equal when neither the scene's extent nor the camera's distance or
  // projection changed since the record was read (the same sums of the
  // same numbers).
  if (unit == depthUnitAsRead_->scenes) return depthUnitAsRead_->stored;
  // After a change, the scene's new unit wins; a scene without bounds keeps the stored unit.
  return unit.value_or(depthUnitAsRead_->stored);
}

void QView::DrawScene(engine::MObject* scene, int tileColumn, int tileRow, bool tiled, bool draw) {
  if (scene == nullptr) return;
  // This block runs on the first call of a frame only; later tiles of the same frame skip it.
  if (!framePrepared_) {
    // What is drawn may have changed since the last pick: the next pick
    // projects the scene again.
    if (scene->GetProjectedView() == this) scene->SetProjectedView(nullptr);
    framePrepared_ = true;
    // While a drag's frames keep their meshes' drawings the depth unit
    // holds: taken from the scene's extent it would move the projection,
    // and every mesh's outlines with it, at every step of a pose.
    if (!keepsMeshDrawings_) TakeDepthUnit(scene);
    SetupProjection(viewRect_, true, tileColumn, tileRow, tiled);
    if (Failed()) return;
    SetLights(nullptr, true);
  }
  const MatrixRecord view = GetViewMatrix();
  engine::DrawRecord record;
  GetEyeAndTarget(record.eye, record.target);
  TakeGridColor(scene);
  // Both projection matrices are rebuilt only after their valid flags are cleared.
  if (!cameraToScreenValid_) {
    BuildProjectionMatrix(cameraToScreen_);
    cameraToScreenValid_ = true;
  }
  renderer_->MultMatrix(&view.m[0][0]);
  if (Failed()) return;
  if (!worldToScreenValid_) {
    BuildProjectionMatrix(worldToScreen_);
    worldToScreenValid_ = true;
  }
  renderer_->SetMatrixMode(engine::kMatrixModelView);
  if (drawMode_ == 6) {
    // The eye direction runs from the first light's direction to the view origin, both taken into
    // world space through the inverse view matrix, and is then normalised.
    const MatrixRecord inverse = GetInverseViewMatrix();
    PointRecord light = LightDirection(lights_.firstAngles[0], lights_.secondAngles[0], 0.0), origin;
    engine::MUtilTransformPoint(inverse, light, light);
    engine::MUtilTransformPoint(inverse, PointRecord{0.0, 0.0, 0.0}, origin);
    PointRecord eye{origin.x - light.x, origin.y - light.y, origin.z - light.z};
    engine::OsUtilNormalize(eye);
    eyeDirection_ = eye;
  }
  renderer_->BeginSceneDraw();
  if (draw) {
    // Any old display list is dropped before drawing, so the scene is not shown from stale data.
    renderer_->DeleteDisplayList(this);
    GetGuideSegment(scene, record.sectionOrigin, record.sectionStep);
    scene->Draw(this, record);
    if (Failed()) return;
  }
  if (axisViewFlag_) UpdateGridScreenRect(scene);
  worldPerPixel_ = WorldPerPixel();
}

double QView::WorldPerPixel() const {
  const double w = viewRect_.right - viewRect_.left;
  // The previous value is kept whenever the view is empty or invalid, or the projection gives no
  // usable scale.
  if (w <= 0.0 || !viewValid_) return worldPerPixel_;
  const MatrixRecord& m = viewMatrix_;
  const double scale = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]);
  if (scale <= 0.0) return worldPerPixel_;
  // This gives camera units per pixel across the frame, then divides by the view matrix's scale.
  // For example, a half width of 1 over 200 pixels gives 0.01. In perspective, at depth 10 with
  // near 0.5, this is multiplied by 20 to give 0.2.
  double cameraUnits = 2.0 * frameHalfWidth_ / w;
  if (projectionKind_ != kProjectionParallel) {
    const double depth = m.m[3][2];  // the world origin's distance along the view axis
    if (frameNear_ <= 0.0 || depth <= 0.0) return worldPerPixel_;
    cameraUnits *= depth / frameNear_;
  }
  return cameraUnits / scale;
}

void QView::InvalidateCache() {
  if (HasContext() && platform::GlContext::AnyCurrent()) renderer_->DeleteDisplayList(this);
  ClearOverlayLines3(true);
}

// ---- lights and background colour ----------------------------------------------

void QView::LightTurn(double first, double second, double third, MatrixRecord& m) const {
  engine::MUtilIdentity(m);
  // Scene-fixed lights first apply the camera's roll, pitch and yaw, so they turn with the scene
  // rather than staying fixed to the screen.
  if (lights_.sceneFixed != 0) {
    engine::MUtilRotateZ(m, roll_, m);
    engine::MUtilRotateX(m, pitch_, m);
    engine::MUtilRotateY(m, yaw_, m);
  }
  engine::MUtilRotateY(m, -first, m);
  engine::MUtilRotateX(m, -second, m);
  engine::MUtilRotateZ(m, -third, m);
}

PointRecord QView::LightDirection(double first, double second, double third) {
  MatrixRecord m;
  LightTurn(first, second, third, m);
  PointRecord out;
  // The direction is +Z rotated by the light's turn.
  engine::MUtilTransformVector(m, PointRecord{0.0, 0.0, 1.0}, out);
  return out;
}

void QView::GetDefaultLights(LightSettings& out) {
  out = LightSettings{};
  out.firstAngles[0] = 0.8796459430051413;
  out.secondAngles[0] = -0.8796459430051413;
  out.firstAngles[1] = -kHalfPi;
  out.secondAngles[1] = 0.0;
  out.intensities[0] = 35.0;
  out.intensities[1] = 0.0;
  out.ambient = 50.0;
  out.sceneFixed = 0;
}

void QView::SetLights(const LightSettings* settings, bool apply) {
  // Passing null re-applies the current settings. New settings are only applied when apply is set.
  if (settings != nullptr) {
    lights_ = *settings;
    if (!apply) return;
  }
  ApplyLights();
}

void QView::ApplyLights() {
  renderer_->EnableLighting(true);
  // Ambient is scaled as ambient/130 + 0.26, so the default 50 gives about 0.645 before the colour
  // factors.
  const float a = static_cast<float>(lights_.ambient / 130.0) + 0.26f;
  appliedAmbient_ = lights_.ambient;
  const float ambient[4] = {a * static_cast<float>(lights_.colours[6]), a * static_cast<float>(lights_.colours[7]),
                            a * static_cast<float>(lights_.colours[8]), 1.0f};
  renderer_->SetLightModel(ambient, 0.0f, 1.0f);
  for (int i = 0; i < 2; ++i) {
    const double intensity = lights_.intensities[i];
    const float s = static_cast<float>(intensity / 100.0);
    const float d = static_cast<float>(std::min(1.0, intensity / 50.0));
    // Diffuse strength rises as 1.4·s up to s = 0.5 (0.7 there), then more slowly at 0.6 per unit.
    // Intensity 35 gives k = 0.49 and a specular d of 0.7.
    const float k = s < 0.5f ? 1.4f * s : 0.7f + 0.6f * (s - 0.5f);
    const double* colour = &lights_.colours[3 * i];
    const float diffuse[4] = {k * static_cast<float>(colour[0]), k * static_cast<float>(colour[1]),
                              k * static_cast<float>(colour[2]), 1.0f};
    const float specular[4] = {d * static_cast<float>(colour[0]), d * static_cast<float>(colour[1]),
                               d * static_cast<float>(colour[2]), 1.0f};
    const PointRecord v = LightDirection(lights_.firstAngles[i], lights_.secondAngles[i], 0.0);
    // A w of 0 makes the light directional, shining along the turned light direction; the position
    // is its negation.
    const float position[4] = {static_cast<float>(-v.x), static_cast<float>(-v.y), static_cast<float>(-v.z), 0.0f};
    renderer_->SetLight(i, nullptr, diffuse, specular, position, nullptr);
    appliedIntensities_[i] = intensity;
  }
}

void QView::GetAppliedIntensities(double& first, double& second) const {
  first = appliedIntensities_[0];
  second = appliedIntensities_[1];
}

void QView::SetBackgroundColor(int r, int g, int b) {
  background_[0] = r;
  background_[1] = g;
  background_[2] = b;
  // The colour is always stored for the record and the getters. It reaches the renderer only when
  // some context is current.
  if (!platform::GlContext::AnyCurrent()) return;
  const float rgb[3] = {r / 255.0f, g / 255.0f, b / 255.0f};
  renderer_->SetClearColor(rgb);
}

void QView::GetBackgroundColor(int& r, int& g, int& b) const {
  r = background_[0];
  g = background_[1];
  b = background_[2];
}

void QView::GetSpareInts(int& a, int& b) const {
  a = spareInts_[0];
  b = spareInts_[1];
}

void QView::SetSpareInts(int a, int b) {
  spareInts_[0] = a;
  spareInts_[1] = b;
}

void QView::GetGridScreenRect(int out[4]) const {
  for (int i = 0; i < 4; ++i) out[i] = gridScreenRect_[i];
}

}  // namespace view
