// Library drops of figure materials through the real figure facade: the
// standard figure dragged onto the paper and an animation dragged onto a
// figure, each one undoable step that gives the
// page back byte for byte. The trackers are made by the library file's
// extension, as the library bar's drags make them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "StandardFigure.h"
#include "engine/core/MGroupObj.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MMorph.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "imaging/archive/SArchiver.h"
#include "page/base/ResultCodes.h"
#include "page/model/FigureService.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SComs.h"
#include "page/model/SFig3D.h"
#include "page/stored/PropVal.h"
#include "page/tracks/STrackFactory.h"
#include "page/tracks/STrackLibDrop.h"
#include "platform/files/Paths.h"
#include "platform/gl/GlContext.h"
#include "platform/process/Hooks.h"
#include "support/AnotherUser.h"
#include "support/FigureFiles.h"
#include "support/FileSizeLimit.h"
#include "support/LookPictures.h"
#include "support/TempDir.h"
#include "view/QView.h"

namespace figurelibdroptest {

using platform::POINT;

class FigureLibDrop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pagetest::StartFigures(); }
  static void TearDownTestSuite() { pagetest::StopFigures(); }

  FigureLibDrop() { doc.SetPageSize(500, 500); }

  // The standard figure with a person of the library applied (so that its
  // scene has a side file to write), held in `made`; null when it cannot
  // be had.
  static facade::KxLibR* DressedFigure(std::unique_ptr<page::SFig>& made) {
    const std::filesystem::path library = PENNET_SAMPLE_LIBRARY;
    int rc = 0;
    made = page::FigureService().MakeFigureShape(testsupport::StandardFigureFile(), true, rc);
    if (made == nullptr) return nullptr;
    facade::KxLibR* scene = static_cast<page::SFig3D&>(*made).GetScene();
    std::string saved;
    return scene->ApplyLibraryFile((library / "Human/基本人物/標準人物r.z4h").string(), 1, saved, false) == 0 ? scene
                                                                                                              : nullptr;
  }
  // A folder "shared" of `mode` in the test's folder, which another user
  // may pass through to reach it.
  static std::string SharedFolder(const testsupport::TempDir& dir, mode_t mode) {
    const std::string shared = dir / "shared";
    EXPECT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
    EXPECT_TRUE(std::filesystem::create_directory(shared));
    EXPECT_EQ(::chmod(shared.c_str(), mode), 0);
    return shared;
  }

  // The library drag of the file released at the page point, with the
  // tracker its extension gives.
  int Drag(const std::string& path, double x, double y, int kind = page::kToolLibDrag) {
    page::PnGlobal::Get().pendingLibPath = path;
    bool resetTool = false;
    lastDrop = page::MakeTracker(kind, doc, view, {0, 0}, nullptr, resetTool);
    if (!lastDrop) return -1000;
    EXPECT_EQ(lastDrop->Init(&doc, &view, {0, 0, 600, 600}), 0);
    EXPECT_EQ(lastDrop->OnButtonDown(0, 0, 0), 0);
    const POINT at = view.PageToScreen(page::SPoint(x, y));
    lastDrop->OnMouseMove(0, at.x, at.y);
    return lastDrop->OnButtonUp(0, at.x, at.y);
  }

  std::unique_ptr<page::STrack> lastDrop;

  page::SDoc doc{20};
  page::SView view;
  pagetest::ScopedDropHooks hooks;
  std::vector<std::string>& messages = hooks.messages;
  int& layoutQuestions = hooks.layoutQuestions;
};

TEST_F(FigureLibDrop, TheStandardFigureDraggedOntoThePaperIsPlacedLiveAtThePoint) {
  const std::string empty = pagetest::PageBytes(doc);
  ASSERT_EQ(Drag(testsupport::StandardFigureFile(), 150, 260), 1);
  EXPECT_EQ(layoutQuestions, 1);
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(doc.GetObjectCount(), 1);
  page::SObj& placed = *doc.GetObject(0);
  const auto* shape = dynamic_cast<const page::SFig3D*>(placed.fig.get());
  ASSERT_NE(shape, nullptr);
  EXPECT_TRUE(shape->HasPosableFigure());
  EXPECT_NEAR(placed.placement.x, 150, 1);
  EXPECT_NEAR(placed.placement.y, 260, 1);
  const platform::Image drawn = pagetest::DrawPage(doc);
  pagetest::Keep(drawn, "library-dropped-figure");
  EXPECT_GT(drawn.GetBgra(150, 230).a, 0) << "the figure is drawn where it was dropped";
  EXPECT_EQ(drawn.GetBgra(400, 100).a, 0);

  ASSERT_EQ(doc.Commands().UndoGroup(), 0);
  EXPECT_EQ(doc.GetObjectCount(), 0);
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), empty));
  ASSERT_EQ(doc.Commands().RedoGroup(), 0);
  ASSERT_EQ(doc.GetObjectCount(), 1);
  EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), drawn), 0);
}

