// The off-screen figure renderer: the passes on green, or on white and on
// black, their copies out of the view's surface, and the alpha made from
// them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/QImp.h"
#include "engine/image/OsUtilImage.h"
#include "engine/render/GlLayer.h"
#include "engine/scene/MDocObj.h"
#include "facade/FacadeResult.h"
#include "facade/KxLibR.h"
#include "facade/KxLibVImp.h"
#include "platform/gl/GlContext.h"
#include "platform/process/Memory.h"
#include "view/QView.h"

namespace facade {

using platform::Bgra;
using platform::Image;
using platform::RECT;

int KxLibVImp::RenderFigureImage(KxLibR&, view::QView*, const RECT&, int, bool) { return kFacadeOk; }

int KxLibVImp::MakeBitmaps(const RECT&, view::QView*) { return kFacadeOk; }

void KxLibVImp::FreeBitmaps(view::QView*) {}

namespace {

// The part `rect` of the frame's picture into `target` (same size as rect).
void CopyFrame(const Image& frame, const RECT& rect, Image& target) {
  const int width = std::min(rect.Width(), frame.Width() - rect.left);
  const int height = std::min(rect.Height(), frame.Height() - rect.top);
  if (width <= 0 || height <= 0) return;
  const int bytes = frame.Bpp() / 8;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = frame.Row(rect.top + y) + static_cast<std::size_t>(rect.left) * bytes;
    std::uint8_t* to = target.Row(y);
    if (bytes == 4) {
      std::memcpy(to, from, static_cast<std::size_t>(width) * 4);
      continue;
    }
    for (int x = 0; x < width; ++x) {
      to[4 * x] = from[bytes * x];
      to[4 * x + 1] = from[bytes * x + 1];
      to[4 * x + 2] = from[bytes * x + 2];
    }
  }
}

}  // namespace

int KxLibVImpGL::RenderPasses(KxLibR& figure, view::QView& view, const RECT& rect, Image* white, Image* black) {
  view.MakeCurrent(true);
  // The passes change the view's background; what the figure keeps (and
  // saves) is its own.
  int r = 0, g = 0, b = 0;
  view.GetBackgroundColor(r, g, b);
  struct Pass {
    int r, g, b;
    Image* target;
  };
  const bool twoPasses = figure.HasTransparentMaterial();
  const Pass green{0, 255, 0, white}, onWhite{255, 255, 255, white}, onBlack{0, 0, 0, black};
  const Pass* passes[2] = {twoPasses ? &onWhite : &green, &onBlack};
  int result = kFacadeOk;
  for (int i = 0; i < (twoPasses ? 2 : 1); ++i) {
    view.SetBackgroundColor(passes[i]->r, passes[i]->g, passes[i]->b);
    DrawFrame(figure, view);
    const Image* frame = view.GetFramePicture();
    if (TakeEngineFailure() || (passes[i]->target != nullptr && frame == nullptr)) {
      result = kFacadeFailed;
      break;
    }
    // A tiled render has handed its tiles on as they were drawn.
    if (passes[i]->target != nullptr) CopyFrame(*frame, rect, *passes[i]->target);
  }
  view.SetBackgroundColor(r, g, b);
  view.MakeCurrent(false);
  return result;
}

namespace {

// The two passes of renders at a figure's own size, copied out of the
// view's surface and made into the figure's picture at once: one pair for
// every figure of the thread, so a page of many figures fills memory
// already mapped instead of fresh pages for each figure.
struct PassPictures {
  Image white, black;
};
thread_local PassPictures passPictures;

// The pictures of 32 bits a render of one size holds: the figure's
// picture, the passes on white and on black, the view's surface and the
// picture its tiles go into, and the driver's own colour and depth buffers.
constexpr std::uint64_t kPicturesOfARender = 7;

std::uint64_t PictureBytes(int width, int height) {
  return 4 * static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0));
}

}  // namespace

