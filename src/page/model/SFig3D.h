#pragma once
// The 3D shape: a scene of posable figures, props and scenery behind the
// figure facade (facade::KxLibR), which the shape owns. The shape turns the
// object's values into the facade's camera, light and drawing style, has
// the scene rendered off-screen at the object's size and draws that picture
// into the box, less half the margin on each side. The object's page
// rotation is the camera's roll: the picture itself is never turned.
//
// Points the shape hands to the facade (picks, pose drags) are pixels of
// the rendered picture at its supersampling factor; SView::PageToFigureLocal
// makes them from page points.
//
// The scene is stored as the member "data<id>_.Z4T" beside the page stream,
// a package of its own written straight into the page's.
// A scene member that cannot be read leaves the shape without a scene: it
// keeps the record and the member bytes as read and writes them back, so
// nothing of the page is lost, and stands in as a grey outline.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page/base/KeptPicture.h"
#include "page/model/SFig.h"
#include "platform/drawing/Image.h"

namespace facade {
class KxLibR;
}

namespace page {

class SFig3D : public SFig {
 public:
  SFig3D();
  explicit SFig3D(std::unique_ptr<facade::KxLibR> scene);
  ~SFig3D() override;
  SFig3D(const SFig3D&) = delete;
  SFig3D& operator=(const SFig3D&) = delete;

  // Takes the facade (ownership passes).
  void SetScene(std::unique_ptr<facade::KxLibR> scene);
  facade::KxLibR* GetScene() const { return scene_.get(); }
  // On the screen, while the figure's render is valid (a scroll, a redraw).
  bool RendersFromReadyPicture(int mode) const override;
  std::shared_ptr<const platform::Image> ReadyPart(const SDrawSize& size, const platform::RECT& part,
                                                   int& result) override;
  // Makes the shape stand for a scene that could not be read: without a
  // scene, it writes the record and the member bytes back as they were.
  void KeepAsStored(std::string record, std::string member);
  bool IsKeptAsStored() const { return !scene_ && kept_; }
  // Whether reading the scene mended a damaged part of it (a figure loaded
  // unbound, an animation of no object dropped).
  bool WasMendedOnRead() const;
  const std::string& KeptRecord() const { return keptRecord_; }
  const std::string& KeptMember() const { return keptMember_; }

  int GetTypeId() const override { return kFig3D; }
  int GetDrawKind() const override { return kDrawKind3D; }
  // Gives the object the facade's output size, light, camera and style,
  // and switches the facade to the page's draw mode.
  void AttachToObject(SObj& object) override;
  // A copy of the scene (through a temporary file) with the same output
  // size; null when the copy fails.
  std::unique_ptr<SFig> Clone() const override;
  // An empty block; the scene goes to its member. A scene that cannot be
  // saved throws kResultDiskFull.
  void Write(PnFile& file, int objectId) const override;
  // A missing scene member throws kResultNoMemory, the code of a shape
  // without its figure; no room in the temporary folder for its scene
  // throws kResultDiskFull. A scene that cannot be read (a damaged scene,
  // or a packed member whose data does not expand, handed over as its
  // stored bytes) keeps the shape as stored.
  void Read(PnFile& file, int objectId) override;

  bool RenderImage(platform::Image& target, const SDrawSize& size, const Prop2DVal& V, bool vectorOnly,
                   int& result) override;
  // Lets go of the work memory figures rendered at an export's or a
  // print's size in; the page renderer calls it when such a drawing ends.
  static void ReleaseRenderWork();
  // The pixels of figures' pictures scaled to the zoom in this process so
  // far: what a drawing on the screen costs its figures besides copies.
  static long long ScaledPixels();
  std::span<SCtlp> GetHandles(const PropSCVal& P, const Prop2DVal& V, bool editing) override;
  void HoldHandles() override;
  // Inside the box, and on a pixel of the rendered picture whose alpha is
  // not 0.
  bool HitTest(const PropSCVal& P, const Prop2DVal& V, SPoint point, double tolerance) const override;
  SPoint GetDrawExtent(SPoint size, double /*angle*/) const override { return size; }
  bool CanStretch() const override { return false; }
  bool CanEditPoints(const Prop2DVal& /*V*/) const override { return HasPosableFigure(); }
  // Leaving pose editing commits the scene's pending edits and deselects
  // its objects.
  void SetEditPointsMode(bool on) override;
  // The dialog that measures the scene's rendering speed.
  bool HasEditDialog() const override { return scene_ != nullptr; }
  bool CanExportScene() const override { return scene_ != nullptr; }
  // Saves the scene in the 3D program's format; an empty path asks for one
  // (cancelling answers 0).
  int ExportScene(const std::string& path) override;
  bool CanConvertToPicture() const override { return scene_ != nullptr; }
  void ResetRotation(PropSCVal& P) override;

  // ---- property values ----------------------------------------------------
  void Apply2DProps(Prop2DVal& V, PropSCVal& P) override;
  void Apply3DProps(const Prop3DVal& camera, PropSCVal& P) override;
  void ApplyLTProps(const PropLTVal& light, PropSCVal& P) override;
  void ApplySCProps(PropSCVal& P) override;
  void Run3DMove(Calc3DMoveVal& move) override;
  std::unique_ptr<SCameraState> SaveCamera() const override;
  void RestoreCamera(const SCameraState& saved) override;
  // Camera values stored without a target take it from the scene.
  void UpgradeAfterRead(SObj& object) override;

