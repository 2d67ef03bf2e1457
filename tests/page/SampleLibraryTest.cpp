// The sample material library the build makes: every page file opens with
// the page reader, every figure, prop and scenery file with the figure
// facade, every pose and animation file applies to the standard figure,
// the basic persons follow the person style, every material has the
// thumbnail the library lists show, the index files name existing files,
// and the search finds the materials by their Japanese keywords. The
// thumbnails and the posed figures are written as PNG files beside the test
// for looking at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "StandardFigure.h"
#include "engine/core/QFile.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MMorph.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibEngine.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "imaging/archive/SArchiver.h"
#include "page/library/LibraryFiles.h"
#include "page/library/LibrarySearch.h"
#include "page/model/PageFile.h"
#include "page/model/PnGlobal.h"
#include "page/model/SDoc.h"
#include "page/tracks/STrackFactory.h"
#include "page/tracks/STrackLibDrop.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"
#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/pictures/ImageCodec.h"
#include "support/LookPictures.h"
#include "support/TempDir.h"

namespace samplelibrarytest {

namespace fs = std::filesystem;
using namespace page::library;

const std::string kLibrary = PENNET_SAMPLE_LIBRARY;

std::vector<fs::path> Materials() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kLibrary)) {
    if (!entry.is_regular_file()) continue;
    const std::string kind = UpperExtension(entry.path().string());
    for (std::string_view known : kKindList)
      if (kind == known) files.push_back(entry.path());
  }
  return files;
}

std::vector<fs::path> MaterialsOfKind(std::string_view kind) {
  std::vector<fs::path> files;
  for (const fs::path& file : Materials())
    if (UpperExtension(file.string()) == kind) files.push_back(file);
  return files;
}

// The bounds a hostile package is held to never touch the program's own:
// every member of every package of the sample library opens and extracts
// under the general bound, each far within the ratio to its stored size.
TEST(SampleLibrary, EveryPackageMemberExtractsWithinItsBounds) {
  int members = 0;
  for (const fs::path& file : Materials()) {
    imaging::ArcPackage package;
    if (package.Open(file.string()) != imaging::kArcOk) continue;  // a plain scene file
    for (const imaging::PackageEntry& entry : package.Entries()) {
      SCOPED_TRACE(file.string() + ": " + entry.name);
      std::string bytes;
      const std::int64_t read = package.ExtractToBytes(entry, bytes);
      ASSERT_GE(read, 0);
      EXPECT_LE(read, std::max<std::int64_t>(imaging::kArcSmallMemberAllowance,
                                             std::int64_t{entry.size} * imaging::kArcDeflateRatioLimit / 4));
      ++members;
    }
  }
  EXPECT_GT(members, 100);
}

// The engine started as the program starts it, for the figure files.
class SampleFigures : public ::testing::Test {
 protected:
  void SetUp() override { facade::KxLibInitEngine(); }
  void TearDown() override { facade::KxLibExitEngine(); }
};

// Every joint of the scene's first figure, in the scene's space.
std::vector<engine::PointRecord> Joints(facade::KxLibR& figure) {
  std::vector<engine::PointRecord> joints;
  engine::MDocObj& scene = *figure.GetScene();
  for (int i = 0; i < scene.GetChildCount(); ++i) {
    engine::MBoneObj* bones = engine::FindBoneObj(scene.ChildAt(i));
    if (bones == nullptr) continue;
    for (int j = 0;; ++j) {
      engine::MVertex* joint = bones->GetVertexByIndex(j);
      if (joint == nullptr) break;
      joints.push_back(joint->position);
    }
    break;
  }
  return joints;
}

double LargestMove(const std::vector<engine::PointRecord>& a, const std::vector<engine::PointRecord>& b) {
  double largest = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    largest = std::max({largest, std::abs(a[i].x - b[i].x), std::abs(a[i].y - b[i].y), std::abs(a[i].z - b[i].z)});
  return largest;
}

void SaveForLooking(const platform::Image* picture, const std::string& name) {
  if (picture != nullptr) {
    EXPECT_TRUE(testsupport::SaveLookPicture(*picture, "sample-library", name)) << name;
  }
}

const std::string kPersons = kLibrary + "/Human/基本人物";

