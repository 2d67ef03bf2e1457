// One property over every command: executed, undone and redone through the
// page's undo stack, a command must give back the page byte for byte (the
// page stream, the page's defaults and nextId). Undo after Do gives the
// bytes from before; Redo after Undo gives the bytes after Do; twice over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "PageTestSupport.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SCommands.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SFigPoly.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/text/Cp932.h"
#include "support/FigureFiles.h"
#include "support/TempDir.h"

namespace {

using page::SCom;
using page::SDoc;
using page::SPoint;
using Ids = std::vector<int>;

// MakeNestedPage's ids, then the stand-in figure, a polygon and a picture.
enum : int { A = 1000, G1, G2, a, b, c, F, d, E, FIG, POLY, PIC };

// Checks that every page command gives back the page byte for byte when it is executed, undone and
// redone twice through the undo stack. Each Row pairs a selection, an optional preparation and a
// factory for the command, and CheckRoundTrip runs one Row on a freshly built page. Rows runs on
// the nested 2D page from MakeRoundTripPage. FigureRows runs on MakeFigurePage's live 3D figures,
// under a fixture that stores scenes uncompressed. The files that commands read are written once
// into one shared temporary directory by function-local statics. Further tests check that merged
// drag and slider steps undo as one, that settings that divide stay above zero, that failing
// commands leave neither a change nor an undo step, and that an adjustment whose object is gone
// stops fatally.
testsupport::TempDir& FilesDir() {
  // Built on the first call and kept until the program ends, so files written for one test are
  // still there for later tests and rows.
  static testsupport::TempDir dir;
  return dir;
}

// A picture file that a command takes with it when it dies: a new one for
// each command.
std::string FreshPictureFile() {
  // Numbers each call's file: composed1.png, then composed2.png and so on. A command that takes
  // its file with it when it dies can then never remove the file of another command.
  static int count = 0;
  const std::string path = FilesDir() / ("composed" + std::to_string(++count) + ".png");
  // EXPECT rather than ASSERT, because this function returns a value: a failed save is recorded,
  // and the path is returned anyway.
  EXPECT_TRUE(platform::SaveImageFile(*pagetest::GradientPicture(5, 3), path));
  return path;
}

const std::string& PictureFile() {
  // The lambda runs only on the first call, so the picture is written once and every later row
  // gets the same path.
  static const std::string path = [] {
    const std::string file = FilesDir() / "picture.png";
    EXPECT_TRUE(platform::SaveImageFile(*pagetest::GradientPicture(6, 4), file));
    return file;
  }();
  return path;
}

const std::string& TextFile() {
  static const std::string path = [] {
    const std::string file = FilesDir() / "words.txt";
    // Written in Cp932 with a CRLF break, so the file holds two lines in the encoding the page's
    // text input reads.
    testsupport::WriteText(file, *platform::Utf8ToCp932("台詞\r\nふたつめ"));
    return file;
  }();
  return path;
}

// The enum's FIG, POLY and PIC values rely on these three objects being appended in this order
// after MakeNestedPage's objects.
std::unique_ptr<SDoc> MakeRoundTripPage() {
  std::unique_ptr<SDoc> doc = pagetest::MakeNestedPage();
  pagetest::AddFakeFigure(*doc, 200, 420);  // FIG
  auto poly = std::make_unique<page::SFigPoly>();
  // A negative x and a non-integer y, so normalising the points and keeping fractional coordinates
  // are both part of what must round-trip.
  const std::vector<SPoint> corners = {{0, 0}, {40, 10}, {35, 60}, {-5, 33.3}};
  poly->SetNormalizedPoints(corners);
  auto object = std::make_unique<page::SObj>();
  object->SetFig(std::move(poly), false);
  page::PropSCVal P;
  // Comma-chained assignments. The fractional sizes and the non-zero angle make any loss of
  // precision on undo or redo show up in the bytes.
  P.x = 330.5, P.y = 120.25, P.width = 60.125, P.height = 90.75, P.angle = 0.3;
  object->ApplyPropSC(P, false);
  doc->AddObject(std::move(object), -1, -1);  // POLY
  std::unique_ptr<page::SObj> picture = SDoc::MakePictureObject(pagetest::GradientPicture(4, 3), false);
  picture->placement.x = 60, picture->placement.y = 380;
  doc->AddObject(std::move(picture), -1, -1);  // PIC
  return doc;
}

// One table entry. name labels failures, selected and prepare set up the page, and make builds the
// command once the page exists.
struct Row {
  const char* name;
  Ids selected;  // selected before the command (groups as listed, no synchronisation)
  std::function<std::unique_ptr<SCom>(SDoc&)> make;
  std::function<void(SDoc&)> prepare = nullptr;  // more set-up before the bytes are taken
  // Redo makes the state again from what the command kept (a figure's pose
  // from its keys): to the last bit of a coordinate. It must draw as Do
  // drew, and every redo must give the same bytes.
  bool redoRederives = false;
};

// The arguments are captured by value, so the table can be built before any page exists. Each call
// of the lambda builds a new command bound to the page it is given, always as the constructor's
// first argument.
template <typename Command, typename... Args>
std::function<std::unique_ptr<SCom>(SDoc&)> Make(Args... args) {
  return [=](SDoc& doc) { return std::make_unique<Command>(&doc, args...); };
}

const std::string& OtherPageFile() {
  static const std::string path = [] {
    const std::string file = FilesDir() / "other.Z4G";
    // SaveSDoc returns 0 on success. The file is written once and shared by both page-file
    // insertion rows.
    EXPECT_EQ(page::SaveSDoc(*pagetest::MakeNestedPage(), file), 0);
    return file;
  }();
  return path;
}

// Builds the shared property values first, then a new table on each call, so no state carries over
// between runs.
std::vector<Row> Rows() {
  page::SGridInfo grid;
  // A zero spacing and a negative division count. Whatever the grid command makes of them, undo
  // must bring back the grid the page had.
  grid.spacing = 0, grid.divisions = -2, grid.showGrid = true, grid.secondColor = 0x102030;
  page::Prop2DVal wide;
  // The mask limits the change to the line width. The other fields of the value are not applied.
  wide.lineWidth = 9, wide.mask = page::Prop2DVal::kLineWidth;
  page::PropSCVal placed;
  placed.x = 77.5, placed.y = 88.25, placed.width = 33, placed.height = 44, placed.angle = 1.25;
  page::Prop2DVal fill;
  fill.fillColor = 0x00FF00, fill.mask = page::Prop2DVal::kFillColor;
  page::Prop2DVal drawn;
  drawn.lineWidth = 4;
  return {
      {"move the selection", {A, d}, Make<page::SComMoveObj>(12.3, -3.7, false)},
      {"move everything", {}, Make<page::SComMoveObj>(-7.1, 4.9, true)},
      {"grid", {}, [=](SDoc& doc) { return std::make_unique<page::SComSetGrid>(&doc, grid); }},
      {"page size", {}, Make<page::SComOrgSize>(640.7, 480.2, 0)},
      {"select all", {A}, Make<page::SComSelectAll>(true)},
      {"deselect", {A, G2, a, b}, Make<page::SComSelectAll>(false)},
      {"select 2D shapes", {FIG}, Make<page::SComSelectType>(3)},
      {"select 3D figures", {A}, Make<page::SComSelectType>(7)},
      {"select frame contents", {F}, Make<page::SComSelectTrim>(1)},
      {"select frames of the selection", {d}, Make<page::SComSelectTrim>(0)},
      {"rubber band", {A}, Make<page::SComSelectTab>(Ids{a, b, c, E}, false)},
      {"click", {}, Make<page::SComSelectObj>(static_cast<int>(a), false, 0)},
      {"hide", {A, E}, Make<page::SComHideObj>()},
      {"show all", {}, Make<page::SComShowAll>(),
       [](SDoc& doc) { doc.FindObjectById(E)->flags |= page::kObjHidden; }},
      {"make panel frames", {A, G2, a, b}, Make<page::SComSetTrim>(true)},
      {"release a panel frame", {F}, Make<page::SComSetTrim>(false)},
      {"frame stops clipping", {F}, Make<page::SComVoidTrim>(true)},
      {"to the front", {A}, Make<page::SComFront>(true)},
      {"to the back", {E, FIG}, Make<page::SComFront>(false)},
      {"edit points", {POLY}, Make<page::SComFlagEditPoints>(static_cast<int>(POLY))},
      {"copy", {F}, Make<page::SComCopy>()},
      {"duplicate", {A, F, d}, Make<page::SComDuplicate>()},
      {"cut", {F}, Make<page::SComCut>(0)},
      {"delete", {a, E, POLY}, Make<page::SComCut>(1)},
      {"group", {A, E, FIG}, Make<page::SComGroup>()},
      {"group inside groups", {b, c}, Make<page::SComGroup>()},
      {"ungroup", {G1, G2, a, b, c}, Make<page::SComUnGroup>()},
      {"put into a panel frame", {F, A, POLY}, Make<page::SComInsertTrim>()},
      {"take out of a panel frame", {d}, Make<page::SComDelFromTrim>()},
      {"paste", {}, Make<page::SComPaste>(),
       [](SDoc& doc) {
         // The copy happens before the before-bytes are taken, so the paste row compares only what
         // the paste itself changes. The selection is then moved to E.
         pagetest::SelectExactly(doc, {F, A});
         ASSERT_EQ(doc.CopySelection(), 0);
         pagetest::SelectExactly(doc, {E});
       }},
      {"scale by a corner", {A, E}, Make<page::SComMagObj>(static_cast<int>(A), SPoint{30, 35}, SPoint{70, 65},
                                                           SPoint{91.3, 77.7}, 0)},
      {"stretch by a side", {A, POLY}, Make<page::SComMagObj>(-1, SPoint{30, 50}, SPoint{70, 50}, SPoint{99, 3}, 1)},
      {"rotate with snapping", {A, POLY}, Make<page::SComRotObj>(static_cast<int>(A), SPoint{50, 50}, SPoint{100, 50},
                                                                 SPoint{61, 93}, 1)},
      {"special handle", {POLY}, Make<page::SComSpCtrl>(static_cast<int>(POLY), SPoint{0, 0}, SPoint{0, 0},
                                                        SPoint{377.7, 21.1}, 0, 10)},
      {"align left", {A, G2, a, b, E}, [](SDoc& doc) {
         // The align command takes ownership of its strategy object. A new one is made each time
         // the row's factory runs.
         return std::make_unique<page::SComAlignPosition>(&doc, std::make_unique<page::SAlignL>());
       }},
      {"even centre spacing", {A, c, E, POLY}, [](SDoc& doc) {
         return std::make_unique<page::SComAlignPosition>(&doc, std::make_unique<page::SAlignLRDist>());
       }},
      {"equal heights", {A, POLY, FIG}, [](SDoc& doc) {
         return std::make_unique<page::SComAlignSize>(&doc, std::make_unique<page::SAlignHeight>());
       }},
      {"set a property", {A, POLY, G2, a, b}, [=](SDoc& doc) { return std::make_unique<page::SComSetProp>(&doc, wide); }},
      {"set a placement", {}, [=](SDoc& doc) { return std::make_unique<page::SComSetPropObj>(&doc, placed, A); }},
      {"set the defaults", {}, [=](SDoc& doc) { return std::make_unique<page::SComSetPropBar>(&doc, fill); }},
      {"shape data", {POLY}, [](SDoc& doc) -> std::unique_ptr<SCom> {
         // make runs after CheckRoundTrip has taken the before-bytes, so the point edit made here
         // counts as part of the command. Undo must return to the state saved on this line.
         auto before = doc.SaveSpPropOf(POLY);
         const std::vector<SPoint> points = {{0, 0}, {10, 0}, {5, 9}};
         EXPECT_EQ(doc.SetNormalizedPointsOf(POLY, points), 0);
         return std::make_unique<page::SComChangeSpProp>(&doc, POLY, std::move(before), doc.SaveSpPropOf(POLY));
       }},
      {"pose drag", {}, [](SDoc& doc) -> std::unique_ptr<SCom> {
         auto before = doc.SaveAnimStateOf(FIG, 0);
         // The cast holds because FIG was added by AddFakeFigure. Changing the pose field directly
         // plays the part of a pose edit between the two saved states.
         static_cast<pagetest::FakeFigureShape&>(*doc.FindObjectById(FIG)->fig).pose = 77;
         return std::make_unique<page::SComChangeAnim>(&doc, FIG, 0, std::move(before), doc.SaveAnimStateOf(FIG, 0));
       }},
      {"pose on a figure", {}, Make<page::SComApplyAnim>(std::string("walk.Z4E"), static_cast<int>(FIG), 0)},
      {"pose on the selection", {A, FIG}, Make<page::SComApplyAnim>(std::string("run.Z4E"), -1, -1)},
      {"prop on a figure", {}, Make<page::SComApplyTool>(std::string("hat.Z4I"), static_cast<int>(FIG), 0)},
      {"prop on the selection", {FIG, E}, Make<page::SComApplyTool>(std::string("cap.Z4I"), -1, -1)},
      {"paint a part", {}, Make<page::SComChangeCol>(static_cast<int>(FIG), 0, 3, platform::COLORREF{0x0000FF})},
      {"mirror", {FIG, PIC}, Make<page::SComMirrorPic>()},
      {"convert a turned shape to a picture", {}, [](SDoc& doc) {
         // POLY was placed with angle 0.3, which makes it the turned shape this row converts.
         return std::make_unique<page::SComChangeToPic>(&doc, POLY, pagetest::GradientPicture(7, 5));
       }},
      {"pose mode", {FIG}, Make<page::SComFlagEditPoints>(static_cast<int>(FIG))},
      {"deselecting ends pose mode", {FIG}, Make<page::SComSelectAll>(false),
       [](SDoc& doc) { doc.BeginEditPoints(FIG); }},
      {"draw a rectangle", {A}, [=](SDoc& doc) {
         return std::make_unique<page::SComInput2D>(&doc, page::kInputRect, SPoint{10, 10}, SPoint{60.5, 45},
                                                    0.0, drawn, -1, false);
       }},
      {"draw a polygon into a frame", {A}, [=](SDoc& doc) {
         // Unlike the rectangle row, this one passes the frame F and true, so the drawn polygon
         // goes into the frame.
         return std::make_unique<page::SComInput2D>(&doc, page::kInputPoly, SPoint{280, 280}, SPoint{330, 310},
                                                    0.4, drawn, F, true);
       }},
      {"arrow at the end", {}, Make<page::SComAfter2DALine>(static_cast<int>(A))},
      {"panel frame tool", {}, Make<page::SComAfter2DTrim>(static_cast<int>(E))},
      {"cut-out tool", {A}, Make<page::SComAfter2DTrimout>(static_cast<int>(POLY))},
      {"forced shape", {}, Make<page::SComAfter2DForceShape>(static_cast<int>(POLY), 7, 1, 1)},
      {"insert a page file", {A}, [](SDoc& doc) {
         return std::make_unique<page::SComInpPn>(&doc, OtherPageFile(), SPoint{123.5, 77}, -1);
       }},
      {"insert a page file into a frame", {}, [](SDoc& doc) {
         return std::make_unique<page::SComInpPn>(&doc, OtherPageFile(), SPoint{300, 300}, F);
       }},
      {"insert a picture file into a frame", {E}, Make<page::SComInpPic>(PictureFile(), SPoint{290.5, 310},
                                                                       static_cast<int>(F))},
      {"insert a text file", {A, E}, Make<page::SComInpText>(TextFile(), SPoint{20, 480}, -1)},
      {"paste the clipboard's picture", {A}, Make<page::SComInpPaste>(SPoint{250, 30}, -1),
       [](SDoc&) {
         // The clipboard is set during preparation. Clipboard contents are not part of the page
         // bytes being compared.
         const platform::Image bitmap = *pagetest::GradientPicture(3, 2);
         ASSERT_TRUE(platform::SetClipboardPictures(nullptr, &bitmap));
       }},
      {"a composed picture into a group", {c}, [](SDoc& doc) {
         // FreshPictureFile is called inside make, which CheckRoundTrip calls once per row, so the
         // command owns a file no other row uses.
         return std::make_unique<page::SComInpFukidashi>(&doc, FreshPictureFile(), SPoint{130, 150},
                                                         SPoint{50, 30}, G1, 5);
       }},
      {"insert a 3D figure into a frame", {E}, Make<page::SComInp3D>(std::string("man.Z4H"), SPoint{310, 290},
                                                                     static_cast<int>(F))},
      // Putting objects into a frame dissolves every group left with one
      // member; the insertion keeps them and gives them back on undo.
      {"insert into a frame beside a one-member group", {}, Make<page::SComInp3D>(std::string("man.Z4H"),
                                                                                  SPoint{0, 0}, static_cast<int>(F)),
       [](SDoc& doc) { pagetest::AddRect(doc, pagetest::AddGroup(doc, -1).id, 5, 5); }},
      {"draw into a frame beside a one-member group", {}, [=](SDoc& doc) {
         return std::make_unique<page::SComInput2D>(&doc, page::kInputOval, SPoint{290, 290}, SPoint{300, 310}, 0.0,
                                                    drawn, F, true);
       },
       [](SDoc& doc) { pagetest::AddRect(doc, pagetest::AddGroup(doc, -1).id, 5, 5); }},
  };
}

// Builds the page, selects, prepares, takes the before-bytes and executes. It then checks that the
// bytes changed and that two undo/redo cycles each give back the before-bytes and after-bytes. It
// finishes with a structure check.
void CheckRoundTrip(const Row& row, const std::function<std::unique_ptr<SDoc>()>& makePage = MakeRoundTripPage) {
  // Every failure inside this call is labelled with the row's name.
  SCOPED_TRACE(row.name);
  std::unique_ptr<SDoc> doc = makePage();
  pagetest::SelectExactly(*doc, row.selected);
  // The prepare step runs after the selection, so it may change the selection again, as the paste
  // row does.
  if (row.prepare) row.prepare(*doc);
  const std::string before = pagetest::PageBytes(*doc);
  // make is called here, after the before-bytes were taken. Work done inside make therefore
  // belongs to what Undo must reverse.
  ASSERT_EQ(doc->Execute(row.make(*doc)), 0);
  // Closes the group so UndoGroup treats this command as one step, and nothing later merges into
  // it.
  doc->CloseCommandGroup();
  std::string after = pagetest::PageBytes(*doc);
  // A drawing is taken only for rows whose redo re-derives the state. The others keep an empty
  // image.
  const platform::Image drawn = row.redoRederives ? pagetest::DrawPage(*doc) : platform::Image();
  // Catches a row that tests nothing because its command had no effect on this page.
  EXPECT_FALSE(pagetest::SameBytes(after, before)) << "the command changed nothing";
  // Two cycles show that undo and redo can be repeated, not just done once.
  for (int cycle = 0; cycle < 2; ++cycle) {
    ASSERT_EQ(doc->Commands().UndoGroup(), 0);
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(*doc), before)) << "undo, cycle " << cycle;
    ASSERT_EQ(doc->Commands().RedoGroup(), 0);
    // On the first redo a re-deriving row may differ from Do in the last bits. It must still draw
    // the same pixels, and its bytes become the new after. The second cycle then requires that
    // redo to reproduce those exact bytes.
    if (row.redoRederives && cycle == 0) {
      EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(*doc), drawn), 0) << "redo";
      after = pagetest::PageBytes(*doc);
      continue;
    }
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(*doc), after)) << "redo, cycle " << cycle;
  }
  // An empty string means the structure check found no problem.
  EXPECT_EQ(pagetest::StructureProblems(*doc), "");
}