  // ---- figures ------------------------------------------------------------
  bool HasPosableFigure() const override;
  int HitTestFigure(SPoint point) override;
  int ApplyAnimationFile(const std::string& path, int figure, std::unique_ptr<SAnimStates>& saved) override;
  int RestoreAnimState(const SAnimStates& saved) override;
  int SaveAnimState(int figure, std::unique_ptr<SAnimStates>& saved) override;
  int DiscardAnimState(const SAnimStates& saved) override;
  int ApplyLibraryFile(const std::string& path, int figure, std::string& replaced) override;
  int RestoreLibraryFiles(const std::string& saved, int figure) override;
  int SaveSceneCopy(std::string& path) const override;
  int PutBackSceneCopy(const std::string& path) override;
  int PickPartColor(SPoint point, int& objectIndex, int& face) override;
  int SetPartColor(int objectIndex, int face, platform::COLORREF colour, bool selected) override;
  void RenderScene() override;
  int BeginPoseDrag(SPoint point, int tool, const Prop2DVal& V) override;
  int DragPose(SPoint point) override;
  int EndPoseDrag(SPoint point) override;
  int FinishPoseDrag() override;
  int HitTestPose(SPoint point, int tool, const Prop2DVal& V) override;
  int GetAnimFrameCount() const override;
  void SetAnimFrame(int frame) override;
  // The page points of the items the figures hold (their vertices); empty
  // when none is held.
  std::vector<SPoint> GetHeldItemPoints(const PropSCVal& P, const Prop2DVal& V) const;

 private:
  // A pixel of the figure's picture as a page point: the picture starts
  // inside the box, half the margin in from its corner, and holds f pixels
  // a page pixel.
  static SPoint PicturePixelToPage(const PropSCVal& P, const Prop2DVal& V, double x, double y);
  // The grey outline a shape without its scene stands in as.
  static void DrawStandIn(platform::Image& target, const SDrawSize& size);
  // The pose handles from the scene's outline lines, in page pixels.
  void AddPoseHandles(const PropSCVal& P, const Prop2DVal& V);
  // What the scene's outline lines were read for: they stand while the
  // figure's view marks no change and its pixel scale stays.
  struct OutlineKey {
    std::uint64_t changes = 0;
    double scaleX = 0, scaleY = 0;
    bool operator==(const OutlineKey&) const = default;
  };
  OutlineKey CurrentOutlineKey() const;

  // The part `part` of the picture as the screen shows it at the view's
  // zoom (the figure's picture scaled into `into` of a whole picture of
  // `whole`) into `target`, of the part's size: by way of the part the
  // program's store kept of it (SKeptFigureParts), so that a redraw copies
  // it and a scroll scales only the strip it shows anew; the part is kept
  // in turn (with room to grow to what `window` shows of it). 0 or a
  // negative result code.
  int DrawZoomed(platform::Image& target, const platform::RECT& part, const platform::RECT& into,
                 platform::SIZE whole, const platform::Image& picture, std::uint64_t serial, platform::SIZE window);
  // The same part as the picture kept in the store for the next drawing
  // (null without memory; `rc` the result).
  std::shared_ptr<platform::Image> ZoomedPart(const platform::RECT& part, const platform::RECT& into,
                                              platform::SIZE whole, const platform::Image& picture,
                                              std::uint64_t serial, platform::SIZE window, int& rc);
  // Where the picture is drawn in the whole picture of the size record.
  static platform::RECT PictureInto(const SDrawSize& size);
  // A number no other picture of a figure has had in this process.
  static std::uint64_t NewPictureId();

  std::unique_ptr<facade::KxLibR> scene_;
  // What the store keeps this shape's scaled pictures by: another scene
  // takes another number.
  std::uint64_t pictureId_ = NewPictureId();
  // The key its scaled part is kept by, if any: a part of an earlier
  // picture (before a render, at another zoom) or of a shape gone serves
  // no drawing, and goes from the store at once.
  std::optional<SKeptFigureKey> keptKey_;
  void DropKeptPart();
  // The strip a scroll shows anew, scaled before it is copied in.
  platform::Image zoomedPiece_;
  int lastDrawMode_ = 0;
  std::vector<SCtlp> poseHandles_;
  // The outline lines the pose handles were last made from, held for one
  // more request by HoldHandles.
  std::vector<platform::POINT> outlinePoints_;
  std::vector<int> outlineKinds_;
  OutlineKey outlineKey_;
  bool outlineHeld_ = false;
  // What was read of a shape whose scene member cannot be read.
  bool kept_ = false;
  std::string keptRecord_;
  std::string keptMember_;
};

// The page's code of a scene, animation or pose file the 3D side could not
// read: one that is there but cannot be read is damaged (-14), one that is
// not there cannot be opened (-9), no room for its member in the temporary
// folder is a full disk (-8). Other failures (the file does not fit the
// figure, memory) stay as they are.
int FigureFileReadCode(int facadeResult, const std::string& path);

}  // namespace page
