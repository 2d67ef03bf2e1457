// The modified mark on a page of a 3D figure: every command of the 3D side,
// run through the page view as a person runs it (the paint bucket on plain,
// textured and expression-textured parts, pose, hand shape and expression
// files and items and persons dropped on the figure, a pose drag, the
// camera, zoom and light bars, the conversion to a picture), leaves the
// page marked modified exactly when the page file it would save differs
// from the one saved before; an undo back to that page clears the mark.
// Cases that change nothing stand beside the ones that do, so that the
// mark is checked in both directions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "app/base/AppCommands.h"
#include "app/dialogs/CConvToPicDialog.h"
#include "app/view/CPennetView.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSMainFrame.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MShader.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibR.h"
#include "page/model/FigureService.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SDoc.h"
#include "page/model/SFig3D.h"
#include "page/model/SObj.h"
#include "page/stored/PropVal.h"
#include "page/tracks/STrackFactory.h"
#include "page/view/SView.h"
#include "platform/gl/GlContext.h"
#include "support/FaceTextures.h"
#include "support/FigureFiles.h"

namespace figuremodifiedmarktest {

using shelltest::SavedBytes;
using shelltest::ShellFixture;

// The conversion to a picture answered at 72 dots per inch.
class Dialogs : public app::ViewDialogs {
 public:
  int Run(app::CConvToPicDialog& dialog) override {
    dialog.dpi = 72;
    return QDialog::Accepted;
  }
};

std::string LibraryFile(const std::string& name) { return std::string(PENNET_BUILD_DIR) + "/Kordex_Lib/" + name; }

// A part of the figure: the mesh and face the bucket takes at a window
// point.
struct Part {
  int mesh = -1;
  int face = -1;
};

// The page opened: the standard figure in the middle of a page of 500 × 500.
class FigureMark : public ::testing::Test {
 public:
  // The program starts the engine after its main frame and stops it after
  // its pages and copy buffer are gone; so does the fixture.
  FigureMark() : started_(page::StartFigureService() == 0) {
    shell = std::make_unique<ShellFixture>();
    shell->pennet->SetViewFactory([](app::CPennetDoc& doc) {
      auto* view = new app::CPennetView(doc);
      view->SetDialogs(std::make_unique<Dialogs>());
      return view;
    });
    shell->Frame().resize(900, 700);
    shell->Frame().show();
  }
  ~FigureMark() override {
    page::PnGlobal& global = page::PnGlobal::Get();
    global.toolNumber = page::kToolSelectObjects;
    global.pendingLibRequest = page::PnGlobal::kLibNone;
    global.pendingLibPath.clear();
    shell.reset();
    global.ClearCopyBuffer();
    page::StopFigureService();
    platform::GlContext::ReleaseCurrent();
  }

  // A page of the figure file (the standard figure when empty), opened.
  app::CPennetDoc& Open(const std::string& figureFile) {
    if (!started_) throw std::runtime_error("the figure service did not start");
    const std::string path = shell->dir / ("figure" + std::to_string(++opened_) + ".z4g");
    {
      page::SDoc doc;
      int result = 0;
      std::unique_ptr<page::SObj> figure = page::SDoc::MakeFigureObjectFromFile(
          figureFile.empty() ? testsupport::StandardFigureFile() : figureFile, {250, 250}, result, false);
      if (!figure) throw std::runtime_error("the standard figure did not open");
      doc.AddObject(std::move(figure), -1, -1);
      if (page::SaveSDoc(doc, path) != 0) throw std::runtime_error("the page was not saved");
    }
    app::CPennetDoc* doc = shell->pennet->OpenDocumentFile(path);
    if (doc == nullptr) throw std::runtime_error("the page did not open");
    QApplication::processEvents();
    return *doc;
  }
  app::CPennetView& View() { return *static_cast<app::CPennetView*>(shell->Frame().GetActiveView()); }
  page::SDoc& Page() { return shell->pennet->GetActiveDocument()->GetSDoc(); }
  page::SObj& Figure() { return *Page().GetObject(0); }
  engine::MDocObj& Scene() { return *dynamic_cast<page::SFig3D&>(*Figure().fig).GetScene()->GetScene(); }
  QPoint Win(double x, double y) {
    const platform::POINT p = View().GetPageRenderer()->PageToScreen(page::SPoint(x, y));
    return {p.x, p.y};
  }
  // The middle of the figure's box: its body.
  QPoint Centre() { return Win(Figure().placement.x, Figure().placement.y); }