TEST(Commands, UndoAndRedoGiveThePageBackByteForByte) {
  // Fatal stops become exceptions, so a fatal stop inside a row fails ASSERT_NO_THROW instead of
  // ending the program.
  pagetest::FatalThrows fatalThrows;
  pagetest::ScopedFigureFacade figures;
  // An ASSERT failing inside CheckRoundTrip returns only from that call, so later rows still run.
  // Only a thrown exception stops the loop.
  for (const Row& row : Rows()) ASSERT_NO_THROW(CheckRoundTrip(row)) << row.name;
}

// The same property on live 3D shapes: the page's bytes now hold each
// figure's scene (its objects, pose, camera, light and style as saved).
enum : int { FA = 1000, FB, R };

std::unique_ptr<SDoc> MakeFigurePage() {
  auto doc = std::make_unique<SDoc>();
  // No MakeNestedPage here, so the ids start with FA as listed in the enum.
  doc->SetPageSize(600, 420);
  pagetest::AddStandardFigure(*doc, 140, 200);  // FA
  pagetest::AddStandardFigure(*doc, 420, 200);  // FB
  pagetest::AddRect(*doc, -1, 300, 380);        // R
  // As a person sees it before changing it: drawn once.
  pagetest::DrawPage(*doc);
  return doc;
}