TEST(SampleLibrary, EveryMaterialOpensAndHasItsThumbnail) {
  const std::vector<fs::path> files = Materials();
  ASSERT_GE(files.size(), 10u);
  int pages = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    if (UpperExtension(file.string()) == "Z4G") {
      page::SDoc doc;
      EXPECT_EQ(page::LoadSDoc(doc, file.string()), 0);
      EXPECT_GT(doc.GetObjectCount(), 0);
      ++pages;
    }
    platform::Image thumbnail;
    std::string text1, text2;
    ASSERT_EQ(imaging::ArcLoadFileThumbnail(file.string(), platform::ExtensionOf(file.string()), text1, text2,
                                            thumbnail, 70),
              0);
    EXPECT_GT(thumbnail.Width(), 0);
    EXPECT_LE(thumbnail.Width(), 70);
    EXPECT_TRUE(testsupport::SaveLookPicture(thumbnail, "sample-library", file.stem().string()));
  }
  EXPECT_GE(pages, 7);
}

// Each panel layout dropped in the middle of a new page (500 x 500) through
// the library's drop lies on it whole: every frame inside the page with a
// comic page's margin (at least 5 % of the page) on each side, no two
// frames overlapping, and together they fill most of the page's height.
TEST(SampleLibrary, EachPanelLayoutDroppedOnANewPageLiesInsideItsMargins) {
  pagetest::ScopedDropHooks hooks;
  std::vector<fs::path> layouts;
  for (const auto& entry : fs::directory_iterator(fs::path(kLibrary) / "Object" / "コマ割り"))
    if (UpperExtension(entry.path().string()) == "Z4G") layouts.push_back(entry.path());
  ASSERT_EQ(layouts.size(), 3u);
  for (const fs::path& layout : layouts) {
    SCOPED_TRACE(layout.filename().string());
    page::SDoc doc(5);
    page::SView view;
    const page::SPoint centre{doc.GetPageWidth() / 2.0, doc.GetPageHeight() / 2.0};
    ASSERT_EQ(doc.GetPageWidth(), 500);
    ASSERT_EQ(doc.GetPageHeight(), 500);
    const page::SPoint at = view.ScreenToPage({250, 250});
    ASSERT_EQ(at.x, centre.x);
    ASSERT_EQ(at.y, centre.y);
    page::PnGlobal::Get().pendingLibPath = layout.string();
    page::STrackLibDropObj drop(page::kToolLibDrag);
    drop.Init(&doc, &view, {0, 0, 600, 600});
    ASSERT_EQ(drop.OnButtonDown(0, 0, 0), 0);
    ASSERT_EQ(drop.OnButtonUp(0, 250, 250), 1);
    EXPECT_TRUE(hooks.messages.empty());

    struct Box {
      double left, top, right, bottom;
    };
    std::vector<Box> frames;
    for (int i = 0; i < doc.GetObjectCount(); ++i) {
      const page::SObj& object = *doc.GetObject(i);
      if (!object.IsFrame()) continue;
      const page::PropSCVal& p = object.placement;
      EXPECT_EQ(p.angle, 0.0);
      frames.push_back({p.x - p.width / 2, p.y - p.height / 2, p.x + p.width / 2, p.y + p.height / 2});
    }
    ASSERT_GE(frames.size(), 2u);
    const double margin = 0.05 * 500;
    double top = 500, bottom = 0;
    for (const Box& f : frames) {
      EXPECT_GE(f.left, margin);
      EXPECT_GE(f.top, margin);
      EXPECT_LE(f.right, 500 - margin);
      EXPECT_LE(f.bottom, 500 - margin);
      top = std::min(top, f.top);
      bottom = std::max(bottom, f.bottom);
    }
    EXPECT_GE(bottom - top, 0.8 * 500);
    for (std::size_t a = 0; a < frames.size(); ++a)
      for (std::size_t b = a + 1; b < frames.size(); ++b)
        EXPECT_TRUE(frames[a].right <= frames[b].left || frames[b].right <= frames[a].left ||
                    frames[a].bottom <= frames[b].top || frames[b].bottom <= frames[a].top)
            << "frames " << a << " and " << b << " overlap";
  }
}

