// Library files on the figures of a shape: a human takes a figure's place,
// pose and animation; composed humans, item files and their hands; saved
// lists applied again; figures put back from the copy saved before.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "StandardAnimations.h"
#include "StandardFigure.h"
#include "engine/core/EngMath.h"
#include "engine/core/MGroupObj.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MVertex.h"

namespace libraryfiletest {

using engine::PointRecord;

class LibraryFileTest : public facadetest::StandardFigureTest {
 protected:
  engine::MBoneObj* BonesAt(int index) {
    auto* group = dynamic_cast<engine::MGroupObj*>(Scene().ChildAt(index));
    return group != nullptr ? standardfigure::FigureOf(*group) : nullptr;
  }
  // No joints when the object is no figure, which no pose equals.
  std::vector<PointRecord> Joints(int index) {
    engine::MBoneObj* bones = BonesAt(index);
    return bones != nullptr ? facadetest::JointsOf(*bones) : std::vector<PointRecord>{};
  }
  static double Farthest(const std::vector<PointRecord>& a, const std::vector<PointRecord>& b) {
    return a.empty() ? 1e9 : facadetest::Farthest(a, b);
  }
  platform::Image Render() {
    const platform::Image* image = figure_->GetView().GetImage(false);
    EXPECT_NE(image, nullptr);
    return image != nullptr ? *image : platform::Image();
  }
  // The standard figure in one colour, saved as a library file.
  std::string HumanFile(const std::string& name, engine::PointRecord colour) {
    auto human = facadetest::StandardFigure(60, 80);
    engine::PtrArray meshes;
    human->GetScene()->CollectMeshes(human->GetScene(), meshes);
    for (int i = 0; i < meshes.count; ++i)
      for (engine::MShader* shader : static_cast<engine::MMeshObj*>(meshes[i])->shaders)
        shader->diffuseColor = colour;
    const std::string path = Path(name);
    EXPECT_EQ(human->SaveWithOptions(path, 0, nullptr, {}), facade::kFacadeOk);
    return path;
  }
  // The standard animation as an animation file (a hands file is one).
  std::string AnimationFile(const std::string& animation, const std::string& name) {
    return facadetest::WriteStandardAnimation(animation, Path(name));
  }
  // A second standard figure beside the first: objects 1 and 2.
  void AddSecondFigure() {
    auto other = facadetest::StandardFigure(60, 80);
    ASSERT_EQ(other->SaveWithOptions(Path("second.z4t"), 0, nullptr, {}), facade::kFacadeOk);
    ASSERT_EQ(figure_->MergeFile(Path("second.z4t")), facade::kFacadeOk);
    Scene().SelectOnlyChild(2);
    figure_->MoveSelection(1.0, 0, 0);
    Scene().SelectAll(false);
    ASSERT_TRUE(figure_->IsFigureIndex(2));
  }
  bool AnythingSelected() { return Scene().HasSelectedObject(); }
  // A morph of the path, with one target, on a body mesh of the figure at
  // the index; committed.
  static void AddMorph(facade::KxLibR& shape, int index, const char* path) {
    engine::MDocObj& scene = *shape.GetScene();
    auto* group = dynamic_cast<engine::MGroupObj*>(scene.ChildAt(index));
    ASSERT_NE(group, nullptr);
    engine::MMeshObj* body = nullptr;
    for (int i = 0; i < group->GetChildCount() && body == nullptr; ++i)
      if (!group->ChildAt(i)->IsBoneObject()) body = engine::AsMesh(group->ChildAt(i));
    ASSERT_NE(body, nullptr);
    scene.SelectAll(false);
    body->GetVertexList().First()->flags |= engine::kVertexSelected;
    body->InvalidateSelectionCache();
    scene.CreateMorph(path, false);
    scene.CaptureMorphTarget(path, "shape", 0, 0, 0, "", false);
    ASSERT_EQ(engine::EngContext().failState, engine::kEngFailNone) << engine::EngContext().failReason;
    scene.EndEdit(0);
    scene.SelectAll(false);
  }
};

// A person applied to a walking figure that was moved aside: the new person
// stands in its place, in its pose, with its animation, and the path is
// remembered for the side file. Putting the saved copy back gives the same
// picture and pose as before.
TEST_F(LibraryFileTest, AHumanTakesTheFiguresPlacePoseAndAnimationAndTheCopyPutsItBack) {
  facade::KxLibAnimArray none;
  ASSERT_EQ(figure_->ApplyAnimFile(AnimationFile("walk", "walk.z4e"), 1, none, true), facade::kFacadeOk);
  Scene().SelectOnlyChild(1);
  figure_->MoveSelection(0.1, 0, 0);
  Scene().SelectAll(false);
  ASSERT_EQ(figure_->SetFrame(6), facade::kFacadeOk);
  const std::vector<PointRecord> walking = Joints(1);
  const int frames = Scene().GetFrameCount(true);
  const platform::Image before = Render();
  facadetest::SavePicture(before, "library_human_before");

  const std::string red = HumanFile("red.z4h", {0.86, 0.16, 0.16});
  std::string saved;
  ASSERT_EQ(figure_->ApplyLibraryFile(red, 1, saved, true), facade::kFacadeOk);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(facadetest::ObjectCount(*figure_), 1) << "the old figure went";
  ASSERT_TRUE(figure_->IsFigureIndex(1));
  EXPECT_FALSE(AnythingSelected());
  EXPECT_EQ(Scene().GetFrameCount(true), frames) << "the animation stays";
  ASSERT_EQ(figure_->SetFrame(6), facade::kFacadeOk);
  EXPECT_LT(Farthest(Joints(1), walking), 1e-6) << "same pose at the same frame, in the same place";
  ASSERT_GE(figure_->GetMergedLibraryPaths().size(), 2u);
  EXPECT_EQ(figure_->GetMergedLibraryPaths()[1], red);
  EXPECT_FALSE(figure_->IsTempHumanApplied());
  const platform::Image applied = Render();
  facadetest::SavePicture(applied, "library_human_applied");
  // The same outline, another colour.
  int redPixels = 0, shapeChanged = 0;
  for (int y = 0; y < applied.Height(); ++y)
    for (int x = 0; x < applied.Width(); ++x) {
      const platform::Bgra p = applied.GetBgra(x, y);
      redPixels += p.r > 2 * p.g + 20 && p.r > 2 * p.b + 20 ? 1 : 0;
      shapeChanged += (p.a == 0) != (before.GetBgra(x, y).a == 0) ? 1 : 0;
    }
  EXPECT_GT(redPixels, 300);
  EXPECT_LT(shapeChanged, 5);

  ASSERT_EQ(figure_->ReplaceWithFile(saved, 1), 1);
  EXPECT_EQ(facadetest::ObjectCount(*figure_), 1);
  EXPECT_FALSE(AnythingSelected());
  ASSERT_EQ(figure_->SetFrame(6), facade::kFacadeOk);
  EXPECT_LT(Farthest(Joints(1), walking), 1e-6);
  const platform::Image back = Render();
  facadetest::SavePicture(back, "library_human_put_back");
  EXPECT_EQ(facadetest::PixelsDiffering(back, before), 0);
  std::remove(saved.c_str());
}

// Which path a file takes and what is remembered, by its name.
TEST_F(LibraryFileTest, TheNameDecidesHumanOrItemAndWhatIsRemembered) {
  const std::string blue = HumanFile("blue.z4h", {0.2, 0.3, 0.9});
  struct Case {
    const char* what;
    std::string name;
    bool remembered, temporary;
  };
  const Case cases[] = {
      {"a person", "person.z4h", true, false},
      {"mixed case is no item", "thing.Z4i", true, false},
      {"a composed person", "tamarik_tmp_human_01.z4h", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    figure_ = facadetest::StandardFigure(120, 160);
    const std::string path = Path(c.name);
    facadetest::WriteBytes(path, facadetest::FileBytes(blue));
    std::string saved = "stale";
    ASSERT_EQ(figure_->ApplyLibraryFile(path, 1, saved, false), facade::kFacadeOk);
    EXPECT_TRUE(saved.empty()) << "no copy asked for";
    EXPECT_EQ(facadetest::ObjectCount(*figure_), 1) << "replaced, not added";
    const auto& paths = figure_->GetMergedLibraryPaths();
    EXPECT_EQ(paths.size() >= 2 && paths[1] == path, c.remembered);
    EXPECT_EQ(figure_->IsTempHumanApplied(), c.temporary);
  }
}

// Index -1 reaches every figure; a saved list applies entry i to object i
// only; objects that are not figures, missing files and damaged lists are
// refused, and nothing is left selected.
TEST_F(LibraryFileTest, EveryFigureOrOnlyTheListedOneAndRefusals) {
  AddSecondFigure();
  const std::string green = HumanFile("green.z4h", {0.2, 0.8, 0.2});
  std::string saved;
  ASSERT_EQ(figure_->ApplyLibraryFile(green, -1, saved, false), facade::kFacadeOk);
  EXPECT_EQ(facadetest::ObjectCount(*figure_), 2);
  ASSERT_GE(figure_->GetMergedLibraryPaths().size(), 3u);
  EXPECT_EQ(figure_->GetMergedLibraryPaths()[1], green);
  EXPECT_EQ(figure_->GetMergedLibraryPaths()[2], green);

  figure_ = facadetest::StandardFigure(120, 160);
  AddSecondFigure();
  EXPECT_EQ(figure_->ApplyLibraryFiles({"", "", green}), facade::kFacadeOk);
  ASSERT_EQ(figure_->GetMergedLibraryPaths().size(), 3u);
  EXPECT_TRUE(figure_->GetMergedLibraryPaths()[1].empty()) << "entry 1 was empty";
  EXPECT_EQ(figure_->GetMergedLibraryPaths()[2], green);
  EXPECT_EQ(figure_->ApplyLibraryFiles({"", Path("missing.z4h")}), facade::kFacadeLibraryFileFailed);

  struct Refusal {
    const char* what;
    int index;
    std::string path;
  };
  const Refusal refusals[] = {
      {"the floor grid", 0, green},
      {"no such object", 7, green},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    const int count = Scene().GetChildCount();
    std::string out = "stale";
    EXPECT_EQ(figure_->ApplyLibraryFile(r.path, r.index, out, true), facade::kFacadeFailed);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(Scene().GetChildCount(), count);
    EXPECT_FALSE(AnythingSelected());
    EXPECT_EQ(figure_->ReplaceWithFile(r.path, r.index), facade::kFacadeFailed);
    EXPECT_EQ(Scene().GetChildCount(), count);
  }
  EXPECT_EQ(FailState(), 0);
}

// The bytes this process has read so far, all threads together.
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// A person applied to every figure at once is read from its file once, and
// the figures end as when the person is applied to each by itself: copies
// of the read objects serve the first figure as the objects themselves
// serve the last, the paths they hold renamed alike.
TEST_F(LibraryFileTest, EveryFigureTakesThePersonFromOneReadingOfItsFile) {
  // The person and the first figure hold a morph of one path: the person's
  // is renamed on the first merge, while that figure is there, and not on
  // the second.
  constexpr const char* kBrow = "/tamarik/prop/brow";
  const std::string green = Path("green.z4h");
  {
    auto human = facadetest::StandardFigure(60, 80);
    AddMorph(*human, 1, kBrow);
    ASSERT_EQ(human->SaveWithOptions(green, 0, nullptr, {}), facade::kFacadeOk);
  }
  const auto twoFigures = [&] {
    figure_ = facadetest::StandardFigure(120, 160);
    AddSecondFigure();
    AddMorph(*figure_, 1, kBrow);
  };
  const long long size = static_cast<long long>(std::filesystem::file_size(green));
  std::string saved;
  const long long atStart = BytesReadSoFar();
  ASSERT_GE(atStart, 0) << "the system tells no bytes read";
  ASSERT_EQ(figure_->ApplyLibraryFile(green, 1, saved, false), facade::kFacadeOk);
  const long long forOne = BytesReadSoFar() - atStart;
  ASSERT_GE(forOne, size) << "one figure reads the file";

  twoFigures();
  ASSERT_EQ(figure_->ApplyLibraryFile(green, 1, saved, false), facade::kFacadeOk);
  ASSERT_EQ(figure_->ApplyLibraryFile(green, 2, saved, false), facade::kFacadeOk);
  const std::string eachByItself = facadetest::SceneBytes(Scene(), Path("each.bin"));
  EXPECT_NE(Scene().GetMorphIndex("/tamarik/prop/brow1000"), -2);
  EXPECT_NE(Scene().GetMorphIndex(kBrow), -2);

  twoFigures();
  const long long before = BytesReadSoFar();
  ASSERT_EQ(figure_->ApplyLibraryFile(green, -1, saved, false), facade::kFacadeOk);
  const long long forBoth = BytesReadSoFar() - before;
  EXPECT_LT(forBoth, forOne + size / 2) << "the file is read once for both figures";
  EXPECT_TRUE(facadetest::SceneBytes(Scene(), Path("both.bin")) == eachByItself);
  const auto& paths = figure_->GetMergedLibraryPaths();
  ASSERT_GE(paths.size(), 3u);
  EXPECT_EQ(paths[1], green);
  EXPECT_EQ(paths[2], green);
  EXPECT_EQ(FailState(), 0);
}

// A person or item file that cannot be read is refused before anything
// changes: the figure keeps its animation (applying a person otherwise
// starts by taking it apart), no copy is left to put back, the scene's
// bytes are as before, and the answer says the file could not be read.
TEST_F(LibraryFileTest, AFileThatCannotBeReadIsRefusedWithNothingChanged) {
  const std::string green = facadetest::FileBytes(HumanFile("green.z4h", {0.2, 0.8, 0.2}));
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"a person that is not there", Path("missing.z4h")},
      {"a person cut short", Path("cut.z4h")},
      {"an item cut short", Path("cut.z4i")},
  };
  facadetest::WriteBytes(cases[1].path, green.substr(0, green.size() / 2));
  facadetest::WriteBytes(cases[2].path, green.substr(0, green.size() / 3));
  // Picking the figures, the first step of every apply, leaves a mark in
  // the figure's record: picked once first, the bytes show what the apply
  // itself did.
  engine::PtrArray picked;
  ASSERT_EQ(figure_->CollectFigureObjects(1, picked), 1);
  Scene().SelectAll(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = facadetest::SceneBytes(Scene(), Path("before.bin"));
    std::string out = "stale";
    EXPECT_EQ(figure_->ApplyLibraryFile(c.path, 1, out, true), facade::kFacadeCannotRead);
    EXPECT_TRUE(out.empty()) << "no copy to put back";
    EXPECT_TRUE(facadetest::SceneBytes(Scene(), Path("after.bin")) == before);
    EXPECT_FALSE(AnythingSelected());
    EXPECT_EQ(FailState(), 0);
  }
}