// An animation onto the figure poses it; beside it nothing happens. Each
// applied drop undoes to the same bytes.
TEST_F(FigureLibDrop, AnimationsDroppedOntoAFigureApplyToItAndUndo) {
  page::SObj& figure = pagetest::AddStandardFigure(doc, 250, 250);
  // A figure with an animation (keeping its state gives it one).
  ASSERT_NE(doc.SaveAnimStateOf(figure.id, 1), nullptr);
  doc.SetAnimFrame(0);
  const platform::Image still = pagetest::DrawPage(doc);
  const double onBody = 250 - figure.placement.height * 0.15;  // the chest
  struct Case {
    const char* what;
    std::string path;
    double x, y;
    int kind;
    bool select;
    int result;
  };
  const Case cases[] = {
      {"walk onto the figure", testsupport::FigureDataFile("anim_walk.z4e"), 250, onBody, page::kToolLibDrag, false, 1},
      {"wave applied to the selection", testsupport::FigureDataFile("anim_wave.z4e"), 20, 20, page::kToolLibApply, true,
       1},
      {"walk beside the figure", testsupport::FigureDataFile("anim_walk.z4e"), 20, 20, page::kToolLibDrag, false,
       page::kResultDropOffFigure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    figure.SetSelected(c.select);
    const std::string before = pagetest::PageBytes(doc);
    const int commands = doc.Commands().GetCount();
    EXPECT_EQ(Drag(c.path, c.x, c.y, c.kind), c.result);
    EXPECT_EQ(layoutQuestions, 0);
    ASSERT_EQ(doc.GetObjectCount(), 1) << "applied, not placed";
    if (c.result != 1) {
      EXPECT_EQ(doc.Commands().GetCount(), commands);
      EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
      continue;
    }
    // The animation's first frame is not the rest pose.
    const platform::Image posed = pagetest::DrawPage(doc);
    pagetest::Keep(posed, std::string("library-dropped-") + (c.select ? "wave" : "walk"));
    EXPECT_GT(pagetest::PixelsDiffering(still, posed), 100);
    // The skin follows the bones when drawn, as the view draws after
    // every undo: drawn first, then its bytes are those of before.
    ASSERT_EQ(doc.Commands().UndoGroup(), 0);
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
  }
  figure.SetSelected(false);
}

// A pose or animation file that cannot be read, dropped onto a figure, is
// reported as what it is, naming the file: damaged when it is there
// (whether its package or its member is damaged), cannot be opened when it
// is not; never as a file that does not fit the figure. The page stays as
// it was.
TEST_F(FigureLibDrop, AnUnreadablePoseFileIsReportedAsSuchAndNamed) {
  page::SObj& figure = pagetest::AddStandardFigure(doc, 250, 250);
  const double onBody = 250 - figure.placement.height * 0.15;
  testsupport::TempDir files;
  const std::string walk = testsupport::ReadText(testsupport::FigureDataFile("anim_walk.z4e"));
  const std::string cut = files.Write("cut.z4e", walk.substr(0, walk.size() / 2));
  // A sound package whose member "anim.Z4E" holds only its first bytes.
  const std::string member = files.Write("damaged.z4e", walk);
  {
    std::string unpacked;
    ASSERT_EQ(imaging::ArcUnpackFile(member, unpacked), 0);
    const std::string anim = unpacked + "/anim.Z4E";
    testsupport::WriteText(anim, testsupport::ReadText(anim).substr(0, 40));
    std::array<std::uint8_t, 8> caller{};
    std::copy_n(walk.begin(), caller.size(), caller.begin());
    ASSERT_EQ(imaging::ArcPackFolderToFile(unpacked, member, caller, false), 0);
    imaging::ArcRemoveFolderFiles(unpacked);
  }
  struct Case {
    const char* what;
    std::string path;
    int result;
  };
  const Case cases[] = {{"a cut package", cut, page::kResultDamaged},
                        {"a damaged member", member, page::kResultDamaged},
                        {"a file that is not there", files.File("missing.z4e"), page::kResultCannotOpen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = pagetest::PageBytes(doc);
    const int commands = doc.Commands().GetCount();
    EXPECT_EQ(Drag(c.path, 250, onBody), c.result);
    ASSERT_NE(lastDrop, nullptr);
    EXPECT_EQ(lastDrop->FailedFile(), c.path);
    EXPECT_EQ(doc.Commands().GetCount(), commands);
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
  }
  // The message: the file on its own line, then the damaged-file text.
  EXPECT_EQ(page::FileErrorMessage(page::kResultDamaged, cut),
            cut + "\nファイルが壊れているため今の処理を実行できませんでした。 -14");
  // Applied to the selection, the same.
  figure.SetSelected(true);
  EXPECT_EQ(Drag(cut, 20, 20, page::kToolLibApply), page::kResultDamaged);
  EXPECT_EQ(lastDrop->FailedFile(), cut);
  figure.SetSelected(false);
}

// A prop or person of the library that cannot be applied is refused with
// the page as it was, and the message names the file: the path on its own
// line above the refusal. A file that is there but cannot be read (cut
// short, or damaged inside) is reported as damaged, like a damaged pose; a
// sound file that does not fit the figure, or one that is not there, as
// not fitting.
TEST_F(FigureLibDrop, AnUnreadablePropOrPersonIsRefusedNamingTheFile) {
  const std::string library = PENNET_SAMPLE_LIBRARY;
  page::SObj& figure = pagetest::AddStandardFigure(doc, 250, 250);
  const double onBody = 250 - figure.placement.height * 0.15;
  testsupport::TempDir files;
  const std::string sword = testsupport::ReadText(library + "/Human/持ち物/剣.z4i");
  const std::string person = testsupport::ReadText(library + "/Human/基本人物/標準人物r.z4h");
  const std::string box = testsupport::ReadText(library + "/Object/小物/箱.z4t");
  // The person's bytes from a third of the way to two thirds overwritten.
  std::string damaged = person;
  std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(person.size() / 3),
            damaged.begin() + static_cast<std::ptrdiff_t>(2 * person.size() / 3), '\x5a');
  struct Case {
    const char* what;
    std::string path;
    int kind;
    int result;
  };
  const Case cases[] = {
      {"a prop cut short", files.Write("cut.z4i", sword.substr(0, sword.size() / 2)), page::kToolLibDrag,
       page::kResultDamaged},
      {"a person cut short", files.Write("cut.z4h", person.substr(0, person.size() / 2)), page::kToolLibDrag,
       page::kResultDamaged},
      {"a person damaged inside", files.Write("damaged.z4h", damaged), page::kToolLibDrag, page::kResultDamaged},
      {"a prop cut short, applied to the selection", files.Write("cut2.z4i", sword.substr(0, 64)),
       page::kToolLibApply, page::kResultDamaged},
      {"a person damaged inside, applied to the selection", files.Write("damaged2.z4h", damaged),
       page::kToolLibApply, page::kResultDamaged},
      {"a prop that is not there", files.File("missing.z4i"), page::kToolLibDrag, page::kResultCannotApply},
      {"a sound scene without a figure, as a person", files.Write("box.z4h", box), page::kToolLibDrag,
       page::kResultCannotApply},
      {"a sound scene without a figure, as a person applied to the selection", files.Write("box2.z4h", box),
       page::kToolLibApply, page::kResultCannotApply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    figure.SetSelected(c.kind == page::kToolLibApply);
    const std::string before = pagetest::PageBytes(doc);
    const int commands = doc.Commands().GetCount();
    EXPECT_EQ(Drag(c.path, 250, onBody, c.kind), c.result);
    ASSERT_NE(lastDrop, nullptr);
    EXPECT_EQ(lastDrop->FailedFile(), c.path);
    EXPECT_EQ(doc.Commands().GetCount(), commands);
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
  }
  figure.SetSelected(false);
  EXPECT_EQ(page::FileErrorMessage(page::kResultDamaged, cases[0].path),
            cases[0].path + "\nファイルが壊れているため今の処理を実行できませんでした。 -14");
  EXPECT_EQ(page::FileErrorMessage(page::kResultCannotApply, cases[5].path),
            cases[5].path + "\nこの図形には指定した人物・道具・表情などを適用できないため、今の処理を実行できませんでした。 -6");
}

// The meshes of the shape's scene (the figure's body and what it holds).
int MeshCount(page::SObj& object) {
  engine::MDocObj& scene = *pagetest::Figure3DOf(object).GetScene()->GetScene();
  engine::PtrArray meshes;
  scene.CollectMeshes(&scene, meshes);
  return meshes.count;
}

// The box of the pixels where two pictures differ: left, top, right, bottom.
std::array<int, 4> ChangedBox(const platform::Image& a, const platform::Image& b) {
  std::array<int, 4> box = {a.Width(), a.Height(), -1, -1};
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetBgra(x, y) != b.GetBgra(x, y))
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  return box;
}

// How far apart the held items of the shape show on the page: the greatest
// distance between two of their points; 0 without one.
double HeldItemSpan(page::SObj& object) {
  page::PropSCVal place;
  page::Prop2DVal look;
  object.TakePropSC(place);
  object.TakeProp2D(look);
  const std::vector<page::SPoint> points = pagetest::Figure3DOf(object).GetHeldItemPoints(place, look);
  double most = 0;
  for (const page::SPoint& a : points)
    for (const page::SPoint& b : points) most = std::max(most, a.Distance(b));
  return most;
}

// A held item of the library dropped onto a figure with raised arms lands
// in its right hand, up beside the head, in one undoable step: undo gives
// the page back byte for byte and the same picture, redo the item again.
// The next item takes the first one's place.
TEST_F(FigureLibDrop, AHeldItemLandsInTheRaisedHandAndUndoes) {
  const std::string library = PENNET_SAMPLE_LIBRARY;
  page::SObj& figure = pagetest::AddStandardFigure(doc, 250, 250);
  const double onBody = 250 - figure.placement.height * 0.15;
  ASSERT_EQ(Drag(library + "/Pose/基本ポーズ/両手を上げる.z4e", 250, onBody), 1);
  const platform::Image raised = pagetest::DrawPage(doc);
  pagetest::Keep(raised, "library-item-before");
  const std::string before = pagetest::PageBytes(doc);
  const int bodyMeshes = MeshCount(figure);

  ASSERT_EQ(Drag(library + "/Human/持ち物/剣.z4i", 250, onBody), 1);
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(doc.GetObjectCount(), 1) << "held, not placed";
  EXPECT_EQ(MeshCount(figure), bodyMeshes + 3) << "hilt, guard and blade";
  const platform::Image held = pagetest::DrawPage(doc);
  pagetest::Keep(held, "library-item-sword");
  // The sword shows only in the top part of the figure, where the raised
  // hands are, and nowhere near the feet.
  const std::array<int, 4> changed = ChangedBox(raised, held);
  const double top = 250 - figure.placement.height / 2;
  ASSERT_GE(changed[3], 0) << "the sword is drawn";
  EXPECT_LT(changed[3], top + figure.placement.height * 0.45) << "not at the hanging hand of the rest pose";
  EXPECT_FALSE(pagetest::SameBytes(pagetest::PageBytes(doc), before));

  ASSERT_EQ(doc.Commands().UndoGroup(), 0);
  EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), raised), 0);
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
  ASSERT_EQ(doc.Commands().RedoGroup(), 0);
  EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), held), 0);

  // The bag replaces the sword.
  ASSERT_EQ(Drag(library + "/Human/持ち物/鞄.z4i", 250, onBody), 1);
  EXPECT_EQ(MeshCount(figure), bodyMeshes + 4) << "handle bar, its two straps and the bag, the sword gone";
  pagetest::Keep(pagetest::DrawPage(doc), "library-item-bag");
  ASSERT_EQ(doc.Commands().UndoGroup(), 0);
  EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), held), 0);
  EXPECT_EQ(MeshCount(figure), bodyMeshes + 3);
}

