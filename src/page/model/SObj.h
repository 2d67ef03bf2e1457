#pragma once
// One object of the page: id, flag word and container link, its four
// property values, its panel-frame state and the shape it owns. The object
// holds the placement and the style; the shape holds what is drawn inside
// the placement. Groups and panel frames are ordinary objects whose members
// name them in parentId and follow them in the page's list.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/DrawnRows.h"
#include "page/base/SPoint.h"
#include "page/base/StrokePieces.h"
#include "page/model/PicturePlan.h"
#include "page/model/SFig.h"
#include "page/model/STrim.h"
#include "page/stored/PropVal.h"
#include "platform/drawing/Dc.h"
#include "platform/drawing/Image.h"
#include "platform/drawing/MarkPainter.h"

namespace page {

// Flag bits of an object.
enum SObjFlag : std::uint32_t {
  kObjHidden = 0x1,       // never drawn, not taken by select-all; groups carry it
  kObjNoHit = 0x2,        // no hit tests, rubber band or select-all
  kObjContainer = 0x4,    // others may name it as parentId
  kObjGroup = 0x8,        // a container that draws nothing and is not hit
  kObjSelected = 0x10,
  kObjFrameNoClip = 0x20, // a panel frame that keeps no mask: members unclipped
  kObjTempMark1 = 0x40,   // temporary marks of commands
  kObjTempMark2 = 0x80,
  kObjFrame = 0x100,      // a panel frame; mirrors frame.isFrame
  kObjEditing = 0x200,    // the shape is in point or pose editing
};

// Where a hit landed: `hit`, and the handle index (-1 for the body).
struct SObjHit {
  bool hit = false;
  int handle = -1;
};

// The picture exports draw supersampled vector shapes in, which the shrink
// leaves filled with the key colour: while `keyFilled` names that key, its
// first `keyFilledBytes` bytes hold the key, opaque, in every pixel.
struct SKeyedWork {
  platform::Image image;
  std::optional<std::uint32_t> keyFilled;
  std::size_t keyFilledBytes = 0;
  // Where the last shape drawn on it said it drew.
  imaging::DrawnRows drawnRows;
  // The last picture made in it was a stroke drawn in pieces: only the
  // pages where they lay were written.
  bool writtenInPieces = false;
};

// The work images objects draw in. The renderer keeps one set for all its
// objects; a drawn picture stays in one of the two images for the caller.
// Objects drawn side by side share the keyed work of the thread drawing
// them (`sharedKeyed`), which it takes up again at once.
struct SDrawBuffers {
  platform::Image image[2];
  // A finished picture put together from a kept one and the pieces worked
  // out anew (which take the two above), then handed to the store of kept
  // pictures in exchange for the one it replaces.
  std::shared_ptr<platform::Image> assembled;
  // The same of a shape's alphas around the window (8-bit).
  std::shared_ptr<platform::Image> assembledAlphas;
  // Each such piece, before it is copied in.
  platform::Image piece;
  // The alphas of a large part whose effects read only them (8-bit).
  platform::Image alphas;
  SKeyedWork keyed;
  SKeyedWork* sharedKeyed = nullptr;
  SKeyedWork& Keyed() { return sharedKeyed != nullptr ? *sharedKeyed : keyed; }
  // On the screen, the bytes each work picture keeps from one drawing to
  // the next, so that a zoomed window's large pictures are not given back
  // and mapped again at each redraw (exports keep all).
  std::size_t screenKeepBytes = 0;
};

// Where a drawn object's picture is: the buffer that holds it (or the kept
// picture itself, held until the caller lets go of it) and its place in the
// target, in window pixels. A caller that blends pieces (`takesPieces`) may
// be given the picture in pieces instead: each piece's place in `rect` and
// where the buffer holds it; nothing lies off them. A caller that blends
// through a mask (`takesMask`) may be given the picture before its clipping
// frame's mask cuts it, and the mask (`mask`, its top-left at `maskAt` in
// window pixels) to blend it through; the mask stays until the caller
// finishes the frame's masks.
struct SObjDrawn {
  int index = -1;
  std::shared_ptr<const platform::Image> kept;
  platform::RECT rect;
  bool takesPieces = false;
  bool inPieces = false;
  std::vector<SPiece> pieces;
  bool takesMask = false;
  const platform::Image* mask = nullptr;
  platform::POINT maskAt{};
  const platform::Image& Picture(const SDrawBuffers& buffers) const {
    return kept ? *kept : buffers.image[index];
  }
};

// The fixed point of a handle drag and the directions it may scale in.
struct SHandleAnchor {
  SPoint point;
  int axis = 0;  // 0 both, 1 horizontal only, 2 vertical only
};

class SObj {
 public:
  std::uint32_t flags = 0;
  int id = -1;  // unique in the page; -1 until the page gives one
  std::string label;
  std::string storedLabel;  // the bytes the label was read from, written back while it shows them
  int parentId = -1;  // the containing group or panel frame; -1 at the top
  STrim frame;
  Prop2DVal props2D;
  Prop3DVal props3D;
  PropLTVal propsLT;
  PropSCVal placement;
  std::unique_ptr<SFig> fig;  // null only in the page's root object

