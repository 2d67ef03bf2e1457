#pragma once
// The page renderer: draws a page document into a 32-bit back buffer and
// from there onto a window, a printer or an image file. Each page view owns
// one. It holds the zoom and the page-to-window transform, and serves the
// mouse trackers with point conversions, hit tests and rubber-band lines.
//
// Drawing modes (PageTransform.h): 0 to 3 the screen at the zoom (1 and 2
// while a resize or rotation drag runs), 4 an image fitted into a target
// rectangle (exports, the page copied as a picture, thumbnails), 5 the
// printer at the page's physical size.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "page/base/PageTransform.h"
#include "page/base/SPoint.h"
#include "page/model/SObj.h"
#include "page/model/SPictureSink.h"
#include "page/stored/SGridInfo.h"
#include "platform/drawing/Dc.h"
#include "platform/drawing/Image.h"
#include "platform/drawing/WinTypes.h"
#include "platform/process/PixelBlocks.h"

namespace page {
namespace view_detail {
class LaterBackground;
struct RedrawSteps;
struct RedrawStepsDelete {
  void operator()(RedrawSteps* steps) const;
};
}  // namespace view_detail

class SDoc;

// A rubber-band line of the trackers, drawn by inverting the pixels under
// it (drawing it twice gives the pixels back).
struct STLine {
  enum Kind : int {
    kDottedLine = 0,      // dotted, 1 pixel, black
    kDottedRect = 1,      // dotted rectangle of the two points
    kDottedEllipse = 2,   // dotted green rectangle and the ellipse in it
    kThickLine = 3,       // solid, 3 pixels
    kThinLine = 4,        // solid, 1 pixel
    kSmallSquare = 5,     // dotted 4 × 4 square around (x1, y1)
    kDot = 6,             // dotted 1 × 1 square at (x1, y1)
  };
  int kind = kDottedLine;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // window pixels
};

// What the renderer takes from the program's state when it draws.
struct SViewSettings {
  int tool = 0;  // the current tool: the pose tools (13, 14) show pose handles
};

// The smallest rectangle holding both (an empty one holds nothing).
platform::RECT UnionOfRects(const platform::RECT& a, const platform::RECT& b);

class SView {
 public:
  int zoom = 100;  // per cent
  platform::Image image;  // the back buffer
  SDrawBuffers scratch;   // work pictures handed to the objects
  // Work pictures of the objects drawn side by side on several threads.
  // An export, print or picture leaves them for the next one when they hold
  // at most kKeptWorkBytes in all (workKeptFromExport); the next screen
  // draw gives them back.
  std::vector<SDrawBuffers> stepScratch;
  // The keyed work pictures of the threads drawing them, one a thread; kept
  // and given back with stepScratch.
  std::vector<SKeyedWork> keyedWork;
  static constexpr std::size_t kKeptWorkBytes = std::size_t{64} << 20;
  bool workKeptFromExport = false;
  PageTransform transform;
  SViewSettings settings;

  SView() = default;
  SView(const SView&) = delete;
  SView& operator=(const SView&) = delete;

  // ---- drawing: SView.cpp -------------------------------------------------
  // Draws the page for `target` (width and height of the rectangle; in modes
  // 0 to 3 its top-left is where the scrolled window starts) and ends by
  // copying the back buffer onto `dc` (modes 0 to 3 at (0, 0), mode 5
  // stretched to the page's physical size at the dc's resolution); a null
  // dc leaves the result in `image`. Mode 4 leaves straight alpha in the
  // back buffer. 0, or a negative result code (-1 when an image cannot be
  // made, or a shape's drawing error).
  int Draw(platform::Dc* dc, SDoc& doc, const platform::RECT& target, int mode);
  // Draws again only `part` (window pixels) of the window last drawn in
  // mode 0 for the same target and zoom, when nothing else of the page has
  // changed since (a pose drag changes one figure), and copies the back
  // buffer onto `dc` as Draw does. The part comes out as a whole draw makes
  // it; any other window is drawn whole.
  int DrawPart(platform::Dc* dc, SDoc& doc, const platform::RECT& target, const platform::RECT& part);
  // Draws the window as Draw does in mode 0, drawing afresh only the
  // objects the page gained at its end since the last DrawAdded of the same
  // window: a page shown as it is read costs each drawing the objects it
  // added. The objects drawn before must be unchanged since (the caller
  // knows: the page only grew). Any other page (another window, zoom, size
  // or grid; an object before gone or another; an added object inside a
  // container drawn before) or any other drawing in between draws the
  // window whole. The window comes out as Draw makes it.
  int DrawAdded(platform::Dc* dc, SDoc& doc, const platform::RECT& target);
  // The back buffer pixels the last Draw or DrawPart made afresh: all of it
  // after a whole draw, the part (perhaps empty) after a part; empty after
  // a failure. A window shows the draw by copying this much.
  const platform::RECT& LastDrawnPart() const { return lastDrawnPart_; }
  // The window pixels the object's drawing can touch at the last drawn
  // transform: its box with the reach of its effects, and its handles when
  // it is selected.
  platform::RECT WindowRectOf(SObj& object);
  // The size the back buffer of mode 5 covers on a device of `dpi` dots per
  // inch: the page at its own resolution.
  static platform::SIZE PrintedSize(const SDoc& doc, platform::SIZE dpi);