// A figure in a panel frame that shows only its head and chest holds an
// item dropped on its chest in a hand below the panel: the item would be
// cut away unseen, so the message names it; the drop itself stands. In a
// panel that shows the hand, or on the open page, no message.
TEST_F(FigureLibDrop, AnItemHeldOutsideTheFiguresPanelIsNamedNotCutAwaySilently) {
  const std::string library = PENNET_SAMPLE_LIBRARY;
  const struct {
    const char* name;
    double shown;  // the part of the figure's height the panel shows from its top; 0 no panel
    bool told;
  } cases[] = {{"a panel over head and chest", 0.4, true}, {"a panel over the whole figure", 1.2, false},
               {"no panel", 0, false}};
  doc.SetPageSize(600, 500);
  double x = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page::SObj* frame = c.shown > 0 ? &pagetest::AddFrame(doc, -1, x, 250, 190, 190) : nullptr;
    page::SObj& figure = pagetest::AddStandardFigure(doc, x, 250);
    page::PropSCVal size;
    figure.TakePropSC(size);
    size.width *= 0.6, size.height *= 0.6;
    figure.ApplyPropSC(size, false);
    ASSERT_LT(figure.placement.width, 190);
    if (frame != nullptr) {
      const double top = 250 - figure.placement.height / 2 - 5;
      page::PropSCVal place;
      frame->TakePropSC(place);
      place.height = figure.placement.height * c.shown;
      place.y = top + place.height / 2;
      frame->ApplyPropSC(place, false);
      figure.parentId = frame->id;
    }
    EXPECT_EQ(pagetest::StructureProblems(doc), "");
    const int bodyMeshes = MeshCount(figure);
    messages.clear();
    ASSERT_EQ(Drag(library + "/Human/持ち物/剣.z4i", x, 250 - figure.placement.height * 0.15), 1);
    EXPECT_EQ(MeshCount(figure), bodyMeshes + 3) << "the sword is held all the same";
    if (c.told) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find("「剣」"), std::string::npos) << messages[0];
      EXPECT_NE(messages[0].find("コマの外"), std::string::npos) << messages[0];
    } else {
      EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
    }
    x += 200;
  }
  pagetest::Keep(pagetest::DrawPage(doc), "item-outside-panel");
}