  SObj() = default;
  SObj(const SObj&) = delete;
  SObj& operator=(const SObj&) = delete;
  virtual ~SObj() = default;

  // ---- flags and state: SObj.cpp ------------------------------------------
  bool IsSelected() const { return (flags & kObjSelected) != 0; }
  // Deselecting an object in editing mode also ends the shape's editing.
  void SetSelected(bool selected);
  // Brings 0x100 in line with the frame state and answers the flags.
  std::uint32_t GetFlagsSynced();
  std::uint32_t FlagsSynced() const;
  // Stores the flags; 0x100 sets the frame state, and 0x200 takes the
  // shape into or out of point (or pose) editing with it.
  void SetFlagsAll(std::uint32_t newFlags);
  bool IsFrame() const { return frame.isFrame; }
  // Stores the shape; unless `keepValues`, the shape sets up the object.
  void SetFig(std::unique_ptr<SFig> shape, bool keepValues);
  // The shape's type is `typeId`, or `typeId` is 3 and the shape is one of
  // the vector shapes (rectangle, oval, line, polygon).
  bool IsKind(int typeId) const;
  bool CanEditPoints() const;
  // Switches the shape's editing mode; the flag itself is set by the command
  // that starts editing.
  void SetEditPointsMode(bool on);
  bool CanConvertToPicture() const;
  bool CanStretch() const;
  bool HasPosableFigure() const;

  // ---- property values: SObj.cpp ------------------------------------------
  void ApplyProp2D(const Prop2DVal& value, bool masked);
  void ApplyProp3D(const Prop3DVal& value, bool masked);
  void ApplyPropLT(const PropLTVal& value, bool masked);
  // Raises width and height to at least margin + 1 (or the bound of
  // PageRules.h, when that is less).
  void ApplyPropSC(const PropSCVal& value, bool masked);
  void TakeProp2D(Prop2DVal& value) const;
  void TakeProp3D(Prop3DVal& value) const;
  void TakePropLT(PropLTVal& value) const;
  void TakePropSC(PropSCVal& value) const;

  // ---- geometry, handles and hits: SObj_Geometry.cpp ----------------------
  // The placement's corners, turned about the centre: top-left, top-right,
  // bottom-left, bottom-right.
  std::array<SPoint, 4> GetQuad() const;
  // The shape's handles with 0-8 placed on the box (when there are more than
  // 3). `zoom` is the view's scale (1 at 100 %). Valid until the next call.
  std::span<SCtlp> GetHandles(double zoom);
  // The next GetHandles may give these again if the shape is unchanged.
  void HoldHandles() {
    if (fig) fig->HoldHandles();
  }
  // The anchor of a handle drag. An object with fewer than 9 handles is a
  // broken invariant.
  SHandleAnchor GetHandleAnchor(int handle, double zoom);
  // Handles (of a selected object), then the outline of a selected object,
  // then the body inside the box, the clipping frame's mask and the shape.
  // `tool` is the current tool number (pose handles show for 13 and 14).
  SObjHit HitTest(SPoint point, double zoom, const STrim* clip, int tool);
  // All four corners lie within the rectangle (bounds included).
  bool IsInsideRect(SPoint min, SPoint max) const;
  // True without a frame or mask; otherwise the point must fall on a mask
  // pixel that is not 0.
  static bool MaskAllows(SPoint point, double zoom, const STrim* clip);
  // The work image size drawing the object needs at the transform.
  SPoint GetDrawMargins(const PageTransform& transform) const;
  // How far (pixels at the zoom) the object's picture reads around its
  // pixels: its effects, and what a part of its drawing needs around it.
  int GetEffectReach(double zoom) const;

  // ---- where and how the picture is drawn: SObj_Plan.cpp ------------------
  // The one account of where and how Draw draws the object's picture with
  // the transform for `where`: `vectorOnly` and `maskAllowed` as Draw takes
  // them, `more` added to its effects' reach (the sides an outline asked
  // more of).
  PicturePlan PlanPicture(const PageTransform& transform, const PictureWhere& where, bool vectorOnly = false,
                          bool maskAllowed = true, const PictureReach& more = {}) const;