TEST(SampleLibrary, IndexFilesNameTheirFolderFiles) {
  int indexes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kLibrary)) {
    if (entry.path().filename() != kIndexFileName) continue;
    ++indexes;
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(entry.path().string(), lines));
    ASSERT_EQ(lines.size() % 2, 0u);
    for (std::size_t i = 1; i < lines.size(); i += 2)
      EXPECT_TRUE(platform::IsRegularFile(platform::JoinPath(entry.path().parent_path().string(), lines[i])))
          << lines[i];
  }
  EXPECT_EQ(indexes, 12);
}

TEST(SampleLibrary, TheSearchFindsBalloonsByTheirKeywords) {
  testsupport::TempDir user;
  std::string date;
  const std::string list = RebuildDataFileList(kLibrary, user.Path(), "sample", date, false);
  ASSERT_FALSE(list.empty());
  const SearchOutcome outcome = RunLibrarySearch(list, kLibrary, user.Path(), "ふきだし", false, {});
  EXPECT_EQ(outcome.count, 4);
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(outcome.resultFile, lines));
  for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("Object\\吹き出し\\")) << line;
  EXPECT_EQ(RunLibrarySearch(list, kLibrary, user.Path(), "コマ　マンガ", false, {}).count, 4);  // the folder, its layouts
}

TEST_F(SampleFigures, EveryFigurePropAndSceneryFileOpensWithTheFacade) {
  const std::vector<fs::path> humans = MaterialsOfKind("Z4H");
  // The person composer's parts (BodyMix) are figures too: their own tests
  // read them.
  std::vector<fs::path> objects;
  for (const fs::path& file : MaterialsOfKind("Z4T"))
    if (file.string().find("/BodyMix/") == std::string::npos) objects.push_back(file);
  // Held items are figures too: the standard skeleton carrying the item.
  const std::vector<fs::path> items = MaterialsOfKind("Z4I");
  EXPECT_EQ(humans.size(), 3u);
  EXPECT_EQ(items.size(), 3u);
  EXPECT_GE(objects.size(), 8u);
  for (const auto& [files, figures] : {std::pair{humans, true}, std::pair{items, true}, std::pair{objects, false}})
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      facade::KxLibR figure;
      figure.SetLibraryFolder(kLibrary);
      ASSERT_EQ(figure.Open(file.string()), facade::kFacadeOk);
      // Besides the floor grid: the figure's group, or the prop's; a scene
      // holds its set and a person standing in it.
      const bool scene = file.string().find("/Object/シーン/") != std::string::npos;
      EXPECT_EQ(figure.GetScene()->GetChildCount(), scene ? 3 : 2);
      EXPECT_EQ(figure.IsFigureIndex(1), figures);
      if (scene) {
        EXPECT_TRUE(figure.IsFigureIndex(2)) << "the scene's person";
      }
      EXPECT_EQ(figure.GetScene()->thumbnailText1.empty(), false);
      const platform::Image* picture = figure.GetView().GetImage(false);
      ASSERT_NE(picture, nullptr);
      SaveForLooking(picture, "open-" + file.stem().string());
    }
}

TEST(SampleLibrary, EachPersonStyleListsItsOwnStandardPerson) {
  page::PnGlobal& global = page::PnGlobal::Get();
  const int saved = global.prefs->mHumanAtm;
  const LibraryContext context{kLibrary, {}, {}};
  const struct {
    int style;
    const char* title;
  } cases[] = {{0, "標準人物r"}, {1, "標準人物s"}, {2, "標準人物t"}};
  for (const auto& c : cases) {
    global.prefs->mHumanAtm = c.style;
    const std::vector<ListItem> items = ListFolderItems(context, global, kPersons);
    ASSERT_EQ(items.size(), 1u) << c.style;
    EXPECT_EQ(items[0].title, c.title);
  }
  global.prefs->mHumanAtm = saved;
  // The styles are told apart by their colours.
  platform::Image real, manga;
  std::string text1, text2;
  ASSERT_EQ(imaging::ArcLoadFileThumbnail(kPersons + "/標準人物r.z4h", "z4h", text1, text2, real, 70), 0);
  ASSERT_EQ(imaging::ArcLoadFileThumbnail(kPersons + "/標準人物t.z4h", "z4h", text1, text2, manga, 70), 0);
  int differing = 0;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 70; ++x) differing += real.GetBgra(x, y).r != manga.GetBgra(x, y).r ? 1 : 0;
  EXPECT_GT(differing, 200);
}

