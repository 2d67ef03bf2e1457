/*
 * Tests the library drop tracks, which all read the dropped file's path from PnGlobal's
 * pendingLibPath rather than from their constructor. An object drop inserts the file as a shape
 * chosen by its extension, at the release point. Open mode replaces the page's only object and
 * centres the new one. Pose, prop and person drops change a figure under the point or the
 * selection. The fixture puts a temporary folder, a figure facade and drop hooks in place; the
 * hooks record messages and layout questions and supply the layout answer. Each drop is checked
 * for its return code, the page bytes and a single undo step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EditTestSupport.h"
#include "PageTestSupport.h"
#include "page/base/ResultCodes.h"
#include "page/base/StringTable.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SComs.h"
#include "page/tracks/STrackFactory.h"
#include "page/tracks/STrackLibDrop.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Hooks.h"
#include "support/TempDir.h"

namespace {

using page::SPoint;
using platform::POINT;

// Drop onto the release point.
constexpr int kDrag = page::kToolLibDrag;
// Open, replacing the page's content.
constexpr int kOpen = page::kToolLibOpen;
// Apply to the selection.
constexpr int kApply = page::kToolLibApply;

// A 3D figure with one person wherever it is hit.
class PersonShape : public pagetest::FakeFigureShape {
 public:
  // Clone returns a PersonShape, so a copied figure still passes Person's dynamic_cast.
  std::unique_ptr<page::SFig> Clone() const override { return std::make_unique<PersonShape>(*this); }
  int HitTestFigure(SPoint /*point*/) override { return 0; }
};

// A 400 × 300 page at window (10, 20), 100 %; the 3D side is the stand-in,
// the hooks record what the drops ask.
class TrackLibDropTest : public ::testing::Test {
 protected:
  TrackLibDropTest() {
    doc.SetPageSize(400, 300);
    view.transform.originX = 10;
    view.transform.originY = 20;
  }

  // A drop of `T` for the file, released at the window point.
  template <typename T>
  int Drop(const std::string& path, int kind, POINT at, std::vector<POINT> moves = {}) {
    // The track takes only its kind, so the path must be in place before it is made.
    page::PnGlobal::Get().pendingLibPath = path;
    T drop(kind);
    drop.Init(&doc, &view, {0, 0, 600, 400});
    // Only the release point matters; the press at (0, 0) has to return 0.
    EXPECT_EQ(drop.OnButtonDown(0, 0, 0), 0);
    for (const POINT p : moves) drop.OnMouseMove(0, p.x, p.y);
    return drop.OnButtonUp(0, at.x, at.y);
  }

  // Centred at (x, y) with size 80 × 120, so AddPerson(100, 100) covers page (60, 40) to (140,
  // 160).
  page::SObj& AddPerson(double x, double y) {
    page::PropSCVal P;
    P.x = x, P.y = y, P.width = 80, P.height = 120;
    return pagetest::AddShape(doc, std::make_unique<PersonShape>(), -1, P);
  }
  // Throws std::bad_cast if the object's figure is not a PersonShape.
  static const PersonShape& Person(const page::SObj& object) { return dynamic_cast<const PersonShape&>(*object.fig); }

  // Writes a 6 × 4 image to the same file in the temporary folder on every call.
  std::string PicturePath() {
    const std::string path = dir / "pic.png";
    platform::Image image;
    image.Create(6, 4, 32, true);
    EXPECT_TRUE(platform::SaveImageFile(image, path));
    return path;
  }

  page::SObj& Last() { return *doc.GetObject(doc.GetObjectCount() - 1); }

  testsupport::TempDir dir;
  pagetest::ScopedFigureFacade figures;
  page::SDoc doc{5};
  page::SView view;
  pagetest::ScopedDropHooks hooks;
  // These alias the hook fields, so tests can read and set them directly.
  std::vector<std::string>& messages = hooks.messages;
  int& layoutQuestions = hooks.layoutQuestions;
  bool& layoutAnswer = hooks.layoutAnswer;
};

// ---- objects ---------------------------------------------------------------------

