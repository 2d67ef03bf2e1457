// Whole editing sessions: random actions of one to three commands each, on
// objects and selections that earlier actions made, through the page's
// undo stack in the order the view follows: a failing command rolls its
// action back, selections may leave their group open to join the next
// action, a run of selections is one step, and undo may come between
// actions. At every step the page must
// be that of the last action still done, saved, opened and saved again it
// must give the same file, and at the end undoing every action walks back
// through each earlier page byte for byte and redoing them forward again.
// Commands that are right alone can still break each other: a snapshot
// restored after another command reordered the list, a removal record
// replayed over objects that moved, a selection that outlives a deselect.
//
// The sessions run twice: on stand-in figures, and on the real 3D side with
// the sample library's persons, scenes, poses and items, whose scenes the
// page's bytes hold. Seeds and their number are fixed for the suite's runs;
// environment variables run a longer search (see the tests), and a failure
// names its seed and the actions that led to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <chrono>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "PageTestSupport.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibR.h"
#include "page/commands/SCommands.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SFig3D.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/text/Cp932.h"
#include "support/FigureFiles.h"
#include "support/TempDir.h"

namespace {

using page::SCom;
using page::SDoc;
using page::SPoint;
using pagetest::FigurePageTest;

// Equal pages, or where they part.
::testing::AssertionResult SamePage(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << "the page differs from byte " << at << " (" << actual.size() << " bytes, "
                                       << expected.size() << " expected)";
}

struct Files {
  std::string page;
  std::string picture;
  std::string saved;  // where the page is saved and opened again; none: not checked
  // Materials of the real 3D side; none: the stand-in figures' names.
  std::vector<std::string> figures;  // inserted on the paper: figures, persons, scenes
  std::vector<std::string> poses;    // applied to figures: poses and animations
  std::vector<std::string> tools;    // applied to figures: items and persons
  std::string text;                  // a text file
};

class Session {
 public:
  Session(std::uint32_t seed, const Files& files, SDoc& doc) : random_(seed), files_(files), doc_(doc) {
    pages_.push_back(pagetest::PageBytes(doc));
  }

  // One step of the user: an action, or an undo now and then; then, on
  // the real 3D side, the page saved, opened and saved again (pages of 2D
  // shapes alone save quicker than they deflate, and are checked at the
  // end of a session).
  void Step() {
    if (pages_.size() > 1 && Below(8) == 0)
      Undo();
    else
      Act();
    if (!::testing::Test::HasFatalFailure() && Real()) SaveOpenSave();
  }

  // Undoes every action and redoes them, checking each page on the way.
  void WalkBackAndForth() {
    Close();
    const int groups = static_cast<int>(pages_.size()) - 1;
    for (int g = groups; g > 0; --g) {
      ASSERT_EQ(doc_.Commands().UndoGroup(), 0) << log_;
      ASSERT_TRUE(SamePage(pagetest::PageBytes(doc_), pages_[static_cast<std::size_t>(g) - 1]))
          << "undo to " << g - 1 << ": " << log_;
    }
    for (int g = 1; g <= groups; ++g) {
      ASSERT_EQ(doc_.Commands().RedoGroup(), 0) << log_;
      ASSERT_TRUE(SamePage(pagetest::PageBytes(doc_), pages_[static_cast<std::size_t>(g)])) << "redo of " << g << ": " << log_;
    }
  }

  const std::string& Log() const { return log_; }

  // The file saved, and the file its page saves once opened again, byte
  // for byte.
  void SaveOpenSave() {
    if (files_.saved.empty()) return;
    // A stand-in figure has no scene to save and open.
    for (const auto& object : doc_.Objects())
      if (dynamic_cast<const pagetest::FakeFigureShape*>(object->fig.get()) != nullptr) return;
    ASSERT_EQ(page::SaveSDoc(doc_, files_.saved), 0) << log_;
    const std::string first = testsupport::ReadText(files_.saved);
    SDoc reopened;
    std::string notice;
    ASSERT_EQ(page::LoadSDoc(reopened, files_.saved, &notice), 0) << log_;
    EXPECT_EQ(notice, "") << log_;
    ASSERT_EQ(page::SaveSDoc(reopened, files_.saved), 0) << log_;
    ASSERT_TRUE(SamePage(testsupport::ReadText(files_.saved), first)) << "saved again after opening: " << log_;
  }