// The pose files of a folder of the library's pose page.
std::vector<fs::path> PoseFilesIn(const std::string& folder) {
  std::vector<fs::path> files;
  for (const fs::path& file : MaterialsOfKind("Z4E"))
    if (file.parent_path() == fs::path(kLibrary) / "Pose" / folder) files.push_back(file);
  return files;
}

// The file read as an animation file, and the illustrated standard person
// opened in the figure for it to be applied to.
void ReadAndOpenPerson(const fs::path& file, facade::KxLibR& figure) {
  facade::KxLibAnim holder;
  EXPECT_EQ(holder.LoadAnimFile(file.string()), 0);
  figure.SetLibraryFolder(kLibrary);
  ASSERT_EQ(figure.Open(kPersons + "/標準人物s.z4h"), facade::kFacadeOk);
}

// The person's scene record as a scene file holds it.
std::string SceneBytes(facade::KxLibR& figure, const std::string& path) {
  {
    engine::QFile file(path, platform::File::Mode::kCreateWrite);
    figure.GetScene()->WriteTo(file);
    file.FlushAndClose();
  }
  return testsupport::ReadText(path);
}

// Each pose and animation poses the person; undoing it gives the scene's
// bytes and picture back (the person's face and hand shapes, reapplied by
// the frame shown, reshape its skin and shading, which must come back too).
TEST_F(SampleFigures, EveryPoseAndAnimationFileReadsAndPosesTheStandardPerson) {
  std::vector<fs::path> poses = PoseFilesIn("基本ポーズ");
  for (const fs::path& file : PoseFilesIn("動き")) poses.push_back(file);
  ASSERT_EQ(poses.size(), 6u);
  const testsupport::TempDir dir;
  const std::string scratch = dir.Path() + "/scene.bin";
  for (const fs::path& file : poses) {
    SCOPED_TRACE(file.string());
    facade::KxLibR figure;
    ASSERT_NO_FATAL_FAILURE(ReadAndOpenPerson(file, figure));
    const std::vector<engine::PointRecord> rest = Joints(figure);
    ASSERT_EQ(rest.size(), 21u);
    const std::string before = SceneBytes(figure, scratch);
    const platform::Image* shown = figure.GetView().GetImage(false);
    ASSERT_NE(shown, nullptr);
    const platform::Image drawn = *shown;
    facade::KxLibAnimArray saved;
    ASSERT_EQ(figure.ApplyAnimFile(file.string(), -1, saved, false), 0);
    EXPECT_EQ(saved.size(), 1u);
    ASSERT_EQ(figure.SetFrame(0), 0);
    // The standing pose lowers the arms by a few degrees; the others move
    // limbs by tens of centimetres.
    EXPECT_GT(LargestMove(rest, Joints(figure)), 0.02);
    SaveForLooking(figure.GetView().GetImage(false), "posed-" + file.stem().string());

    ASSERT_EQ(figure.RestoreAnims(saved), 1);
    EXPECT_TRUE(SceneBytes(figure, scratch) == before) << "the undone scene has its bytes back";
    const platform::Image* undone = figure.GetView().GetImage(false);
    ASSERT_NE(undone, nullptr);
    int differing = 0;
    for (int y = 0; y < drawn.Height(); ++y)
      for (int x = 0; x < drawn.Width(); ++x) differing += undone->GetBgra(x, y) != drawn.GetBgra(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "the undone person draws as before";
  }
}

// The weights of every face and hand target of the figure, in the order of
// the figure's list.
std::vector<double> MorphWeights(facade::KxLibR& figure) {
  std::vector<double> weights;
  for (const standardfigure::StandardMorph& morph : standardfigure::StandardMorphs()) {
    const engine::MMorphTgt* target = figure.GetScene()->FindMorphTarget(morph.path.c_str(), morph.name.c_str());
    weights.push_back(target != nullptr ? target->GetWeight() : -1);
  }
  return weights;
}

// Expressions, hand shapes and the hands items bring: each reads, applies
// to the standard person and changes its face or hands (the neutral face
// only after another expression), never its pose, and only the morphs of
// its kind: an expression the face's, a hand file the hands'.
TEST_F(SampleFigures, EveryExpressionAndHandFileShapesOnlyTheFaceOrTheHands) {
  const std::vector<fs::path> expressions = PoseFilesIn("表情");
  std::vector<fs::path> hands = PoseFilesIn("手");
  EXPECT_EQ(expressions.size(), 8u);
  EXPECT_EQ(hands.size(), 5u);
  hands.push_back(fs::path(kLibrary) / "DefaultHands.z4n");
  hands.push_back(fs::path(kLibrary) / "Human/持ち物/剣.z4n");
  const std::size_t faceTargets = standardfigure::StandardExpressionMorphs().size();
  for (const auto& [files, face] : {std::pair{expressions, true}, std::pair{hands, false}})
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      facade::KxLibR figure;
      ASSERT_NO_FATAL_FAILURE(ReadAndOpenPerson(file, figure));
      // Larger; the person stands facing the camera.
      figure.GetView().SetOutputSize(480, 640, 0, 1.0);
      figure.GetView().SetImageValid(false, true);
      const bool neutral = file.stem() == "普通の顔";
      facade::KxLibAnimArray saved;
      // The neutral face shows on a smiling one.
      if (neutral) {
        ASSERT_EQ(figure.ApplyAnimFile(kLibrary + "/Pose/表情/笑顔.z4e", -1, saved, false), 0);
      }
      const std::vector<engine::PointRecord> joints = Joints(figure);
      const std::vector<double> before = MorphWeights(figure);
      for (double weight : before) ASSERT_GE(weight, 0) << "the library's persons carry every target";
      const platform::Image* shown = figure.GetView().GetImage(false);
      ASSERT_NE(shown, nullptr);
      const platform::Image still = *shown;
      ASSERT_EQ(figure.ApplyAnimFile(file.string(), -1, saved, false), 0);
      EXPECT_LT(LargestMove(joints, Joints(figure)), 1e-9) << "the pose stays";
      const std::vector<double> after = MorphWeights(figure);
      bool changed = false;
      for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_GE(after[i], 0) << "every target is still there";
        if (after[i] == before[i]) continue;
        changed = true;
        EXPECT_EQ(i < faceTargets, face) << "a morph of the other kind changed: " << i;
      }
      EXPECT_TRUE(changed);
      const platform::Image* picture = figure.GetView().GetImage(false);
      ASSERT_NE(picture, nullptr);
      int differing = 0;
      for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x) differing += picture->GetBgra(x, y) != still.GetBgra(x, y) ? 1 : 0;
      EXPECT_GT(differing, 0);
      SaveForLooking(picture, "shaped-" + file.stem().string());
    }
}