  // ---- coordinates and hits: SView_Hits.cpp --------------------------------
  SPoint ScreenToPage(platform::POINT point) const;
  platform::POINT PageToScreen(SPoint point) const;
  // The page rectangle of two window points, corners ordered.
  void ScreenRectToPage(platform::POINT p1, platform::POINT p2, SPoint& min, SPoint& max) const;
  // The page's size in window pixels at the zoom; 1 × 1 without a page.
  platform::SIZE PagePixelSize(const SDoc* doc) const;
  // The object under the window point (the front-most; a handle of a
  // selected object wins over a body behind it) and the handle hit (-1 the
  // body). Null when nothing is hit.
  SObj* HitTest(SDoc& doc, platform::POINT point, int& handle);
  // The panel frame under the point, or the one around the object there.
  SObj* HitTestPanelFrame(SDoc& doc, platform::POINT point);
  // The object under the point and the person of its 3D figure there
  // (`person` < 0: none).
  SObj* HitTestFigure(SDoc& doc, platform::POINT point, int& person);
  // The pose handle code under the point of an object in editing mode; 0
  // for none.
  int PoseHitCode(SDoc& doc, platform::POINT point);
  // The window point relative to the object's placement's top-left corner,
  // in the figure's render pixels.
  SPoint PageToFigureLocal(const SObj& object, platform::POINT point) const;
  // Ids of the objects (not hidden, taking hits) whose turned box lies
  // inside the rectangle of the two window points.
  void CollectInRect(const SDoc& doc, platform::POINT p1, platform::POINT p2, std::vector<int>& ids) const;
  // The object's turned box as four thick lines, in window pixels.
  void AddObjectOutline(const SObj& object, std::vector<STLine>& lines) const;
  // Draws the lines by inverting pixels.
  static void DrawTrackLines(platform::Dc& dc, std::span<const STLine> lines);
  // The panel frame that clips the object: that of the nearest container
  // that is a panel frame keeping a mask (one nested in 32 such frames
  // keeps none); none when a container on the way is a frame that clips
  // nothing.
  static const STrim* FindCropFrame(const SDoc& doc, const SObj& object);

  // ---- export: SView_Export.cpp --------------------------------------------
  // These draw with transforms of their own and put the window's back when
  // they end, so hit tests keep working until the next redraw.
  // Draws the page fitted into width × height (mode 4) and writes it by the
  // path's extension: "png" with its resolution, "jpg" or "jpeg" (quality
  // 100) with its density, "bmp" with its resolution, "gif" in 256 colours, anything
  // else through the image codec (which must write a file that is not
  // empty). A type none of these writes is refused (kResultUnwrittenType)
  // before anything is drawn or written. JPEG and BMP get an opaque page
  // background even where the page exports with a transparent one. 0 or a
  // negative result code.
  int ExportPageImage(SDoc& doc, int width, int height, int dpi, const std::string& path);
  // Whether ExportPageImage writes a file of this name's type (by its
  // extension, any case).
  static bool WritesImageType(const std::string& path);
  // Runs the drawing and writing of an exported page (ExportPageImage): in
  // place unless the window hands it to a worker behind its progress
  // dialog, its own thread meanwhile reaching neither the page nor this
  // view. A JPEG file is written after, on the caller's thread (its writer
  // may show a message box). Answers what `work` answers.
  std::function<int(const std::function<int()>& work)> runExport;
  // The bytes of one band of rows of a PNG export (at least one row): the
  // page is never held whole. Objects across two bands are drawn for each.
  std::size_t exportBandBytes = kExportBandBytes;
  static constexpr std::size_t kExportBandBytes = std::size_t{32} << 20;
  // Exports frames 0 to count - 1 of the page's animated shapes as
  // "1000.png", "1001.png", ... at the page's size and 72 dpi into a new
  // temporary folder (`folder`). On failure the folder is removed and the
  // first failure returned.
  int ExportAnimationFrames(SDoc& doc, int count, std::string& folder);
  // Kind 0: each selected object that can become a picture becomes one;
  // kind 2: every selected object does; kind 1: the selected objects become
  // one picture together. `factor` is the picture's pixels per page pixel.
  // Group objects are skipped. 0 or a negative result code.
  int ConvertToPicture(SDoc& doc, double factor, int kind, SPictureSink& sink);

