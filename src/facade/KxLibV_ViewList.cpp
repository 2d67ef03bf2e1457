// KxLibV: the view list of scene files.
//
//   count        int      the writer writes 1
//   per view:    int      a value kept and written back as read
//                4 × int  the window rectangle: top, left, bottom, right
//                         (the picture is right - left - 8 by bottom - top - 34)
//                record   the view record, with the supersampling factor
#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/core/RecordReading.h"
#include "engine/scene/MDocObj.h"
#include "facade/FacadeResult.h"
#include "facade/KxLibEngine.h"
#include "facade/KxLibV.h"
#include "facade/KxLibVImp.h"
#include "view/QView.h"

namespace facade {

namespace {

constexpr const char* kWhat = "view list";
// The window frame around the picture in the stored rectangle.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 34;
// The five values before each view record.
constexpr std::int64_t kViewHeaderBytes = 20;

int PictureSide(std::int64_t low, std::int64_t high, int frame) {
  return static_cast<int>(std::clamp<std::int64_t>(high - low - frame, 1, std::int64_t{1} << 20));
}

}  // namespace

void KxLibV::ReadViewList(engine::QFile& file, engine::MDocObj& scene) {
  std::int32_t count = 0;
  file.ReadInt(count);
  if (!engine::EngCheckNotTruncated(file, kWhat)) return;
  if (!file.HasRecords(count, kViewHeaderBytes)) {
    engine::EngRecordLoadFailure("view list: more views than the file holds");
    return;
  }
  for (int i = 0; i < count; ++i) {
    ViewListValues values;
    file.ReadInt(values.kept);
    file.ReadInt(values.top);
    file.ReadInt(values.left);
    file.ReadInt(values.bottom);
    file.ReadInt(values.right);
    if (!engine::EngCheckNotTruncated(file, kWhat)) return;
    std::unique_ptr<view::QView> read = MakeView(KxLibRendererMode(), mode_);
    // A view that could not get a context has recorded why, unless GL
    // cannot draw at all: then it is read as a read-only view is.
    if (EngineFailed()) return;
    // Read with no surface bound, so that no other view's GL state takes
    // its values: they reach GL when a render binds the view's surface
    // (each starts from a new context's state). Binding the view's first,
    // small surface here would make the driver remake its buffers at that
    // size, and at the render's again, for every figure a page reads
    // between its drawings.
    if (mode_ == ViewMode::kRendering && read->HasContext()) read->MakeCurrent(false);
    read->FitToBounds(scene.GetGridObject());
    read->SetStateFlag(0);
    read->ReadRecord(file);
    if (!engine::EngCheckNotTruncated(file, kWhat) || EngineFailed()) return;
    if (i > 0) continue;  // only the first view is the figure's
    // The scene is read whole: its record saves back with the depth unit
    // read while nothing changes what the unit is worked out from.
    read->KeepDepthUnitAsRead(&scene);
    // The old view's surfaces and drag go with it.
    DropTracker();
    renderer_->FreeBitmaps(view_.get());
    view_ = std::move(read);
    // Faces shown in the file: theirs is the kind to come back to when
    // they are coloured again (hidden ones leave it to the page's light).
    if (view_->shadingKind != 0) keptShadingKind_ = view_->shadingKind;
    viewListValues_ = values;
    viewListRead_ = true;
  }
  if (count == 0) return;
  const int factor = view_->GetSamplingFactor();
  // The figure supersamples by itself; its view renders at the full size.
  view_->SetSamplingFactor(0);
  SetOutputSize(PictureSide(viewListValues_.left, viewListValues_.right, kFrameWidth),
                PictureSide(viewListValues_.top, viewListValues_.bottom, kFrameHeight), factor, 1.0);
  SetImageValid(false, true);
}

void KxLibV::WriteViewList(engine::QFile& file, engine::MDocObj* scene) {
  if (scene == nullptr) scene = Scene();
  ViewListValues values = viewListValues_;
  if (!viewListRead_) {
    // A figure that never came from a file stores its current size.
    int width = 0, height = 0, factor = 0;
    double lineScale = 1.0;
    GetOutputSize(width, height, factor, lineScale);
    values = ViewListValues{0, 0, 0, height + kFrameHeight, width + kFrameWidth};
  }
  file.WriteInt(1);
  file.WriteInt(values.kept);
  file.WriteInt(values.top);
  file.WriteInt(values.left);
  file.WriteInt(values.bottom);
  file.WriteInt(values.right);
  // The record's depth unit is not the one the last frame took: drawing
  // must not change what the file keeps.
  const double frameUnit = view_->GetDepthUnit();
  if (scene != nullptr) view_->SetDepthUnit(view_->RecordDepthUnit(scene));
  view_->SetSamplingFactor(requestedFactor_);
  view_->WriteRecord(file);
  view_->SetSamplingFactor(0);
  view_->SetDepthUnit(frameUnit);
}

}  // namespace facade
