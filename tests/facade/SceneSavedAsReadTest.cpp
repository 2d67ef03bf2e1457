// Scene packages another copy of the program wrote, built here byte by
// byte, save back as they were read: opened and saved with no edit, drawn
// or not, the scene member's bytes are those of the file. A value the
// program works out when it writes (the view record's depth unit) keeps
// what was read until an edit changes what it is worked out from.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "support/HandBuiltScenes.h"
#include "support/MessageCapture.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MVertex.h"
#include "view/QView.h"
#include "view/ViewTypes.h"

namespace {

using facadetest::FacadeTest;
using facadetest::FileBytes;
using facadetest::FirstDifference;
using facadetest::WriteBytes;
using handbuilt::Stored;

struct Case {
  const char* what;
  handbuilt::Scene scene;
  bool deflated = false;
};

handbuilt::Scene OneMesh(handbuilt::Triangle mesh = {}) {
  handbuilt::Scene s;
  s.objects.push_back(handbuilt::TriangleMesh(mesh));
  return s;
}

std::vector<Case> Cases() {
  static const handbuilt::Texture small{3, 2};
  std::vector<Case> cases;
  cases.push_back({"a mesh in a stored member", OneMesh()});
  cases.push_back({"a mesh in a deflated member", OneMesh(), true});
  {
    handbuilt::Triangle textured;
    textured.texture = &small;
    cases.push_back({"a textured material", OneMesh(textured), true});
  }
  {
    handbuilt::Triangle morphed;
    morphed.morphPath = Stored("/人物/顔/");
    handbuilt::Scene s = OneMesh(morphed);
    s.targets.push_back(handbuilt::MorphTarget(morphed.morphPath, Stored("笑い"), 0.0));
    s.targets.push_back(handbuilt::MorphTarget(morphed.morphPath, Stored("怒り"), 0.0));
    cases.push_back({"morphs and their targets", s, true});
  }
  {
    handbuilt::Scene s;
    handbuilt::Triangle a, b;
    a.layer = 1;
    b.index = 3;
    b.layer = 2;
    b.matrix = handbuilt::Placed(4, 0, -2);
    s.objects = {handbuilt::TriangleMesh(a), handbuilt::TriangleMesh(b)};
    s.layerNames = {Stored("背景"), Stored("人物"), Stored("小物と線画")};
    cases.push_back({"layers with Shift-JIS names", s});
  }
  {
    handbuilt::Triangle moving;
    moving.matrix = handbuilt::Placed(1, 0, 0);
    handbuilt::Scene s = OneMesh(moving);
    s.animations.push_back(
        {{1},
         {handbuilt::ObjectTrack({handbuilt::ObjectKey(0, moving.matrix), handbuilt::ObjectKey(20, handbuilt::Placed(6, 0, 0))})},
         Stored("移動")});
    cases.push_back({"an animated object", s, true});
  }
  {
    handbuilt::Scene s;
    const engine::MatrixRecord standing = handbuilt::Placed(0, 0, 1);
    s.objects.push_back(handbuilt::Figure(2, standing));
    s.animations.push_back(
        {{1},
         {handbuilt::ObjectTrack({handbuilt::ObjectKey(0, standing), handbuilt::ObjectKey(30, handbuilt::Placed(0, 0, 5))})},
         Stored("歩き")});
    cases.push_back({"an animated figure", s, true});
  }
  {
    handbuilt::Scene s = OneMesh();
    s.camera.projection = 1603;
    s.camera.samplingFactor = 2;
    s.camera.depthUnit = 12.5;
    cases.push_back({"a parallel camera, supersampled", s});
  }
  {
    handbuilt::Scene s = OneMesh();
    s.camera.picture = "C:\\Pictures\\" + Stored("下絵") + ".jpg";
    cases.push_back({"a background picture that is not there", s, true});
  }
  return cases;
}

// The bytes from a little before `at` in hexadecimal, for a failure's
// message.
std::string Around(const std::string& bytes, long at) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  const std::size_t from = at > 8 ? static_cast<std::size_t>(at - 8) : 0;
  for (std::size_t i = from; i < bytes.size() && i < from + 24; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    text += std::string{digits[b >> 4], digits[b & 15], ' '};
  }
  return text;
}

int OpaquePixels(const platform::Image& picture) {
  int n = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) n += picture.GetBgra(x, y).a != 0 ? 1 : 0;
  return n;
}

class SceneSavedAsReadTest : public FacadeTest {
 protected:
  // The scene member of a saved package.
  std::string SceneMember(const std::string& package) {
    std::string folder;
    EXPECT_EQ(imaging::ArcUnpackFile(package, folder), imaging::kArcOk);
    const std::string bytes = FileBytes(folder + "/data.Z4T");
    imaging::ArcRemoveFolderFiles(folder);
    return bytes;
  }
  facadetest::OwnTempFolder temp_;
};