// PENNET_SAMPLE_LIBRARY must be defined when the test is built. It names the directory holding the
// sample materials.
std::string LibraryFile(const std::string& name) { return std::string(PENNET_SAMPLE_LIBRARY) + "/" + name; }

// A material of the sample library inserted as the page inserts it, drawn
// once and left the only object selected.
void AddLibraryMaterial(SDoc& doc, const std::string& name) {
  int result = 0;
  // result receives the loader's code and is printed if the object is null.
  std::unique_ptr<page::SObj> object = SDoc::MakeFigureObjectFromFile(LibraryFile(name), {300, 200}, result, false);
  ASSERT_NE(object, nullptr) << result;
  // The reference is taken before the move, so the object's id can still be read after AddObject
  // takes ownership.
  page::SObj& added = *object;
  doc.AddObject(std::move(object), -1, -1);
  pagetest::DrawPage(doc);
  pagetest::SelectExactly(doc, {added.id});
}

// A person of the library, selected, with an animation (keeping its state
// gives it one) and a sword in its hand.
void AddPersonHoldingAnItem(SDoc& doc) {
  AddLibraryMaterial(doc, "Human/基本人物/標準人物s.z4h");
  // The object just added is the last on the page. Its id is read here because AddLibraryMaterial
  // does not return it.
  const int id = doc.GetObject(doc.GetObjectCount() - 1)->id;
  ASSERT_NE(doc.SaveAnimStateOf(id, -1), nullptr);
  doc.SetAnimFrame(0);
  std::vector<std::string> replaced;
  // ApplyLibraryFile returns a non-negative value on success. The files it reports in replaced are
  // deleted right away.
  ASSERT_GE(doc.ApplyLibraryFile(LibraryFile("Human/持ち物/剣.z4i"), -1, -1, replaced), 0);
  for (const std::string& file : replaced) std::remove(file.c_str());
}

