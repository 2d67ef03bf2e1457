// Drawing a page into the back buffer: transform, background and grid, the
// objects with the outline pass of panel frames, the border, the area
// outside the page, the selection marks, and the output.
#include "page/view/SView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "imaging/PixelOps.h"
#include "page/base/KeptPicture.h"
#include "page/base/ResultCodes.h"
#include "page/model/SDoc.h"
#include "page/model/SFig2D.h"
#include "page/model/SFig3D.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigText.h"
#include "page/view/SView_Internal.h"
#include "page/view/SelectionMarks.h"
#include "platform/drawing/Blit.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"

namespace page {
namespace {

// The bytes of work pictures a draw on several threads keeps in flight, in
// windows (of the picture drawn): many objects' pictures at once when they
// are small, and one after the other when each takes a window or more. On
// the screen the blocks kept for large pictures hold as much for the view.
constexpr std::size_t kWorkWindows = 16;
std::size_t WorkBudget(int width, int height) {
  return kWorkWindows * 4 * static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
}

// What a window's large work pictures, given back after a screen draw, may
// keep of their blocks for its next drawing (PixelBlocks.h). A zoomed
// window's pictures grow as it scrolls, in the memory the last drawing
// worked in: its work budget, less than a quarter of the memory the
// program may take now. A window at 100 % or less keeps none: its pictures
// are no larger than it, and a block kept after the drawing of a picture
// just inserted would be held beside the picture, several times its size.
std::size_t KeptBlocksBudget(int width, int height, int zoom) {
  if (zoom <= 100) return 0;
  const std::optional<std::uint64_t> room = platform::AvailableMemory();
  const std::size_t budget = WorkBudget(width, height);
  return room ? std::min<std::size_t>(budget, static_cast<std::size_t>(*room / 4)) : budget;
}

// After a screen draw a work picture gives its block back when it is one of
// those kept for large pictures (PixelBlocks.h): between two drawings of a
// zoomed window its large work pictures are the memory the next drawing's
// pictures (and the kept ones growing as the window scrolls) are made in,
// written already, whoever takes them, where pictures keeping their own
// memory would leave the growth to fresh pages.
void GiveBackIfLarge(platform::Image& image) {
  if (image.CapacityBytes() >= platform::image_detail::kHugePixelBytes) image.Destroy();
}

// A keyed work picture that last held a stroke drawn in pieces (a panel
// frame's outline across the window) stays: only the pages where its
// pieces lay were written, and its next pieces would find others unwritten
// in whatever block it took.
void GiveBackIfLarge(SKeyedWork& work) {
  if (!work.writtenInPieces && work.image.CapacityBytes() >= platform::image_detail::kHugePixelBytes)
    work = SKeyedWork{};
}

void GiveBackLargeBuffers(SDrawBuffers& buffers) {
  for (platform::Image& work : buffers.image) GiveBackIfLarge(work);
  GiveBackIfLarge(buffers.piece);
  GiveBackIfLarge(buffers.alphas);
  GiveBackIfLarge(buffers.keyed);
  for (std::shared_ptr<platform::Image>* spare : {&buffers.assembled, &buffers.assembledAlphas})
    if (*spare && spare->use_count() == 1 && (*spare)->CapacityBytes() >= platform::image_detail::kHugePixelBytes)
      spare->reset();
}


constexpr platform::COLORREF kPageFrameGrey = platform::MakeRgb(150, 150, 150);
constexpr platform::COLORREF kWhite = 0xFFFFFF;

platform::RECT WholeImage(const platform::Image& image) { return {0, 0, image.Width(), image.Height()}; }

// Vertical and horizontal grid lines every step across the whole image, the
// first where the page's origin falls on the grid.
void DrawGrid(platform::Dc& dc, const platform::Image& image, const PageTransform& t, const SGridInfo& grid) {
  const double step = std::max(grid.spacing, 1) * t.scale;
  // Lines closer than 2 pixels would only paint the page grey.
  if (step < 2.0) return;
  const double firstX = t.originX - std::floor(t.originX / step) * step;
  const double firstY = t.originY - std::floor(t.originY / step) * step;
  for (double x = firstX; x < image.Width(); x += step) {
    const int at = static_cast<int>(x);
    dc.FillRect({at, 0, at + 1, image.Height()}, grid.lineColor);
  }
  for (double y = firstY; y < image.Height(); y += step) {
    const int at = static_cast<int>(y);
    dc.FillRect({0, at, image.Width(), at + 1}, grid.lineColor);
  }
}

// Bands of the border colour along the inside of the page's edges.
void DrawBorder(platform::Image& image, const platform::RECT& page, const SGridInfo& grid, double scale) {
  const int width = static_cast<int>(grid.extra2 * scale);
  if (width <= 0) return;
  const platform::COLORREF colour = grid.extra1;
  imaging::PnUtilFillRect32(image, {page.left, page.top, page.left + width, page.bottom}, colour);
  imaging::PnUtilFillRect32(image, {page.right - width, page.top, page.right, page.bottom}, colour);
  imaging::PnUtilFillRect32(image, {page.left + width, page.top, page.right - width, page.top + width}, colour);
  imaging::PnUtilFillRect32(image, {page.left + width, page.bottom - width, page.right - width, page.bottom}, colour);
}

// The four regions of the image around the page, washed out or painted
// white by the page's outside-area setting (0 leaves them).
void ShowOutside(platform::Image& image, platform::Dc& dc, const platform::RECT& page, int setting) {
  const int w = image.Width(), h = image.Height();
  const platform::RECT regions[4] = {{0, 0, w, page.top},
                                     {0, page.bottom, w, h},
                                     {0, page.top, page.left, page.bottom},
                                     {page.right, page.top, w, page.bottom}};
  for (const platform::RECT& r : regions) {
    if (r.IsEmpty()) continue;
    if (setting == 1) imaging::PnUtilWashOutRect(image, r);
    if (setting == 2) dc.FillRect(r, kWhite);
  }
}

}  // namespace

void SView::SetUpTransform(const SDoc& doc, const platform::RECT& target, int mode) {
  const double pw = doc.GetPageWidth(), ph = doc.GetPageHeight();
  const int rw = target.Width(), rh = target.Height();
  transform.mode = mode;
  if (mode == kDrawExport) {
    if (rh / ph < rw / pw) {
      transform.scale = rh / ph;
      transform.originX = (rw - pw * transform.scale) / 2;
      transform.originY = 0;
    } else {
      transform.scale = rw / pw;
      transform.originX = 0;
      transform.originY = (rh - ph * transform.scale) / 2;
    }
  } else if (mode == kDrawPrint) {
    transform.scale = 1;
    transform.originX = transform.originY = 0;
  } else {
    transform.scale = zoom / 100.0;
    const platform::SIZE page = PagePixelSize(&doc);
    transform.originX = page.cx < rw ? (rw - page.cx) / 2 : -target.left;
    transform.originY = page.cy < rh ? (rh - page.cy) / 2 : -target.top;
  }
  transform.scaleX = transform.scaleY = transform.scale;
  transform.frameArea = {};
}

void SView::GiveBackLargeWork() {
  GiveBackLargeBuffers(scratch);
  for (SDrawBuffers& buffers : stepScratch) GiveBackLargeBuffers(buffers);
  for (SKeyedWork& work : keyedWork) GiveBackIfLarge(work);
}

int SView::DrawAgainWithoutKept(SDoc& doc, int mode) {
  // What earlier drawings kept to spare this one work (finished pictures,
  // blocks kept for the next zoomed drawing, the heap's freed memory) is
  // room this one needs, near the end of the room: all of it given back,
  // and the window drawn once more.
  ForgetKeptPictures();
  blockShare_.Set(0);
  platform::GiveKeptMemoryBack();
  const int drawn = DrawLayersWithinRoom(doc, mode);
  GiveBackLargeWork();
  return drawn;
}

int SView::Draw(platform::Dc* dc, SDoc& doc, const platform::RECT& requested, int mode) {
  const view_detail::ReleaseWorkAfterwards release(*this, mode > 3);
  if (mode <= 3 && workKeptFromExport) {
    stepScratch.clear();
    keyedWork.clear();
    workKeptFromExport = false;
  }
  const platform::RECT target =
      mode == kDrawPrint ? platform::RECT{0, 0, doc.GetPageWidth(), doc.GetPageHeight()} : requested;
  SetUpTransform(doc, target, mode);
  const bool screen = mode <= 3;  // the window, at the zoom
  const bool transparent = mode == kDrawExport && doc.grid.flag1;
  const int rw = target.Width(), rh = target.Height();
  lastDrawnPart_ = {};

  // The back buffer: kept between screen redraws of the same size, its
  // memory kept for exports of the same size. It is not cleared: the
  // background fills all of it first.
  if (image.IsNull() || mode > 3 || image.Width() != rw || image.Height() != rh) {
    if (!image.CreateReusing(rw, rh, 32, {.hasAlpha = transparent, .zero = false})) return kResultNoMemory;
  }
  offScreenPage_ = WholeImage(image);
  drawn_ = DrawnWindow{};
  // Small shapes' pictures this drawing does not use may go for its own;
  // one that adds objects goes on with the pass of the drawing it adds to.
  if (screen && drawFrom_ == 0) {
    SKeptPictures::Shared().NextPass();
    SKeptEffectPictures::Shared().NextPass();
  }
  if (screen) blockShare_.Set(KeptBlocksBudget(rw, rh, zoom));
  int drawn = DrawLayersWithinRoom(doc, mode);
  if (screen) GiveBackLargeWork();
  if (screen && drawn == kResultNoMemory) drawn = DrawAgainWithoutKept(doc, mode);
  if (drawn < 0) return drawn;
  // The next drawing of the window keeps what this one needed.
  if (screen) SKeptPictures::Shared().FitRoomToPass(SKeptPictures::kMostBytes);
  if (screen) drawn_ = WindowOf(doc, target, mode);
  lastDrawnPart_ = {0, 0, rw, rh};

  // Output.
  if (mode == kDrawExport) {
    // An opaque page needs no pass to set its alpha: its background is
    // opaque, and objects reach it only by source-over blends, which keep
    // an opaque pixel opaque (αs + 255·(255 − αs)/255 is 255 exactly).
    if (transparent) imaging::PnUtilUnpremultiplyAlpha(image);
  } else if (dc != nullptr) {
    const platform::SIZE out = mode == kDrawPrint ? PrintedSize(doc, dc->GetLogPixels()) : platform::SIZE{rw, rh};
    dc->StretchBlt({0, 0, out.cx, out.cy}, image, {0, 0, rw, rh});
  }
  return kResultOk;
}

SView::DrawnWindow SView::WindowOf(const SDoc& doc, const platform::RECT& target, int mode) const {
  return {target, zoom, mode, PagePixelSize(&doc), doc.grid, true};
}

int SView::DrawPart(platform::Dc* dc, SDoc& doc, const platform::RECT& target, const platform::RECT& part) {
  if (!(drawn_ == WindowOf(doc, target, kDrawScreen)) || image.IsNull()) return Draw(dc, doc, target, kDrawScreen);
  const int rw = image.Width(), rh = image.Height();
  const platform::RECT r{std::max(part.left, 0), std::max(part.top, 0), std::min(part.right, rw),
                         std::min(part.bottom, rh)};
  lastDrawnPart_ = {};
  if (r.left < r.right && r.top < r.bottom) {
    // The part is drawn on a picture of its own size by the window's
    // transform moved by whole pixels, so every pixel comes out as the
    // whole window draws it.
    SetUpTransform(doc, target, kDrawScreen);
    transform.originX -= r.left;
    transform.originY -= r.top;
    // Panel frames keep their masks for the whole window, for hit tests.
    transform.frameArea = {-r.left, -r.top, rw - r.left, rh - r.top};
    std::swap(image, partImage_);
    int rc = image.CreateReusing(r.Width(), r.Height(), 32) ? kResultOk : kResultNoMemory;
    if (rc == kResultOk) rc = DrawLayersWithinRoom(doc, kDrawScreen);
    std::swap(image, partImage_);
    SetUpTransform(doc, target, kDrawScreen);
    if (rc < 0) {
      drawn_ = DrawnWindow{};
      return rc;
    }
    platform::StretchBits(image, r, partImage_, {0, 0, r.Width(), r.Height()}, platform::StretchMode::kColorOnColor);
    lastDrawnPart_ = r;
  }
  if (dc != nullptr) dc->StretchBlt({0, 0, image.Width(), image.Height()}, image, {0, 0, image.Width(), image.Height()});
  return kResultOk;
}

namespace {

// Whether an object from `from` on is a member of one before it.
bool AddedInsideEarlier(const SDoc& doc, int from) {
  std::unordered_set<int> earlier;
  for (int i = from; i < doc.GetObjectCount(); ++i) {
    const int parent = doc.GetObject(i)->parentId;
    if (parent < 0) continue;
    if (earlier.empty())
      for (int j = 0; j < from; ++j) earlier.insert(doc.GetObject(j)->id);
    if (earlier.count(parent) != 0) return true;
  }
  return false;
}

}  // namespace

int SView::DrawAdded(platform::Dc* dc, SDoc& doc, const platform::RECT& target) {
  const int count = doc.GetObjectCount();
  int from = 0;
  if (layerWindow_ == WindowOf(doc, target, kDrawScreen) && layerObjects_.size() <= static_cast<std::size_t>(count) &&
      !image.IsNull()) {
    from = static_cast<int>(layerObjects_.size());
    for (int i = 0; i < from && from > 0; ++i)
      if (doc.GetObject(i) != layerObjects_[static_cast<std::size_t>(i)]) from = 0;
    if (from > 0 && AddedInsideEarlier(doc, from)) from = 0;
  }
  layerWindow_ = DrawnWindow{};
  layerObjects_.clear();
  const struct Adding {
    SView& view;
    ~Adding() {
      view.drawFrom_ = 0;
      view.keepLayer_ = false;
    }
  } adding{*this};
  drawFrom_ = from;
  keepLayer_ = true;
  const int rc = Draw(dc, doc, target, kDrawScreen);
  if (rc < 0 || objectsLayer_.IsNull()) return rc;
  layerObjects_.reserve(static_cast<std::size_t>(count));
  for (const auto& object : doc.Objects()) layerObjects_.push_back(object.get());
  layerWindow_ = WindowOf(doc, target, kDrawScreen);
  return rc;
}

int SView::DrawLayersWithinRoom(SDoc& doc, int mode) {
  try {
    return DrawLayers(doc, mode);
  } catch (const std::bad_alloc&) {
    // The memory the program may take refused a picture the drawing asked
    // for (platform::TakeFromRoom): it stops there, and says so.
    return kResultNoMemory;
  }
}

void SView::KeepObjectsLayer() {
  // The layer only spares drawing again what the page read so far shows:
  // kept where the memory the program may take holds it twice over, so
  // that it never takes the room the reading and its drawing still need
  // (their small allocations ask no room).
  const std::uint64_t bytes = image.SizeBytes();
  if (bytes >= platform::kAskRoomFromBytes && !platform::HasRoomFor(2 * bytes)) {
    objectsLayer_.Destroy();
    return;
  }
  try {
    objectsLayer_ = image;
  } catch (const std::bad_alloc&) {
    // Without room for the layer the next drawing draws whole.
    objectsLayer_.Destroy();
  }
}

int SView::DrawLayers(SDoc& doc, int mode) {
  const bool screen = mode <= 3;
  // Any other drawing leaves DrawAdded nothing to add to.
  if (!keepLayer_) layerWindow_ = DrawnWindow{};
  const bool adding = keepLayer_ && drawFrom_ > 0;
  const bool transparent = mode == kDrawExport && doc.grid.flag1;
  // Outside the screen an opaque page's background covers the whole image.
  const bool wholeBackground = !transparent && mode != kDrawScreen;
  const platform::Bgra background = transparent       ? platform::Bgra{0, 0, 0, 0}
                                    : wholeBackground ? platform::Bgra::FromColorRef(doc.grid.secondColor)
                                                      : platform::Bgra::FromColorRef(kWhite);
  // Off the screen nothing but the objects' pictures comes onto the page
  // before the border: the background goes down with them. The window's
  // grid and frame go on it first.
  // Objects added go onto the layer, which holds what a whole drawing puts
  // down before them.
  if (adding) std::swap(image, objectsLayer_);
  view_detail::LaterBackground later(image, background);
  if (adding)
    later.Covered();
  else if (screen)
    later.All();

  const platform::SIZE size = PagePixelSize(&doc);
  const int ox = static_cast<int>(transform.originX), oy = static_cast<int>(transform.originY);
  const platform::RECT page = screen ? platform::RECT{ox, oy, ox + size.cx, oy + size.cy} : offScreenPage_;
  if (!adding) {
    platform::Dc back(image);
    if (!transparent && !wholeBackground)
      back.FillRect({ox, oy, ox + size.cx + 1, oy + size.cy + 1}, doc.grid.secondColor);
    if (screen) {
      if (doc.grid.showGrid) DrawGrid(back, image, transform, doc.grid);
      back.FrameRect({ox - 1, oy - 1, ox + size.cx + 1, oy + size.cy + 1}, kPageFrameGrey);
    }
  }

  // Nothing drawable (every extent empty): background, grid and frame only.
  // The walk ends where the largest extents are known not to be empty.
  SPoint largest;
  for (const auto& object : doc.Objects()) {
    if (largest.x >= 1e-6 && largest.y >= 1e-6) break;
    const SPoint extent = object->GetDrawMargins(transform);
    largest = SPoint(std::max(largest.x, extent.x), std::max(largest.y, extent.y));
  }
  const bool drawable = largest.x >= 1e-6 && largest.y >= 1e-6;
  if (drawable)
    if (const int rc = DrawObjects(doc, later); rc < 0) return rc;
  if (keepLayer_) KeepObjectsLayer();
  if (drawable) {
    if (!screen) later.All();
    DrawBorder(image, page, doc.grid, transform.scale);
    if (screen) {
      platform::Dc back(image);
      ShowOutside(image, back, page, doc.grid.extra3);
      back.FrameRect({ox - 1, oy - 1, ox + size.cx + 1, oy + size.cy + 1}, kPageFrameGrey);
      DrawSelectionMarks(image, back, doc, transform, settings.tool);
    }
  } else if (!screen) {
    later.All();
  }
  return kResultOk;
}

namespace {

// The most work pictures a draw on several threads draws ahead into, and
// the bytes of small ones it may take to draw ahead further.
constexpr std::size_t kMostSlots = 32;
constexpr std::size_t kSlotCacheBytes = std::size_t{256} << 10;

}  // namespace

namespace view_detail {

// One drawing of an object in page order: the object whole, or the outline
// pass of a panel frame over its members.
struct DrawStep {
  SObj* object = nullptr;
  const STrim* clip = nullptr;
  // The page indexes of the object and of the one whose frame clips it
  // (-1 for none).
  int index = -1, clipIndex = -1;
  bool vectorOnly = false;
  bool maskAllowed = true;
  // A panel frame's mask pass on the screen: where its members' pictures
  // may lie, the only part of its mask they read.
  std::optional<platform::RECT> membersArea;
  // The frames whose masks no later step reads: after this step they keep
  // only what hit tests need.
  std::vector<STrim*> masksDone;
};

// What a drawing of the objects works out for each object and step, kept
// in the view from one drawing to the next.
struct RedrawSteps {
  PageStructure structure;
  std::vector<DrawStep> steps;
  std::vector<int> lastMaskUse;
  std::unordered_map<const STrim*, int> frameIndex;
  std::vector<platform::RECT> membersArea;
  std::vector<STrim*> masksLater;
  std::vector<int> latestStep;
  // Per step: whether it may be drawn on any thread, and then the bytes of
  // its work pictures.
  std::vector<char> anyThread;
  std::vector<std::size_t> workBytes;
  // A run's, by its steps (DrawSideBySide).
  std::vector<int> sameObject, maskMaker, results;
  std::vector<char> waitedFor;
  std::vector<SObjDrawn> drawn;
  std::unique_ptr<std::atomic<bool>[]> finished;
  std::size_t finishedCount = 0;
};

void RedrawStepsDelete::operator()(RedrawSteps* steps) const { delete steps; }

}  // namespace view_detail

namespace {

using view_detail::DrawStep;

int DrawStepOn(const DrawStep& step, platform::Image& image, const PageTransform& transform, SDrawBuffers& buffers,
               SObjDrawn* drawn = nullptr, const std::atomic<bool>* clipReady = nullptr) {
  return step.object->Draw(&image, transform, step.clip, step.vectorOnly, buffers, drawn, clipReady, step.maskAllowed,
                           step.membersArea ? &*step.membersArea : nullptr);
}

void FinishMasks(const DrawStep& step) {
  for (STrim* trim : step.masksDone) trim->KeepForHits();
}

// Shapes drawn from their own data, and figures whose render is ready
// (their picture only scaled to the zoom, as a scroll does), on any thread;
// a figure that renders, on the caller's.
bool DrawsOnAnyThread(const SObj& object, int mode) {
  switch (view_detail::HowDrawn(object)) {
    case view_detail::DrawnBy::kOwnData: return true;
    case view_detail::DrawnBy::kFigures: return object.fig->RendersFromReadyPicture(mode);
    default: return false;
  }
}

// Draws a run of steps side by side, each into the work pictures of slot
// (its index modulo their number), and blends each picture onto the page as
// soon as it and every picture before it are drawn: pixels see the
// pictures in the run's order, whatever the threads.
//
// The tables' `latestStep` holds -1 for every object of the page, as it is
// left; their other per-step tables are the run's.
int DrawSideBySide(std::span<const DrawStep> run, platform::Image& image, const PageTransform& transform,
                   std::vector<SDrawBuffers>& stepScratch, std::vector<SKeyedWork>& keyedWork,
                   view_detail::LaterBackground& background, view_detail::RedrawSteps& tables) {
  const std::size_t slots = stepScratch.size();
  const std::size_t count = run.size();
  // Per step: the latest earlier steps of the run drawing its object and
  // its clipping frame's object (-1 for none), which it waits for before it
  // draws and before it applies the frame's mask.
  std::vector<int>& latestStep = tables.latestStep;
  std::vector<int>& sameObject = tables.sameObject;
  std::vector<int>& maskMaker = tables.maskMaker;
  sameObject.assign(count, -1);
  maskMaker.assign(count, -1);
  const auto latestOf = [&latestStep](int index) {
    return index >= 0 ? latestStep[static_cast<std::size_t>(index)] : -1;
  };
  for (std::size_t i = 0; i < count; ++i) {
    sameObject[i] = latestOf(run[i].index);
    maskMaker[i] = latestOf(run[i].clipIndex);
    latestStep[static_cast<std::size_t>(run[i].index)] = static_cast<int>(i);
  }
  for (const DrawStep& step : run) latestStep[static_cast<std::size_t>(step.index)] = -1;
  // The steps another one waits for: only they wake waiting threads (a
  // wake is a call into the system, dearer than drawing a small shape).
  std::vector<char>& waitedFor = tables.waitedFor;
  waitedFor.assign(count, 0);
  for (std::size_t i = 0; i < count; ++i)
    for (const int before : {sameObject[i], maskMaker[i]})
      if (before >= 0) waitedFor[static_cast<std::size_t>(before)] = 1;
  // Each step's drawing afresh, its pieces' memory kept.
  std::vector<SObjDrawn>& drawn = tables.drawn;
  if (drawn.size() < count) drawn.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<SPiece> pieces = std::move(drawn[i].pieces);
    pieces.clear();
    drawn[i] = SObjDrawn{};
    drawn[i].pieces = std::move(pieces);
    drawn[i].takesPieces = true;
    drawn[i].takesMask = true;
  }
  std::vector<int>& results = tables.results;
  results.assign(count, kResultNoMemory);
  if (tables.finishedCount < count) {
    tables.finished.reset(new std::atomic<bool>[count]);
    tables.finishedCount = count;
  }
  std::atomic<bool>* const finished = tables.finished.get();
  for (std::size_t i = 0; i < count; ++i) finished[i] = false;
  // A thread drawing a step takes a keyed work picture no other thread
  // holds (there are as many as threads draw), most often its own last
  // one, still in its cache.
  const std::unique_ptr<std::atomic<bool>[]> keyedTaken(new std::atomic<bool>[keyedWork.size()]);
  for (std::size_t k = 0; k < keyedWork.size(); ++k) keyedTaken[k] = false;
  thread_local std::size_t lastKeyed = 0;
  int rc = kResultOk;
  platform::ParallelMakeAndUseOnMakers(
      static_cast<int>(count), static_cast<int>(slots),
      [&](int k) {
        const auto i = static_cast<std::size_t>(k);
        // Marked even when drawing throws, so no step waits for ever.
        const struct Finish {
          std::atomic<bool>& flag;
          bool waited;
          ~Finish() {
            flag = true;
            if (waited) flag.notify_all();
          }
        } finish{finished[i], waitedFor[i] != 0};
        // The step drawing the clipping frame's mask is waited for only
        // when the mask is to be applied: the drawing before goes on.
        if (sameObject[i] >= 0) finished[static_cast<std::size_t>(sameObject[i])].wait(false);
        const std::atomic<bool>* clipReady = maskMaker[i] >= 0 ? &finished[static_cast<std::size_t>(maskMaker[i])] : nullptr;
        const DrawStep& step = run[i];
        SDrawBuffers& buffers = stepScratch[i % slots];
        std::size_t mine = lastKeyed % keyedWork.size();
        while (keyedTaken[mine].exchange(true)) mine = (mine + 1) % keyedWork.size();
        lastKeyed = mine;
        const struct Give {
          std::atomic<bool>& taken;
          SDrawBuffers& buffers;
          ~Give() {
            buffers.sharedKeyed = nullptr;
            taken = false;
          }
        } give{keyedTaken[mine], buffers};
        buffers.sharedKeyed = &keyedWork[mine];
        // The back buffer is only read here (for its size): the pictures are
        // put on it afterwards, in order.
        results[i] = DrawStepOn(step, image, transform, buffers, &drawn[i], clipReady);
      },
      [&](int k) {
        const auto i = static_cast<std::size_t>(k);
        if (results[i] < 0) {
          rc = results[i];
          return false;
        }
        if (SObjDrawn& made = drawn[i]; made.index >= 0) {
          // A kept picture is let go of once it is blended.
          const std::shared_ptr<const platform::Image> kept = std::move(made.kept);
          const platform::Image& picture = kept ? *kept : stepScratch[i % slots].image[made.index];
          if (!made.inPieces) background.BlendOnto(made.rect, picture, {0, 0}, made.mask, made.maskAt);
          for (const SPiece& piece : made.pieces) {
            const platform::RECT& at = piece.place;
            background.BlendOnto(
                {made.rect.left + at.left, made.rect.top + at.top, made.rect.left + at.right, made.rect.top + at.bottom},
                picture, piece.from, made.mask, made.maskAt);
          }
        }
        // Every step before this one is drawn too.
        FinishMasks(run[i]);
        return true;
      });
  return rc;
}

// Leaves out the steps whose pictures miss the back buffer, a band of rows
// of the page (as if they were drawn and cut away): those of objects whose
// whole pictures, with what their effects read around them, lie above or
// below it, and those clipped by a panel frame that misses it (its mask
// cuts them away there). The masks those steps were the last to read are
// done once the band is (`masksLater`). The objects' areas in the page's
// rows are worked out at the first band of an export and kept for the
// others (`areas`, by object; empty: nothing drawn, or drawn wherever it
// is).
void LeaveOutsideRows(const SDoc& doc, const PageTransform& transform, int bandTop, int bandRows,
                      const view_detail::PageStructure& structure,
                      const std::unordered_map<const STrim*, int>& frameIndex, std::vector<platform::RECT>& areas,
                      std::vector<DrawStep>& steps, std::vector<STrim*>& masksLater) {
  const int count = doc.GetObjectCount();
  if (areas.size() != static_cast<std::size_t>(count)) {
    areas.assign(static_cast<std::size_t>(count), platform::RECT{});
    for (int i = 0; i < count; ++i) {
      const PicturePlan plan = doc.GetObject(i)->PlanPicture(transform, {});
      if (!plan.Draws()) continue;
      const platform::RECT whole = plan.WholeInTarget();
      // Rows of the page, past an int's range only on a damaged page.
      const auto row = [bandTop](long long y) {
        return static_cast<int>(std::clamp<long long>(y + bandTop, -(1LL << 30), 1LL << 30));
      };
      areas[static_cast<std::size_t>(i)] = {0, row(whole.top - plan.reach.top - 1), 1,
                                            row(whole.bottom + plan.reach.bottom + 1)};
    }
  }
  std::vector<char> missed(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    const platform::RECT& area = areas[static_cast<std::size_t>(i)];
    missed[static_cast<std::size_t>(i)] = !area.IsEmpty() && (area.bottom <= bandTop || area.top >= bandTop + bandRows);
  }
  for (int i = 0; i < count; ++i) {
    const STrim* clip = structure.crop[static_cast<std::size_t>(i)];
    if (clip == nullptr) continue;
    if (const auto found = frameIndex.find(clip); found != frameIndex.end() && missed[static_cast<std::size_t>(found->second)])
      missed[static_cast<std::size_t>(i)] = 1;
  }
  std::erase_if(steps, [&](DrawStep& step) {
    if (!missed[static_cast<std::size_t>(step.index)]) return false;
    masksLater.insert(masksLater.end(), step.masksDone.begin(), step.masksDone.end());
    return true;
  });
}

// Per container, where the pictures of the objects nested in it may lie on
// the screen (containers come before their members); none off the screen.
void GatherMembersAreas(const SDoc& doc, const PageTransform& transform, const view_detail::PageStructure& structure,
                        int firstAdded, std::vector<platform::RECT>& membersArea) {
  membersArea.clear();
  if (transform.mode > kDrawScreenRotating) return;
  const int count = doc.GetObjectCount();
  membersArea.assign(static_cast<std::size_t>(count), platform::RECT{});
  for (int i = count - 1; i >= firstAdded; --i) {
    const auto at = static_cast<std::size_t>(i);
    if (const int p = structure.parent[at]; p >= 0) {
      platform::RECT& area = membersArea[static_cast<std::size_t>(p)];
      area = UnionOfRects(area, UnionOfRects(membersArea[at], doc.GetObject(i)->PictureArea(transform)));
    }
  }
}

}  // namespace

