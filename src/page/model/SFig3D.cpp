// The 3D shape: the scene's life, its member file, its picture on the page,
// hits and pose handles.
#include "page/model/SFig3D.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "facade/KxLibEngine.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "facade/KxLibVImp.h"
#include "imaging/FileDialogs.h"
#include "imaging/PixelOps.h"
#include "imaging/Utilities.h"
#include "page/base/KeptPicture.h"
#include "page/base/ResultCodes.h"
#include "page/model/PnGlobal.h"
#include "page/model/SFigRect.h"
#include "page/model/SObj.h"
#include "page/model/ShapeGeometry.h"
#include "page/stored/PageMembers.h"
#include "page/stored/PnFile.h"
#include "page/stored/PropVal.h"
#include "platform/drawing/Blit.h"
#include "platform/drawing/Dc.h"
#include "platform/files/Paths.h"
#include "platform/process/Hooks.h"

namespace page {

namespace {

// The save dialog of a scene export.
constexpr int kStrSceneFilter = 267;
constexpr int kStrSceneTitle = 268;
constexpr int kStrSceneName = 269;
constexpr int kStrSceneExtension = 271;

// The save flags of scenes written by the page.
int SceneSaveFlags() { return PnGlobal::Get().prefs->mZ4Compress != 0 ? facade::kSaveCompressed : 0; }

int Truncated(double value) { return TruncateToInt(value); }

// The pixels of figures' pictures scaled to the zoom so far (ScaledPixels).
std::atomic<long long> gScaledPixels{0};

// The page's handle kind of an outline line's kind (0-15), for the lines
// that show as a segment; `previous` stays for kinds outside the table.
int SegmentHandleKind(int lineKind, int previous) {
  switch (lineKind) {
    case 0:
    case 6: return 1;
    case 3: return 2;
    case 7: return 5;
    case 8: return 6;
    case 9: return 7;
    case 10: return 8;
    case 11: return 9;
    case 12: return 10;
    case 13: return 11;
    case 14: return 12;
    case 15: return 13;
    default: return previous;
  }
}

}  // namespace

std::uint64_t SFig3D::NewPictureId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

SFig3D::SFig3D() = default;

SFig3D::SFig3D(std::unique_ptr<facade::KxLibR> scene) : scene_(std::move(scene)) {}

SFig3D::~SFig3D() { DropKeptPart(); }

void SFig3D::DropKeptPart() {
  if (keptKey_) SKeptFigureParts::Shared().Drop(*keptKey_);
  keptKey_.reset();
}

void SFig3D::SetScene(std::unique_ptr<facade::KxLibR> scene) {
  scene_ = std::move(scene);
  // Another scene's renders count their serials afresh.
  DropKeptPart();
  pictureId_ = NewPictureId();
  kept_ = false;
  keptRecord_.clear();
  keptMember_.clear();
}

void SFig3D::KeepAsStored(std::string record, std::string member) {
  scene_.reset();
  DropKeptPart();
  pictureId_ = NewPictureId();
  kept_ = true;
  keptRecord_ = std::move(record);
  keptMember_ = std::move(member);
}

void SFig3D::AttachToObject(SObj& object) {
  if (!scene_) return;
  facade::KxLibV& view = scene_->GetView();
  PropSCVal P;
  object.TakePropSC(P);
  int width = 0, height = 0, factor = 0;
  double lineScale = 1.0;
  view.GetOutputSize(width, height, factor, lineScale);
  P.width = width;
  P.height = height;
  object.ApplyPropSC(P, false);

  PropLTVal light;
  object.TakePropLT(light);
  view.GetLight(light.lightHorizontal, light.lightVertical, light.contrast, light.brightness);
  light.shading = view.GetShadingKind();
  // The view takes the values as the bars show them (whole degrees), so
  // that undoing a later change gives back exactly this view.
  view.SetLight(light.lightHorizontal, light.lightVertical, light.contrast, light.brightness);
  object.ApplyPropLT(light, false);

  Prop3DVal camera;
  object.TakeProp3D(camera);
  view.GetCameraSettings(camera.horizontalAngle, camera.verticalAngle, camera.lens, camera.distance, camera.targetX,
                         camera.targetY, camera.targetZ);
  camera.level = 110;
  view.SetCameraSettings(camera.horizontalAngle, camera.verticalAngle, camera.lens, camera.distance, camera.targetX,
                         camera.targetY, camera.targetZ);
  object.ApplyProp3D(camera, false);

  Prop2DVal V;
  int lineKind = 0;
  view.GetDrawStyle(V.lineWidth, lineKind, V.lineColor, V.fillColor, V.lineColorMode, V.fillColorMode,
                    V.edgeQuality);
  V.lineStyle = lineKind;
  object.ApplyProp2D(V, false);
  view.UsePageDrawMode();
}

std::unique_ptr<SFig> SFig3D::Clone() const {
  auto copy = std::make_unique<SFig3D>();
  if (!scene_) {
    if (kept_) copy->KeepAsStored(keptRecord_, keptMember_);
    return copy;
  }
  std::unique_ptr<facade::KxLibR> scene = scene_->Duplicate();
  if (!scene) return nullptr;
  int width = 0, height = 0, factor = 0;
  double lineScale = 1.0;
  scene_->GetView().GetOutputSize(width, height, factor, lineScale);
  scene->GetView().SetOutputSize(width, height, factor, lineScale);
  scene->SetLibraryFolder(scene_->GetLibraryFolder());
  copy->SetScene(std::move(scene));
  return copy;
}

// ---- the page stream and the member --------------------------------------------------

void SFig3D::Write(PnFile& file, int objectId) const {
  imaging::ArcMember member;
  member.name = SceneMemberName(objectId);
  if (!scene_) {
    if (!kept_) {
      file.WriteEmptyBlock();
      return;
    }
    file.WriteBytes(keptRecord_.data(), keptRecord_.size());
    member.write = [this](platform::File& out) {
      out.Write(keptMember_.data(), keptMember_.size());
      return kResultOk;
    };
    file.WriteMember(std::move(member));
    return;
  }
  file.WriteEmptyBlock();
  // A package itself, written straight into the page's package.
  member.package = true;
  member.write = [this, flags = SceneSaveFlags()](platform::File& out) {
    // Memory refused (the engine's, or the room for a page kept in memory)
    // is said as such: a full disk only where the disk was full.
    const int written = scene_->WritePackageInto(out, flags);
    if (written == facade::kFacadeFailed) return static_cast<int>(kResultNoMemory);
    return written < 0 ? static_cast<int>(kResultDiskFull) : static_cast<int>(kResultOk);
  };
  file.WriteMember(std::move(member));
}

void SFig3D::Read(PnFile& file, int objectId) {
  const std::int64_t start = file.GetPosition();
  file.SkipBlock();
  SetScene(nullptr);
  const std::string name = SceneMemberName(objectId);
  // Unpacked ahead when the page was opened from its package; else the
  // member file beside the stream.
  PnFile::SceneMember member = file.TakeScene(name);
  std::unique_ptr<SceneMemberAhead>& ahead = member.ahead;
  if (ahead && ahead->code < 0) throw PnFileError(ahead->code, "the member " + name + " cannot be extracted");
  // A figure without its scene cannot be made: the code of a shape without
  // its figure.
  if (!ahead && !member.path)
    throw PnFileError(kResultNoMemory, "the scene member of object " + std::to_string(objectId) + " is missing");
  auto scene = std::make_unique<facade::KxLibR>();
  scene->SetLibraryFolder(PnGlobal::Get().GetDataFolder());
  const int opened = ahead ? scene->OpenUnpacked(ahead->scene) : scene->Open(*member.path);
  if (opened == facade::kFacadeFailed)
    throw PnFileError(kResultNoMemory, "no memory for the scene of object " + std::to_string(objectId));
  if (opened < 0) {
    // Damaged: kept as read, so that saving the page loses nothing.
    KeepAsStored(std::string(file.BytesBetween(start, file.GetPosition())),
                 ahead ? ahead->storedBytes() : ReadMemberFile(*member.path));
  } else {
    scene_ = std::move(scene);
  }
}

// ---- drawing -------------------------------------------------------------------------

void SFig3D::DrawStandIn(platform::Image& target, const SDrawSize& size) {
  const SPoint inner(size.width - size.margin * size.scale, size.height - size.margin * size.scale);
  SOutline box = SFigRect().BuildOutline(SPoint(size.width, size.height) * 0.5, inner, 0.0, 1, 0);
  // A part of the picture: the same whole pixels, moved to its corner.
  for (platform::POINT& point : box.points) point.x -= size.cutX, point.y -= size.cutY;
  platform::Dc dc(target);
  dc.SelectPen(platform::Pen{0x808080, 1});
  dc.Polyline(std::span(box.points).first(5));
}

bool SFig3D::RendersFromReadyPicture(int mode) const {
  if (!scene_ || mode != kDrawScreen) return false;
  const facade::KxLibV& view = scene_->GetView();
  return view.IsImageValid();
}

bool SFig3D::RenderImage(platform::Image& target, const SDrawSize& size, const Prop2DVal& /*V*/,
                         bool /*vectorOnly*/, int& result) {
  // Nothing to render: a shape kept as read, or any figure where figures
  // cannot be drawn, shows where it is.
  const auto drawEmpty = [&](bool withBox) {
    imaging::PnUtilFillImage(target, 0, 0);
    if (withBox) DrawStandIn(target, size);
    result = kResultOk;
    return true;
  };
  result = kResultNoMemory;
  if (!scene_) return drawEmpty(kept_);
  const double inset = size.margin * size.scale;
  const double width = size.width - inset, height = size.height - inset;
  const platform::RECT into = PictureInto(size);
  facade::KxLibV& view = scene_->GetView();
  const platform::Image* image = nullptr;
  if (size.mode > kDrawScreenRotating) {
    // Export and printing render at the size they draw, with lines to
    // scale, in work memory the export lets go of when it ends; a large
    // render of the box's size goes straight into the target.
    imaging::PnUtilFillImage(target, 0, 0);
    const int w = std::max(Truncated(width), 1), h = std::max(Truncated(height), 1);
    const bool fits = into.Width() == w && into.Height() == h;
    image = view.RenderAtSize(w, h, size.scale, true, fits ? &target : nullptr, {into.left, into.top});
  } else if (view.IsImageValid()) {
    image = view.GetImage(true);
  } else {
    if ((size.mode == kDrawScreenRotating) != (lastDrawMode_ == kDrawScreenRotating)) view.InvalidateView();
    if (size.mode == kDrawScreenResizing) {
      // While a resize drag runs the last picture is stretched; a shape
      // that never rendered renders once.
      view.LockImage();
      image = view.GetImage(true);
      view.UnlockImage();
      if (image == nullptr) image = view.GetImage(true);
    } else if (size.mode == kDrawScreenRotating) {
      view.BeginSilhouetteRender();
      image = view.GetImage(true);
      view.EndSilhouetteRender();
    } else {
      image = view.GetImage(true);
    }
    lastDrawMode_ = size.mode;
  }
  if (image == nullptr || image->Width() <= 0 || image->Height() <= 0) {
    // Where the drawing library is missing the user has been told why. On
    // the screen a figure whose render was refused (no room for it now)
    // shows where it is too, and the rest of the page draws: it renders
    // again at the next drawing. An export or a print fails and says why.
    if (!facade::KxLibCanDraw() || size.mode <= kDrawScreenRotating) return drawEmpty(true);
    return false;
  }
  if (size.mode <= kDrawScreenRotating) {
    const platform::RECT part{size.cutX, size.cutY, size.cutX + target.Width(), size.cutY + target.Height()};
    const platform::SIZE whole{Truncated(std::ceil(size.width)), Truncated(std::ceil(size.height))};
    if (const int rc = DrawZoomed(target, part, into, whole, *image, view.ImageSerial(), size.window); rc < 0) {
      result = rc;
      return false;
    }
  } else if (image != &target) {
    platform::AlphaBlendBits(target, into, *image, platform::RECT{0, 0, image->Width(), image->Height()},
                             platform::BlendFunction{255, true});
  }
  result = kResultOk;
  return true;
}

int SFig3D::DrawZoomed(platform::Image& target, const platform::RECT& part, const platform::RECT& into,
                       platform::SIZE whole, const platform::Image& picture, std::uint64_t serial,
                       platform::SIZE window) {
  int rc = kResultOk;
  const std::shared_ptr<platform::Image> made = ZoomedPart(part, into, whole, picture, serial, window, rc);
  if (made == nullptr) return rc < 0 ? rc : kResultNoMemory;
  CopyCommonPart(*made, part, target, part);
  return kResultOk;
}

std::shared_ptr<platform::Image> SFig3D::ZoomedPart(const platform::RECT& part, const platform::RECT& into,
                                                    platform::SIZE whole, const platform::Image& picture,
                                                    std::uint64_t serial, platform::SIZE window, int& rc) {
  SKeptFigureParts& store = SKeptFigureParts::Shared();
  const SKeptFigureKey key{pictureId_, serial, into, whole};
  const platform::RECT source{0, 0, picture.Width(), picture.Height()};
  const PieceDrawer scaled = [&](const platform::RECT& piece, platform::Image& out) {
    imaging::PnUtilFillImage(out, 0, 0);
    const platform::RECT moved{into.left - piece.left, into.top - piece.top, into.right - piece.left,
                               into.bottom - piece.top};
    if (!moved.IsEmpty())
      platform::AlphaBlendBits(out, moved, picture, source, platform::BlendFunction{255, true});
    gScaledPixels.fetch_add(static_cast<long long>(piece.Width()) * piece.Height(), std::memory_order_relaxed);
    return kResultOk;
  };
  if (keptKey_ && !(*keptKey_ == key)) DropKeptPart();
  platform::RECT keptPlace;
  std::shared_ptr<platform::Image> kept = store.Take(key, keptPlace);
  // A figure scrolled into the window grows its part up to the window's.
  const std::size_t room = LargestPartBytes(whole, window, 32);
  std::shared_ptr<platform::Image> made;
  if (kept && kept.use_count() == 1 && kept->Bpp() == 32 && kept->Width() == keptPlace.Width() &&
      kept->Height() == keptPlace.Height()) {
    // The part kept moves within its own memory to the part shown, only
    // the strip shown anew scaled into it.
    made = std::move(kept);
    rc = ShiftKeptInPlace(*made, keptPlace, part, zoomedPiece_, scaled, room);
  } else {
    made = std::make_shared<platform::Image>();
    rc = made->CreateReusing(part.Width(), part.Height(), 32,
                             {.hasAlpha = true, .zero = false, .roomToGrow = true, .roomBytes = room})
             ? DrawByWayOfKept(kept.get(), keptPlace, part, *made, zoomedPiece_, scaled)
             : kResultNoMemory;
    kept.reset();
  }
  if (rc < 0) return nullptr;
  // Kept for the next drawing; the caller reads it meanwhile.
  store.Exchange(key, made, part);
  keptKey_ = key;
  return made;
}

platform::RECT SFig3D::PictureInto(const SDrawSize& size) {
  const double inset = size.margin * size.scale;
  const double left = inset / 2, width = size.width - inset, height = size.height - inset;
  return {Truncated(left), Truncated(left), Truncated(left + width), Truncated(left + height)};
}

std::shared_ptr<const platform::Image> SFig3D::ReadyPart(const SDrawSize& size, const platform::RECT& part,
                                                         int& result) {
  result = kResultOk;
  if (!RendersFromReadyPicture(size.mode)) return nullptr;
  facade::KxLibV& view = scene_->GetView();
  const platform::Image* image = view.GetImage(true);
  if (image == nullptr || image->Width() <= 0 || image->Height() <= 0) return nullptr;
  const platform::SIZE whole{Truncated(std::ceil(size.width)), Truncated(std::ceil(size.height))};
  std::shared_ptr<platform::Image> made =
      ZoomedPart(part, PictureInto(size), whole, *image, view.ImageSerial(), size.window, result);
  if (made == nullptr && result >= 0) result = kResultNoMemory;
  return made;
}

long long SFig3D::ScaledPixels() { return gScaledPixels.load(std::memory_order_relaxed); }

void SFig3D::ReleaseRenderWork() { facade::ReleaseRenderWork(); }

void SFig3D::RenderScene() {
  if (scene_) scene_->GetView().Render(true);
}

// ---- handles and hits -------------------------------------------------------------------

std::span<SCtlp> SFig3D::GetHandles(const PropSCVal& P, const Prop2DVal& V, bool editing) {
  if (!editing || !scene_) {
    outlineHeld_ = false;
    // The box keeps its proportions: corners and the rotation handle.
    for (int i = 0; i < kStandardHandleCount; ++i) {
      SCtlp& h = handles_[static_cast<std::size_t>(i)];
      h = SCtlp{i < 4 || i == kRotationHandle, false, h.x, h.y, 0};
    }
    return handles_;
  }
  poseHandles_.assign(kStandardHandleCount, SCtlp{});
  AddPoseHandles(P, V);
  return poseHandles_;
}

SFig3D::OutlineKey SFig3D::CurrentOutlineKey() const {
  const facade::KxLibV& view = scene_->GetView();
  return {view.ChangeSerial(), view.GetPixelScaleX(), view.GetPixelScaleY()};
}

void SFig3D::HoldHandles() { outlineHeld_ = scene_ && outlineKey_ == CurrentOutlineKey(); }

void SFig3D::AddPoseHandles(const PropSCVal& P, const Prop2DVal& V) {
  // A hold serves one request: a change the view does not mark (a new
  // tracker, a selection) cannot outlive a drag step.
  const OutlineKey key = CurrentOutlineKey();
  if (!std::exchange(outlineHeld_, false) || !(key == outlineKey_)) {
    outlinePoints_.clear();
    outlineKinds_.clear();
    scene_->GetView().GetOutlineLines(outlinePoints_, outlineKinds_);
    outlineKey_ = key;
  }
  const std::vector<platform::POINT>& points = outlinePoints_;
  const std::vector<int>& kinds = outlineKinds_;
  const std::size_t lines = std::min(kinds.size(), points.size() / 2);
  // The array grows with the scene's lines, however many there are.
  poseHandles_.reserve(kStandardHandleCount + 2 * lines);
  int segmentKind = 1;
  for (std::size_t i = 0; i < lines; ++i) {
    const platform::POINT first = points[2 * i], second = points[2 * i + 1];
    const int kind = kinds[i];
    if (kind == 1 || kind == 2 || kind == 4) {
      poseHandles_.push_back(SCtlp{true, true, double(first.x), double(first.y), 4});
    } else if (kind == 5) {
      poseHandles_.push_back(SCtlp{true, true, double(first.x), double(first.y), 3});
    } else {
      segmentKind = SegmentHandleKind(kind, segmentKind);
      poseHandles_.push_back(SCtlp{true, true, double(first.x), double(first.y), segmentKind});
      poseHandles_.push_back(SCtlp{false, true, double(second.x), double(second.y), segmentKind});
    }
  }
  for (std::size_t i = kStandardHandleCount; i < poseHandles_.size(); ++i) {
    const SPoint onPage = PicturePixelToPage(P, V, poseHandles_[i].x, poseHandles_[i].y);
    poseHandles_[i].x = onPage.x;
    poseHandles_[i].y = onPage.y;
  }
}

SPoint SFig3D::PicturePixelToPage(const PropSCVal& P, const Prop2DVal& V, double x, double y) {
  const double f = V.SupersamplingFactor();
  return {P.x - (P.width - P.margin) / 2 + x / f, P.y - (P.height - P.margin) / 2 + y / f};
}

bool SFig3D::HitTest(const PropSCVal& P, const Prop2DVal& V, SPoint point, double tolerance) const {
  if (!SFig::HitTest(P, V, point, tolerance)) return false;
  // A shape kept as read has no picture: its box is what there is to hit.
  if (!scene_) return kept_;
  const platform::Image* image = scene_->GetView().GetImage(true);
  // Where figures cannot be drawn the box stands in for the picture.
  if (image == nullptr) return !facade::KxLibCanDraw();
  const SPoint inner = InnerSize(P);
  if (inner.x <= 0 || inner.y <= 0) return false;
  // The picture is not turned with the object: no rotation here.
  const SPoint d = point - SPoint(P.x, P.y);
  const int px = static_cast<int>(std::floor(image->Width() * (inner.x / 2 + d.x) / inner.x));
  const int py = static_cast<int>(std::floor(image->Height() * (inner.y / 2 + d.y) / inner.y));
  if (px < 0 || py < 0 || px >= image->Width() || py >= image->Height()) return false;
  std::uint32_t colour = 0;
  int alpha = 0;
  imaging::PnUtilGetPixel(*image, {px, py}, colour, alpha);
  return alpha > 0;
}

void SFig3D::ResetRotation(PropSCVal& P) {
  P.angle = 0.0;
  P.margin = 0.0;
}

// ---- property values ------------------------------------------------------------------

void SFig3D::Apply2DProps(Prop2DVal& V, PropSCVal& P) {
  SFig::Apply2DProps(V, P);
  if (!scene_) return;
  facade::KxLibV& view = scene_->GetView();
  int width = 0, kind = 0, lineMode = 0, faceMode = 0, factor = 0;
  platform::COLORREF lineColour = 0, faceColour = 0;
  view.GetDrawStyle(width, kind, lineColour, faceColour, lineMode, faceMode, factor);
  if (V.lineWidth != width) view.SetLineWidth(V.lineWidth);
  if (V.lineColor != lineColour || V.lineColorMode != lineMode || V.lineStyle != kind)
    view.SetLineColor(V.lineColor, V.lineColorMode, V.lineStyle);
  if (V.fillColor != faceColour || V.fillColorMode != faceMode) view.SetFaceColor(V.fillColor, V.fillColorMode);
  // No supersampling is the factor 0, as figures store it.
  if (V.SupersamplingFactor() != factor) view.SetSupersampling(V.SupersamplingFactor() > 1 ? V.SupersamplingFactor() : 0);
  // The values show what the facade kept.
  view.GetDrawStyle(V.lineWidth, V.lineStyle, V.lineColor, V.fillColor, V.lineColorMode, V.fillColorMode,
                    V.edgeQuality);
}

void SFig3D::Apply3DProps(const Prop3DVal& camera, PropSCVal& /*P*/) {
  if (!scene_) return;
  facade::KxLibV& view = scene_->GetView();
  int horizontal = 0, vertical = 0, lens = 0, zoom = 0;
  double x = 0, y = 0, z = 0;
  view.GetCameraSettings(horizontal, vertical, lens, zoom, x, y, z);
  const bool moved = std::fabs(camera.targetX - x) >= 1e-6 || std::fabs(camera.targetY - y) >= 1e-6 ||
                     std::fabs(camera.targetZ - z) >= 1e-6;
  if (camera.horizontalAngle != horizontal || camera.verticalAngle != vertical || camera.lens != lens ||
      camera.distance != zoom || moved)
    view.SetCameraSettings(camera.horizontalAngle, camera.verticalAngle, camera.lens, camera.distance,
                           camera.targetX, camera.targetY, camera.targetZ);
}

// The light bar's brightness is the view's ambient level and its contrast
// the strength of the first light.
void SFig3D::ApplyLTProps(const PropLTVal& light, PropSCVal& /*P*/) {
  if (!scene_) return;
  facade::KxLibV& view = scene_->GetView();
  int horizontal = 0, vertical = 0, intensity = 0, ambient = 0;
  view.GetLight(horizontal, vertical, intensity, ambient);
  if (light.lightHorizontal != horizontal || light.lightVertical != vertical || light.contrast != intensity ||
      light.brightness != ambient)
    view.SetLight(light.lightHorizontal, light.lightVertical, light.contrast, light.brightness);
  if (light.shading != view.GetShadingKind()) view.SetShadingKind(light.shading);
}

void SFig3D::ApplySCProps(PropSCVal& P) {
  if (!scene_) return;
  facade::KxLibV& view = scene_->GetView();
  double x = 0, y = 0, roll = 0;
  view.GetCameraAngles(x, y, roll);
  // 0 - angle: an unturned object rolls by +0, as a new scene does.
  const double wanted = 0.0 - P.angle;
  if (std::fabs(roll - wanted) > 1e-6) view.SetCameraAngles(x, y, wanted);
  int width = 0, height = 0, factor = 0;
  double lineScale = 1.0;
  view.GetOutputSize(width, height, factor, lineScale);
  const int newWidth = Truncated(P.width - P.margin * lineScale);
  const int newHeight = Truncated(P.height - P.margin * lineScale);
  if (newWidth != width || newHeight != height) view.SetOutputSize(newWidth, newHeight, factor, lineScale);
}

void SFig3D::Run3DMove(Calc3DMoveVal& move) {
  if (!scene_) return;
  scene_->GetView().Pan(move.dx, move.dy, move.targetX, move.targetY, move.targetZ);
  move.done = true;
}

namespace {

struct FigureCamera : SCameraState {
  view::CameraState camera;
  bool SameAs(const SCameraState& other) const override {
    const auto* kept = dynamic_cast<const FigureCamera*>(&other);
    if (kept == nullptr) return false;
    const view::CameraState& a = camera;
    const view::CameraState& b = kept->camera;
    // Bit for bit: the file keeps the doubles as they are.
    const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.yaw, b.yaw) && same(a.pitch, b.pitch) && same(a.roll, b.roll) &&
           a.projectionKind == b.projectionKind && a.fieldOfView == b.fieldOfView && same(a.target.x, b.target.x) &&
           same(a.target.y, b.target.y) && same(a.target.z, b.target.z) && same(a.distance, b.distance) &&
           same(a.zoomFactor, b.zoomFactor);
  }
};

}  // namespace