// Undoing an item reads the figure's scene back from its saved copy, with
// new meshes in the old places: the pose applied before still undoes, to
// the page as it was before either.
TEST_F(FigureLibDrop, APoseAppliedBeforeAnUndoneItemStillUndoes) {
  const std::string library = PENNET_SAMPLE_LIBRARY;
  page::SObj& figure = pagetest::AddStandardFigure(doc, 250, 250);
  const double onBody = 250 - figure.placement.height * 0.15;
  const std::string before = pagetest::PageBytes(doc);
  const platform::Image standing = pagetest::DrawPage(doc);
  ASSERT_EQ(Drag(library + "/Pose/基本ポーズ/両手を上げる.z4e", 250, onBody), 1);
  const std::string raised = pagetest::PageBytes(doc);
  ASSERT_EQ(Drag(library + "/Human/持ち物/剣.z4i", 250, onBody), 1);
  ASSERT_EQ(doc.Commands().UndoGroup(), 0);
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), raised));
  ASSERT_EQ(doc.Commands().UndoGroup(), 0) << "the pose undoes";
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
  EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), standing), 0);
}

// A person of the library dropped onto a figure takes its place, pose and
// animation in one undoable step: undo gives the page back byte for byte
// and the same picture, redo the new person again. Dropped onto a shape
// without figures, or with a file that is no figure file, nothing changes.
TEST_F(FigureLibDrop, APersonDroppedOntoAFigureReplacesItAndUndoes) {
  const std::string library = PENNET_SAMPLE_LIBRARY;
  const std::string person = library + "/Human/基本人物/標準人物r.z4h";
  page::SObj& figure = pagetest::AddStandardFigure(doc, 250, 250);
  ASSERT_EQ(Drag(testsupport::FigureDataFile("anim_walk.z4e"), 250, 250 - figure.placement.height * 0.15), 1);
  const platform::Image walking = pagetest::DrawPage(doc);
  pagetest::Keep(walking, "library-person-before");
  const std::string before = pagetest::PageBytes(doc);
  const int commands = doc.Commands().GetCount();

  ASSERT_EQ(Drag(person, 250, 250 - figure.placement.height * 0.15), 1);
  EXPECT_EQ(layoutQuestions, 0) << "applied, not placed";
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(doc.GetObjectCount(), 1);
  EXPECT_GT(doc.Commands().GetCount(), commands);
  const platform::Image replaced = pagetest::DrawPage(doc);
  pagetest::Keep(replaced, "library-person-applied");
  // Another person's colours over the same outline.
  int recoloured = 0, outlineMoved = 0;
  for (int y = 0; y < walking.Height(); ++y)
    for (int x = 0; x < walking.Width(); ++x) {
      const platform::Bgra a = walking.GetBgra(x, y), b = replaced.GetBgra(x, y);
      outlineMoved += (a.a == 0) != (b.a == 0) ? 1 : 0;
      recoloured += a.a != 0 && b.a != 0 && a != b ? 1 : 0;
    }
  EXPECT_GT(recoloured, 200);
  EXPECT_LT(outlineMoved, 40);
  EXPECT_FALSE(pagetest::SameBytes(pagetest::PageBytes(doc), before));

  ASSERT_EQ(doc.Commands().UndoGroup(), 0);
  EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), walking), 0);
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
  ASSERT_EQ(doc.Commands().RedoGroup(), 0);
  EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), replaced), 0);
  ASSERT_EQ(doc.Commands().UndoGroup(), 0);
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));

  // No figure file: refused, the page as it was.
  const int kept = doc.Commands().GetCount();
  EXPECT_EQ(Drag(library + "/Human/基本人物/indexsozai.txt.z4h", 250, 250 - figure.placement.height * 0.15),
            page::kResultCannotApply);
  EXPECT_EQ(doc.Commands().GetCount(), kept);
  EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
  EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), walking), 0);
}

// The page point over the shape's person nearest the middle of where it
// is hit (where a drop lands on it); false when no point is.
bool PointOnPerson(page::SDoc& doc, page::SView& view, page::SObj& shape, page::SPoint& at) {
  double sumX = 0, sumY = 0;
  std::vector<page::SPoint> hits;
  const double left = shape.placement.x - shape.placement.width / 2, top = shape.placement.y - shape.placement.height / 2;
  for (double y = top; y < top + shape.placement.height; y += 2)
    for (double x = left; x < left + shape.placement.width; x += 2) {
      int person = -1;
      if (view.HitTestFigure(doc, view.PageToScreen({x, y}), person) == &shape && person >= 0) {
        hits.push_back({x, y});
        sumX += x, sumY += y;
      }
    }
  if (hits.empty()) return false;
  const page::SPoint middle(sumX / hits.size(), sumY / hits.size());
  at = *std::min_element(hits.begin(), hits.end(),
                         [&](const page::SPoint& a, const page::SPoint& b) { return a.Distance(middle) < b.Distance(middle); });
  return true;
}