  // ---- drawing: SObj_Draw.cpp ---------------------------------------------
  // Draws the object into a premultiplied 32-bit picture at the transform's
  // zoom (supersampled and reduced), applies its effects and opacity, cuts
  // it by the clipping frame's mask, and keeps a panel frame's mask. With
  // `drawn` the picture stays in `buffers` for the caller; otherwise it is
  // blended onto `target` at the object's place. `vectorOnly` is the
  // outline pass over panel frames: vector shapes only, stroke only. With
  // `clipReady` the clipping frame's mask is read only once that is true
  // (it is being made on another thread). Without `maskAllowed` a panel
  // frame keeps no mask (it lies too deep in others). 0, or a negative
  // result code.
  int Draw(platform::Image* target, const PageTransform& transform, const STrim* clip, bool vectorOnly,
           SDrawBuffers& buffers, SObjDrawn* drawn = nullptr, const std::atomic<bool>* clipReady = nullptr,
           bool maskAllowed = true, const platform::RECT* membersArea = nullptr);
  // The target pixels the object's picture may cover drawn with the
  // transform, in any window: its whole picture, which its effects stay in
  // (`membersArea` of Draw, for a panel frame the union of its members'): a
  // panel frame on the screen keeps its mask only there, and a mask of
  // nothing where none of them shows. Empty for what draws no picture.
  platform::RECT PictureArea(const PageTransform& transform) const;
  // About the bytes of work pictures Draw takes for the object drawn into a
  // target of `area` (PicturePlan::Bytes); 0 for what draws nothing there.
  std::size_t WorkBytes(const PageTransform& transform, const platform::RECT& area) const;
  // The selection marks (SObj_Marks.cpp): the box's edges, then each shown
  // handle. Styles 0 and 1 draw in green, others in cyan; style 3 draws
  // round corner marks. The page view draws them all through one painter.
  void DrawHandles(platform::Dc& dc, const PageTransform& transform, int style, int tool);
  void DrawHandles(platform::MarkPainter& painter, const PageTransform& transform, int style, int tool);
  // One special handle (kind 1-13) at `point`; segment kinds run to `next`.
  static void DrawSpecialHandle(platform::Dc& dc, int kind, platform::POINT point, platform::POINT next);

  // ---- copying and the stream: SObj_Stream.cpp ----------------------------
  // Copies everything into `target` and gives it a clone of the shape; -1
  // when the frame or the shape cannot be copied.
  int CloneInto(SObj& target) const;
  std::unique_ptr<SObj> Clone() const;
  // The object record of the page stream.
  void Write(PnFile& file) const;
  // The record as the stream writes it, the user's view of the object
  // (selection, point editing) aside, and without the member a picture or
  // 3D shape keeps beside the stream (the commands that change a member
  // tell so themselves): equal records, an unchanged object.
  std::string StoredRecord() const;
  // Reads an object record in two steps: its header (flags, id, container,
  // panel frame and values), then its shape, which comes from its type id,
  // so that a reader can refuse a header before the shape costs anything.
  // Damage throws PnFileError.
  void ReadHeader(PnFile& file);
  void ReadShape(PnFile& file);

  // ---- forwarders to the shape: SObj.cpp ----------------------------------
  int HitTestFigure(SPoint point);
  int ApplyLibraryFile(const std::string& path, int figure, std::string& replaced);
  int RestoreLibraryFiles(const std::string& saved, int figure);
  int PickPartColor(SPoint point, int& objectIndex, int& face);
  int SetPartColor(int objectIndex, int face, platform::COLORREF colour);
  int BeginPoseDrag(SPoint point, int tool);
  int DragPose(SPoint point);
  int EndPoseDrag(SPoint point);
  int FinishPoseDrag();
  int DiscardAnimState(const SAnimStates& saved);
  int HitTestPose(SPoint point, int tool);
  int GetAnimFrameCount() const;
  void SetAnimFrame(int frame);
  void Run3DMove(Calc3DMoveVal& move);
  std::unique_ptr<SFIGSpProp> SaveSpProp() const;
  // Gives the object a clone of the kept shape.
  void RestoreSpProp(const SFIGSpProp& saved);
  int SetNormalizedPoints(std::span<const SPoint> points);
  void ResetRotation(PropSCVal& P);

 private:
  void WriteRecord(PnFile& file, std::uint32_t storedFlags, bool withMembers) const;
};

}  // namespace page