// The commands on figures that have animations: keeping a figure's state
// gives it one (its pose as the key of frame 0) where it has none. The
// figures have theirs, and show their frame 0, before the page's bytes
// are taken.
void HaveAnimations(SDoc& doc) {
  // Keeping each state at frame 1 gives FA and FB an animation. Setting frame 0 makes both show
  // that frame before the bytes are taken.
  for (const int id : {FA, FB}) EXPECT_NE(doc.SaveAnimStateOf(id, 1), nullptr);
  doc.SetAnimFrame(0);
}

// The forearm of FA turned as the pose tool turns it, its states kept
// before and after as the tool keeps them.
std::unique_ptr<SCom> PoseDrag(SDoc& doc) {
  // The before state is saved before the bone is turned and the after state after it. Like the 2D
  // shape data row, all of this runs after the before-bytes, so Undo must return to the unturned
  // pose.
  auto before = doc.SaveAnimStateOf(FA, 1);
  EXPECT_TRUE(pagetest::PoseABone(*doc.FindObjectById(FA), {78, 140}, 30, -40));
  return std::make_unique<page::SComChangeAnim>(&doc, FA, 1, std::move(before), doc.SaveAnimStateOf(FA, 1));
}

std::vector<Row> FigureRows() {
  page::Prop3DVal camera;
  camera.horizontalAngle = 35, camera.verticalAngle = -12, camera.lens = 0, camera.distance = 70;
  camera.mask = page::Prop3DVal::kHorizontalAngle | page::Prop3DVal::kVerticalAngle | page::Prop3DVal::kLens |
                page::Prop3DVal::kDistance;
  page::Prop3DVal panned;
  panned.targetX = 0.25, panned.targetY = 1.125, panned.targetZ = -0.5, panned.mask = page::Prop3DVal::kTarget;
  page::PropLTVal light;
  light.lightHorizontal = -40, light.lightVertical = 25, light.brightness = 80, light.contrast = 10, light.shading = 3;
  // Marks every light field for application, not only the ones assigned above.
  light.SetAllMask();
  page::Prop2DVal style;
  style.lineWidth = 2, style.lineColor = 0x0000FF, style.fillColor = 0xC0FFC0, style.edgeQuality = 3;
  style.mask = page::Prop2DVal::kLineWidth | page::Prop2DVal::kLineColor | page::Prop2DVal::kFillColor |
               page::Prop2DVal::kEdgeQuality;
  page::Prop2DVal shadow;
  shadow.effectColorMode = 0, shadow.effectX = 7, shadow.effectY = 4, shadow.effectBlur = 2;
  shadow.mask = page::Prop2DVal::kEffects;
  // The faces and lines of a figure, shown in their own colours, given one
  // or hidden: undone, the colours they had come back too.
  const auto colourModes = [](int mode) {
    page::Prop2DVal modes;
    modes.fillColorMode = mode, modes.fillColor = 0x3366CC, modes.lineColorMode = mode, modes.lineColor = 0x0000FF;
    modes.mask = page::Prop2DVal::kFillColorMode | page::Prop2DVal::kFillColor | page::Prop2DVal::kLineColorMode |
                 page::Prop2DVal::kLineColor;
    return modes;
  };
  const page::Prop2DVal given = colourModes(page::Prop2DVal::kColorGiven);
  // The second mode hides the faces and lines. Undo must bring back the colours they had, not only
  // the mode.
  const page::Prop2DVal hidden = colourModes(page::Prop2DVal::kColorNone);
  return {
      {"move a figure", {FA}, Make<page::SComMoveObj>(12.5, -3.25, false)},
      {"turn a figure", {FB}, Make<page::SComRotObj>(static_cast<int>(FB), SPoint{420, 200}, SPoint{420, 40},
                                                     SPoint{500, 60}, 0)},
      {"scale a figure", {FA}, Make<page::SComMagObj>(static_cast<int>(FA), SPoint{20, 40}, SPoint{260, 360},
                                                      SPoint{220, 300}, 0)},
      {"camera", {FA, FB}, [=](SDoc& doc) { return std::make_unique<page::SComSetProp>(&doc, camera); }},
      {"camera target", {FB}, [=](SDoc& doc) { return std::make_unique<page::SComSetProp>(&doc, panned); }},
      {"light", {FA}, [=](SDoc& doc) { return std::make_unique<page::SComSetProp>(&doc, light); }},
      {"drawing style", {FA, R}, [=](SDoc& doc) { return std::make_unique<page::SComSetProp>(&doc, style); }},
      {"shadow", {FB}, [=](SDoc& doc) { return std::make_unique<page::SComSetProp>(&doc, shadow); }},
      {"faces and lines given colours", {FA}, [=](SDoc& doc) { return std::make_unique<page::SComSetProp>(&doc, given); }},
      {"faces and lines hidden", {FB}, [=](SDoc& doc) { return std::make_unique<page::SComSetProp>(&doc, hidden); }},
      {"pose mode", {FA}, Make<page::SComFlagEditPoints>(static_cast<int>(FA))},
      {"duplicate", {FA, R}, Make<page::SComDuplicate>()},
      {"delete", {FB}, Make<page::SComCut>(1)},
      {"paste", {}, Make<page::SComPaste>(),
       [](SDoc& doc) {
         // FB is copied and the selection cleared before the bytes are taken, so only the paste is
         // compared.
         pagetest::SelectExactly(doc, {FB});
         ASSERT_EQ(doc.CopySelection(), 0);
         pagetest::SelectExactly(doc, {});
       }},
      {"to the back", {FB}, Make<page::SComFront>(false)},
      {"insert a figure file", {R}, Make<page::SComInp3D>(testsupport::StandardFigureFile(), SPoint{300, 100}, -1)},
      {"pose drag", {}, PoseDrag, HaveAnimations, true},
      // Keeping the state gives the figure an animation: undo takes it away
      // again with the joints as they stood.
      {"pose drag on a figure without animation", {}, PoseDrag, nullptr, true},
      {"animation on a figure", {}, Make<page::SComApplyAnim>(testsupport::FigureDataFile("anim_walk.z4e"),
                                                              static_cast<int>(FB), 1),
       HaveAnimations},
      {"animation on the selection", {FA, FB, R}, Make<page::SComApplyAnim>(testsupport::FigureDataFile("anim_wave.z4e"),
                                                                            -1, -1),
       HaveAnimations},
      // Library materials whose camera and figures differ from the standard
      // figure's: a scene's view not on whole degrees, a person of its own.
      {"camera of a library scene", {}, [=](SDoc& doc) { return std::make_unique<page::SComSetProp>(&doc, camera); },
       [](SDoc& doc) { AddLibraryMaterial(doc, "Object/小物/箱.z4t"); }},
      {"item on a library person", {}, Make<page::SComApplyTool>(LibraryFile("Human/持ち物/剣.z4i"), -1, -1),
       [](SDoc& doc) { AddLibraryMaterial(doc, "Human/基本人物/標準人物s.z4h"); }},
      // A hand shape's weight stays as the pose left it unless the undo
      // puts it back.
      {"hand shape on a person", {}, Make<page::SComApplyAnim>(LibraryFile("Pose/手/握りこぶし.z4e"), -1, -1),
       [](SDoc& doc) { AddLibraryMaterial(doc, "Human/基本人物/標準人物s.z4h"); }},
      // Joints the item's pose transfer left are no frame of the person's keys.
      {"pose on a person holding an item", {},
       Make<page::SComApplyAnim>(LibraryFile("Pose/基本ポーズ/両手を上げる.z4e"), -1, -1),
       AddPersonHoldingAnItem},
  };
}