// An item is attached to the figure it is dropped on (the figure keeps one
// top-level object and gains the item's meshes) and gets the hands beside
// it, else the library's default hands; with neither it is attached all
// the same.
TEST_F(LibraryFileTest, AnItemIsAttachedAndGetsItsOwnOrTheDefaultHands) {
  const std::string item = HumanFile("sword.z4i", {0.7, 0.7, 0.2});
  const std::string hands = AnimationFile("wave", "hands.z4e");
  struct Case {
    const char* what;
    bool ownHands, defaultHands;
  };
  const Case cases[] = {
      {"no hands anywhere", false, false},
      {"hands beside the item", true, false},
      {"the library's default hands", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(Path("sword.z4n").c_str());
    std::remove(Path("DefaultHands.z4n").c_str());
    if (c.ownHands) facadetest::WriteBytes(Path("sword.z4n"), facadetest::FileBytes(hands));
    if (c.defaultHands) facadetest::WriteBytes(Path("DefaultHands.z4n"), facadetest::FileBytes(hands));
    figure_ = facadetest::StandardFigure(120, 160);
    figure_->SetLibraryFolder(folder_);
    engine::PtrArray meshes;
    Scene().CollectMeshes(&Scene(), meshes);
    const int meshesBefore = meshes.count;
    const std::vector<PointRecord> still = Joints(1);
    std::string saved;
    ASSERT_EQ(figure_->ApplyLibraryFile(item, 1, saved, false), facade::kFacadeOk);
    EXPECT_EQ(facadetest::ObjectCount(*figure_), 1);
    ASSERT_TRUE(figure_->IsFigureIndex(1));
    meshes.count = 0;
    Scene().CollectMeshes(&Scene(), meshes);
    EXPECT_GT(meshes.count, meshesBefore) << "the item's meshes came with it";
    EXPECT_EQ(Farthest(Joints(1), still) > 1e-3, c.ownHands || c.defaultHands) << "hands pose the figure";
    EXPECT_TRUE(figure_->GetMergedLibraryPaths().size() < 2 || figure_->GetMergedLibraryPaths()[1].empty())
        << "items are not listed";
    EXPECT_FALSE(AnythingSelected());
    if (c.ownHands) facadetest::SavePicture(Render(), "library_item_with_hands");
  }
}

}  // namespace libraryfiletest
