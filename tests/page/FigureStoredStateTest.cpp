// What the page file keeps of a 3D figure is what the commands made of it,
// nothing else: drawing the figure changes none of it, and values a command
// sets past what a scene file may hold stop at the bound, so that the page
// saved opens again as it was saved.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "engine/core/EngAlloc.h"
#include "engine/core/QFile.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "page/model/PageFile.h"
#include "page/commands/SCommands.h"
#include "page/model/SFig3D.h"
#include "page/model/StoredBytes.h"
#include "support/FigureFiles.h"
#include "support/HandBuiltScenes.h"
#include "support/TempDir.h"
#include "view/QView.h"
#include "view/ViewTypes.h"

namespace figurestoredstatetest {

using page::SDoc;
using pagetest::FigurePageTest;

// What the page file keeps of a figure (as the commands measure it, and
// as saving writes it), taken right after an animation changed the
// figure's extent and before the window drew it, stays the same once the
// figure is drawn: the view record's depth unit, which the drawing derives
// from the scene's extent and the camera's distance, is taken from the
// scene when the record is written, not left as the last drawing found it.
TEST_F(FigurePageTest, DrawingAFigureChangesNothingThePageFileKeeps) {
  auto doc = std::make_unique<SDoc>();
  page::SObj& figure = pagetest::AddStandardFigure(*doc, 250, 250);
  pagetest::DrawPage(*doc);
  ASSERT_EQ(doc->Execute(std::make_unique<page::SComApplyAnim>(
                doc.get(), testsupport::FigureDataFile("anim_walk.z4e"), figure.id, 1)),
            0);
  pagetest::SelectExactly(*doc, {figure.id});
  page::Prop3DVal farther;
  figure.TakeProp3D(farther);
  farther.distance = farther.distance > 50 ? 20 : 80;
  farther.mask = page::Prop3DVal::kDistance;
  ASSERT_EQ(doc->Execute(std::make_unique<page::SComSetProp>(doc.get(), farther)), 0);
  doc->CloseCommandGroup();
  const std::optional<std::string> stored = page::StoredBytesOf(figure);
  ASSERT_TRUE(stored.has_value());
  pagetest::DrawPage(*doc);
  EXPECT_TRUE(pagetest::SameBytes(*page::StoredBytesOf(figure), *stored)) << "drawn";

  const std::string path = dir_ / "drawn.z4g";
  ASSERT_EQ(page::SaveSDoc(*doc, path), 0);
  const std::string saved = testsupport::ReadText(path);
  SDoc reopened;
  ASSERT_EQ(page::LoadSDoc(reopened, path, nullptr), 0);
  pagetest::DrawPage(reopened);
  ASSERT_EQ(page::SaveSDoc(reopened, path), 0);
  EXPECT_TRUE(pagetest::SameBytes(testsupport::ReadText(path), saved)) << "opened, drawn and saved";
}

// Camera values set through the 3D bar's command past what a view record
// may hold stop at the bound (a NaN changes nothing): the command marks the
// page, the figure keeps its scene when the page is opened again, and the
// page saves again to the same bytes.
TEST_F(FigurePageTest, ACameraSetPastTheBoundStopsAtIt) {
  constexpr double kBound = engine::QFile::kMaxStoredMagnitude;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(page::Prop3DVal&)> set;
    int mask;
    // The target expected in the scene's camera (NaN: the one before).
    double x, y;
  };
  const std::vector<Case> cases = {
      {"a target far along x and y", [](page::Prop3DVal& c) { c.targetX = 1e13, c.targetY = -3e15; },
       page::Prop3DVal::kTarget, kBound, -kBound},
      {"a target of infinite size", [](page::Prop3DVal& c) { c.targetX = -HUGE_VAL, c.targetY = 0.5; },
       page::Prop3DVal::kTarget, -kBound, 0.5},
      {"a target that is not a number", [](page::Prop3DVal& c) { c.targetX = kNaN, c.targetY = kNaN; },
       page::Prop3DVal::kTarget, kNaN, kNaN},
      {"a target just inside", [](page::Prop3DVal& c) { c.targetX = kBound, c.targetY = -kBound; },
       page::Prop3DVal::kTarget, kBound, -kBound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = std::make_unique<SDoc>();
    page::SObj& figure = pagetest::AddStandardFigure(*doc, 250, 250);
    pagetest::SelectExactly(*doc, {figure.id});
    facade::KxLibV& view = pagetest::ViewOf(figure);
    const view::CameraState before = view.GetExactCamera();
    page::Prop3DVal camera;
    figure.TakeProp3D(camera);
    c.set(camera);
    camera.mask = c.mask;
    ASSERT_EQ(doc->Execute(std::make_unique<page::SComSetProp>(doc.get(), camera)), 0);
    doc->CloseCommandGroup();

    const view::CameraState now = view.GetExactCamera();
    EXPECT_EQ(now.target.x, std::isnan(c.x) ? before.target.x : c.x);
    EXPECT_EQ(now.target.y, std::isnan(c.y) ? before.target.y : c.y);
    EXPECT_EQ(figure.props3D.targetX, now.target.x) << "the object's values are the scene's camera";
    EXPECT_EQ(figure.props3D.targetY, now.target.y);
    EXPECT_EQ(doc->Commands().GetCommand(0)->ChangesPage(), !std::isnan(c.x));

    const std::string path = dir_ / "far.z4g";
    ASSERT_EQ(page::SaveSDoc(*doc, path), 0);
    const std::string saved = testsupport::ReadText(path);
    SDoc reopened;
    std::string notice;
    ASSERT_EQ(page::LoadSDoc(reopened, path, &notice), 0);
    EXPECT_EQ(notice, "") << "the figure keeps its scene";
    ASSERT_EQ(page::SaveSDoc(reopened, path), 0);
    EXPECT_TRUE(pagetest::SameBytes(testsupport::ReadText(path), saved));
  }
}

// A figure from another copy's file whose material holds a 3 × 2 texture
// (GL takes it fitted to 64 × 64) keeps what the page stores of it as read
// (the material in 136 bytes, not the 96 of one without pixels), whether it
// was never drawn, drawn once, or drawn while memory ran out at any one of
// the engine's allocations of its first drawing, the texture's fitting
// among them.
TEST_F(FigurePageTest, ATexturedFigureKeepsItsTextureAsReadDrawnOrNotAndWhenMemoryRunsOut) {
  static const handbuilt::Texture small{3, 2};
  handbuilt::Triangle textured;
  textured.texture = &small;
  handbuilt::Scene scene;
  scene.objects.push_back(handbuilt::TriangleMesh(textured));
  const std::string file = dir_.Write("textured.z4t", handbuilt::Package(handbuilt::SceneStream(scene), true));
  const std::vector<unsigned char> material = handbuilt::Material(0, textured.colour, &small).data;
  ASSERT_EQ(material.size(), 136u + 120u) << "the record and the newer block";
  const auto page = [&] {
    auto doc = std::make_unique<SDoc>();
    int result = 0;
    std::unique_ptr<page::SObj> object = SDoc::MakeFigureObjectFromFile(file, {250, 250}, result, false);
    EXPECT_EQ(result, 0);
    if (object) doc->AddObject(std::move(object), -1, -1);
    return doc;
  };
  const auto stored = [](SDoc& doc) { return page::StoredBytesOf(*doc.Objects().front()).value_or(""); };
  const std::unique_ptr<SDoc> never = page();
  const std::string asRead = stored(*never);
  ASSERT_NE(asRead.find(std::string(material.begin(), material.end())), std::string::npos) << "the material as read";

  const std::unique_ptr<SDoc> once = page();
  const long before = engine::EngAllocationStats().allocations;
  pagetest::DrawPage(*once);
  const long allocations = engine::EngAllocationStats().allocations - before;
  ASSERT_GT(allocations, 0);
  EXPECT_TRUE(pagetest::SameBytes(stored(*once), asRead)) << "drawn once";
  for (long nth = 1; nth <= allocations; ++nth) {
    SCOPED_TRACE(::testing::Message() << "allocation " << nth << " of " << allocations << " fails");
    const std::unique_ptr<SDoc> drawn = page();
    {
      engine::EngAllocFailureScope fail(nth);
      page::SView view;
      view.Draw(nullptr, *drawn, {0, 0, drawn->GetPageWidth(), drawn->GetPageHeight()}, page::kDrawExport);
    }
    EXPECT_TRUE(pagetest::SameBytes(stored(*drawn), asRead));
    pagetest::DrawPage(*drawn);
    EXPECT_TRUE(pagetest::SameBytes(stored(*drawn), asRead)) << "drawn again";
  }
}

}  // namespace figurestoredstatetest