// Scenes stored as they are: deflating them for every comparison would
// take most of the test's time.
class FigureCommands : public pagetest::FigurePageTest {
 protected:
  // Compression is turned off after the base setup has run, so every scene stored during the test
  // stays uncompressed.
  void SetUp() override {
    FigurePageTest::SetUp();
    page::PnGlobal::Get().prefs->mZ4Compress = 0;
  }
  void TearDown() override {
    // Set back to 1 before the base teardown, mirroring the order used in SetUp.
    page::PnGlobal::Get().prefs->mZ4Compress = 1;
    FigurePageTest::TearDown();
  }
};

TEST_F(FigureCommands, UndoAndRedoGiveThePageAndItsScenesBackByteForByte) {
  // Each row gets its own figure page, drawn once as a person would first see it.
  for (const Row& row : FigureRows()) ASSERT_NO_THROW(CheckRoundTrip(row, MakeFigurePage)) << row.name;
}

// A drag or a slider changes its last command in place: however many
// steps, one undo gives the page from before, and the page equals that of
// one command with the last values.
TEST(Commands, MergedChangesUndoAsOne) {
  // Both pages are built the same way with A and POLY selected, so their bytes can be compared
  // directly.
  const auto fresh = [] {
    std::unique_ptr<SDoc> doc = MakeRoundTripPage();
    pagetest::SelectExactly(*doc, {A, POLY});
    return doc;
  };
  page::Prop2DVal opacity;
  opacity.mask = page::Prop2DVal::kOpacity;
  std::unique_ptr<SDoc> doc = fresh();
  const std::string before = pagetest::PageBytes(*doc);
  opacity.opacity = 80;
  auto slider = std::make_unique<page::SComSetProp>(doc.get(), opacity);
  // The page owns the command after Execute. The raw pointer stays usable while the command stays
  // on the stack.
  page::SComSetProp* kept = slider.get();
  ASSERT_EQ(doc->Execute(std::move(slider)), 0);
  doc->CloseCommandGroup();
  // Even after the group is closed, the slider command is still the last one, and each step
  // changes it in place. The final opacity is 25.
  for (const int step : {60, 40, 25}) {
    ASSERT_EQ(doc->LastGroupCommand(), kept);
    opacity.opacity = step;
    kept->ReplaceValue(opacity);
  }
  // A second page gets a single command with the final opacity 25. Its bytes must equal those
  // after the three in-place steps.
  std::unique_ptr<SDoc> once = fresh();
  ASSERT_EQ(once->Execute(std::make_unique<page::SComSetProp>(once.get(), opacity)), 0);
  EXPECT_EQ(pagetest::PageBytes(*doc), pagetest::PageBytes(*once));

  auto drag = std::make_unique<page::SComMagObj>(doc.get(), A, SPoint{30, 35}, SPoint{70, 65}, SPoint{75, 70}, 0);
  page::SComMagObj* dragged = drag.get();
  ASSERT_EQ(doc->Execute(std::move(drag)), 0);
  // The drag group is still open, so each UpdateDrag changes the same command. Only the last
  // point, 120.5,99, must count, as the single command on once shows.
  for (const SPoint point : {SPoint{90, 71}, SPoint{31, 36}, SPoint{120.5, 99}}) dragged->UpdateDrag(point);
  doc->CloseCommandGroup();
  ASSERT_EQ(once->Execute(std::make_unique<page::SComMagObj>(once.get(), A, SPoint{30, 35}, SPoint{70, 65},
                                                              SPoint{120.5, 99}, 0)),
            0);
  EXPECT_EQ(pagetest::PageBytes(*doc), pagetest::PageBytes(*once));
  // Two undos: the first takes back the drag and the second the slider. The page then equals
  // before, with no last command left.
  ASSERT_EQ(doc->Commands().UndoGroup(), 0);
  ASSERT_EQ(doc->Commands().UndoGroup(), 0);
  EXPECT_EQ(pagetest::PageBytes(*doc), before);
  EXPECT_EQ(doc->LastGroupCommand(), nullptr);
}