// The vertices of the person's body (every mesh of its scene but the
// skeleton) where they stand, in the figure's own coordinates.
std::vector<engine::PointRecord> BodyVertices(facade::KxLibR& figure) {
  engine::MDocObj& scene = *figure.GetScene();
  engine::PtrArray meshes;
  scene.CollectMeshes(&scene, meshes);
  std::vector<engine::PointRecord> points;
  for (int i = 0; i < meshes.count; ++i) {
    auto* mesh = static_cast<engine::MMeshObj*>(meshes[i]);
    if (mesh->IsBoneObject()) continue;
    for (engine::MVertex* vertex : mesh->vertices) points.push_back(vertex->position);
  }
  return points;
}

// Each hand-shape file shapes the hand that holds items (the figure's own
// right hand, on its -x side) as its name says. A shape of both hands
// shapes the other hand alike; a gesture of one hand (pointing, gripping)
// leaves the other hand as it was: its weights, and every vertex on its
// side of the body.
TEST_F(SampleFigures, EachHandShapeSetsTheHoldingHandAndAOneHandedGestureLeavesTheOther) {
  using namespace standardfigure;
  const struct {
    const char* file;
    const char* shape;
    bool bothHands;
  } cases[] = {{"開いた手", "open", true},
               {"力を抜いた手", "relaxed", true},
               {"握りこぶし", "fist", true},
               {"指さし", "point", false},
               {"物を握る手", "grip", false}};
  const std::vector<StandardMorph> targets = StandardHandMorphs();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = fs::path(kLibrary) / "Pose" / "手" / (std::string(c.file) + ".z4e");
    facade::KxLibR figure;
    ASSERT_NO_FATAL_FAILURE(ReadAndOpenPerson(file, figure));
    const auto weight = [&](const StandardMorph& m) {
      const engine::MMorphTgt* target = figure.GetScene()->FindMorphTarget(m.path.c_str(), m.name.c_str());
      return target != nullptr ? target->GetWeight() : -1.0;
    };
    std::vector<double> before;
    for (const StandardMorph& m : targets) before.push_back(weight(m));
    const std::vector<engine::PointRecord> still = BodyVertices(figure);
    facade::KxLibAnimArray saved;
    ASSERT_EQ(figure.ApplyAnimFile(file.string(), -1, saved, false), 0);

    for (std::size_t i = 0; i < targets.size(); ++i) {
      const StandardMorph& m = targets[i];
      SCOPED_TRACE(m.path + m.name);
      const bool holding = m.path == kHoldingHandMorphPath;
      if (holding || c.bothHands)
        EXPECT_EQ(weight(m), m.name == c.shape ? 1.0 : 0.0);
      else
        EXPECT_EQ(weight(m), before[i]) << "the other hand keeps its shape";
    }
    const std::vector<engine::PointRecord> shaped = BodyVertices(figure);
    ASSERT_EQ(shaped.size(), still.size());
    int movedHolding = 0, movedOther = 0;
    for (std::size_t i = 0; i < still.size(); ++i) {
      const double move = std::max({std::abs(shaped[i].x - still[i].x), std::abs(shaped[i].y - still[i].y),
                                    std::abs(shaped[i].z - still[i].z)});
      if (move < 1e-9) continue;
      ++(still[i].x * kHoldingSide > 0 ? movedHolding : movedOther);
    }
    EXPECT_GT(movedHolding, 0) << "the holding hand is shaped";
    if (c.bothHands)
      EXPECT_GT(movedOther, 0) << "both hands are shaped";
    else
      EXPECT_EQ(movedOther, 0) << "nothing on the other side moves";
  }
}