TEST_F(TrackLibDropTest, AnObjectDropInsertsTheFileByItsExtensionAtThePoint) {
  // A saved page file whose single rectangle is what a drop of that file inserts.
  page::SDoc other(5);
  pagetest::AddRect(other, -1, 50, 50);
  const std::string pagePath = dir / "page.Z4G";
  ASSERT_EQ(page::SaveSDoc(other, pagePath), 0);
  struct Case {
    std::string path;
    int typeId;
  };
  // Extensions match whatever their case: ".TXT" and ".Z4G" are upper case, ".z4t" is lower.
  const Case cases[] = {{PicturePath(), page::kFigPicture},
                        {dir.Write("note.TXT", std::string("abc")), page::kFigText},
                        {dir / "scene.z4t", page::kFig3D},
                        {pagePath, page::kFigRect}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Window (110, 120) is page (100, 100), the new object's centre.
    ASSERT_EQ(Drop<page::STrackLibDropObj>(c.path, kDrag, {110, 120}), 1);
    ASSERT_EQ(doc.GetObjectCount(), 1);
    ASSERT_TRUE(Last().fig);
    EXPECT_EQ(Last().fig->GetTypeId(), c.typeId);
    EXPECT_DOUBLE_EQ(Last().placement.x, 100.0);
    EXPECT_DOUBLE_EQ(Last().placement.y, 100.0);
    EXPECT_FALSE(doc.Commands().HasOpenGroup());
    ASSERT_EQ(doc.Commands().UndoGroup(), 0);
    EXPECT_FALSE(doc.Commands().CanUndo()) << "one undo step";
    EXPECT_EQ(doc.GetObjectCount(), 0);
  }
}

TEST_F(TrackLibDropTest, AnObjectDropGoesIntoThePanelFrameUnderItAndNowhereOutsideTheView) {
  // The frame covers page (150, 100) to (250, 200); window (215, 165) is page (205, 145), inside
  // it.
  const int frame = pagetest::AddFrame(doc, -1, 200, 150, 100, 100).id;
  const std::string picture = PicturePath();
  ASSERT_EQ(Drop<page::STrackLibDropObj>(picture, kDrag, {215, 165}), 1);
  EXPECT_EQ(Last().parentId, frame);
  EXPECT_EQ(pagetest::StructureProblems(doc), "");

  const std::string before = pagetest::PageBytes(doc);
  const int count = doc.Commands().GetCount();
  // The view is {0, 0, 600, 400}, so x = 600 already lies outside. A release outside ends the drop
  // with 1 but adds nothing and records no command.
  EXPECT_EQ(Drop<page::STrackLibDropObj>(picture, kDrag, {600, 100}), 1) << "right of the view";
  EXPECT_EQ(Drop<page::STrackLibDropObj>(picture, kDrag, {100, -1}), 1) << "above it";
  EXPECT_EQ(pagetest::PageBytes(doc), before);
  EXPECT_EQ(doc.Commands().GetCount(), count);
}

TEST_F(TrackLibDropTest, AFailedInsertReturnsItsCode) {
  // Both a missing picture and an unreadable 3D file give kResultCannotOpen, and nothing is added.
  EXPECT_EQ(Drop<page::STrackLibDropObj>(dir / "missing.png", kDrag, {110, 120}), page::kResultCannotOpen);
  EXPECT_EQ(Drop<page::STrackLibDropObj>(dir / "bad.z4t", kDrag, {110, 120}), page::kResultCannotOpen);
  EXPECT_EQ(doc.GetObjectCount(), 0);
}

TEST_F(TrackLibDropTest, WebPathsAreMadeLocalFirstAndTheirFailureStopsTheDrop) {
  const std::string local = PicturePath();
  std::vector<std::string> asked;
  int answer = 0;
  // The hook may rewrite the path to a local file and return 0, or return a negative code. The
  // drop then hands that code back unchanged and inserts nothing.
  const auto previous = page::SetLibraryLocalHook([&](std::string& path, bool companion) {
    asked.push_back(path);
    EXPECT_TRUE(companion);
    if (answer < 0) return answer;
    path = local;
    return 0;
  });
  EXPECT_EQ(Drop<page::STrackLibDropObj>("http://lib.example/Object/pic.png", kDrag, {110, 120}), 1);
  EXPECT_EQ(doc.GetObjectCount(), 1);
  answer = page::kResultServerError;
  EXPECT_EQ(Drop<page::STrackLibDropObj>("http://lib.example/Object/pic.png", kDrag, {110, 120}),
            page::kResultServerError);
  EXPECT_EQ(doc.GetObjectCount(), 1);
  page::SetLibraryLocalHook(previous);
  // The hook is asked exactly once per drop, both times with the path as given.
  EXPECT_EQ(asked, (std::vector<std::string>(2, "http://lib.example/Object/pic.png")));
}