 private:
  void Act() {
    const int commands = 1 + Below(3);
    for (int i = 0; i < commands; ++i) {
      std::unique_ptr<SCom> command = MakeCommand();
      log_ += name_ + " ";
      // Only the commands that keep a snapshot of the list may be kept as
      // a change of the selection, when that is all they changed.
      const bool mayBeSelection = dynamic_cast<page::SComFlag*>(command.get()) != nullptr ||
                                  dynamic_cast<page::SComPaste*>(command.get()) != nullptr ||
                                  dynamic_cast<page::SComInp*>(command.get()) != nullptr;
      const std::string before = mayBeSelection ? pagetest::PageBytes(doc_) : std::string();
      const std::string viewlessBefore = mayBeSelection ? pagetest::ViewlessPageBytes(doc_) : std::string();
      if (doc_.Execute(std::move(command)) < 0) {
        // The whole open group goes, also the selections it had joined.
        ASSERT_EQ(doc_.RollbackOpenGroup(), 0);
        log_ += "(failed) ";
        open_ = inRun_ = false;
        ASSERT_TRUE(SamePage(pagetest::PageBytes(doc_), pages_.back())) << "after a failure: " << log_;
        return;
      }
      if (mayBeSelection && pagetest::ViewlessPageBytes(doc_) == viewlessBefore)
        Selected(before, pagetest::PageBytes(doc_));
      else
        Changed();
      // The page holds what a page may hold after every command.
      ASSERT_EQ(pagetest::StructureProblems(doc_), "") << log_;
    }
    // A selection may stay open to join the next action.
    if (!selectionOnly_ || Below(2) == 0) Close();
  }

  // The rules of the undo stack for selections, as the user meets them: a
  // run of selections between two changes of the page is one step (or
  // joins the next action when left open), and a run back where it started
  // is no step at all.
  void Selected(const std::string& before, const std::string& after) {
    if (after == before) return;  // no step, nothing opened
    if (!open_) {
      open_ = true;
      others_ = false;
      runStart_ = before;
      if (runs_.back()) {
        // The run closed last goes on: its group is open again.
        pages_.pop_back();
        runs_.pop_back();
        runStart_ = pages_.back();
      }
    } else if (!inRun_) {
      runStart_ = before;
    }
    inRun_ = true;
    if (after == runStart_) {
      inRun_ = false;
      if (!others_) open_ = false;
    }
  }

  // A command that is not a selection joins the open group or opens one.
  void Changed() {
    open_ = true;
    others_ = true;
    inRun_ = false;
  }

  void Close() {
    if (!open_) return;
    doc_.CloseCommandGroup();
    log_ += "| ";
    open_ = false;
    inRun_ = false;
    pages_.push_back(pagetest::PageBytes(doc_));
    runs_.push_back(!others_);
  }

  void Undo() {
    // An open group is closed and undone: the page before it.
    Close();
    pages_.pop_back();
    runs_.pop_back();
    log_ += "undo ";
    ASSERT_EQ(doc_.Commands().UndoGroup(), 0) << log_;
    ASSERT_TRUE(SamePage(pagetest::PageBytes(doc_), pages_.back())) << log_;
    ASSERT_EQ(pagetest::StructureProblems(doc_), "") << log_;
  }

  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
  double Coordinate() { return 10.0 + Below(4800) / 10.0; }
  SPoint Point() { return {Coordinate(), Coordinate()}; }
  int AnyId() { return doc_.GetObject(Below(doc_.GetObjectCount()))->id; }
  int AnyFrameId() {
    std::vector<int> frames;
    for (const auto& object : doc_.Objects())
      if (object->IsFrame()) frames.push_back(object->id);
    if (frames.empty() || Below(3) == 0) return -1;
    return frames[static_cast<std::size_t>(Below(static_cast<int>(frames.size())))];
  }
  std::vector<int> SomeIds() {
    std::vector<int> ids;
    for (const auto& object : doc_.Objects())
      if (Below(3) == 0) ids.push_back(object->id);
    return ids;
  }
  page::Prop2DVal Look() {
    page::Prop2DVal values;
    values.lineWidth = Below(12), values.opacity = 20 + Below(80), values.fillColor = random_() & 0xFFFFFF;
    return values;
  }