// Each sample scene dropped into a panel of the two-panel layout fills it
// and holds a standard person in proportion to the set; it reads back from
// the saved page with its person. A library person dropped on that person
// takes its place in one undoable step, without the placing question.
TEST_F(FigureLibDrop, EachSampleSceneFillsAPanelAndItsPersonIsReplacedByALibraryPerson) {
  const std::string library = PENNET_SAMPLE_LIBRARY;
  ASSERT_EQ(Drag(library + "/Object/コマ割り/2コマ.z4g", 250, 250), 1);
  std::vector<const page::SObj*> panels;
  for (const auto& object : doc.Objects())
    if (object->IsFrame()) panels.push_back(object.get());
  ASSERT_EQ(panels.size(), 2u);
  std::sort(panels.begin(), panels.end(), [](auto* a, auto* b) { return a->placement.y < b->placement.y; });
  const char* const scenes[] = {"部屋", "街角"};
  for (int i = 0; i < 2; ++i) {
    const char* scene = scenes[i];
    const page::SObj* panel = panels[i];
    SCOPED_TRACE(scene);
    const int questions = layoutQuestions;
    ASSERT_EQ(Drag(library + "/Object/シーン/" + scene + ".z4t", panel->placement.x, panel->placement.y), 1);
    page::SObj* dropped = nullptr;
    for (const auto& object : doc.Objects())
      if (object->parentId == panel->id) dropped = object.get();
    ASSERT_NE(dropped, nullptr) << "dropped into the panel";
    page::SObj& shape = *dropped;
    EXPECT_NEAR(shape.placement.width, panel->placement.width, panel->placement.width * 0.08) << "fills the panel";
    EXPECT_NEAR(shape.placement.height, panel->placement.height, panel->placement.height * 0.08);

    // Read back from the saved page, the scene holds its person: 1.7 high
    // in the set's metres.
    testsupport::TempDir dir;
    const std::string file = dir / "scene.z4g";
    ASSERT_EQ(page::SaveSDoc(doc, file), 0);
    page::SDoc back{20};
    ASSERT_EQ(page::LoadSDoc(back, file), 0);
    page::SObj& read = *back.FindObjectById(shape.id);
    ASSERT_TRUE(pagetest::Figure3DOf(read).HasPosableFigure());
    engine::MDocObj& readScene = *pagetest::Figure3DOf(read).GetScene()->GetScene();
    std::vector<engine::BoundsRecord> people;
    for (int k = 0; k < readScene.GetChildCount(); ++k) {
      engine::MObject* child = readScene.ChildAt(k);
      if (child->GetType() != engine::kObjectGroup || !static_cast<engine::MGroupObj*>(child)->HasBoneChild(true)) continue;
      engine::BoundsRecord box{};
      readScene.GetWorldBounds(child, box);
      people.push_back(box);
    }
    ASSERT_EQ(people.size(), 1u) << "one person";
    EXPECT_NEAR(people[0].maxY - people[0].minY, 1.7, 0.05) << "a standard person in the set's metres";
    EXPECT_NEAR(people[0].minY, i == 0 ? 0.0 : 0.12, 0.05) << "standing on the floor or the pavement";

    page::SPoint onPerson;
    ASSERT_TRUE(PointOnPerson(doc, view, shape, onPerson)) << "the person shows in the panel";
    const platform::Image before = pagetest::DrawPage(doc);
    pagetest::Keep(before, std::string("scene-") + scene + "-in-panel");
    const std::string bytes = pagetest::PageBytes(doc);
    const int objects = doc.GetObjectCount();
    ASSERT_EQ(Drag(library + "/Human/基本人物/標準人物r.z4h", onPerson.x, onPerson.y), 1);
    EXPECT_EQ(layoutQuestions, questions) << "applied to the scene's person, not placed";
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(doc.GetObjectCount(), objects) << "no new shape";
    const platform::Image replaced = pagetest::DrawPage(doc);
    pagetest::Keep(replaced, std::string("scene-") + scene + "-person-replaced");
    EXPECT_GT(pagetest::PixelsDiffering(before, replaced), 100) << "another person's colours";
    EXPECT_FALSE(pagetest::SameBytes(pagetest::PageBytes(doc), bytes));
    engine::MDocObj& held = *pagetest::Figure3DOf(shape).GetScene()->GetScene();
    int persons = 0;
    for (int k = 0; k < held.GetChildCount(); ++k) {
      engine::MObject* child = held.ChildAt(k);
      persons += child->GetType() == engine::kObjectGroup && static_cast<engine::MGroupObj*>(child)->HasBoneChild(true);
    }
    EXPECT_EQ(persons, 1) << "replaced, not added";

    ASSERT_EQ(doc.Commands().UndoGroup(), 0);
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), bytes));
    EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), before), 0);
    ASSERT_EQ(doc.Commands().RedoGroup(), 0);
    EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), replaced), 0);

    // The new person holds a sword inside the panel: no message. Facing
    // the camera, the person holds it so that it shows its length, about
    // half the person's height, not pointing at the camera as a stub.
    ASSERT_EQ(Drag(library + "/Human/持ち物/剣.z4i", onPerson.x, onPerson.y), 1);
    EXPECT_TRUE(messages.empty()) << messages.front();
    const std::array<int, 4> person = ChangedBox(before, replaced);  // the new person's colours
    const double shown = HeldItemSpan(shape);
    EXPECT_GT(shown, 0.4 * (person[3] - person[1])) << "person " << person[3] - person[1] << " high";
  }
  pagetest::Keep(pagetest::DrawPage(doc), "scenes-in-two-panels");
  // The page itself, for opening in the program.
  if (const std::string folder = testsupport::LookFolder("test-images"); !folder.empty()) {
    EXPECT_EQ(page::SaveSDoc(doc, folder + "/scenes-in-two-panels.z4g"), 0);
  }
}

// A figure file with a side file naming the person of its object 1 (as the
// program writes it for a composed person): inserted, the person is applied
// again, in the current person style; a person that is not in the library
// refuses the file with the person-file message; a plain insert ignores
// the list.
TEST_F(FigureLibDrop, APersonListedBesideAFigureFileIsAppliedAgainOnInsert) {
  page::PnGlobal& global = page::PnGlobal::Get();
  const std::filesystem::path library = PENNET_SAMPLE_LIBRARY;
  const int keptStyle = global.prefs->mHumanAtm;
  global.SetInstallRecord(library.parent_path().string(), "2024-01-02");
  global.prefs->mHumanAtm = 2;
  testsupport::TempDir dir;
  const std::string scenePath = dir / "dressed.z4h";
  {
    int rc = 0;
    std::unique_ptr<page::SFig> made = page::FigureService().MakeFigureShape(testsupport::StandardFigureFile(), true, rc);
    ASSERT_NE(made, nullptr) << rc;
    facade::KxLibR& scene = *static_cast<page::SFig3D&>(*made).GetScene();
    std::string saved;
    const std::string person = (library / "Human/基本人物/標準人物r.z4h").string();
    ASSERT_EQ(scene.ApplyLibraryFile(person, 1, saved, false), 0);
    ASSERT_EQ(scene.SaveWithOptions(scenePath, 0, nullptr, {}), 0);
    ASSERT_EQ(scene.WriteMergedListFile(scenePath, "Kordex_Lib"), 0);
  }
  struct Case {
    const char* what;
    bool plain;
    std::string listed;  // what the side file names, relative to the library
    int result;
    std::string applied;  // what object 1 then records
  };
  const std::string styled = (library / "Human/基本人物/標準人物t.z4h").string();
  const Case cases[] = {
      {"as saved", false, "", 0, styled},
      {"a plain insert", true, "", 0, ""},
      {"a person the library lacks", false, "Human\\Nobody\\nobodyr.z4h", page::kResultPersonFile, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.listed.empty())
      testsupport::WriteText(facade::KxLibR::MergedListPath(scenePath), "\r\n" + c.listed + "\r\n");
    int rc = 1;
    std::unique_ptr<page::SFig> shape = page::FigureService().MakeFigureShape(scenePath, c.plain, rc);
    EXPECT_EQ(rc, c.result);
    if (c.result < 0) {
      EXPECT_EQ(shape, nullptr);
      continue;
    }
    ASSERT_NE(shape, nullptr);
    const auto& paths = static_cast<page::SFig3D&>(*shape).GetScene()->GetMergedLibraryPaths();
    EXPECT_EQ(paths.size() >= 2 ? paths[1] : std::string(), c.applied);
  }
  global.prefs->mHumanAtm = keptStyle;
  global.SetInstallRecord("", "");
}