int KxLibVImpGL::RenderFigureImage(KxLibR& figure, view::QView* view, const RECT& rect, int factor,
                                   bool keepPremultiplied) {
  if (view == nullptr) return kFacadeFailed;
  // A render of another size than the last asks the room for all it makes,
  // once: each picture then takes from what was asked.
  platform::MemoryClaim room;
  const bool sameSize = surfaceWidth_ == rect.Width() && surfaceHeight_ == rect.Height() && view->HasContext();
  if (!sameSize && !room.Ask(kPicturesOfARender * PictureBytes(rect.Width(), rect.Height()))) return kFacadeFailed;
  if (MakeImages(rect, factor) != kFacadeOk) return kFacadeFailed;
  if (const int made = MakeBitmaps(rect, view); made != kFacadeOk) return made;
  PassPictures& passes = passPictures;
  if (!passes.white.CreateReusing(rect.Width(), rect.Height(), 32) ||
      (figure.HasTransparentMaterial() && !passes.black.CreateReusing(rect.Width(), rect.Height(), 32))) {
    passes = PassPictures{};
    return kFacadeFailed;
  }
  if (const int rendered = RenderPasses(figure, *view, rect, &passes.white, &passes.black); rendered != kFacadeOk)
    return rendered;
  if (figure.HasTransparentMaterial())
    AlphaFromTwoBackgrounds(factor != 0, keepPremultiplied);
  else
    KeyGreenToAlpha(factor != 0);
  return kFacadeOk;
}

const Image& KxLibVImpGL::WhiteBitmap() { return passPictures.white; }
const Image& KxLibVImpGL::BlackBitmap() { return passPictures.black; }

namespace {

// The work pictures of renders at other sizes, shared by every figure of
// the thread (figures render on the thread that draws the page).
struct RenderWork {
  Image white, black, image, reduced;
};
thread_local RenderWork renderWork;

// Renders at other sizes larger than this a side are drawn in tiles.
int largestWorkTile = 1024;

// One tile's part of a pass into the picture, by the pass's background:
// green keyed out, white kept for the pass on black, which makes alpha of
// the two.
void TileIntoPicture(const Image& tile, const RECT& from, const RECT& to, int passBackground, bool keepPremultiplied,
                     Image& picture) {
  const int bytes = tile.Bpp() / 8;
  const int width = std::min(from.Width(), to.Width()), height = std::min(from.Height(), to.Height());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(std::max(width, 0)) * 4);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = tile.Row(from.top + y) + static_cast<std::size_t>(from.left) * bytes;
    std::uint8_t* into = picture.Row(to.top + y) + static_cast<std::size_t>(to.left) * 4;
    for (int x = 0; x < width; ++x) std::memcpy(&row[4 * static_cast<std::size_t>(x)], src + bytes * x, 3);
    if (passBackground == static_cast<int>(kKeyGreen))
      KeyGreenRowToAlpha(row.data(), into, width);
    else if (passBackground == 0)
      TwoBackgroundRowToAlpha(into, row.data(), into, width, keepPremultiplied);
    else
      std::memcpy(into, row.data(), row.size());
  }
}

}  // namespace

void ReleaseRenderWork() {
  renderWork = RenderWork{};
  platform::GlContext::ReleaseWorkContext();
}

void SetLargestWorkTile(int side) { largestWorkTile = std::max(side, 16); }