// ---- moving over the page -------------------------------------------------------------

TEST_F(TrackLibDropTest, MovingOutlinesThePanelFrameUnderTheMouseOnceAndErasesItAfter) {
  pagetest::AddFrame(doc, -1, 200, 150, 100, 100);
  page::PnGlobal::Get().pendingLibPath = dir / "x.png";
  page::STrackLibDropObj drop(kDrag);
  drop.Init(&doc, &view, {0, 0, 600, 400});
  struct Step {
    POINT mouse;
    std::size_t lines;  // the outline to erase, then the one to draw
  };
  // The frame in window pixels is (160, 120) to (260, 220). The first move in it draws 4 lines.
  // The next erases those 4 and draws 4 again. Leaving the frame erases 4, a further move off the
  // frame has nothing to do, and coming back draws 4.
  const Step steps[] = {{{215, 165}, 4}, {{220, 170}, 8}, {{20, 30}, 4}, {{20, 40}, 0}, {{215, 165}, 4}};
  for (const Step& s : steps) {
    EXPECT_EQ(drop.OnMouseMove(0, s.mouse.x, s.mouse.y), 1);
    EXPECT_EQ(drop.GetLines().size(), s.lines) << s.mouse.x << "," << s.mouse.y;
  }
  // The frame's box, page (150, 100) to (250, 200), in window pixels.
  const page::STLine top = drop.GetLines()[0];
  EXPECT_EQ(top.kind, page::STLine::kThickLine);
  EXPECT_EQ((std::vector<int>{top.x1, top.y1, top.x2, top.y2}), (std::vector<int>{160, 120, 260, 120}));

  page::STrackLibDropPose pose(kDrag);
  pose.Init(&doc, &view, {0, 0, 600, 400});
  EXPECT_EQ(pose.OnMouseMove(0, 215, 165), 1);
  EXPECT_EQ(pose.GetLineCount(), 0) << "applying drops outline nothing";

  // The drawing file does not exist, yet the outline is still cleared when the drop fails.
  ASSERT_EQ(drop.OnButtonUp(0, 0, 0), page::kResultCannotOpen);
  EXPECT_EQ(drop.GetLineCount(), 0);
}

TEST_F(TrackLibDropTest, TheCursorSaysWhatADropWouldDo) {
  // Mouse at window (110, 120) is page (100, 100), the person's centre.
  AddPerson(100, 100);  // window (70, 60) to (150, 180)
  std::vector<int> cursors;
  // Records each cursor the drops set. Matching the three expected values means every move sets
  // the cursor exactly once.
  const auto previous = platform::SetCursorHook([&](int id) { cursors.push_back(id); });
  const POINT onPerson{110, 120}, onPaper{300, 300}, outside{700, 100};
  page::PnGlobal::Get().pendingLibPath = dir / "x";
  page::STrackLibDropObj object(kDrag);
  page::STrackLibDropPose pose(kDrag);
  page::STrackLibDropTool tool(kDrag);
  page::STrackLibDropHuman human(kDrag);
  struct Case {
    page::STrackLibDrop* drop;
    std::vector<int> expected;  // on the person, on the paper, outside the view
  };
  // −1 is given outside the view for every drop. The object drop shows one cursor on both the
  // person and the paper, pose and prop drops show it only on a person, and a person drop uses a
  // different cursor on a person than on the paper.
  const Case cases[] = {{&object, {469, 469, -1}}, {&pose, {469, -1, -1}}, {&tool, {469, -1, -1}}, {&human, {470, 469, -1}}};
  for (const Case& c : cases) {
    c.drop->Init(&doc, &view, {0, 0, 600, 400});
    cursors.clear();
    std::vector<int> shown;
    for (const POINT p : {onPerson, onPaper, outside}) {
      c.drop->OnMouseMove(0, p.x, p.y);
      shown.push_back(c.drop->GetCursorId());
    }
    EXPECT_EQ(cursors, c.expected);
    EXPECT_EQ(shown, c.expected);
  }
  platform::SetCursorHook(previous);
}