// The side file goes beside the scene as every file the user names: a
// link another user planted at its name, or a folder there, is left as it
// is, and the file a link leads to is never written.
TEST_F(FigureLibDrop, ASideFileNeverReplacesWhatItMayNotWrite) {
  if (!testsupport::CanPlayAnotherUser()) GTEST_SKIP() << "needs root to play another user";
  testsupport::TempDir dir;
  const std::string diary = dir / "diary.txt";
  testsupport::WriteText(diary, "my diary");
  const std::string shared = SharedFolder(dir, 01777);
  std::unique_ptr<page::SFig> made;
  facade::KxLibR* const scene = DressedFigure(made);
  ASSERT_NE(scene, nullptr);
  struct Case {
    const char* what;
    std::function<bool(const std::string& side)> plant;
    std::filesystem::file_type stays;
  };
  const Case cases[] = {
      {"another user's link",
       [&](const std::string& side) {
         return testsupport::RunAsAnotherUser([&] { return ::symlink(diary.c_str(), side.c_str()) == 0; });
       },
       std::filesystem::file_type::symlink},
      {"a folder", [](const std::string& side) { return std::filesystem::create_directory(side); },
       std::filesystem::file_type::directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string scenePath = shared + "/" + std::to_string(&c - cases) + ".z4h";
    const std::string side = facade::KxLibR::MergedListPath(scenePath);
    ASSERT_TRUE(c.plant(side));
    EXPECT_EQ(scene->WriteMergedListFile(scenePath, "Kordex_Lib"), facade::kFacadeCannotWrite);
    EXPECT_EQ(std::filesystem::symlink_status(side).type(), c.stays);
    EXPECT_EQ(testsupport::ReadText(diary), "my diary");
  }
}

// A side file whose write fails (a full disk) is removed, as one that no
// longer matches the scene is worse than none: but only the one found
// there, the user's own. A file another user put at its name in a folder
// both may write stays, whatever the failed write left.
TEST_F(FigureLibDrop, AFailedSideFileWriteRemovesOnlyTheUsersSideFile) {
  testsupport::TempDir dir;
  const std::string shared = SharedFolder(dir, 0777);
  std::unique_ptr<page::SFig> made;
  facade::KxLibR* const scene = DressedFigure(made);
  ASSERT_NE(scene, nullptr);
  struct Case {
    const char* what;
    bool his;
    bool removed;
  };
  const Case cases[] = {{"her side file of an earlier export", false, true}, {"his file at its name", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.his && !testsupport::CanPlayAnotherUser()) continue;
    const std::string scenePath = shared + "/" + std::to_string(&c - cases) + ".z4h";
    const std::string side = facade::KxLibR::MergedListPath(scenePath);
    const auto plant = [&] { return testsupport::WriteText(side, "\r\nHuman\\old.z4h\r\n"), true; };
    ASSERT_TRUE(c.his ? testsupport::RunAsAnotherUser(plant) : plant());
    {
      const testsupport::ScopedFileSizeLimit fullDisk(1);
      EXPECT_EQ(scene->WriteMergedListFile(scenePath, "Kordex_Lib"), facade::kFacadeCannotWrite);
    }
    EXPECT_EQ(std::filesystem::exists(side), !c.removed);
    if (!c.removed) {
      EXPECT_EQ(testsupport::ReadText(side), "\r\nHuman\\old.z4h\r\n");
    }
    EXPECT_EQ(platform::ListDirectory(shared), c.removed ? std::vector<std::string>{}
                                                         : std::vector<std::string>{platform::FileNameOf(side)});
    std::filesystem::remove(side);
  }
}

// The weight of the figure's morph target (path, name), -1 when its scene
// has no such target.
double MorphWeight(page::SObj& object, const std::string& path, const std::string& name) {
  engine::MDocObj& scene = *pagetest::Figure3DOf(object).GetScene()->GetScene();
  const engine::MMorphTgt* target = scene.FindMorphTarget(path.c_str(), name.c_str());
  return target != nullptr ? target->GetWeight() : -1;
}

// A person of the library, placed with the sample library as the
// program's data folder (so that items find the library's default hands).
class LibraryPersonDrop : public FigureLibDrop {
 protected:
  LibraryPersonDrop() {
    page::PnGlobal::Get().SetInstallRecord(library.parent_path().string(), "2024-01-02");
    int result = 0;
    std::unique_ptr<page::SObj> object = page::SDoc::MakeFigureObjectFromFile(
        (library / "Human/基本人物/標準人物s.z4h").string(), {250, 250}, result, false);
    EXPECT_EQ(result, 0);
    if (!object) throw std::runtime_error("the library's person cannot be opened");
    // Drawn tall, so that a face's or a hand's change shows in the picture.
    page::PropSCVal place;
    place.TakeFromObject(*object);
    const double scale = 480 / place.height;
    place.width *= scale, place.height *= scale;
    object->ApplyPropSC(place, false);
    person = object.get();
    doc.AddObject(std::move(object), -1, -1);
    // Keeping its state gives the person an animation.
    EXPECT_NE(doc.SaveAnimStateOf(person->id, 1), nullptr);
    doc.SetAnimFrame(0);
    onBody = 250 - person->placement.height * 0.15;
  }
  ~LibraryPersonDrop() override { page::PnGlobal::Get().SetInstallRecord("", ""); }

  // Drops the file on the person: one undoable step whose undo gives the
  // page's bytes and picture back and whose redo gives the applied ones.
  void DropUndoRedo(const std::string& file, const std::string& look, const std::function<void()>& applied) {
    const std::string before = pagetest::PageBytes(doc);
    const platform::Image still = pagetest::DrawPage(doc);
    ASSERT_EQ(Drag((library / file).string(), 250, onBody), 1);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(doc.GetObjectCount(), 1) << "applied, not placed";
    const platform::Image changed = pagetest::DrawPage(doc);
    pagetest::Keep(changed, "library-" + look);
    EXPECT_GT(pagetest::PixelsDiffering(still, changed), 20);
    applied();
    const std::string after = pagetest::PageBytes(doc);
    EXPECT_FALSE(pagetest::SameBytes(after, before));

    ASSERT_EQ(doc.Commands().UndoGroup(), 0);
    EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), still), 0);
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), before));
    ASSERT_EQ(doc.Commands().RedoGroup(), 0);
    EXPECT_EQ(pagetest::PixelsDiffering(pagetest::DrawPage(doc), changed), 0);
    EXPECT_TRUE(pagetest::SameBytes(pagetest::PageBytes(doc), after));
    applied();
  }

  const std::filesystem::path library = PENNET_SAMPLE_LIBRARY;
  page::SObj* person = nullptr;
  double onBody = 0;
};

