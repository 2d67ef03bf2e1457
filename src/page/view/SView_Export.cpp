// The page as image files, animation frames and pictures made of objects.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "imaging/ImageFiles.h"
#include "imaging/PixelOps.h"
#include "imaging/Utilities.h"
#include "imaging/archive/SArchiver.h"
#include "imaging/gif/AnimGifWriter.h"
#include "imaging/gif/GifWriter.h"
#include "page/base/ResultCodes.h"
#include "page/model/SDoc.h"
#include "page/model/SFig3D.h"
#include "page/view/SView.h"
#include "page/view/SView_Internal.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Memory.h"

namespace page {
namespace {

// Puts a value back when the scope ends: the page's transparent background
// after an export that clears it, and the window's transform after drawings
// with their own (so hit tests keep working until the next redraw).
template <typename Value>
class KeepValue {
 public:
  explicit KeepValue(Value& value) : value_(value), kept_(value) {}
  ~KeepValue() { value_ = kept_; }
  KeepValue(const KeepValue&) = delete;
  KeepValue& operator=(const KeepValue&) = delete;

 private:
  Value& value_;
  Value kept_;
};

// Figures render a picture of their own for each band of rows they cross,
// on the caller's thread (their pictures never stay): a page holding one
// is drawn whole, its picture written behind the window's progress.
bool HoldsFigures(const SDoc& doc) {
  for (int i = 0; i < doc.GetObjectCount(); ++i)
    if (view_detail::HowDrawn(*doc.GetObject(i)) == view_detail::DrawnBy::kFigures) return true;
  return false;
}

// The export's writer by the name's extension: lower case, "jpeg" taken as
// "jpg" (through the codec's own writer its transparent background came out
// black).
std::string ExportExtension(const std::string& path) {
  std::string extension;
  imaging::PnUtilGetExtension(path, extension);
  return extension == "jpeg" ? "jpg" : extension;
}

// The picture written by the extension's writer (SView::ExportPageImage).
int WriteImageFile(const platform::Image& image, const std::string& extension, int dpi, const std::string& path) {
  if (extension == "jpg") return imaging::SaveJpegWithResolution(image, dpi, path, 100);
  if (extension == "png") return imaging::SavePngWithResolution(image, dpi, path);
  if (extension == "bmp") return imaging::SaveBmpWithResolution(image, dpi, path);
  if (extension == "gif") {
    // The GIF writer's own codes are no page result codes (but for the
    // names it left alone, which share theirs).
    const int gif = imaging::SaveImageAsGif(image, path);
    if (gif == imaging::kGifRefusedLink || gif == imaging::kGifChangedOnDisk || gif == imaging::kGifNameNotTaken)
      return gif;
    if (gif == imaging::kGifNoMemory) return kResultNoMemory;
    return gif == imaging::kGifOk ? kResultOk : gif == imaging::kGifDiskFull ? kResultDiskFull : kResultFileIo;
  }
  // Any other format the codec knows, through a temporary beside the file
  // as every export.
  return imaging::SaveImageWithCodec(image, extension, path);
}

}  // namespace

view_detail::ReleaseWorkAfterwards::~ReleaseWorkAfterwards() {
  if (!release_) return;
  // The caller's thread draws figures: their pictures never stay. The work
  // pictures of shapes drawn side by side stay for the next export while
  // they are small enough; memory mapped afresh costs an export more than
  // its drawing does. The next screen draw gives them back.
  view_.scratch = SDrawBuffers{};
  std::size_t kept = 0;
  for (const SDrawBuffers& buffers : view_.stepScratch) {
    for (const platform::Image& work : buffers.image) kept += work.CapacityBytes();
    kept += buffers.alphas.CapacityBytes();
  }
  for (const SKeyedWork& work : view_.keyedWork) kept += work.image.CapacityBytes();
  if (kept > SView::kKeptWorkBytes) {
    view_.stepScratch.clear();
    view_.keyedWork.clear();
  }
  view_.workKeptFromExport = !view_.stepScratch.empty();
  SFig3D::ReleaseRenderWork();
  platform::ReturnFreeMemory();
}

bool SView::WritesImageType(const std::string& path) {
  const std::string extension = ExportExtension(path);
  return extension == "png" || extension == "jpg" || extension == "bmp" || extension == "gif" ||
         platform::CanSaveImageFormat(extension);
}

int SView::ExportPageImage(SDoc& doc, int width, int height, int dpi, const std::string& path) {
  // Said before the page is drawn, and before a file is made.
  if (!WritesImageType(path)) return kResultUnwrittenType;
  const std::string extension = ExportExtension(path);
  KeepValue keepTransparency(doc.grid.flag1);
  KeepValue keepTransform(transform);
  // These formats hold no alpha: the page's background shows instead.
  if (extension == "jpg" || extension == "bmp") doc.grid.flag1 = false;
  // The drawing and the writing run where the window puts them (a worker
  // behind its progress dialog). The JPEG writer shows the library's
  // errors in a message box, which only the caller's thread may do: the
  // picture is written there once drawn.
  const bool jpeg = extension == "jpg";
  platform::Image picture;
  const auto drawAndWrite = [&] {
    if (extension == "png" && !HoldsFigures(doc)) return ExportPngInBands(doc, width, height, dpi, path);
    if (const int rc = Draw(nullptr, doc, {0, 0, width, height}, kDrawExport); rc != 0) return rc;
    // The file holds the page now; the next screen draw makes its own buffer.
    picture = std::move(image);
    return jpeg ? kResultOk : WriteImageFile(picture, extension, dpi, path);
  };
  const int rc = runExport ? runExport(drawAndWrite) : drawAndWrite();
  if (rc != 0 || !jpeg) return rc;
  return WriteImageFile(picture, extension, dpi, path);
}

int SView::ExportPngInBands(SDoc& doc, int width, int height, int dpi, const std::string& path) {
  if (width <= 0 || height <= 0) return kResultNoMemory;  // as Draw answers for no image
  const view_detail::ReleaseWorkAfterwards release(*this, true);
  const std::size_t rowBytes = 4 * static_cast<std::size_t>(width);
  const int bandRows = static_cast<int>(std::clamp<std::size_t>(exportBandBytes / rowBytes, 1, static_cast<std::size_t>(height)));
  bandAreas_.clear();
  const int rc = imaging::SavePngInBands(height, bandRows, dpi, path,
                                         [&](int top, int rows, const platform::Image*& band) {
                                           band = &image;
                                           return DrawExportBand(doc, width, height, top, rows);
                                         });
  bandAreas_.clear();
  // The next screen draw makes its own back buffer.
  image = platform::Image();
  return rc;
}

int SView::DrawExportBand(SDoc& doc, int width, int height, int top, int rows) {
  const bool transparent = doc.grid.flag1;
  SetUpTransform(doc, {0, 0, width, height}, kDrawExport);
  transform.originY -= top;
  drawn_ = DrawnWindow{};
  lastDrawnPart_ = {};
  // A band of the same size as the last reuses its memory.
  if (!image.CreateReusing(width, rows, 32, {.hasAlpha = transparent, .zero = false})) return kResultNoMemory;
  offScreenPage_ = {0, -top, width, height - top};
  bandTop_ = top;
  skipOutside_ = true;
  const int rc = DrawLayersWithinRoom(doc, kDrawExport);
  skipOutside_ = false;
  if (rc < 0) return rc;
  if (transparent) imaging::PnUtilUnpremultiplyAlpha(image);
  return kResultOk;
}

int SView::ExportAnimationFrames(SDoc& doc, int count, std::string& folder) {
  folder.clear();
  if (!imaging::PnUtilMakeTempFolder(folder)) return kResultFileIo;
  for (int i = 0; i < count; ++i) {
    doc.SetAnimFrame(i);
    const int rc = ExportPageImage(doc, doc.GetPageWidth(), doc.GetPageHeight(), 72, imaging::AnimGifFramePath(folder, i));
    if (rc < 0) {
      // A failed export leaves no half-filled frame folder behind.
      imaging::ArcRemoveFolderFiles(folder);
      folder.clear();
      return rc;
    }
  }
  return kResultOk;
}

int SView::ConvertToPicture(SDoc& doc, double factor, int kind, SPictureSink& sink) {
  std::vector<SObj*> chosen;
  for (const auto& object : doc.Objects()) {
    if (!object->IsSelected() || (object->flags & (kObjGroup | kObjHidden))) continue;
    if (kind == 0 && !object->CanConvertToPicture()) continue;
    chosen.push_back(object.get());
  }
  if (!(factor > 0) || !std::isfinite(factor)) return kResultNoMemory;  // no picture can be made at it
  KeepValue keep(transform);
  const view_detail::ReleaseWorkAfterwards release(*this, true);
  transform.mode = kDrawExport;
  transform.scale = transform.scaleX = transform.scaleY = factor;
  transform.originX = transform.originY = 0;

  // The pictures' union, with the turns taken off the boxes.
  SPoint min(1e300, 1e300), max(-1e300, -1e300), largest;
  for (SObj* object : chosen) {
    PropSCVal p = object->placement;
    doc.ResetObjectRotation(object->id, p);
    min = SPoint(std::min(min.x, p.x - p.width / 2), std::min(min.y, p.y - p.height / 2));
    max = SPoint(std::max(max.x, p.x + p.width / 2), std::max(max.y, p.y + p.height / 2));
    const SPoint extent = object->GetDrawMargins(transform);
    largest = SPoint(std::max(largest.x, extent.x), std::max(largest.y, extent.y));
  }
  if (largest.x < 1e-6 || largest.y < 1e-6) return kResultOk;

  platform::Image composite;
  if (kind == 1 && !composite.Create(static_cast<int>(std::ceil(factor * (max.x - min.x))),
                                     static_cast<int>(std::ceil(factor * (max.y - min.y))), 32, true))
    return kResultNoMemory;
  const platform::POINT origin{static_cast<int>(std::floor(min.x * factor)),
                               static_cast<int>(std::floor(min.y * factor))};
  for (SObj* object : chosen) {
    SObjDrawn drawn;
    if (const int rc = object->Draw(nullptr, transform, nullptr, false, scratch, &drawn); rc < 0) return rc;
    if (drawn.index < 0) continue;
    const platform::Image& picture = drawn.Picture(scratch);
    const platform::SIZE used{drawn.rect.Width(), drawn.rect.Height()};
    if (kind == 1) {
      imaging::PnUtilCompositeLighter(picture, used, {drawn.rect.left - origin.x, drawn.rect.top - origin.y}, composite);
      continue;
    }
    auto own = std::make_unique<platform::Image>();
    if (!own->Create(used.cx, used.cy, 32, true)) return kResultNoMemory;
    imaging::PnUtilCopyImageBits(picture, *own);
    imaging::PnUtilUnpremultiplyAlpha(*own);
    if (const int rc = sink.ChangeToPicture(doc, object->id, std::move(own)); rc < 0) return rc;
  }
  if (kind != 1) return kResultOk;

  // The composite goes through a PNG file, as an inserted picture would; a
  // file holds straight alpha.
  // A ".png" of the program's own folder, made as such.
  std::string png;
  if (!platform::MakeTempFile("CRV", png, ".png")) return kResultFileIo;
  imaging::PnUtilUnpremultiplyAlpha(composite);
  if (const int rc = imaging::SavePngWithResolution(composite, 72, png); rc < 0) {
    std::remove(png.c_str());
    return rc;
  }
  composite.Destroy();
  return sink.InsertComposite(doc, png, (min + max) * 0.5, max - min);
}

}  // namespace page