TEST(Commands, PageSettingsThatDivideStayAboveZero) {
  SDoc doc;
  page::SGridInfo grid;
  // Zero spacing and zero divisions are each raised to 1.
  grid.spacing = 0, grid.divisions = 0;
  ASSERT_EQ(doc.Execute(std::make_unique<page::SComSetGrid>(&doc, grid)), 0);
  EXPECT_EQ(doc.grid.spacing, 1);
  EXPECT_EQ(doc.grid.divisions, 1);
  // Spacing 3 with 8 divisions would give a step below one pixel. SnapStep must still be 1, not 0.
  grid.spacing = 3, grid.divisions = 8;  // more steps than pixels
  ASSERT_EQ(doc.Execute(std::make_unique<page::SComSetGrid>(&doc, grid)), 0);
  EXPECT_EQ(doc.grid.SnapStep(), 1);
  // A negative width, a height below one and a negative resolution each become 1.
  ASSERT_EQ(doc.Execute(std::make_unique<page::SComOrgSize>(&doc, -5.0, 0.9, -72)), 0);
  EXPECT_EQ(doc.GetPageWidth(), 1);
  EXPECT_EQ(doc.GetPageHeight(), 1);
  EXPECT_EQ(doc.resolution, 1);
  doc.CloseCommandGroup();
  // After one undo, width and resolution come back to 500 and 72 as the new page had them.
  ASSERT_EQ(doc.Commands().UndoGroup(), 0);
  EXPECT_EQ(doc.GetPageWidth(), 500);
  EXPECT_EQ(doc.resolution, 72);
}