  std::unique_ptr<page::SAlignRect> AnyAligner() {
    switch (Below(12)) {
      case 0: return std::make_unique<page::SAlignUp>();
      case 1: return std::make_unique<page::SAlignUD>();
      case 2: return std::make_unique<page::SAlignDown>();
      case 3: return std::make_unique<page::SAlignR>();
      case 4: return std::make_unique<page::SAlignLR>();
      case 5: return std::make_unique<page::SAlignL>();
      case 6: return std::make_unique<page::SAlignUDDist>();
      case 7: return std::make_unique<page::SAlignLRDist>();
      case 8: return std::make_unique<page::SAlignUDGap>();
      case 9: return std::make_unique<page::SAlignLRGap>();
      case 10: return std::make_unique<page::SAlignHeight>();
      default: return std::make_unique<page::SAlignWidth>();
    }
  }

  std::unique_ptr<SCom> MakeCommand() {
    selectionOnly_ = false;
    // Only drawing and inserting need no object to name.
    const int kind = doc_.GetObjectCount() == 0 ? Below(3) : Below(Real() ? 46 : 40);
    if (Real() && (kind >= 34 && kind != 38 && kind != 39)) return MakeFigureCommand(kind);
    switch (kind) {
      case 0:
        name_ = "draw";
        return std::make_unique<page::SComInput2D>(&doc_, Below(5), Point(), Point(), Below(7) / 10.0, Look(),
                                                   AnyFrameId(), Below(2) == 0);
      case 1: name_ = "page"; return std::make_unique<page::SComInpPn>(&doc_, files_.page, Point(), AnyFrameId());
      case 2: name_ = "picture"; return std::make_unique<page::SComInpPic>(&doc_, files_.picture, Point(), AnyFrameId());
      case 3: case 4: case 5: case 6: return MakeSelection();
      case 7: name_ = "hide"; return std::make_unique<page::SComHideObj>(&doc_);
      case 8: name_ = "show"; return std::make_unique<page::SComShowAll>(&doc_);
      case 9: name_ = "frame"; return std::make_unique<page::SComSetTrim>(&doc_, Below(3) != 0);
      case 10: name_ = "noclip"; return std::make_unique<page::SComVoidTrim>(&doc_, Below(2) == 0);
      case 11: name_ = "order"; return std::make_unique<page::SComFront>(&doc_, Below(2) == 0);
      case 12: name_ = "copy"; return std::make_unique<page::SComCopy>(&doc_);
      case 13: name_ = "paste"; return std::make_unique<page::SComPaste>(&doc_);
      case 14: name_ = "cut"; return std::make_unique<page::SComCut>(&doc_, Below(2));
      case 15: name_ = "dup"; return std::make_unique<page::SComDuplicate>(&doc_);
      case 16: name_ = "group"; return std::make_unique<page::SComGroup>(&doc_);
      case 17: name_ = "ungroup"; return std::make_unique<page::SComUnGroup>(&doc_);
      case 18: name_ = "into"; return std::make_unique<page::SComInsertTrim>(&doc_);
      case 19: name_ = "out"; return std::make_unique<page::SComDelFromTrim>(&doc_);
      case 20:
        name_ = "move";
        return std::make_unique<page::SComMoveObj>(&doc_, Below(41) - 20.5, Below(41) - 20.25, Below(5) == 0);
      case 21: name_ = "scale"; return std::make_unique<page::SComMagObj>(&doc_, -1, Point(), Point(), Point(), Below(3));
      case 22: name_ = "turn"; return std::make_unique<page::SComRotObj>(&doc_, -1, Point(), Point(), Point(), Below(2));
      case 23: name_ = "align"; return std::make_unique<page::SComAlignPosition>(&doc_, AnyAligner());
      case 24: name_ = "size"; return std::make_unique<page::SComAlignSize>(&doc_, AnyAligner());
      case 25: {
        name_ = "prop";
        page::Prop2DVal value = Look();
        value.mask = Below(2) == 0 ? page::Prop2DVal::kLineWidth : page::Prop2DVal::kOpacity;
        return std::make_unique<page::SComSetProp>(&doc_, value);
      }
      case 26: {
        name_ = "place";
        page::PropSCVal P;
        P.x = Coordinate(), P.y = Coordinate(), P.width = 5 + Below(90), P.height = 5 + Below(90), P.angle = Below(6);
        return std::make_unique<page::SComSetPropObj>(&doc_, P, AnyId());
      }
      case 27: name_ = "defaults"; return std::make_unique<page::SComSetPropBar>(&doc_, Look());
      case 28: name_ = "mirror"; return std::make_unique<page::SComMirrorPic>(&doc_);
      case 29: {
        name_ = "edit";
        const int id = AnyId();
        // Only a shape that can edit its points starts to (the menu's test).
        if (doc_.CanEditPointsOf(id)) return std::make_unique<page::SComFlagEditPoints>(&doc_, id);
        return std::make_unique<page::SComSelectAll>(&doc_, true);
      }
      case 30: {
        // The tools adjust the shape they have just drawn: the last object.
        name_ = "after";
        const page::SObj& last = *doc_.GetObject(doc_.GetObjectCount() - 1);
        if (last.parentId != -1 || (last.flags & page::kObjContainer) || !last.IsKind(page::kFig2D)) return MakeSelection();
        const int id = last.id;
        switch (Below(4)) {
          case 0: return std::make_unique<page::SComAfter2DALine>(&doc_, id);
          case 1: return std::make_unique<page::SComAfter2DTrim>(&doc_, id);
          case 2: return std::make_unique<page::SComAfter2DTrimout>(&doc_, id);
          default: return std::make_unique<page::SComAfter2DForceShape>(&doc_, id, Below(8) - 1, Below(3) - 1, Below(3) - 1);
        }
      }
      case 31: {
        name_ = "topicture";
        const int id = AnyId();
        if (!doc_.FindObjectById(id)->CanConvertToPicture()) return MakeSelection();
        auto picture = std::make_unique<platform::Image>(2 + Below(6), 2 + Below(6), 32, true);
        picture->Fill(platform::Bgra{static_cast<std::uint8_t>(Below(256)), 10, 20, 255});
        return std::make_unique<page::SComChangeToPic>(&doc_, id, std::move(picture));
      }
      case 32: name_ = "pagesize"; return std::make_unique<page::SComOrgSize>(&doc_, 100.0 + Below(900), 100.0 + Below(900), 72 + Below(300));
      case 33: {
        name_ = "grid";
        page::SGridInfo grid;
        grid.spacing = Below(40), grid.divisions = Below(5), grid.showGrid = Below(2) == 0;
        return std::make_unique<page::SComSetGrid>(&doc_, grid);
      }
      case 34: name_ = "figure"; return std::make_unique<page::SComInp3D>(&doc_, "man.Z4H", Point(), AnyFrameId());
      case 35:
        // On the selection's figures: nothing to apply to fails the action.
        name_ = "pose";
        return std::make_unique<page::SComApplyAnim>(&doc_, std::string(static_cast<std::size_t>(1 + Below(9)), 'p'), -1, -1);
      case 36: name_ = "tool"; return std::make_unique<page::SComApplyTool>(&doc_, "hat.Z4I", -1, -1);
      case 37: {
        name_ = "paint";
        const int id = AnyId();
        if (!doc_.FindObjectById(id)->HasPosableFigure()) return MakeSelection();
        return std::make_unique<page::SComChangeCol>(&doc_, id, 0, Below(4), platform::COLORREF(random_() & 0xFFFFFF));
      }
      default: return MakeSelection();
    }
  }