int SView::DrawObjects(SDoc& doc, view_detail::LaterBackground& background) {
  const int count = doc.GetObjectCount();
  // The objects before it are on the page already (DrawAdded): none of
  // them holds one from it on.
  const int firstAdded = std::min(drawFrom_, count);
  // The tables are this drawing's until it ends (a drawing within it would
  // make its own); a page far smaller than they were made for lets them go.
  struct Held {
    std::unique_ptr<view_detail::RedrawSteps, view_detail::RedrawStepsDelete>& place;
    std::unique_ptr<view_detail::RedrawSteps, view_detail::RedrawStepsDelete> tables;
    ~Held() { place = std::move(tables); }
  } held{redrawSteps_, std::move(redrawSteps_)};
  if (held.tables && held.tables->steps.capacity() > 4 * static_cast<std::size_t>(count) + 1024) held.tables.reset();
  if (!held.tables) held.tables.reset(new view_detail::RedrawSteps);
  view_detail::RedrawSteps& tables = *held.tables;
  tables.structure.Read(doc);
  const view_detail::PageStructure& structure = tables.structure;
  std::vector<DrawStep>& steps = tables.steps;
  steps.clear();
  steps.reserve(static_cast<std::size_t>(count - firstAdded));
  // The last step reading each frame's mask: its own, or a member's.
  std::vector<int>& lastMaskUse = tables.lastMaskUse;
  lastMaskUse.assign(static_cast<std::size_t>(count), -1);
  std::unordered_map<const STrim*, int>& frameIndex = tables.frameIndex;
  frameIndex.clear();
  std::vector<platform::RECT>& membersArea = tables.membersArea;
  GatherMembersAreas(doc, transform, structure, firstAdded, membersArea);
  const auto addStep = [&](int index, bool vectorOnly) {
    const auto at = static_cast<std::size_t>(index);
    SObj* object = doc.GetObject(index);
    const STrim* clip = structure.crop[at];
    steps.push_back({object, clip, index, structure.cropIndex[at], vectorOnly,
                     structure.keepsMask[at] || !object->IsFrame(), {}, {}});
    const int step = static_cast<int>(steps.size()) - 1;
    if (!vectorOnly && structure.keepsMask[at]) {
      lastMaskUse[at] = step;
      frameIndex.emplace(&object->frame, index);
      if (!membersArea.empty()) steps.back().membersArea = membersArea[at];
    }
    if (clip != nullptr)
      if (const auto found = frameIndex.find(clip); found != frameIndex.end())
        lastMaskUse[static_cast<std::size_t>(found->second)] = step;
  };
  for (int j = firstAdded; j < count; ++j) {
    addStep(j, false);
    // Panel frames whose members end here draw their outline again, over
    // the members, from the nearest container outwards. A container's range
    // holds those of its members: past the first that goes on, all do.
    const SObj& object = *doc.GetObject(j);
    const bool container = (object.flags & kObjContainer) && !(object.flags & kObjGroup);
    for (int walk = container ? j : structure.parent[static_cast<std::size_t>(j)];
         walk >= 0 && structure.rangeEnd[static_cast<std::size_t>(walk)] == j;
         walk = structure.parent[static_cast<std::size_t>(walk)])
      if (doc.GetObject(walk)->IsFrame()) addStep(walk, true);
  }
  for (int j = 0; j < count; ++j)
    if (const int step = lastMaskUse[static_cast<std::size_t>(j)]; step >= 0)
      steps[static_cast<std::size_t>(step)].masksDone.push_back(&doc.GetObject(j)->frame);
  std::vector<STrim*>& masksLater = tables.masksLater;
  masksLater.clear();
  if (skipOutside_)
    LeaveOutsideRows(doc, transform, bandTop_, image.Height(), structure, frameIndex, bandAreas_, steps, masksLater);
  const struct FinishLater {
    std::vector<STrim*>& masks;
    ~FinishLater() {
      for (STrim* trim : masks) trim->KeepForHits();
    }
  } finishLater{masksLater};

  // A part of the window draws its vector shapes for the whole window, so
  // its work pictures are counted against the window's.
  const platform::RECT area = transform.frameArea.IsEmpty() ? WholeImage(image) : transform.frameArea;
  const std::size_t workBudget = WorkBudget(area.Width(), area.Height());
  const bool screen = transform.mode <= 3;
  const int threads = platform::WorkerThreads();
  // The caller's own work pictures (also those of the steps drawn on the
  // caller's thread among others, as figures are) keep their memory from
  // one redraw to the next: a figure scrolled into the window grows its
  // picture a strip at each, in the memory it had.
  scratch.screenKeepBytes = screen ? workBudget : 0;
  if (threads == 1) {
    background.All();
    for (const DrawStep& step : steps) {
      if (const int rc = DrawStepOn(step, image, transform, scratch); rc < 0) return rc;
      FinishMasks(step);
    }
    return kResultOk;
  }

  // Runs of consecutive steps that may be drawn on any thread are drawn
  // side by side into work pictures of their own and put onto the page in
  // order as they come; a step drawn on the caller's thread ends a run and
  // is drawn on the page directly. A step waits for the steps before it in
  // its run that draw the same object or its clipping frame's mask.
  // Two work pictures a thread: enough for a thread to draw on while the
  // steps before it are blended, and few enough to stay in the cache. Small
  // pictures take more, as many as fit kSlotCacheBytes: a step waits for
  // the blend of the one `slots` before it, and a thread that waits sleeps
  // and is woken, which costs more than drawing a small shape. But no more
  // than the run's largest work pictures fit in a few windows' bytes: each
  // slot keeps its pictures, and a page of objects as large as the window
  // would hold one window's worth for every slot.
  const std::size_t fewestSlots = std::min(2 * static_cast<std::size_t>(threads), kMostSlots);
  if (keyedWork.size() != static_cast<std::size_t>(threads)) keyedWork.resize(static_cast<std::size_t>(threads));
  tables.latestStep.assign(static_cast<std::size_t>(count), -1);
  // Worked out side by side: each step's plan reads its own object only,
  // and a page too large for the cache reads each object from memory.
  std::vector<char>& anyThread = tables.anyThread;
  std::vector<std::size_t>& workBytes = tables.workBytes;
  anyThread.assign(steps.size(), 0);
  workBytes.assign(steps.size(), 0);
  platform::ParallelFor(static_cast<int>(steps.size()), 2048, [&](int from, int to) {
    for (auto i = static_cast<std::size_t>(from); i < static_cast<std::size_t>(to); ++i) {
      if (!DrawsOnAnyThread(*steps[i].object, transform.mode)) continue;
      anyThread[i] = 1;
      workBytes[i] = steps[i].object->WorkBytes(transform, area);
    }
  });
  for (std::size_t first = 0; first < steps.size();) {
    const DrawStep& step = steps[first];
    if (!anyThread[first]) {
      // Drawn onto the page directly.
      background.All();
      if (const int rc = DrawStepOn(step, image, transform, scratch); rc < 0) return rc;
      FinishMasks(step);
      ++first;
      continue;
    }
    std::size_t end = first, largest = 1;
    for (; end < steps.size() && anyThread[end]; ++end) largest = std::max(largest, workBytes[end]);
    const std::size_t mostSlots = std::max(fewestSlots, std::min(kSlotCacheBytes / largest, kMostSlots));
    const std::size_t slots = std::clamp<std::size_t>(workBudget / largest, 1, mostSlots);
    if (stepScratch.size() != slots) stepScratch.resize(slots);
    // Each slot's pictures keep the memory of its share of the budget,
    // which holds any work picture of the run: a zoomed window's pictures
    // as large as it are drawn into the same memory at the next redraw.
    for (SDrawBuffers& buffers : stepScratch) buffers.screenKeepBytes = screen ? workBudget / slots : 0;
    const std::span run(steps.data() + first, end - first);
    if (const int rc = DrawSideBySide(run, image, transform, stepScratch, keyedWork, background, tables);
        rc < 0)
      return rc;
    first = end;
  }
  return kResultOk;
}