 private:
  void SetUpTransform(const SDoc& doc, const platform::RECT& target, int mode);
  // The PNG export: the page drawn a band of rows at a time, each band
  // deflated into the file before the next is drawn.
  int ExportPngInBands(SDoc& doc, int width, int height, int dpi, const std::string& path);
  // Rows [top, top + rows) of the page drawn as Draw in mode 4 into width ×
  // height draws them, into the back buffer (`rows` high), alpha straight.
  int DrawExportBand(SDoc& doc, int width, int height, int top, int rows);
  // Everything of the page on the back buffer at the set transform.
  int DrawLayers(SDoc& doc, int mode);
  // DrawLayers, kResultNoMemory where the memory the program may take
  // refuses a picture it asks for.
  int DrawLayersWithinRoom(SDoc& doc, int mode);
  // A screen drawing the room refused, drawn again once all that earlier
  // drawings keep is given back: DrawLayersWithinRoom's result.
  int DrawAgainWithoutKept(SDoc& doc, int mode);
  // The layer DrawAdded adds to, copied from the back buffer; none (the
  // next drawing whole) without room for it.
  void KeepObjectsLayer();
  // The objects; `background` is put down where and before they are.
  int DrawObjects(SDoc& doc, view_detail::LaterBackground& background);

  // The window the back buffer holds, for DrawPart: a part drawn into it
  // lines up with the rest only while the page's size (which places the
  // page in the window) and its look around the objects stay as drawn.
  struct DrawnWindow {
    platform::RECT target;
    int zoom = 0, mode = -1;
    platform::SIZE page{};
    SGridInfo look;
    bool valid = false;
    bool operator==(const DrawnWindow&) const = default;
  };
  DrawnWindow WindowOf(const SDoc& doc, const platform::RECT& target, int mode) const;
  DrawnWindow drawn_;
  // Off the screen: the page's pixels in the back buffer (all of it, or
  // more when it holds a band of the page's rows), and whether objects
  // whose pictures miss the back buffer are left undrawn (bands only).
  platform::RECT offScreenPage_{};
  bool skipOutside_ = false;
  int bandTop_ = 0;  // the page's row at the band's top
  // Per object, the page's rows its picture may touch at the export's
  // transform, worked out at its first band.
  std::vector<platform::RECT> bandAreas_;
  platform::Image partImage_;
  platform::RECT lastDrawnPart_{};
  // DrawAdded's: the window last drawn by it before the passes over the
  // objects (border, outside, frame, handles), holding `layerObjects_`;
  // `layerWindow_` is valid only while no other drawing came since.
  platform::Image objectsLayer_;
  std::vector<const SObj*> layerObjects_;
  DrawnWindow layerWindow_;
  // While DrawAdded draws: the objects from `drawFrom_` on are drawn onto
  // the layer (0: the window whole), and the layer is kept.
  int drawFrom_ = 0;
  bool keepLayer_ = false;
  // The steps of the last drawing of the objects and their tables, a few
  // hundred bytes an object: the next drawing reuses their memory rather
  // than faulting fresh pages in (null while a drawing holds them).
  std::unique_ptr<view_detail::RedrawSteps, view_detail::RedrawStepsDelete> redrawSteps_;
  // What the large pictures' blocks kept for reuse may take for this view:
  // its window's work budget, given back when the view goes. After a
  // screen draw its work pictures' large blocks go back to them, the
  // memory of its next pictures (a scroll's kept pictures growing, the
  // next drawing's work).
  platform::PixelBlockShare blockShare_;
  void GiveBackLargeWork();
};

}  // namespace page
