// The modified mark follows what saving writes, command by command: every
// 2D page command, run as one action on a page marked saved, marks it
// exactly when the files saving writes change (the selection, which the
// file keeps too, aside), and undo gives those files back and clears the
// mark. Each kind of command has cases that change the page and cases
// that leave it as it was (a move by nothing, a value the shape already
// has, a page size it already has), so the answer is checked both ways;
// the selection commands never mark. The 3D side's commands (camera,
// light, paint, pose and library files) likewise, on the real figure,
// whose scene the page writes beside its stream.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "PageTestSupport.h"
#include "RenderFixtures.h"
#include "page/commands/SCommands.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SFigPoly.h"
#include "page/model/SFigText.h"
#include "platform/pictures/ImageCodec.h"
#include "support/FigureFiles.h"
#include "support/TempDir.h"

// A name of its own: test files are compiled together in batches.
namespace command_mark_test {
namespace {

using page::SCom;
using page::SDoc;
using page::SPoint;
using Ids = std::vector<int>;

// MakeNestedPage's ids, then a turned polygon, a picture and a text.
enum : int { A = 1000, G1, G2, a, b, c, F, d, E, POLY, PIC, TEXT };

std::unique_ptr<SDoc> MakeMarkPage() {
  std::unique_ptr<SDoc> doc = pagetest::MakeNestedPage();
  auto poly = std::make_unique<page::SFigPoly>();
  const std::vector<SPoint> corners = {{0, 0}, {40, 10}, {35, 60}, {-5, 33.3}};
  poly->SetNormalizedPoints(corners);
  page::PropSCVal P;
  P.x = 330.5, P.y = 120.25, P.width = 60.125, P.height = 90.75, P.angle = 0.3;
  pagetest::AddShape(*doc, std::move(poly), -1, P);  // POLY
  std::unique_ptr<page::SObj> picture = SDoc::MakePictureObject(pagetest::GradientPicture(4, 3), false);
  picture->placement.x = 60, picture->placement.y = 380;
  doc->AddObject(std::move(picture), -1, -1);  // PIC
  pagetest::AddText(*doc, "台詞です", false, 200, 450, 80, 30);  // TEXT
  // Each box takes the room its values give it, as a page opened or drawn
  // with the tools has.
  for (const auto& object : doc->Objects()) object->ApplyProp2D(page::Prop2DVal(object->props2D), false);
  return doc;
}

// The files the insert commands read, made once.
struct Files {
  testsupport::TempDir dir;
  std::string page = dir / "other.z4g";
  std::string emptyPage = dir / "empty.z4g";
  std::string picture = dir / "picture.png";
  Files() {
    EXPECT_EQ(page::SaveSDoc(*pagetest::MakeNestedPage(), page), 0);
    EXPECT_EQ(page::SaveSDoc(SDoc(), emptyPage), 0);
    EXPECT_TRUE(platform::SaveImageFile(*pagetest::GradientPicture(5, 3), picture));
  }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

struct Row {
  const char* name;
  Ids selected;  // selected before the command, groups in line
  std::function<std::unique_ptr<SCom>(SDoc&)> make;
  bool changes;  // whether the saved files change
  std::function<void(SDoc&)> prepare = nullptr;
};

template <typename Command, typename... Args>
std::function<std::unique_ptr<SCom>(SDoc&)> Make(Args... args) {
  return [=](SDoc& doc) { return std::make_unique<Command>(&doc, args...); };
}

template <typename Calc>
std::function<std::unique_ptr<SCom>(SDoc&)> Align() {
  return [](SDoc& doc) { return std::make_unique<page::SComAlignPosition>(&doc, std::make_unique<Calc>()); };
}

template <typename Calc>
std::function<std::unique_ptr<SCom>(SDoc&)> AlignSize() {
  return [](SDoc& doc) { return std::make_unique<page::SComAlignSize>(&doc, std::make_unique<Calc>()); };
}

// The text shape's dialog closed with its text as `text`.
std::function<std::unique_ptr<SCom>(SDoc&)> EditText(const std::string& text) {
  return [text](SDoc& doc) -> std::unique_ptr<SCom> {
    auto before = doc.SaveSpPropOf(TEXT);
    auto& shape = static_cast<page::SFigText&>(*doc.FindObjectById(TEXT)->fig);
    page::STextSettings settings = shape.GetSettings();
    settings.text = text;
    shape.ApplySettings(settings);
    return std::make_unique<page::SComChangeSpProp>(&doc, TEXT, std::move(before), doc.SaveSpPropOf(TEXT));
  };
}

std::function<std::unique_ptr<SCom>(SDoc&)> SetProp(const page::PropVal& value) {
  std::shared_ptr<page::PropVal> kept = value.Clone();
  return [kept](SDoc& doc) { return std::make_unique<page::SComSetProp>(&doc, *kept); };
}

std::function<std::unique_ptr<SCom>(SDoc&)> Draw(int kind, double angle, int frame) {
  return [=](SDoc& doc) {
    page::Prop2DVal drawn;
    drawn.lineWidth = 4;
    return std::make_unique<page::SComInput2D>(&doc, kind, SPoint{10, 10}, SPoint{60.5, 45}, angle, drawn, frame,
                                               frame >= 0);
  };
}

std::vector<Row> Rows() {
  page::Prop2DVal wide;
  wide.lineWidth = 9, wide.mask = page::Prop2DVal::kLineWidth;
  page::Prop2DVal automatic;  // the width every new shape has
  automatic.lineWidth = 0, automatic.mask = page::Prop2DVal::kLineWidth;
  page::Prop2DVal faint;
  faint.opacity = 40, faint.mask = page::Prop2DVal::kOpacity;
  page::PropSCVal placed;
  placed.x = 77.5, placed.y = 88.25, placed.width = 33, placed.height = 44, placed.angle = 1.25;
  page::SGridInfo grid;
  grid.spacing = 25, grid.showGrid = true;
  return {
      // Moving.
      {"move the selection", {A, d}, Make<page::SComMoveObj>(12.5, -3.75, false), true},
      {"move by nothing", {A}, Make<page::SComMoveObj>(0.0, 0.0, false), false},
      {"move with nothing selected", {}, Make<page::SComMoveObj>(5.0, 5.0, false), false},
      {"move everything", {}, Make<page::SComMoveObj>(-7.0, 4.5, true), true},
      // Scaling: a factor of 1 leaves every place and size.
      {"scale by a corner", {A, E}, Make<page::SComMagObj>(static_cast<int>(A), SPoint{30, 35}, SPoint{70, 65},
                                                           SPoint{91.25, 77.5}, 0), true},
      {"scale by 1", {A, E}, Make<page::SComMagObj>(static_cast<int>(A), SPoint{30, 35}, SPoint{70, 65},
                                                    SPoint{70, 65}, 0), false},
      {"stretch by a side", {POLY}, Make<page::SComMagObj>(-1, SPoint{30, 50}, SPoint{70, 50}, SPoint{99, 3}, 1),
       true},
      // Turning about the shape's own centre changes its angle alone.
      {"turn about the shape's own centre", {A}, Make<page::SComRotObj>(static_cast<int>(A), SPoint{50, 50},
                                                                        SPoint{90, 50}, SPoint{50, 90}, 0), true},
      {"turn by nothing", {A}, Make<page::SComRotObj>(static_cast<int>(A), SPoint{50, 50}, SPoint{90, 50},
                                                      SPoint{90, 50}, 0), false},
      {"snap the polygon's turn without moving", {POLY}, Make<page::SComRotObj>(static_cast<int>(POLY),
                                                                                 SPoint{330.5, 120.25},
                                                                                 SPoint{400, 120.25},
                                                                                 SPoint{400, 120.25}, 1),
       true},
      {"special handle of a polygon", {POLY}, Make<page::SComSpCtrl>(static_cast<int>(POLY), SPoint{0, 0},
                                                                     SPoint{0, 0}, SPoint{377.75, 21.5}, 0, 10),
       true},
      // Alignment.
      {"align left", {A, E}, Align<page::SAlignL>(), true},
      {"align the tops, already aligned", {a, b}, Align<page::SAlignUp>(), false},
      {"equal heights", {A, POLY}, AlignSize<page::SAlignHeight>(), true},
      {"equal widths, already equal", {A, E}, AlignSize<page::SAlignWidth>(), false},
      // Values of the bars and dialogs.
      {"a line width", {A, POLY}, SetProp(wide), true},
      {"the line width the shapes have", {A, POLY}, SetProp(automatic), false},
      {"an opacity", {TEXT}, SetProp(faint), true},
      {"a placement", {}, [=](SDoc& doc) { return std::make_unique<page::SComSetPropObj>(&doc, placed, A); }, true},
      {"the placement it has", {}, [](SDoc& doc) {
         page::PropSCVal own;
         doc.TakePropValFromObject(own, POLY);
         return std::make_unique<page::SComSetPropObj>(&doc, own, POLY);
       },
       false},
      {"values for new shapes", {}, [=](SDoc& doc) { return std::make_unique<page::SComSetPropBar>(&doc, wide); },
       false},
      // Texts and shape data.
      {"a text edited", {}, EditText("台詞を変えた"), true},
      {"a text dialog left as it was", {}, EditText("台詞です"), false},
      {"a polygon's points", {}, [](SDoc& doc) -> std::unique_ptr<SCom> {
         auto before = doc.SaveSpPropOf(POLY);
         const std::vector<SPoint> points = {{0, 0}, {10, 0}, {5, 9}};
         EXPECT_EQ(doc.SetNormalizedPointsOf(POLY, points), 0);
         return std::make_unique<page::SComChangeSpProp>(&doc, POLY, std::move(before), doc.SaveSpPropOf(POLY));
       },
       true},
      // Visibility, frames, groups and order.
      {"hide", {A}, Make<page::SComHideObj>(), true},
      {"hide nothing", {}, Make<page::SComHideObj>(), false},
      {"show all", {}, Make<page::SComShowAll>(), true,
       [](SDoc& doc) { doc.FindObjectById(E)->flags |= page::kObjHidden; }},
      {"show all, none hidden", {}, Make<page::SComShowAll>(), false},
      {"make a panel frame", {A}, Make<page::SComSetTrim>(true), true},
      {"release a panel frame", {F}, Make<page::SComSetTrim>(false), true},
      {"release with no frame selected", {A}, Make<page::SComSetTrim>(false), false},
      {"a frame stops clipping", {F}, Make<page::SComVoidTrim>(true), true},
      {"to the front", {A}, Make<page::SComFront>(true), true},
      {"to the front, already there", {TEXT}, Make<page::SComFront>(true), false},
      {"to the back", {E}, Make<page::SComFront>(false), true},
      {"to the back, already there", {A}, Make<page::SComFront>(false), false},
      {"group", {A, E}, Make<page::SComGroup>(), true},
      {"ungroup", {G1, G2, a, b, c}, Make<page::SComUnGroup>(), true},
      {"ungroup without a group", {A}, Make<page::SComUnGroup>(), false},
      {"into a panel frame", {F, A}, Make<page::SComInsertTrim>(), true},
      {"out of a panel frame", {d}, Make<page::SComDelFromTrim>(), true},
      // The clipboard.
      {"copy", {F}, Make<page::SComCopy>(), false},
      {"cut", {A}, Make<page::SComCut>(0), true},
      {"delete", {F}, Make<page::SComCut>(1), true},
      {"duplicate", {A}, Make<page::SComDuplicate>(), true},
      {"paste", {}, Make<page::SComPaste>(), true,
       [](SDoc& doc) {
         pagetest::SelectExactly(doc, {A});
         ASSERT_EQ(doc.CopySelection(), 0);
       }},
      {"paste with nothing copied", {A}, Make<page::SComPaste>(), false,
       [](SDoc&) { page::PnGlobal::Get().ClearCopyBuffer(); }},
      // The selection is no change of the page.
      {"select all", {}, Make<page::SComSelectAll>(true), false},
      {"deselect", {A, E}, Make<page::SComSelectAll>(false), false},
      {"select by kind", {}, Make<page::SComSelectType>(3), false},
      {"select a frame's contents", {F}, Make<page::SComSelectTrim>(1), false},
      {"select the frames of the selection", {d}, Make<page::SComSelectTrim>(0), false},
      {"a rubber band", {A}, Make<page::SComSelectTab>(Ids{a, b, c, E}, false), false},
      {"a click", {}, Make<page::SComSelectObj>(static_cast<int>(a), false, 0), false},
      {"edit points", {POLY}, Make<page::SComFlagEditPoints>(static_cast<int>(POLY)), false},
      // The page's settings.
      {"grid", {}, [=](SDoc& doc) { return std::make_unique<page::SComSetGrid>(&doc, grid); }, true},
      {"the grid it has", {}, [](SDoc& doc) { return std::make_unique<page::SComSetGrid>(&doc, doc.grid); }, false},
      {"page size", {}, Make<page::SComOrgSize>(640.7, 480.2, 96), true},
      {"the page size it has", {}, Make<page::SComOrgSize>(500.0, 500.0, 72), false},
      // Pictures.
      {"mirror a picture", {PIC, A}, Make<page::SComMirrorPic>(), true},
      {"mirror without a picture", {A, POLY}, Make<page::SComMirrorPic>(), false},
      {"convert to a picture", {}, [](SDoc& doc) {
         return std::make_unique<page::SComChangeToPic>(&doc, POLY, pagetest::GradientPicture(7, 5));
       },
       true},
      // Drawing and the tools' adjustments.
      {"draw a rectangle", {A}, Draw(page::kInputRect, 0.0, -1), true},
      {"draw a polygon into a frame", {}, Draw(page::kInputPoly, 0.4, F), true},
      {"arrow at the end", {}, Make<page::SComAfter2DALine>(static_cast<int>(A)), true},
      {"panel frame tool", {}, Make<page::SComAfter2DTrim>(static_cast<int>(E)), true},
      {"forced values the shape has", {}, Make<page::SComAfter2DForceShape>(static_cast<int>(A), -1, -1, -1), false},
      {"forced values", {}, Make<page::SComAfter2DForceShape>(static_cast<int>(A), 1, 1, 1), true},
      // Files.
      {"insert a page file", {}, [](SDoc& doc) {
         return std::make_unique<page::SComInpPn>(&doc, TheFiles().page, SPoint{123.5, 77}, -1);
       },
       true},
      {"insert a page without objects", {A}, [](SDoc& doc) {
         return std::make_unique<page::SComInpPn>(&doc, TheFiles().emptyPage, SPoint{123.5, 77}, -1);
       },
       false},
      {"insert a picture file into a frame", {}, [](SDoc& doc) {
         return std::make_unique<page::SComInpPic>(&doc, TheFiles().picture, SPoint{290.5, 310}, F);
       },
       true},
  };
}

TEST(CommandMark, EveryCommandMarksThePageExactlyWhenItsSavedFilesChange) {
  pagetest::FatalThrows fatalThrows;
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<SDoc> doc = MakeMarkPage();
    pagetest::SelectExactly(*doc, row.selected);
    doc->SyncGroupSelection();
    if (row.prepare) row.prepare(*doc);
    bool changed = false;
    EXPECT_TRUE(pagetest::MarkFollowsSavedFiles(*doc, [&] { return row.make(*doc); }, changed));
    EXPECT_EQ(changed, row.changes) << "the command did not do what the case is about";
  }
  page::PnGlobal::Get().ClearCopyBuffer();
}

// ---- 3D shapes -------------------------------------------------------------------

// The same on the 3D side, with the standard figure on the page: what the
// file keeps of a figure lies in its scene, written beside the page
// stream, and in the camera its record keeps to the last bit. A command
// that changes either marks the page; one that changes neither does not.
class FigureCommandMark : public pagetest::FigurePageTest {};

struct FigureRow {
  const char* name;
  // Before the page is marked saved: the figure selected, or a first
  // command whose result the row then repeats.
  std::function<void(SDoc&, int)> prepare;
  std::function<std::unique_ptr<SCom>(SDoc&, int)> make;
  bool changes;
};

void SelectFigure(SDoc& doc, int id) { pagetest::SelectExactly(doc, {id}); }

// The figure's camera with the fields of `mask` changed by `change`.
std::function<std::unique_ptr<SCom>(SDoc&, int)> Camera(int mask, std::function<void(page::Prop3DVal&)> change) {
  return [=](SDoc& doc, int id) {
    page::Prop3DVal camera;
    doc.FindObjectById(id)->TakeProp3D(camera);
    change(camera);
    camera.mask = mask;
    return std::make_unique<page::SComSetProp>(&doc, camera);
  };
}

std::function<std::unique_ptr<SCom>(SDoc&, int)> Light(std::function<void(page::PropLTVal&)> change) {
  return [=](SDoc& doc, int id) {
    page::PropLTVal light;
    doc.FindObjectById(id)->TakePropLT(light);
    change(light);
    light.SetAllMask();
    return std::make_unique<page::SComSetProp>(&doc, light);
  };
}

// The bucket on the part in the middle of the figure's picture: its shirt.
std::function<std::unique_ptr<SCom>(SDoc&, int)> Paint(platform::COLORREF colour) {
  return [=](SDoc& doc, int id) {
    page::SObj& figure = *doc.FindObjectById(id);
    const page::PropSCVal& P = figure.placement;
    const double factor = figure.props2D.SupersamplingFactor();
    int mesh = -1, face = -1;
    EXPECT_GE(figure.PickPartColor(SPoint((P.width - P.margin) / 2, (P.height - P.margin) / 2) * factor, mesh, face),
              0);
    return std::make_unique<page::SComChangeCol>(&doc, id, mesh, face, colour);
  };
}

std::function<std::unique_ptr<SCom>(SDoc&, int)> Pose(const std::string& path) {
  return [=](SDoc& doc, int id) { return std::make_unique<page::SComApplyAnim>(&doc, path, id, 1); };
}

// The command made by `make`, run and closed before the page is saved.
std::function<void(SDoc&, int)> Done(std::function<std::unique_ptr<SCom>(SDoc&, int)> make) {
  return [=](SDoc& doc, int id) {
    ASSERT_EQ(doc.Execute(make(doc, id)), 0);
    doc.CloseCommandGroup();
  };
}

TEST_F(FigureCommandMark, EveryFigureCommandMarksThePageExactlyWhenItsSavedFilesChange) {
  using page::Prop3DVal;
  const std::string library = PENNET_SAMPLE_LIBRARY;
  const std::string pose = library + "/Pose/基本ポーズ/両手を上げる.z4e";
  const auto nothing = [](SDoc&, int) {};
  const std::vector<FigureRow> rows = {
      {"camera turned", SelectFigure,
       Camera(Prop3DVal::kHorizontalAngle | Prop3DVal::kVerticalAngle,
              [](Prop3DVal& c) { c.horizontalAngle += 30, c.verticalAngle -= 10; }),
       true},
      {"camera set to the angles it has", SelectFigure,
       Camera(Prop3DVal::kHorizontalAngle | Prop3DVal::kVerticalAngle, [](Prop3DVal&) {}), false},
      {"lens", SelectFigure, Camera(Prop3DVal::kLens, [](Prop3DVal& c) { c.lens = c.lens == 30 ? 60 : 30; }), true},
      {"zoom", SelectFigure,
       Camera(Prop3DVal::kDistance, [](Prop3DVal& c) { c.distance = c.distance > 50 ? 20 : 80; }), true},
      {"zoom set to the distance it has", SelectFigure, Camera(Prop3DVal::kDistance, [](Prop3DVal&) {}), false},
      {"camera target moved", SelectFigure, Camera(Prop3DVal::kTarget, [](Prop3DVal& c) { c.targetY += 0.25; }),
       true},
      {"light", SelectFigure, Light([](page::PropLTVal& l) { l.lightHorizontal += 40, l.brightness = 80; }), true},
      {"light set to what it is", SelectFigure, Light([](page::PropLTVal&) {}), false},
      {"a part painted", nothing, Paint(platform::MakeRgb(20, 60, 220)), true},
      {"a part painted the colour it has", Done(Paint(platform::MakeRgb(20, 60, 220))),
       Paint(platform::MakeRgb(20, 60, 220)), false},
      {"a pose file", nothing, Pose(pose), true},
      {"the same pose file again", Done(Pose(pose)), Pose(pose), false},
      {"an animation file", nothing, Pose(testsupport::FigureDataFile("anim_walk.z4e")), true},
      {"an item given to the selected figure", SelectFigure,
       [=](SDoc& doc, int) {
         return std::make_unique<page::SComApplyTool>(&doc, library + "/Human/持ち物/剣.z4i", -1, -1);
       },
       true},
  };
  for (const FigureRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<SDoc> doc = MakeMarkPage();
    const int id = pagetest::AddStandardFigure(*doc, 250, 250).id;
    ASSERT_NO_FATAL_FAILURE(row.prepare(*doc, id));
    bool changed = false;
    EXPECT_TRUE(pagetest::MarkFollowsSavedFiles(*doc, [&] { return row.make(*doc, id); }, changed));
    EXPECT_EQ(changed, row.changes) << "the command did not do what the case is about";
  }
}

}  // namespace
}  // namespace command_mark_test