const Image* KxLibVImpGL::RenderWorkImage(KxLibR& figure, view::QView* view, const RECT& rect, int factor,
                                         bool keepPremultiplied, Image* into, platform::POINT at) {
  if (view == nullptr) return nullptr;
  RenderWork& work = renderWork;
  const int w = rect.Width(), h = rect.Height();
  // The figure's own surfaces are for its own size: the view gets one for
  // this size, and the next render at its own size makes them again.
  FreeBitmaps(view);
  int keptWidth = 0, keptHeight = 0;
  view->GetMaxViewport(keptWidth, keptHeight);
  const bool large = w > std::min(keptWidth, largestWorkTile) || h > std::min(keptHeight, largestWorkTile);
  // A large render goes tile by tile through the view's one tile surface
  // straight into the picture (the caller's, when it gives one): nothing
  // else of its size is made.
  if (!large || factor != 0 || !keepPremultiplied) into = nullptr;
  // Asked once for all the render makes: its picture (unless the caller's),
  // and then either the passes' pictures with a surface of its size, or one
  // tile's surface.
  const int tileWidth = std::min({w, keptWidth, largestWorkTile}), tileHeight = std::min({h, keptHeight, largestWorkTile});
  platform::MemoryClaim room;
  if (!room.Ask((into != nullptr ? 0 : PictureBytes(w, h)) +
                (large ? 3 * PictureBytes(tileWidth, tileHeight) : (kPicturesOfARender - 1) * PictureBytes(w, h))))
    return nullptr;
  Image& picture = into != nullptr ? *into : work.image;
  const RECT placed = into != nullptr ? RECT{at.x, at.y, at.x + w, at.y + h} : RECT{0, 0, w, h};
  bool made = (into != nullptr || work.image.CreateReusing(w, h, 32, {.hasAlpha = true})) &&
              (factor == 0 || work.reduced.CreateReusing(w / factor, h / factor, 32, {.hasAlpha = true})) &&
              placed.left >= 0 && placed.top >= 0 && placed.right <= picture.Width() &&
              placed.bottom <= picture.Height() && picture.Bpp() == 32;
  view->SetTileSink([&picture, placed, view, keepPremultiplied](const Image& tile, const RECT& from, const RECT& to) {
    int r = 0, g = 0, b = 0;
    view->GetBackgroundColor(r, g, b);
    const RECT there{to.left + placed.left, to.top + placed.top, to.right + placed.left, to.bottom + placed.top};
    TileIntoPicture(tile, from, there, static_cast<int>(platform::MakeRgb(r, g, b)), keepPremultiplied, picture);
  });
  view->SetMaxViewport(std::min(keptWidth, largestWorkTile), std::min(keptHeight, largestWorkTile));
  platform::GlContext::MakeWorkSurfaces(true);
  if (made) view->CreateRenderTarget(rect, false);
  platform::GlContext::MakeWorkSurfaces(false);
  view->SetMaxViewport(keptWidth, keptHeight);
  const bool tiled = view->IsTiled();
  made = !TakeEngineFailure() && made && view->HasContext() && (tiled || !large);
  if (made && !tiled) made = work.white.CreateReusing(w, h, 32) && work.black.CreateReusing(w, h, 32);
  const int result = !made   ? kFacadeFailed
                     : tiled ? RenderPasses(figure, *view, rect, nullptr, nullptr)
                             : RenderPasses(figure, *view, rect, &work.white, &work.black);
  view->SetTileSink({});
  view->DestroyRenderTarget();
  if (result != kFacadeOk) {
    ReleaseRenderWork();
    return nullptr;
  }
  if (!tiled && figure.HasTransparentMaterial())
    TwoBackgroundPixelsToAlpha(work.white, work.black, work.image, keepPremultiplied);
  else if (!tiled)
    KeyGreenPixelsToAlpha(work.white, work.image);
  if (factor == 0) return &picture;
  engine::OsUtilDownsampleImage(work.image, work.reduced);
  return &work.reduced;
}

void KxLibVImpGL::DrawFrame(KxLibR& figure, view::QView& view) {
  engine::GlSetRenderState(engine::kDrawLinesOnTop);
  engine::GlSetXorDrawing(false);
  engine::GlLineWidth(1.0f);
  engine::GlClear();
  const Image& surface = view.GetContext()->Pixels();
  view.SetViewport(RECT{0, 0, surface.Width(), surface.Height()}, false);
  engine::GlClear();
  view.RenderFrame(figure.GetScene());
  if (!EngineFailed()) view.FinishRendering();
}