  bool Real() const { return !files_.figures.empty(); }

  template <typename T>
  const T& AnyOf(const std::vector<T>& list) {
    return list[static_cast<std::size_t>(Below(static_cast<int>(list.size())))];
  }

  // A figure to drop a material onto: a shape with posable figures and
  // one of them; or the selection's figures (-1, -1).
  std::pair<int, int> AnyPerson() {
    std::vector<std::pair<int, int>> persons;
    for (const auto& object : doc_.Objects()) {
      const auto* shape = dynamic_cast<const page::SFig3D*>(object->fig.get());
      if (shape == nullptr || !object->HasPosableFigure()) continue;
      facade::KxLibR& scene = *shape->GetScene();
      for (int i = 0; i < scene.GetScene()->GetChildCount(); ++i)
        if (scene.IsFigureIndex(i)) persons.emplace_back(object->id, i);
    }
    if (persons.empty() || Below(3) == 0) return {-1, -1};
    return AnyOf(persons);
  }

  // A material and the figure it goes onto, as the log names them.
  static std::string Named(const std::string& file, int id, int person) {
    const std::string name = file.substr(file.find_last_of('/') + 1);
    return id < 0 ? name + " on the selection" : name + " on " + std::to_string(id) + "/" + std::to_string(person);
  }