// The pad's middle is the camera straight in front: there the person shows
// its face, so that a smile changes the picture; turned half round, the
// head hides it. Each of the three styles stands so.
TEST_F(LibraryPersonDrop, APlacedPersonShowsItsFaceAtThePadsMiddle) {
  const std::vector<standardfigure::StandardMorph> morphs = standardfigure::StandardExpressionMorphs();
  const auto smile = std::find_if(morphs.begin(), morphs.end(), [](const auto& m) { return m.name == "smile"; });
  ASSERT_NE(smile, morphs.end());
  for (const char* style : {"r", "s", "t"}) {
    SCOPED_TRACE(style);
    int result = 0;
    std::unique_ptr<page::SObj> object = page::SDoc::MakeFigureObjectFromFile(
        (library / (std::string("Human/基本人物/標準人物") + style + ".z4h")).string(), {250, 250}, result, false);
    ASSERT_EQ(result, 0);
    ASSERT_NE(object, nullptr);
    page::PropSCVal place;
    place.TakeFromObject(*object);
    const double scale = 480 / place.height;
    place.width *= scale, place.height *= scale;
    object->ApplyPropSC(place, false);
    page::SObj& placed = *object;
    page::SDoc page{20};
    page.SetPageSize(500, 500);
    page.AddObject(std::move(object), -1, -1);
    facade::KxLibV& look = pagetest::ViewOf(placed);
    engine::MDocObj& scene = *pagetest::Figure3DOf(placed).GetScene()->GetScene();
    const struct {
      const char* where;
      double yaw;
      bool faceShows;
    } cases[] = {{"the pad's middle", 0, true}, {"turned half round", M_PI, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.where);
      look.View().SetAngles(c.yaw, 0, 0);
      look.SetImageValid(false, true);
      const platform::Image still = pagetest::DrawPage(page);
      ASSERT_TRUE(standardfigure::SetStandardMorphWeight(scene, *smile, 1));
      look.SetImageValid(false, true);
      const platform::Image smiling = pagetest::DrawPage(page);
      if (std::string(style) == "s")
        pagetest::Keep(smiling, std::string("library-person-smiling-") + (c.faceShows ? "front" : "back"));
      ASSERT_TRUE(standardfigure::SetStandardMorphWeight(scene, *smile, 0));
      const int changed = pagetest::PixelsDiffering(still, smiling);
      if (c.faceShows)
        EXPECT_GT(changed, 20) << "the face shows";
      else
        EXPECT_EQ(changed, 0) << "the back of the head hides the mouth";
    }
  }
}

// The person stands turned round by its placement; a bone taken with the
// pose tool on one side of the picture poses the limb drawn there, not the
// one its mirror image would put there.
TEST_F(LibraryPersonDrop, APoseDragOnThePlacedPersonMovesTheLimbUnderThePointer) {
  std::vector<platform::POINT> points;
  std::vector<int> kinds;
  pagetest::ViewOf(*person).GetOutlineLines(points, kinds);
  ASSERT_FALSE(points.empty());
  // The arms' lowest bones: the bone middles furthest left and right.
  page::SPoint left(1e9, 0), right(-1e9, 0);
  for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
    if (kinds[i / 2] != 0) continue;
    const page::SPoint middle((points[i].x + points[i + 1].x) / 2.0, (points[i].y + points[i + 1].y) / 2.0);
    if (middle.x < left.x) left = middle;
    if (middle.x > right.x) right = middle;
  }
  const double centre = (left.x + right.x) / 2;
  const struct {
    const char* side;
    page::SPoint at;
    double dx, dy;
  } cases[] = {{"left", left, -40, -40}, {"right", right, 40, -60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    const platform::Image still = pagetest::DrawPage(doc);
    ASSERT_TRUE(pagetest::PoseABone(*person, c.at, c.dx, c.dy));
    const platform::Image posed = pagetest::DrawPage(doc);
    pagetest::Keep(posed, std::string("library-person-posed-") + c.side);
    // Where the picture changed, across the page.
    int changed = 0;
    double sumX = 0;
    for (int y = 0; y < posed.Height(); ++y)
      for (int x = 0; x < posed.Width(); ++x)
        if (posed.GetBgra(x, y) != still.GetBgra(x, y)) ++changed, sumX += x;
    ASSERT_GT(changed, 20);
    // The figure's view and the page share the middle: the person stands there.
    const double across = sumX / changed - posed.Width() / 2.0;
    const double expected = c.at.x - centre;
    EXPECT_GT(across * expected, 0) << "the changes lie on the dragged side";
  }
}