// ---- poses, props and persons ----------------------------------------------------------

TEST_F(TrackLibDropTest, PoseAndPropDropsApplyToThePersonOrTheSelectionOrFail) {
  const std::string posePath = "/lib/Pose/wave.z4e";  // the stand-in sets the pose to the path's length
  const std::string propPath = "/lib/Object/hat.z4i";
  const int posed = static_cast<int>(posePath.size());
  struct Case {
    const char* what;
    int kind;
    bool select;  // the second figure
    POINT at;
    int result;
    bool first, second;  // which figures took it
  };
  // A drag needs a person under the release point. Apply uses the selected person wherever the
  // release is, and fails when nothing is selected.
  const Case cases[] = {
      {"dragged onto the first", kDrag, true, {110, 120}, 1, true, false},
      {"dragged beside both", kDrag, true, {400, 250}, page::kResultDropOffFigure, false, false},
      {"applied to the selection", kApply, true, {400, 250}, 1, false, true},
      {"applied without a selection", kApply, false, {110, 120}, page::kResultNothingSelected, false, false},
  };
  for (const bool isPose : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(isPose ? "pose " : "prop ") + c.what);
      // Empties the page, so each case starts with two fresh persons.
      doc.TakeAllObjects();
      page::SObj& first = AddPerson(100, 100);
      page::SObj& second = AddPerson(300, 100);
      second.SetSelected(c.select);
      const int rc = isPose ? Drop<page::STrackLibDropPose>(posePath, c.kind, c.at)
                            : Drop<page::STrackLibDropTool>(propPath, c.kind, c.at);
      EXPECT_EQ(rc, c.result);
      if (isPose) {
        EXPECT_EQ(Person(first).pose, c.first ? posed : 0);
        EXPECT_EQ(Person(second).pose, c.second ? posed : 0);
      } else {
        EXPECT_EQ(Person(first).prop, c.first ? propPath : "none");
        EXPECT_EQ(Person(second).prop, c.second ? propPath : "none");
      }
      // A successful drop is one undo step, which puts pose 0 and prop "none" back on both
      // persons.
      if (rc > 0) {
        ASSERT_EQ(doc.Commands().UndoGroup(), 0);
        EXPECT_EQ(Person(first).pose + Person(second).pose, 0);
        EXPECT_EQ(Person(first).prop + Person(second).prop, "nonenone");
      }
    }
  }
}

// mApplyWarn moves from 0 to 1 only when a drop onto a person happens with something selected. It
// is left alone when nothing is selected, and a value of 2 stays 2.
TEST_F(TrackLibDropTest, ADropOntoAPersonWithASelectionMakesTheReplacementHintDue) {
  page::AppPrefs& prefs = *page::PnGlobal::Get().prefs;
  AddPerson(100, 100);
  prefs.mApplyWarn = 0;
  ASSERT_EQ(Drop<page::STrackLibDropPose>("/p.z4e", kDrag, {110, 120}), 1);
  EXPECT_EQ(prefs.mApplyWarn, 0) << "nothing selected";
  pagetest::AddRect(doc, -1, 300, 200).SetSelected(true);
  ASSERT_EQ(Drop<page::STrackLibDropTool>("/p.z4i", kDrag, {110, 120}), 1);
  EXPECT_EQ(prefs.mApplyWarn, 1);
  prefs.mApplyWarn = 2;
  ASSERT_EQ(Drop<page::STrackLibDropHuman>("/p.z4h", kDrag, {110, 120}), 1);
  EXPECT_EQ(prefs.mApplyWarn, 2) << "shown once only";
}