  // The 3D side's commands on real figures and the sample library.
  std::unique_ptr<SCom> MakeFigureCommand(int kind) {
    switch (kind) {
      case 34: name_ = "insert"; return std::make_unique<page::SComInp3D>(&doc_, AnyOf(files_.figures), Point(), AnyFrameId());
      case 35: {
        const auto [id, person] = AnyPerson();
        const std::string& file = AnyOf(files_.poses);
        name_ = "pose(" + Named(file, id, person) + ")";
        return std::make_unique<page::SComApplyAnim>(&doc_, file, id, person);
      }
      case 36: {
        const auto [id, person] = AnyPerson();
        const std::string& file = AnyOf(files_.tools);
        name_ = "tool(" + Named(file, id, person) + ")";
        return std::make_unique<page::SComApplyTool>(&doc_, file, id, person);
      }
      case 37: {
        const int id = AnyId();
        if (!doc_.FindObjectById(id)->HasPosableFigure()) return MakeSelection();
        // The values named in the log, drawn in the order they always were.
        int part = 0, face = 0;
        platform::COLORREF colour = 0;
        auto paint = std::make_unique<page::SComChangeCol>(&doc_, id, part = Below(3), face = Below(4),
                                                           colour = platform::COLORREF(random_() & 0xFFFFFF));
        char named[64];
        std::snprintf(named, sizeof named, "paint(%d/%d/%d %06X)", id, part, face, static_cast<unsigned>(colour));
        name_ = named;
        return paint;
      }
      case 40: {
        name_ = "camera";
        page::Prop3DVal camera;
        camera.horizontalAngle = Below(360) - 180, camera.verticalAngle = Below(180) - 90;
        camera.lens = Below(4) == 0 ? 0 : 20 + Below(100), camera.distance = Below(101);
        camera.mask = Below(2) == 0 ? page::Prop3DVal::kHorizontalAngle | page::Prop3DVal::kVerticalAngle
                                    : page::Prop3DVal::kLens | page::Prop3DVal::kDistance;
        return std::make_unique<page::SComSetProp>(&doc_, camera);
      }
      case 41: {
        name_ = "target";
        page::Prop3DVal camera;
        camera.targetX = Below(200) / 100.0 - 1, camera.targetY = Below(200) / 100.0, camera.targetZ = Below(50) / 100.0;
        camera.mask = page::Prop3DVal::kTarget;
        return std::make_unique<page::SComSetProp>(&doc_, camera);
      }
      case 42: {
        name_ = "light";
        page::PropLTVal light;
        light.lightHorizontal = Below(360) - 180, light.lightVertical = Below(180) - 90;
        light.brightness = Below(101), light.contrast = Below(101), light.shading = 1 + Below(4);
        light.SetAllMask();
        return std::make_unique<page::SComSetProp>(&doc_, light);
      }
      case 43: {
        page::Prop2DVal style = Look();
        // The colour's draw has a byte to spare: it hides or shows a
        // figure's faces and lines now and then (none, given, own colours),
        // the later draws as they always were.
        const auto drawn = static_cast<std::uint32_t>(random_());
        style.lineColor = drawn & 0xFFFFFF, style.edgeQuality = Below(4);
        style.mask = page::Prop2DVal::kLineWidth | page::Prop2DVal::kLineColor | page::Prop2DVal::kFillColor |
                     page::Prop2DVal::kEdgeQuality;
        const std::uint32_t modes = drawn >> 24;
        if ((modes & 3) == 0) style.fillColorMode = static_cast<int>(modes >> 2 & 3) % 3, style.mask |= page::Prop2DVal::kFillColorMode;
        if ((modes >> 4 & 3) == 0) style.lineColorMode = static_cast<int>(modes >> 6) % 3, style.mask |= page::Prop2DVal::kLineColorMode;
        char named[48];
        std::snprintf(named, sizeof named, "style(faces %d lines %d)",
                      style.mask & page::Prop2DVal::kFillColorMode ? style.fillColorMode : -1,
                      style.mask & page::Prop2DVal::kLineColorMode ? style.lineColorMode : -1);
        name_ = named;
        return std::make_unique<page::SComSetProp>(&doc_, style);
      }
      case 44: name_ = "text"; return std::make_unique<page::SComInpText>(&doc_, files_.text, Point(), AnyFrameId());
      default: name_ = "mirror"; return std::make_unique<page::SComMirrorPic>(&doc_);
    }
  }