  void Click(int tool, QPoint at) {
    page::PnGlobal::Get().toolNumber = tool;
    QTest::mousePress(&View(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, at);
  }
  // A library file dropped on the figure at the point, as a drag from the
  // library bar ends.
  void Drop(const std::string& path, QPoint at) {
    page::PnGlobal::Get().pendingLibPath = path;
    page::PnGlobal::Get().toolNumber = page::kToolLibDrag;
    QTest::mousePress(&View(), Qt::LeftButton, {}, at);
    QTest::mouseMove(&View(), at + QPoint(1, 1));
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, at + QPoint(1, 1));
  }
  void Bucket(platform::COLORREF colour, QPoint at) {
    page::PnGlobal::Get().bars->SetAtmColor(colour);
    Click(page::kToolPaintBucket, at);
  }
  // The part under the window point.
  Part PartAt(QPoint at) {
    Part part;
    const page::SPoint local = View().GetPageRenderer()->PageToFigureLocal(Figure(), {at.x(), at.y()});
    if (Figure().PickPartColor(local, part.mesh, part.face) < 0) part = {};
    return part;
  }
  engine::MShader& MaterialAt(QPoint at) {
    const Part part = PartAt(at);
    if (part.mesh < 0) throw std::runtime_error("no part under the point");
    return *Scene().GetMeshAt(part.mesh)->GetFaceAt(part.face)->shader;
  }
  // A window point whose part wears the expression textures of the face.
  QPoint OnTheFace() {
    engine::MMeshObj* faceMesh = testsupport::FaceMesh(Scene());
    const int faceMeshIndex = faceMesh != nullptr ? Scene().GetMeshIndex(faceMesh) : -1;
    const page::PropSCVal& P = Figure().placement;
    const QPoint from = Win(P.x - P.width / 2, P.y - P.height / 2), to = Win(P.x + P.width / 2, P.y + P.height / 2);
    for (int y = from.y(); y < to.y(); ++y)
      for (int x = from.x(); x < to.x(); ++x) {
        const Part part = PartAt({x, y});
        if (part.mesh == faceMeshIndex && part.mesh >= 0 &&
            faceMesh->FindFaceMorphForFace(faceMesh->GetFaceAt(part.face)) != nullptr)
          return {x, y};
      }
    throw std::runtime_error("no face of the face morph is drawn");
  }
  // The scene saved and read back, as one read from a page is: what the
  // set-up built in memory then stands as the reader leaves it (the
  // texture coordinates of a quad's halves lined up).
  void ReadBack() {
    std::string copy;
    ASSERT_GE(Page().SaveSceneCopyOf(Figure().id, copy), 0);
    EXPECT_GE(Page().PutBackSceneCopyOf(Figure().id, copy), 0);
    std::remove(copy.c_str());
  }
  void Select() {
    Page().SelectAll(false);
    Figure().SetSelected(true);
  }
  void ApplyBarValue(page::PropVal& value) {
    page::PropVal* values[] = {&value};
    View().ApplyBarValues(values, 1, page::kDrawScreen);
  }
  // The figure's camera as it is, with the fields of `mask` set by `change`.
  page::Prop3DVal Camera(int mask, const std::function<void(page::Prop3DVal&)>& change) {
    page::Prop3DVal camera;
    Figure().TakeProp3D(camera);
    change(camera);
    camera.mask = mask;
    return camera;
  }
  page::PropLTVal Light(const std::function<void(page::PropLTVal&)>& change) {
    page::PropLTVal light;
    Figure().TakePropLT(light);
    change(light);
    light.SetAllMask();
    return light;
  }
  void Command(int id) {
    shell->Frame().UpdateCommandUI();
    QAction* action = shell->Frame().CommandAction(id);
    ASSERT_NE(action, nullptr) << id;
    ASSERT_TRUE(action->isEnabled()) << "command " << id;
    action->trigger();
  }

  std::unique_ptr<ShellFixture> shell;