view_detail::DrawnBy view_detail::HowDrawn(const SObj& object) {
  const SFig* fig = object.fig.get();
  if (dynamic_cast<const SFig2D*>(fig) != nullptr || dynamic_cast<const SFigText*>(fig) != nullptr ||
      dynamic_cast<const SFigPic*>(fig) != nullptr)
    return DrawnBy::kOwnData;
  return dynamic_cast<const SFig3D*>(fig) != nullptr ? DrawnBy::kFigures : DrawnBy::kNothing;
}

view_detail::LaterBackground::LaterBackground(platform::Image& image, platform::Bgra pixel)
    : image_(image), columns_((image.Width() + kTileColumns - 1) / kTileColumns) {
  const int bytes = image.Bpp() / 8;
  const std::uint8_t value[4] = {pixel.b, pixel.g, pixel.r, pixel.a};
  row_.resize(static_cast<std::size_t>(kTileColumns) * static_cast<std::size_t>(bytes));
  for (std::size_t k = 0; k < row_.size(); ++k) row_[k] = value[k % static_cast<std::size_t>(bytes)];
  const int bands = (image.Height() + kTileRows - 1) / kTileRows;
  filled_.assign(static_cast<std::size_t>(bands) * static_cast<std::size_t>(columns_), 0);
}