TEST_F(TrackLibDropTest, APersonOnThePaperIsPlacedOnlyWhenTheLayoutQuestionIsAnsweredYes) {
  const std::string person = dir / "girl.z4h";
  layoutAnswer = false;
  // Dropped onto the paper, a person asks the layout question. A "no" returns 0 and leaves no
  // object and no command.
  EXPECT_EQ(Drop<page::STrackLibDropHuman>(person, kDrag, {110, 120}), 0);
  EXPECT_EQ(layoutQuestions, 1);
  EXPECT_EQ(doc.GetObjectCount(), 0);
  EXPECT_EQ(doc.Commands().GetCount(), 0);

  layoutAnswer = true;
  // A "yes" places a 3D figure centred at page (100, 100).
  EXPECT_EQ(Drop<page::STrackLibDropHuman>(person, kDrag, {110, 120}), 1);
  EXPECT_EQ(layoutQuestions, 2);
  ASSERT_EQ(doc.GetObjectCount(), 1);
  EXPECT_EQ(Last().fig->GetTypeId(), page::kFig3D);
  EXPECT_DOUBLE_EQ(Last().placement.x, 100.0);

  // Onto a person: it is replaced, without a question.
  doc.TakeAllObjects();
  const page::SObj& there = AddPerson(100, 100);
  // Dropped onto a person, the file replaces that figure's content without a question.
  EXPECT_EQ(Drop<page::STrackLibDropHuman>(person, kDrag, {110, 120}), 1);
  EXPECT_EQ(layoutQuestions, 2);
  EXPECT_EQ(Person(there).prop, person);
  EXPECT_EQ(Drop<page::STrackLibDropHuman>(person, kApply, {110, 120}), page::kResultNothingSelected);
}

// ---- opening at the centre --------------------------------------------------------------

TEST_F(TrackLibDropTest, OpeningReplacesTheOneObjectAndCentresTheMaterial) {
  const int old = pagetest::AddRect(doc, -1, 30, 40).id;
  const std::string before = pagetest::PageBytes(doc);
  ASSERT_EQ(Drop<page::STrackLibDropObj>(PicturePath(), kOpen, {110, 120}), 1);
  ASSERT_EQ(doc.GetObjectCount(), 1);
  EXPECT_EQ(doc.FindObjectById(old), nullptr);
  EXPECT_EQ(Last().fig->GetTypeId(), page::kFigPicture);
  EXPECT_DOUBLE_EQ(Last().placement.x, 200.0);
  EXPECT_DOUBLE_EQ(Last().placement.y, 150.0);
  ASSERT_EQ(doc.Commands().UndoGroup(), 0);
  EXPECT_FALSE(doc.Commands().CanUndo()) << "one undo step";
  EXPECT_EQ(pagetest::PageBytes(doc), before);
  EXPECT_TRUE(messages.empty());

  // An empty page just takes it.
  doc.TakeAllObjects();
  // On an empty page, the release at (0, 0) is ignored as well, and the content goes to the
  // centre.
  ASSERT_EQ(Drop<page::STrackLibDropObj>(PicturePath(), kOpen, {0, 0}), 1);
  EXPECT_DOUBLE_EQ(Last().placement.x, 200.0);
}

TEST_F(TrackLibDropTest, OpeningOntoSeveralObjectsOnlyExplains) {
  pagetest::AddRect(doc, -1, 30, 40);
  pagetest::AddRect(doc, -1, 130, 40);
  const std::string before = pagetest::PageBytes(doc);
  // With two objects there is nothing to replace. The drop returns 0 and shows one message from
  // the string table, leaving the page and the command stack untouched.
  EXPECT_EQ(Drop<page::STrackLibDropObj>(PicturePath(), kOpen, {110, 120}), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], page::PnLoadString(324));
  EXPECT_FALSE(messages[0].empty());
  EXPECT_EQ(pagetest::PageBytes(doc), before);
  EXPECT_EQ(doc.Commands().GetCount(), 0);
}

TEST_F(TrackLibDropTest, OpeningWhatCannotBeOpenedLeavesThePageAlone) {
  AddPerson(100, 100);
  const std::string before = pagetest::PageBytes(doc);
  // A pose has no person to go to; a person whose layout question is
  // cancelled is not placed, and the object stays.
  EXPECT_EQ(Drop<page::STrackLibDropPose>("/p.z4e", kOpen, {110, 120}), page::kResultDropOffFigure);
  layoutAnswer = false;
  // The layout question is asked once; a "no" returns 0 and leaves the existing person on the
  // page.
  EXPECT_EQ(Drop<page::STrackLibDropHuman>(dir / "girl.z4h", kOpen, {110, 120}), 0);
  EXPECT_EQ(layoutQuestions, 1);
  EXPECT_EQ(pagetest::PageBytes(doc), before);
  EXPECT_EQ(doc.Commands().GetCount(), 0);
}

}  // namespace