  std::unique_ptr<SCom> MakeSelection() {
    selectionOnly_ = true;
    switch (Below(5)) {
      case 0: name_ = "click"; return std::make_unique<page::SComSelectObj>(&doc_, AnyId(), Below(2) == 0, 0);
      case 1: name_ = "band"; return std::make_unique<page::SComSelectTab>(&doc_, SomeIds(), Below(2) == 0);
      case 2: name_ = "all"; return std::make_unique<page::SComSelectAll>(&doc_, Below(3) != 0);
      case 3: name_ = "kind"; return std::make_unique<page::SComSelectType>(&doc_, Below(2) == 0 ? 3 : 1);
      default: name_ = "frames"; return std::make_unique<page::SComSelectTrim>(&doc_, Below(2));
    }
  }

  std::mt19937 random_;
  const Files& files_;
  SDoc& doc_;
  std::vector<std::string> pages_;  // the page after each closed action still done
  std::vector<bool> runs_ = {false};  // beside pages_: whether that step was a run of selections
  bool open_ = false;               // commands wait after the last marker
  bool others_ = false;             // the open group holds commands that are no selection
  bool inRun_ = false;              // the open group ends with a run of selections...
  std::string runStart_;            // ...that started from this page
  bool selectionOnly_ = false;      // the last command made changed only the selection
  std::string name_;
  std::string log_;
};

// One session of `steps` steps from the seed on a page `makePage` makes;
// `page` (optional) receives the page it ends with. Nothing of an earlier
// session may reach it, the copy buffer least, so that a failing seed
// reruns alone.
void RunSession(std::uint32_t seed, const Files& files, const std::function<std::unique_ptr<SDoc>()>& makePage,
                int steps, std::string* page = nullptr) {
  // Every failure names the seed that reruns it (PENNET_SESSION_SEED).
  SCOPED_TRACE("seed " + std::to_string(seed));
  page::PnGlobal::Get().ClearCopyBuffer();
  std::unique_ptr<SDoc> doc = makePage();
  Session session(seed, files, *doc);
  for (int i = 0; i < steps; ++i) {
    ASSERT_NO_THROW(session.Step()) << session.Log();
    if (::testing::Test::HasFatalFailure()) return;
  }
  ASSERT_NO_THROW(session.WalkBackAndForth()) << session.Log();
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(pagetest::StructureProblems(*doc), "") << session.Log();
  ASSERT_NO_THROW(session.SaveOpenSave()) << session.Log();
  if (page != nullptr) *page = pagetest::PageBytes(*doc);
}

// `sessions` sessions of `steps` steps on pages `makePage` makes, from
// seed 1, then the `fixed` seeds (ones that once found a fault). The
// variable `sessionsVariable` names another count (none: the count stands),
// PENNET_SESSION_SEED another first seed (either runs that range alone),
// and PENNET_SESSION_SECONDS the seconds after which no session starts.
void RunSessions(const Files& files, const std::function<std::unique_ptr<SDoc>()>& makePage, int steps,
                 std::uint32_t sessions, const char* sessionsVariable, std::vector<std::uint32_t> fixed = {}) {
  const char* count = sessionsVariable != nullptr ? std::getenv(sessionsVariable) : nullptr;
  const char* first = std::getenv("PENNET_SESSION_SEED");
  if (count != nullptr) sessions = static_cast<std::uint32_t>(std::atoi(count));
  if (count != nullptr || first != nullptr) fixed.clear();
  const std::uint32_t firstSeed = first != nullptr ? static_cast<std::uint32_t>(std::atoi(first)) : 1;
  std::vector<std::uint32_t> seeds;
  for (std::uint32_t seed = firstSeed; seed < firstSeed + sessions; ++seed) seeds.push_back(seed);
  seeds.insert(seeds.end(), fixed.begin(), fixed.end());
  const char* budget = std::getenv("PENNET_SESSION_SECONDS");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(budget != nullptr ? std::atoi(budget) : 0);
  std::uint32_t ran = 0;
  for (const std::uint32_t seed : seeds) {
    if (budget != nullptr && std::chrono::steady_clock::now() > end) break;
    RunSession(seed, files, makePage, steps);
    if (::testing::Test::HasFatalFailure()) return;
    ++ran;
  }
  if (budget != nullptr) std::printf("%u sessions from seed %u within %s s\n", ran, firstSeed, budget);
}

// The files the page sessions insert (another page, a picture) and save.
Files PageSessionFiles(const testsupport::TempDir& dir) {
  Files files{dir / "other.Z4G", dir / "picture.png", dir / "session.Z4G"};
  EXPECT_EQ(page::SaveSDoc(*pagetest::MakeNestedPage(), files.page), 0);
  platform::Image picture(5, 3, 32, true);
  picture.Fill(platform::Bgra{30, 60, 90, 200});
  EXPECT_TRUE(platform::SaveImageFile(picture, files.picture));
  return files;
}

TEST(CommandSequences, EveryActionUndoesAndRedoesToItsOwnPage) {
  // Pages are written before and after every selection.
  const auto memoryTemp = pagetest::TempInMemory();
  pagetest::FatalThrows fatalThrows;
  pagetest::ScopedFigureFacade figures;
  testsupport::TempDir dir;
  const Files files = PageSessionFiles(dir);
  // Fewer actions than the stack's depth of 20. PENNET_EDIT_SESSIONS=n
  // runs n sessions (a longer search). The fixed seeds once ended with a
  // page that read back otherwise than saved (a place or size past what a
  // page holds), with a group's selection out of line after selecting a
  // frame's contents, or (62783) only after the session before it.
  RunSessions(files, pagetest::MakeNestedPage, 16, 30, "PENNET_EDIT_SESSIONS",
              {54466, 54951, 60058, 64701, 66271, 51498, 54062, 62374, 63024, 63048, 64976, 66541, 62783});
}

// A session ends with the same page whichever session ran before it: seed
// 62783 pastes, and 62782 leaves objects copied.
TEST(CommandSequences, ASessionEndsAsAloneAfterAnother) {
  // Pages are written before and after every selection.
  const auto memoryTemp = pagetest::TempInMemory();
  pagetest::FatalThrows fatalThrows;
  pagetest::ScopedFigureFacade figures;
  testsupport::TempDir dir;
  const Files files = PageSessionFiles(dir);
  std::string alone, afterAnother;
  RunSession(62783, files, pagetest::MakeNestedPage, 16, &alone);
  ASSERT_FALSE(HasFatalFailure());
  RunSession(62782, files, pagetest::MakeNestedPage, 16);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GT(page::PnGlobal::Get().GetCopyBufferCount(), 0) << "the session before leaves nothing copied";
  RunSession(62783, files, pagetest::MakeNestedPage, 16, &afterAnother);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(SamePage(afterAnother, alone));
}

// The same on the real 3D side: figures, persons and scenes of the library
// inserted, posed, given items and other persons, painted, seen through
// other cameras and lights, converted, copied and pasted among 2D shapes,
// groups and frames; at every step the page saved, opened and saved again
// to the same bytes.
class FigureSessions : public FigurePageTest {
 protected:
  void SetUp() override {
    FigurePageTest::SetUp();
    // Pages stored, not deflated: they are saved twice at every step.
    int& compress = page::PnGlobal::Get().prefs->mZ4Compress;
    keptCompress_ = compress;
    compress = 0;
    const std::string library = PENNET_SAMPLE_LIBRARY;
    files_ = Files{dir_ / "other.Z4G", dir_ / "picture.png", dir_ / "session.Z4G"};
    files_.figures = {testsupport::StandardFigureFile(), library + "/Human/基本人物/標準人物s.z4h",
                      library + "/Object/小物/箱.z4t", library + "/Object/小物/椅子.z4t"};
    files_.poses = {testsupport::FigureDataFile("anim_walk.z4e"), library + "/Pose/基本ポーズ/両手を上げる.z4e",
                    library + "/Pose/表情/笑顔.z4e", library + "/Pose/手/握りこぶし.z4e"};
    files_.tools = {library + "/Human/持ち物/剣.z4i", library + "/Human/持ち物/鞄.z4i",
                    library + "/Human/基本人物/標準人物t.z4h"};
    files_.text = dir_ / "words.txt";
    testsupport::WriteText(files_.text, *platform::Utf8ToCp932("台詞\r\nふたつめ"));
    ASSERT_EQ(page::SaveSDoc(*pagetest::MakeNestedPage(), files_.page), 0);
    platform::Image picture(5, 3, 32, true);
    picture.Fill(platform::Bgra{30, 60, 90, 200});
    ASSERT_TRUE(platform::SaveImageFile(picture, files_.picture));
  }
  void TearDown() override {
    page::PnGlobal::Get().prefs->mZ4Compress = keptCompress_;
    FigurePageTest::TearDown();
  }
  static std::unique_ptr<SDoc> MakePage() {
    std::unique_ptr<SDoc> doc = pagetest::MakeNestedPage();
    pagetest::AddStandardFigure(*doc, 250, 250);
    return doc;
  }

  Files files_;

 private:
  int keptCompress_ = 1;
};

// PENNET_FIGURE_SESSIONS=n runs n sessions.
TEST_F(FigureSessions, EveryActionOnFiguresUndoesAndRedoesToItsOwnPage) {
  RunSessions(files_, MakePage, 10, 3, "PENNET_FIGURE_SESSIONS");
}

// Seeds that once ended otherwise, each run from the first seed it needed:
// a walk redone on a figure that an item's undo had read back from its
// saved copy matched no pose track (66252; 66464 after 66463), a paint
// undone after a person swap and an expression left the pose as its keys
// gave it (66382), a pose redone after others ran (66309 after 66307 and
// 66308).
TEST_F(FigureSessions, SessionsThatOnceFailedEndClean) {
  const std::pair<std::uint32_t, std::uint32_t> runs[] = {{66252, 1}, {66382, 1}, {66307, 3}, {66463, 2}};
  for (const auto& [first, count] : runs) {
    testsupport::ScopedEnv seed("PENNET_SESSION_SEED", std::to_string(first));
    RunSessions(files_, MakePage, 10, count, nullptr);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