int KxLibVImpGL::MakeImages(const RECT& rect, int factor) {
  const int w = rect.Width(), h = rect.Height();
  const bool imageFits = !image_.IsNull() && image_.Width() == w && image_.Height() == h;
  const bool reducedFits = factor == 0 ? reducedImage_.IsNull()
                                       : !reducedImage_.IsNull() && reducedImage_.Width() == w / factor &&
                                             reducedImage_.Height() == h / factor;
  if (imageFits && reducedFits) return kFacadeOk;
  FreeImages();
  if (!image_.Create(w, h, 32, true)) return kFacadeFailed;
  if (factor != 0 && !reducedImage_.Create(w / factor, h / factor, 32, true)) {
    FreeImages();
    return kFacadeFailed;
  }
  return kFacadeOk;
}

void KxLibVImpGL::FreeImages() {
  image_.Destroy();
  reducedImage_.Destroy();
}

int KxLibVImpGL::MakeBitmaps(const RECT& rect, view::QView* view) {
  if (view == nullptr) return kFacadeFailed;
  const int w = rect.Width(), h = rect.Height();
  if (surfaceWidth_ == w && surfaceHeight_ == h && view->HasContext()) return kFacadeOk;
  FreeBitmaps(view);
  view->CreateRenderTarget(rect, false);
  if (TakeEngineFailure() || !view->HasContext()) {
    view->DestroyRenderTarget();
    return kFacadeFailed;
  }
  surfaceWidth_ = w;
  surfaceHeight_ = h;
  return kFacadeOk;
}

void KxLibVImpGL::FreeBitmaps(view::QView* view) {
  surfaceWidth_ = surfaceHeight_ = 0;
  if (view != nullptr) view->DestroyRenderTarget();
}

const Image* KxLibVImpGL::GetImage() const {
  if (!reducedImage_.IsNull()) return &reducedImage_;
  return KxLibVImp::GetImage();
}

void KeyGreenRowToAlpha(const std::uint8_t* from, std::uint8_t* to, int width) {
  for (int x = 0; x < width; ++x, from += 4, to += 4) {
    const bool key = from[0] == 0 && from[1] == 255 && from[2] == 0;
    to[0] = key ? 0 : from[0];
    to[1] = key ? 0 : from[1];
    to[2] = key ? 0 : from[2];
    to[3] = key ? 0 : 255;
  }
}

void TwoBackgroundRowToAlpha(const std::uint8_t* w, const std::uint8_t* k, std::uint8_t* to, int width,
                             bool keepPremultiplied) {
  for (int x = 0; x < width; ++x, w += 4, k += 4, to += 4) {
    // What shows through on white and not on black is the background.
    const int alpha = std::min(255, (k[0] + k[1] + k[2] - w[0] - w[1] - w[2] + 765) / 3);
    if (alpha <= 0) {
      std::memset(to, 0, 4);
      continue;
    }
    for (int c = 0; c < 3; ++c)
      to[c] = keepPremultiplied ? k[c] : static_cast<std::uint8_t>(std::min(255, k[c] * 255 / alpha));
    to[3] = static_cast<std::uint8_t>(alpha);
  }
}

void KeyGreenPixelsToAlpha(const Image& pass, Image& out) {
  for (int y = 0; y < out.Height(); ++y) KeyGreenRowToAlpha(pass.Row(y), out.Row(y), out.Width());
}

void TwoBackgroundPixelsToAlpha(const Image& onWhite, const Image& onBlack, Image& out, bool keepPremultiplied) {
  for (int y = 0; y < out.Height(); ++y)
    TwoBackgroundRowToAlpha(onWhite.Row(y), onBlack.Row(y), out.Row(y), out.Width(), keepPremultiplied);
}

void KxLibVImpGL::KeyGreenToAlpha(bool downSample) {
  KeyGreenPixelsToAlpha(passPictures.white, image_);
  if (downSample) DownSample();
}

void KxLibVImpGL::AlphaFromTwoBackgrounds(bool downSample, bool keepPremultiplied) {
  TwoBackgroundPixelsToAlpha(passPictures.white, passPictures.black, image_, keepPremultiplied);
  if (downSample) DownSample();
}

void KxLibVImpGL::DownSample() {
  if (!reducedImage_.IsNull()) engine::OsUtilDownsampleImage(image_, reducedImage_);
}

}  // namespace facade