 private:
  bool started_;
  int opened_ = 0;
};

struct MarkCase {
  const char* name;
  std::function<void(FigureMark&)> setUp;  // before the page is saved
  std::function<void(FigureMark&)> act;
  bool changes;                // whether the saved page differs afterwards
  std::string figure = {};     // the figure file of the page; empty: the standard figure
  bool refused = false;        // the action is refused with a message
};

void Nothing(FigureMark&) {}

// A person of the library: it faces the camera, and hand shapes and
// expressions fit it.
const std::string& Person() {
  static const std::string path = LibraryFile("Human/基本人物/標準人物s.z4h");
  return path;
}

// Cases that paint a part of the figure.
std::vector<MarkCase> PaintCases() {
  const std::string person = Person();
  // The shirt's material with the colour, as doubles.
  const auto shirt = [](double r, double g, double b) {
    return [=](FigureMark& t) { t.MaterialAt(t.Centre()).diffuseColor = {r, g, b}; };
  };
  // The shirt's material with a texture of one colour; its faces get
  // texture coordinates.
  const auto texturedShirt = [](platform::COLORREF colour) {
    return [=](FigureMark& t) {
      const Part part = t.PartAt(t.Centre());
      ASSERT_GE(part.mesh, 0);
      engine::MMeshObj& mesh = *t.Scene().GetMeshAt(part.mesh);
      testsupport::TextureMaterial(mesh, *mesh.GetFaceAt(part.face)->shader, colour, colour, 255);
      t.ReadBack();
    };
  };
  const auto bucket = [](platform::COLORREF colour) {
    return [=](FigureMark& t) { t.Bucket(colour, t.Centre()); };
  };
  const auto dressedFace = [](FigureMark& t) {
    ASSERT_TRUE(testsupport::GiveFaceExpressionTextures(t.Scene()));
    t.ReadBack();
  };
  return {
      {"bucket: a new colour on the shirt", Nothing, bucket(platform::MakeRgb(20, 60, 220)), true},
      // The bar shows 224, 76, 132; the material keeps 0.88, 0.3, 0.52.
      {"bucket: the colour a part shows, kept finer than a byte", shirt(0.88, 0.3, 0.52),
       bucket(platform::MakeRgb(224, 76, 132)), true},
      {"bucket: the colour a part has to the last bit", shirt(224 / 255.0, 76 / 255.0, 132 / 255.0),
       bucket(platform::MakeRgb(224, 76, 132)), false},
      {"bucket: a new colour on a textured part", texturedShirt(platform::MakeRgb(200, 40, 40)),
       bucket(platform::MakeRgb(40, 200, 40)), true},
      {"bucket: a textured part's own colour", texturedShirt(platform::MakeRgb(200, 40, 40)),
       bucket(platform::MakeRgb(200, 40, 40)), false},
      {"bucket: a face's expression textures", dressedFace,
       [](FigureMark& t) { t.Bucket(platform::MakeRgb(250, 210, 190), t.OnTheFace()); }, true, person},
      {"bucket: the colour a face's expression textures were painted",
       [=](FigureMark& t) {
         dressedFace(t);
         t.Bucket(platform::MakeRgb(250, 210, 190), t.OnTheFace());
       },
       [](FigureMark& t) { t.Bucket(platform::MakeRgb(250, 210, 190), t.OnTheFace()); }, false, person},
      {"bucket beside the figure", Nothing, [](FigureMark& t) { t.Bucket(0x2040E0, t.Win(20, 20)); }, false, {}, true},
  };
}

// Library files dropped on the figure, a pose drag, the bars, conversion.
std::vector<MarkCase> OtherCases() {
  const auto drop = [](const std::string& path) {
    return [=](FigureMark& t) { t.Drop(path, t.Centre()); };
  };
  const std::string pose = LibraryFile("Pose/基本ポーズ/両手を上げる.z4e");
  const std::string person = Person();
  const auto posed = [=](FigureMark& t) {
    std::vector<std::unique_ptr<page::SAnimStates>> saved;
    ASSERT_GE(t.Page().ApplyAnimationFile(pose, t.Figure().id, 1, saved), 0);
  };
  // The bars' values go to the selected figure (selected before the page
  // is saved: a selection is no change of the page).
  const auto selected = [](FigureMark& t) { t.Select(); };
  const auto bar3D = [](int mask, std::function<void(page::Prop3DVal&)> change) {
    return [=](FigureMark& t) {
      page::Prop3DVal camera = t.Camera(mask, change);
      t.ApplyBarValue(camera);
    };
  };
  const auto barLT = [](std::function<void(page::PropLTVal&)> change) {
    return [=](FigureMark& t) {
      page::PropLTVal light = t.Light(change);
      t.ApplyBarValue(light);
    };
  };
  using page::Prop3DVal;
  return {
      {"a pose file dropped on the figure", Nothing, drop(pose), true},
      {"the same pose file dropped again", posed, drop(pose), false},
      {"an animation file dropped on the figure", Nothing, drop(testsupport::FigureDataFile("anim_walk.z4e")), true},
      {"a hand shape dropped on a person", Nothing, drop(LibraryFile("Pose/手/握りこぶし.z4e")), true, person},
      {"an expression dropped on a person", Nothing, drop(LibraryFile("Pose/表情/笑顔.z4e")), true, person},
      {"the same expression dropped again", [](FigureMark& t) {
         std::vector<std::unique_ptr<page::SAnimStates>> saved;
         ASSERT_GE(t.Page().ApplyAnimationFile(LibraryFile("Pose/表情/笑顔.z4e"), t.Figure().id, 1, saved), 0);
       },
       drop(LibraryFile("Pose/表情/笑顔.z4e")), false, person},
      {"an item dropped on the figure", Nothing, drop(LibraryFile("Human/持ち物/剣.z4i")), true},
      {"a person dropped on the figure", Nothing, drop(LibraryFile("Human/基本人物/標準人物t.z4h")), true},
      {"a pose file dropped beside the figure", Nothing,
       [=](FigureMark& t) { t.Drop(pose, t.Win(20, 20)); }, false, {}, true},
      {"camera turned", selected,
       bar3D(Prop3DVal::kHorizontalAngle | Prop3DVal::kVerticalAngle,
             [](Prop3DVal& c) { c.horizontalAngle += 30, c.verticalAngle -= 10; }),
       true},
      {"camera set to the angles it has", selected,
       bar3D(Prop3DVal::kHorizontalAngle | Prop3DVal::kVerticalAngle, [](Prop3DVal&) {}), false},
      {"lens", selected, bar3D(Prop3DVal::kLens, [](Prop3DVal& c) { c.lens = 30; }), true},
      {"zoom", selected, bar3D(Prop3DVal::kDistance, [](Prop3DVal& c) { c.distance = c.distance > 50 ? 20 : 80; }),
       true},
      {"zoom set to the distance it has", selected, bar3D(Prop3DVal::kDistance, [](Prop3DVal&) {}), false},
      {"camera target moved", selected, bar3D(Prop3DVal::kTarget, [](Prop3DVal& c) { c.targetY += 0.25; }), true},
      {"light", selected, barLT([](page::PropLTVal& l) { l.lightHorizontal += 40, l.brightness = 80; }), true},
      {"light set to what it is", selected, barLT([](page::PropLTVal&) {}), false},
      {"converted to a picture", selected,
       [](FigureMark& t) { t.Command(app::ID_CONVERT_TO_PICTURE); }, true},
  };
}

// The page saved after `setUp`, then `act`: the mark says whether the bytes
// changed; and after an undo, whether they are back.
void RunCases(FigureMark& t, const std::vector<MarkCase>& cases) {
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    app::CPennetDoc& doc = t.Open(c.figure);
    ASSERT_NO_FATAL_FAILURE(c.setUp(t));
    ASSERT_EQ(doc.OnSaveDocument(doc.GetPathName()), 0);
    ASSERT_FALSE(doc.IsModified());
    const std::string before = SavedBytes(doc.GetSDoc());

    ASSERT_NO_FATAL_FAILURE(c.act(t));
    QApplication::processEvents();
    ASSERT_EQ(t.View().GetTracker(), nullptr) << "the gesture is still going on";
    const bool changed = SavedBytes(doc.GetSDoc()) != before;
    EXPECT_EQ(changed, c.changes) << "the action did not do what the case is about";
    EXPECT_EQ(doc.IsModified(), changed);
    EXPECT_EQ(t.shell->Frame().isWindowModified(), changed) << "the title's mark";

    t.shell->Frame().UpdateCommandUI();
    if (t.shell->Frame().CommandAction(app::ID_EDIT_UNDO)->isEnabled()) {
      t.Command(app::ID_EDIT_UNDO);
      const bool back = SavedBytes(doc.GetSDoc()) == before;
      EXPECT_TRUE(back) << "the undo gives the page back";
      EXPECT_EQ(doc.IsModified(), !back) << "after the undo";
    }
    EXPECT_EQ(t.shell->ui.messages.size(), c.refused ? 1u : 0u);
    t.shell->ui.messages.clear();
    doc.SetModifiedFlag(false);
    t.shell->pennet->CloseDocument(doc);
    QApplication::processEvents();
  }
}

TEST_F(FigureMark, ThePaintBucketMarksThePageExactlyWhenItsFileChanges) { RunCases(*this, PaintCases()); }

TEST_F(FigureMark, EveryOtherFigureCommandMarksThePageExactlyWhenItsFileChanges) { RunCases(*this, OtherCases()); }

}  // namespace figuremodifiedmarktest