// Opened and saved with no edit, a file from another copy gives back its
// scene member byte for byte, whether the figure was drawn in between or
// not, and whether the member was stored or deflated.
TEST_F(SceneSavedAsReadTest, AFileFromAnotherCopySavesBackAsItWasRead) {
  int identical = 0;
  const std::vector<Case> cases = Cases();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stream = handbuilt::SceneStream(c.scene);
    WriteBytes(Path("other.z4t"), handbuilt::Package(stream, c.deflated));
    for (const bool drawn : {false, true}) {
      SCOPED_TRACE(drawn ? "drawn" : "not drawn");
      testsupport::MessageCapture messages;
      auto figure = facadetest::StandardFigure();
      ASSERT_EQ(figure->Open(Path("other.z4t")), facade::kFacadeOk) << engine::EngContext().failText;
      if (drawn) {
        const platform::Image* picture = figure->GetView().GetImage(false);
        ASSERT_NE(picture, nullptr);
        EXPECT_GT(OpaquePixels(*picture), 200) << "the objects are in the picture";
      }
      const int flags = c.deflated ? facade::kSaveCompressed : 0;
      ASSERT_EQ(figure->SaveWithOptions(Path("saved.z4t"), flags, nullptr, {}), facade::kFacadeOk);
      const std::string saved = SceneMember(Path("saved.z4t"));
      const long at = FirstDifference(saved, stream);
      EXPECT_EQ(at, -1) << "sizes " << saved.size() << " and " << stream.size() << "\n saved " << Around(saved, at)
                        << "\n  read " << Around(stream, at);
      identical += at == -1 ? 1 : 0;
    }
  }
  EXPECT_EQ(identical, 2 * static_cast<int>(cases.size()));
}

// The depth unit read stays while nothing it is worked out from changes:
// drawing, or a camera moved away and back, keeps it. An edit of the
// camera's distance, of its projection or of the scene's extent writes the
// unit the scene then gives: the sum of its bounds' extents, plus the
// distance unless the projection is parallel.
TEST_F(SceneSavedAsReadTest, TheDepthUnitReadStaysUntilWhatItIsWorkedOutFromChanges) {
  handbuilt::Scene scene = OneMesh();
  scene.camera.depthUnit = 100.0;
  WriteBytes(Path("other.z4t"), handbuilt::Package(handbuilt::SceneStream(scene), false));
  struct Edit {
    const char* what;
    std::function<void(facade::KxLibR&)> edit;
    bool asRead;
  };
  const auto zoomed = [](facade::KxLibR& f) { f.GetView().SetZoomValue(f.GetView().GetZoomValue() + 20); };
  const std::vector<Edit> edits = {
      {"nothing", [](facade::KxLibR&) {}, true},
      {"a drawing", [](facade::KxLibR& f) { ASSERT_NE(f.GetView().GetImage(false), nullptr); }, true},
      {"the camera moved and back",
       [&](facade::KxLibR& f) {
         const view::CameraState before = f.GetView().GetExactCamera();
         zoomed(f);
         ASSERT_NE(f.GetView().GetImage(false), nullptr);
         f.GetView().SetExactCamera(before);
       },
       true},
      {"the camera's distance", zoomed, false},
      {"a parallel projection", [](facade::KxLibR& f) { ASSERT_EQ(f.GetView().SetProjectionKind(1603), 0); }, false},
      {"a corner moved",
       [](facade::KxLibR& f) {
         auto* mesh = static_cast<engine::MMeshObj*>(f.GetScene()->ChildAt(1));
         for (engine::MVertex* v : mesh->GetVertexList())
           if (v->position.y == 3) v->SetPosition({0, 500, 1});  // far above the floor grid
         mesh->MarkChanged();
       },
       false},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    auto figure = facadetest::StandardFigure();
    ASSERT_EQ(figure->Open(Path("other.z4t")), facade::kFacadeOk);
    ASSERT_NO_FATAL_FAILURE(e.edit(*figure));
    const view::QView& edited = figure->GetView().View();
    engine::BoundsRecord bounds;
    figure->GetScene()->GetLocalBounds(bounds);
    const double extents = (bounds.maxX - bounds.minX) + (bounds.maxY - bounds.minY) + (bounds.maxZ - bounds.minZ);
    const double expected = e.asRead ? 100.0
                            : edited.GetProjectionKind() == view::kProjectionParallel ? extents
                                                                                      : extents + edited.GetDistance();
    ASSERT_EQ(figure->SaveWithOptions(Path("saved.z4t"), 0, nullptr, {}), facade::kFacadeOk);
    facade::KxLibR reopened;
    ASSERT_EQ(reopened.Open(Path("saved.z4t")), facade::kFacadeOk);
    EXPECT_EQ(reopened.GetView().View().GetDepthUnit(), expected);
  }
}

// A file without views keeps the figure's camera, not the depth unit the
// file read before it brought: the same scene, seen by the same camera,
// saves the unit it gives.
TEST_F(SceneSavedAsReadTest, AFileWithoutViewsTakesNoDepthUnitFromTheFileBefore) {
  handbuilt::Scene scene = OneMesh();
  WriteBytes(Path("viewed.z4t"), handbuilt::Package(handbuilt::SceneStream(scene), false));
  scene.withView = false;
  WriteBytes(Path("unviewed.z4t"), handbuilt::Package(handbuilt::SceneStream(scene), false));
  auto figure = facadetest::StandardFigure();
  ASSERT_EQ(figure->Open(Path("viewed.z4t")), facade::kFacadeOk);
  ASSERT_EQ(figure->Open(Path("unviewed.z4t")), facade::kFacadeOk);
  ASSERT_EQ(figure->SaveWithOptions(Path("saved.z4t"), 0, nullptr, {}), facade::kFacadeOk);
  facade::KxLibR reopened;
  ASSERT_EQ(reopened.Open(Path("saved.z4t")), facade::kFacadeOk);
  const std::optional<double> unit = figure->GetView().View().SceneDepthUnit(figure->GetScene());
  ASSERT_TRUE(unit.has_value());
  EXPECT_NE(*unit, scene.camera.depthUnit);
  EXPECT_EQ(reopened.GetView().View().GetDepthUnit(), *unit);
}

}  // namespace