void view_detail::LaterBackground::Cover(int band, int left, int right) {
  const int bytes = image_.Bpp() / 8;
  const int first = std::max(left, 0) / kTileColumns;
  const int end = std::min((right + kTileColumns - 1) / kTileColumns, columns_);
  for (int column = first; column < end; ++column) {
    std::uint8_t& filled = filled_[static_cast<std::size_t>(band) * static_cast<std::size_t>(columns_) +
                                   static_cast<std::size_t>(column)];
    if (filled) continue;
    filled = 1;
    const int x = column * kTileColumns;
    const auto length = static_cast<std::size_t>(std::min(kTileColumns, image_.Width() - x) * bytes);
    for (int y = band * kTileRows; y < std::min((band + 1) * kTileRows, image_.Height()); ++y)
      std::memcpy(image_.Row(y) + static_cast<std::ptrdiff_t>(x) * bytes, row_.data(), length);
  }
}

void view_detail::LaterBackground::BlendOnto(const platform::RECT& place, const platform::Image& picture,
                                             platform::POINT from, const platform::Image* mask,
                                             platform::POINT maskAt) {
  // Each band's part of the picture right after its tiles: the blend of a
  // pixel does not depend on the others.
  const int top = std::max(place.top, 0), bottom = std::min(place.bottom, image_.Height());
  const int left = std::max(place.left, 0), right = std::min(place.right, image_.Width());
  if (left >= right) return;
  for (int y = top; y < bottom;) {
    const int end = std::min((y / kTileRows + 1) * kTileRows, bottom);
    Cover(y / kTileRows, left, right);
    if (mask != nullptr)
      platform::AlphaBlendBitsThroughMask(image_, {place.left, y, place.right, end}, picture,
                                          {from.x, from.y + y - place.top}, *mask, maskAt);
    else
      platform::AlphaBlendBits(image_, {place.left, y, place.right, end}, picture,
                               {from.x, from.y + y - place.top, from.x + place.Width(), from.y + end - place.top},
                               {255, true});
    y = end;
  }
}

void view_detail::LaterBackground::Covered() { std::fill(filled_.begin(), filled_.end(), std::uint8_t{1}); }

void view_detail::LaterBackground::All() {
  const int bands = static_cast<int>(filled_.size()) / std::max(columns_, 1);
  // Each part fills bands of its own.
  platform::ParallelFor(bands, 4, [&](int from, int to) {
    for (int band = from; band < to; ++band) Cover(band, 0, image_.Width());
  });
}

platform::SIZE SView::PrintedSize(const SDoc& doc, platform::SIZE dpi) {
  const long long resolution = std::max(doc.resolution, 1);
  return {static_cast<int>(doc.GetPageWidth() * static_cast<long long>(dpi.cx) / resolution),
          static_cast<int>(doc.GetPageHeight() * static_cast<long long>(dpi.cy) / resolution)};
}

}  // namespace page