TEST(SampleLibrary, TheSearchFindsFiguresPosesAndPropsByTheirKeywords) {
  testsupport::TempDir user;
  std::string date;
  const std::string list = RebuildDataFileList(kLibrary, user.Path(), "sample", date, false);
  ASSERT_FALSE(list.empty());
  const struct {
    const char* words;
    std::vector<std::string> found;
  } cases[] = {
      // The folder's own name holds the word too.
      {"人物", {"Human\\基本人物", "Human\\基本人物\\標準人物r.z4h", "Human\\基本人物\\標準人物s.z4h", "Human\\基本人物\\標準人物t.z4h"}},
      {"いす", {"Object\\小物\\椅子.z4t"}},
      {"家具", {"Object\\シーン\\部屋.z4t", "Object\\小物\\机.z4t", "Object\\小物\\椅子.z4t"}},
      {"シーン", {"Object\\シーン", "Object\\シーン\\街角.z4t", "Object\\シーン\\部屋.z4t"}},
      {"持ち物", {"Human\\持ち物", "Human\\持ち物\\カップ.z4i", "Human\\持ち物\\剣.z4i", "Human\\持ち物\\鞄.z4i"}},
      {"動き　手", {"Pose\\動き\\手を振る.z4e"}},
      {"ひょうじょう", {"Pose\\表情"}},
      {"笑う", {"Pose\\表情\\大笑い.z4e", "Pose\\表情\\笑顔.z4e"}},
      {"顔　怒る", {"Pose\\表情\\怒り.z4e"}},
      {"グー", {"Pose\\手\\握りこぶし.z4e"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const SearchOutcome outcome = RunLibrarySearch(list, kLibrary, user.Path(), c.words, false, {});
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(outcome.resultFile, lines));
    EXPECT_EQ(lines, c.found);
  }
}

}  // namespace samplelibrarytest