// Expressions and hand shapes of the library dropped onto a person set its
// face or its hands and leave the rest (the other morphs, the pose) alone.
TEST_F(LibraryPersonDrop, ExpressionsAndHandShapesApplyThroughThePageAndUndo) {
  using namespace standardfigure;
  const double neutral = MorphWeight(*person, kFaceMorphPath, "smile");
  ASSERT_EQ(neutral, 0) << "the library's persons carry the face's targets at rest";
  const std::vector<double> rest = {MorphWeight(*person, kHandMorphPathR, "fist"),
                                    MorphWeight(*person, kHandMorphPathL, "fist")};
  DropUndoRedo("Pose/表情/笑顔.z4e", "expression-smile", [&] {
    EXPECT_EQ(MorphWeight(*person, kFaceMorphPath, "smile"), 1);
    EXPECT_EQ(MorphWeight(*person, kFaceMorphPath, "anger"), 0);
    EXPECT_EQ(MorphWeight(*person, kHandMorphPathR, "fist"), rest[0]) << "the hands untouched";
  });
  DropUndoRedo("Pose/手/握りこぶし.z4e", "hands-fist", [&] {
    EXPECT_EQ(MorphWeight(*person, kHandMorphPathR, "fist"), 1);
    EXPECT_EQ(MorphWeight(*person, kHandMorphPathL, "fist"), 1);
    EXPECT_EQ(MorphWeight(*person, kFaceMorphPath, "smile"), 1) << "the smile stays";
  });
  // An expression replaces the one before: the neutral face clears the smile.
  DropUndoRedo("Pose/表情/普通の顔.z4e", "expression-neutral", [&] {
    EXPECT_EQ(MorphWeight(*person, kFaceMorphPath, "smile"), 0);
    EXPECT_EQ(MorphWeight(*person, kHandMorphPathR, "fist"), 1);
  });
}

// Where the held item lies against the person's two hands: the distance
// from the middle of its vertices to the holding hand's joint, and to the
// resting hand's (the figure's coordinates, posed). Negative when the
// scene holds no item.
std::pair<double, double> ItemToHands(page::SObj& object) {
  engine::MDocObj& scene = *pagetest::Figure3DOf(object).GetScene()->GetScene();
  for (int i = 0; i < scene.GetChildCount(); ++i) {
    engine::MObject* child = scene.ChildAt(i);
    if (child->GetType() != engine::kObjectGroup) continue;
    auto& group = *static_cast<engine::MGroupObj*>(child);
    engine::MBoneObj* figure = standardfigure::FigureOf(group);
    if (figure == nullptr) continue;
    engine::PointRecord sum{0, 0, 0};
    int count = 0;
    for (int k = 0; k < group.GetChildCount(); ++k) {
      engine::MObject* part = group.ChildAt(k);
      if (part->IsBoneObject()) continue;
      auto* mesh = static_cast<engine::MMeshObj*>(part);
      bool item = false;
      for (engine::MMorph* morph : mesh->morphs) item |= std::string(morph->name).find("/tamarik/tool/") != std::string::npos;
      if (!item) continue;
      for (engine::MVertex* v : mesh->vertices) sum = {sum.x + v->position.x, sum.y + v->position.y, sum.z + v->position.z}, ++count;
    }
    if (count == 0) return {-1, -1};
    const engine::PointRecord middle{sum.x / count, sum.y / count, sum.z / count};
    const auto to = [&](int joint) {
      const engine::PointRecord p = figure->GetVertexByIndex(joint)->position;
      return std::hypot(p.x - middle.x, p.y - middle.y, p.z - middle.z);
    };
    return {to(standardfigure::kHoldingHand), to(standardfigure::kHandR)};
  }
  return {-1, -1};
}

// An item dropped onto a person lands in the hand that holds items (the
// figure's own right hand) and brings its hands: the sword its own, the bag
// and the cup the library's default hands, that hand gripping and the other
// resting, each in the one undoable step of the drop.
TEST_F(LibraryPersonDrop, AnItemLandsInTheHoldingHandAndBringsItsOwnOrTheLibrarysDefaultHands) {
  using namespace standardfigure;
  ASSERT_TRUE(std::filesystem::is_regular_file(library / "DefaultHands.z4n"));
  ASSERT_FALSE(std::filesystem::exists(library / "Human/持ち物/鞄.z4n"));
  static_assert(kHoldingHand == kHandL && std::string_view(kHoldingHandMorphPath) == kHandMorphPathL,
                "facing +z, the figure's right hand is the -x one");
  const struct {
    const char* item;
    const char* look;
    const char* holdingHand;
  } cases[] = {{"Human/持ち物/鞄.z4i", "item-bag-default-hands", "grip"},
               {"Human/持ち物/剣.z4i", "item-sword-own-hands", "grip"},
               {"Human/持ち物/カップ.z4i", "item-cup-default-hands", "grip"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    DropUndoRedo(c.item, c.look, [&] {
      EXPECT_EQ(MorphWeight(*person, kHoldingHandMorphPath, c.holdingHand), 1);
      EXPECT_EQ(MorphWeight(*person, kRestingHandMorphPath, "relaxed"), 1);
      const auto [holding, resting] = ItemToHands(*person);
      ASSERT_GE(holding, 0) << "the item is held";
      EXPECT_LT(holding, 0.4) << "at the holding hand";
      EXPECT_GT(resting, holding + 0.5) << "not at the other hand";
    });
  }
}

// The person facing the camera holds the sword so that it shows its
// length on the page, about half the person's height, rather than
// pointing it at the camera, where it reads as a knife.
TEST_F(LibraryPersonDrop, TheSwordHeldFacingTheCameraShowsItsLength) {
  // The person's own height: the rows drawn on, the page being empty.
  const platform::Image still = pagetest::DrawPage(doc);
  int top = still.Height(), bottom = -1;
  for (int y = 0; y < still.Height(); ++y)
    for (int x = 0; x < still.Width(); ++x)
      if (still.GetBgra(x, y) != still.GetBgra(0, 0)) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_GT(bottom, top);
  ASSERT_EQ(Drag((library / "Human/持ち物/剣.z4i").string(), 250, onBody), 1);
  const double shown = HeldItemSpan(*person);
  EXPECT_GT(shown, 0.4 * (bottom - top)) << "person " << bottom - top << " high";
}

}  // namespace figurelibdroptest