std::unique_ptr<SCameraState> SFig3D::SaveCamera() const {
  if (!scene_) return nullptr;
  auto saved = std::make_unique<FigureCamera>();
  saved->camera = scene_->GetView().GetExactCamera();
  return saved;
}

void SFig3D::RestoreCamera(const SCameraState& saved) {
  const auto* kept = dynamic_cast<const FigureCamera*>(&saved);
  if (scene_ && kept != nullptr) scene_->GetView().SetExactCamera(kept->camera);
}

void SFig3D::UpgradeAfterRead(SObj& object) {
  if (!scene_ || object.props3D.level >= 110) return;
  int horizontal = 0, vertical = 0, lens = 0, zoom = 0;
  Prop3DVal& camera = object.props3D;
  scene_->GetView().GetCameraSettings(horizontal, vertical, lens, zoom, camera.targetX, camera.targetY,
                                      camera.targetZ);
  camera.level = 110;
}

// ---- export ---------------------------------------------------------------------------

int SFig3D::ExportScene(const std::string& path) {
  if (!scene_) return kResultNoMemory;
  std::string target = path;
  if (target.empty() &&
      !imaging::PnUtilSaveFileDialogByIds(kStrSceneFilter, kStrSceneName, kStrSceneTitle, kStrSceneExtension, target))
    return kResultOk;
  imaging::SetAppCursor(platform::kCursorWait);
  const platform::COLORREF white = 0xFFFFFF;
  const std::string libraryName = platform::FileNameOf(PnGlobal::Get().GetDataFolder());
  const int result = scene_->SaveWithOptions(target, SceneSaveFlags(), &white, libraryName);
  imaging::SetAppCursor(platform::kCursorArrow);
  return result;
}

}  // namespace page
