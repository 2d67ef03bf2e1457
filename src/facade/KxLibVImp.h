#pragma once
// The off-screen figure renderer: a figure's scene rendered by its 3D view
// into a 32-bit picture with alpha, which the page composites like any
// picture. OpenGL gives no alpha, so it is made one of two ways: a scene
// without transparent materials is rendered on pure green, which becomes
// transparent; a scene with one is rendered on white and on black, and
// alpha comes from the difference. A supersampled render is box-reduced.
//
// KxLibVImp is the renderer interface (inert defaults), KxLibVImpGL the
// OpenGL one (KxLibVImpGL.cpp).
#include <cstdint>

#include "platform/drawing/Image.h"
#include "platform/drawing/WinTypes.h"

namespace view {
class QView;
}

namespace facade {

class KxLibR;

// Lets go of the work pictures of renders at other sizes: called when an
// export or a print ends, so nothing of its size stays.
void ReleaseRenderWork();
// Renders at other sizes larger than `side` pixels a side go in tiles of at
// most that side (1024 unless set; the tests set small ones).
void SetLargestWorkTile(int side);

// The key colour of a render without transparent materials. The scene
// reader moves materials of exactly this colour off it.
inline constexpr platform::COLORREF kKeyGreen = platform::MakeRgb(0, 255, 0);

// The pixel rules of the two ways, between 32-bit pictures of one size:
// pure green becomes transparent black and every other pixel opaque; a
// pixel rendered on white and on black gets the alpha of their difference
// and its colour before blending (or as it rendered on black, which is the
// premultiplied colour, when that is kept).
void KeyGreenPixelsToAlpha(const platform::Image& pass, platform::Image& out);
// The same for one row of `width` pixels (4 bytes each). The row on black
// may be the output row itself: each pixel is read before it is written.
void KeyGreenRowToAlpha(const std::uint8_t* pass, std::uint8_t* out, int width);
void TwoBackgroundRowToAlpha(const std::uint8_t* onWhite, const std::uint8_t* onBlack, std::uint8_t* out, int width,
                             bool keepPremultiplied);
void TwoBackgroundPixelsToAlpha(const platform::Image& onWhite, const platform::Image& onBlack, platform::Image& out,
                                bool keepPremultiplied);

class KxLibVImp {
 public:
  KxLibVImp() = default;
  virtual ~KxLibVImp() = default;
  KxLibVImp(const KxLibVImp&) = delete;
  KxLibVImp& operator=(const KxLibVImp&) = delete;

  // Renders the figure's scene into the picture; `rect` is the render size
  // (the picture is reduced by `factor` when it is 2 to 4). 0 or -1.
  virtual int RenderFigureImage(KxLibR& figure, view::QView* view, const platform::RECT& rect, int factor,
                                bool keepPremultiplied);
  // Makes or keeps the render surfaces for that size. 0 or -1.
  virtual int MakeBitmaps(const platform::RECT& rect, view::QView* view);
  virtual void FreeBitmaps(view::QView* view);
  // The picture the page gets: the reduced one when there is one.
  virtual const platform::Image* GetImage() const { return image_.IsNull() ? nullptr : &image_; }

 protected:
  platform::Image image_;  // render size, 32 bits with alpha
};

class KxLibVImpGL : public KxLibVImp {
 public:
  int RenderFigureImage(KxLibR& figure, view::QView* view, const platform::RECT& rect, int factor,
                        bool keepPremultiplied) override;
  // The view's render target is kept while the size stays; otherwise it is
  // made again for the size.
  int MakeBitmaps(const platform::RECT& rect, view::QView* view) override;
  // Frees the view's render target.
  void FreeBitmaps(view::QView* view) override;
  const platform::Image* GetImage() const override;

  // The pictures are kept only while both the render size and the reduced
  // size stay the same. 0 or -1.
  int MakeImages(const platform::RECT& rect, int factor);
  void FreeImages();
  // One frame of the figure's scene on the view's surface.
  static void DrawFrame(KxLibR& figure, view::QView& view);
  // The green-key render to the picture: green pixels transparent black,
  // the others opaque.
  void KeyGreenToAlpha(bool downSample);
  // The white and black renders to the picture; colour straight, or as it
  // rendered on black (premultiplied) when kept.
  void AlphaFromTwoBackgrounds(bool downSample, bool keepPremultiplied);

  // Renders the figure at a size other than its own (an export or a print)
  // into the work pictures every figure shares, leaving the figure's own
  // picture and surfaces as they are; the view's surface for the size goes
  // when the render ends. The picture (reduced when there is a factor) is
  // valid until the next such render or ReleaseRenderWork; null on failure.
  // A render in tiles without a factor goes into `into` at `at` instead,
  // when given (its pixels there transparent), and answers it.
  const platform::Image* RenderWorkImage(KxLibR& figure, view::QView* view, const platform::RECT& rect, int factor,
                                         bool keepPremultiplied, platform::Image* into = nullptr,
                                         platform::POINT at = {});

  // The two passes of the thread's last render at a figure's own size, for
  // the tests.
  static const platform::Image& WhiteBitmap();
  static const platform::Image& BlackBitmap();

 private:
  void DownSample();
  // The passes into the two surfaces and the picture made of them.
  // Null surfaces: the view hands the passes on as tiles.
  static int RenderPasses(KxLibR& figure, view::QView& view, const platform::RECT& rect, platform::Image* white,
                          platform::Image* black);

  int surfaceWidth_ = 0, surfaceHeight_ = 0;  // of the view's render target, 0 while none
  platform::Image reducedImage_;  // render size / factor, only with a factor
};

}  // namespace facade