TEST(Commands, PastingAClipboardWithoutAPictureInsertsNothing) {
  // Nothing that can be pasted as a picture is left on the clipboard.
  platform::ClearClipboard();
  std::unique_ptr<SDoc> doc = MakeRoundTripPage();
  const std::string before = pagetest::PageBytes(*doc);
  // The command fails with the clipboard code and is not kept, so the stack stays empty.
  EXPECT_EQ(doc->Execute(std::make_unique<page::SComInpPaste>(doc.get(), SPoint{10, 10}, -1)),
            page::kResultClipboard);
  EXPECT_EQ(pagetest::PageBytes(*doc), before);
  EXPECT_EQ(doc->Commands().GetCount(), 0);
}

TEST(Commands, StructureCommandsThatCannotWorkFailAndChangeNothing) {
  struct Case {
    const char* what;
    Ids selected;
    std::function<std::unique_ptr<SCom>(SDoc&)> make;
    int code;
  };
  // A code of -1 is a plain failure. A frame put into itself returns 0 but changes nothing, and
  // must leave no undo step either.
  const Case cases[] = {
      {"grouping what is one group already", {G2, a, b}, Make<page::SComGroup>(), -1},
      {"grouping one object", {E}, Make<page::SComGroup>(), -1},
      {"putting into a frame without a frame", {A, d}, Make<page::SComInsertTrim>(),
       page::kResultNeedFrameAndShape},
      {"putting a frame into itself alone", {F, d}, Make<page::SComInsertTrim>(), 0},
      {"scaling with nothing selected", {}, Make<page::SComMagObj>(-1, SPoint{0, 0}, SPoint{1, 1}, SPoint{2, 2}, 0),
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SDoc> doc = MakeRoundTripPage();
    pagetest::SelectExactly(*doc, c.selected);
    const std::string before = pagetest::PageBytes(*doc);
    EXPECT_EQ(doc->Execute(c.make(*doc)), c.code);
    EXPECT_EQ(pagetest::PageBytes(*doc), before);
    // A failed command is not kept; one that changed nothing at all leaves
    // no undo step either.
    EXPECT_EQ(doc->Commands().GetCount(), 0);
    EXPECT_FALSE(doc->Commands().CanUndo());
  }
}

// An adjustment whose object is gone is a broken stack: Do and Undo stop
// the program, each naming its own check.
TEST(Commands, AnAdjustmentWithoutItsObjectStopsNamingItsCheck) {
  pagetest::ExpectedFatalThrows fatalThrows;
  std::unique_ptr<SDoc> doc = MakeRoundTripPage();
  // Returns the text of the fatal stop, or a marker when run finished without one.
  const auto fatalText = [](const std::function<void()>& run) {
    try {
      run();
    } catch (const pagetest::FatalThrows::Fatal& fatal) {
      return std::string(fatal.what());
    }
    return std::string("no fatal stop");
  };
  // No object on the page has id 99999.
  page::SComAfter2DALine missing(doc.get(), 99999);
  // Only the end of the text is checked, the part that names the check.
  EXPECT_THAT(fatalText([&] { missing.Do(); }), ::testing::EndsWith(" SCom2 301"));
  page::SComAfter2DALine adjust(doc.get(), static_cast<int>(A));
  ASSERT_EQ(adjust.Do(), 0);
  // A is taken off the page after Do succeeds, so Undo finds its object gone.
  SDoc::DeleteObject(doc->RemoveObjectById(static_cast<int>(A)));
  EXPECT_THAT(fatalText([&] { adjust.Undo(); }), ::testing::EndsWith(" SCom2 312"));
}

}  // namespace
