// The standard figure animated in a scene: its animation's tracks, keys
// recorded and frames shown, the animation file put on another figure, the
// scene record keeping the animations, the undo copies, deleted objects
// leaving every list, and the walk played frame by frame into pictures.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "FigureRender.h"
#include "FigureTestSupport.h"
#include "StandardAnimations.h"
#include "engine/core/CrPrefs.h"
#include "engine/core/EngMath.h"
#include "engine/core/QFile.h"
#include "engine/scene/MDocObj.h"
#include "platform/pictures/ImageCodec.h"
#include "support/LookPictures.h"
#include "support/TempDir.h"

namespace figuretest {
namespace {

using namespace engine;

// Animations, their objects (as child indexes), tracks and keys, one line each.
std::string DumpAnimations(MDocObj& scene, AnimList& list) {
  // Builds one line for the list's own state, then for each animation a line naming its objects
  // and one line per track. Two dumps compare equal only if all of these match, which the tests
  // use to check file round trips and undo swaps.
  std::string out;
  char line[600];
  // The header holds the camera state, frame count, current frame, stored value and the three
  // extra values. The 600-byte buffer truncates anything longer.
  std::snprintf(line, sizeof line, "camera %d frames %d current %d value %d extra %d %d %d\n", list.cameraState,
                list.frameCount, list.currentFrame, list.storedValue, list.extraValues[0], list.extraValues[1],
                list.extraValues[2]);
  out += line;
  for (int i = 0; i < list.Count(); ++i) {
    MAnim* a = list.At(i);
    out += "anim '" + std::string(a->name) + "' objects";
    // Objects appear as their index among the scene's top objects rather than as addresses, so
    // dumps of two separate scenes, such as one read back from a file, can be compared.
    for (int k = 0; k < a->objects.count; ++k) out += " " + std::to_string(scene.GetTopObjectIndex(a->Object(k)));
    out += "\n";
    for (int t = 0; t < a->tracks.count; ++t) {
      MAnimKeys* track = a->Track(t);
      std::snprintf(line, sizeof line, " track %d kind %d '%s' keys", track->trackNumber, track->kind, track->name);
      out += line;
      // Each key is written as frame/flagWord, for example "10/1". A track with no keys ends its
      // line right after "keys".
      for (int k = 0; k < track->keys.count; ++k)
        out += " " + std::to_string(track->KeyAt(k)->GetFrame()) + "/" + std::to_string(track->KeyAt(k)->flagWord);
      out += "\n";
    }
  }
  return out;
}

// The figure's bone angles, joined.
std::vector<double> BoneAngles(MBoneObj& figure) {
  // The angles are flattened bone by bone in pose order. Two vectors line up entry for entry only
  // when both figures have the same bones in the same order.
  MPose pose;
  figure.GetPose(pose);
  std::vector<double> out;
  for (int i = 0; i < pose.BoneCount(); ++i)
    for (double a : pose.bones[i].angles) out.push_back(a);
  return out;
}

// Unequal lengths start the result at 1e9, so comparing poses from figures with different bone
// counts fails any small bound. For example, sizes 3 and 4 give at least 1e9, whatever the entries
// are.
double Largest(const std::vector<double>& a, const std::vector<double>& b) {
  double d = a.size() == b.size() ? 0 : 1e9;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

// Each test gets a fresh standard figure whose group is handed to scene_ by release. group_ and
// figure_ are plain pointers into that group and are read after SetUp.
class FigureAnimationTest : public FigureTest {
 protected:
  void SetUp() override {
    FigureTest::SetUp();
    std::unique_ptr<MGroupObj> built = standardfigure::BuildStandardFigure();
    ASSERT_TRUE(built != nullptr);
    group_ = built.get();
    scene_.AddChild(built.release());
    figure_ = standardfigure::FigureOf(*group_);
    ASSERT_NE(figure_, nullptr);
  }
  // An ASSERT here returns from this helper only. The calling test carries on after a failed
  // recording, and its own checks then fail.
  void RecordWalk() {
    ASSERT_TRUE(standardfigure::RecordStandardAnimation(scene_, *group_, "walk")) << EngContext().failText;
    ASSERT_EQ(FailState(), 0);
  }
  MDocObj scene_;
  MGroupObj* group_ = nullptr;
  MBoneObj* figure_ = nullptr;
};

TEST_F(FigureAnimationTest, TheAnimationEditPreferenceSaysWhichEditsAnAnimationHolds) {
  RecordWalk();
  // The scene reads the preference through EngContext().prefs. A local CrPrefs is put there for
  // the cases, and the kept pointer is put back afterwards.
  CrPrefs prefs;
  CrPrefs* kept = EngContext().prefs;
  EngContext().prefs = &prefs;
  // Purposes 0, 1 and 2 for each preference value.
  const struct {
    int preference;
    bool purpose[3];
  } cases[] = {
      {0, {true, true, true}},
      {1, {true, true, false}},
      {2, {true, false, false}},
      {3, {false, false, false}},
  };
  // Each higher preference value drops the highest purpose still held. Value 1 holds purposes 0
  // and 1, while value 3 holds none.
  for (const auto& c : cases) {
    prefs.animationEdit = c.preference;
    for (int purpose = 0; purpose < 3; ++purpose)
      EXPECT_EQ(scene_.IsAnimationActive(purpose), c.purpose[purpose]) << c.preference << " " << purpose;
  }
  EngContext().prefs = kept;
  MDocObj still;
  EXPECT_FALSE(still.IsAnimationActive(0)) << "a scene without animations holds nothing";
}

TEST_F(FigureAnimationTest, AFiguresAnimationHasObjectAndPoseTracksWithTheRecordedKeys) {
  // With no animation recorded, the frame count reads as 1.
  EXPECT_EQ(scene_.GetFrameCount(true), 1);
  EXPECT_FALSE(scene_.HasAnimations());
  EXPECT_FALSE(scene_.IsAnimationActive(0));
  RecordWalk();
  EXPECT_EQ(DumpAnimations(scene_, scene_.CurrentAnimations()),
            "camera -1 frames 50 current 0 value 15 extra 0 1 100\n"
            "anim 'walk' objects 1\n"
            " track 0 kind 3 'object' keys 0/1 10/1 20/1 30/1 40/1\n"
            " track 1 kind 1 'general_bone' keys 0/0 10/0 20/0 30/0 40/0\n");
  // GetFrameCount(true) gives 40, the frame of the last key, while the list's own frame count in
  // the dump reads 50.
  EXPECT_EQ(scene_.GetFrameCount(true), 40);
  EXPECT_TRUE(scene_.IsAnimationActive(0));
  EXPECT_FALSE(scene_.IsAnimationActive(2));
  // An animated object cannot be animated twice.
  scene_.SelectAll(false);
  group_->Select(true);
  EXPECT_FALSE(scene_.CreateSelectionAnimations(nullptr));
  // The refused call adds no tracks: the walk's two remain.
  EXPECT_EQ(scene_.GetTrackCount(), 2);
}

TEST_F(FigureAnimationTest, ShowingFramesPosesAndMovesTheFigureAlongTheCurve) {
  RecordWalk();
  scene_.ShowFrame(20, nullptr);
  ASSERT_EQ(FailState(), 0);
  const std::vector<double> strideB = BoneAngles(*figure_);
  MatrixRecord m;
  group_->GetMatrix(m);
  // m[3][2] is the group's z translation. It reads 0.7 at frame 20 and 1.4 at frame 40.
  EXPECT_NEAR(m.m[3][2], 0.7, 1e-9);
  scene_.ShowFrame(0, nullptr);
  const std::vector<double> strideA = BoneAngles(*figure_);
  // The two strides must differ by more than 0.3 in at least one angle, so frame 0 and frame 20
  // are distinct poses.
  EXPECT_GT(Largest(strideA, strideB), 0.3);
  // The cycle ends where it began, further on.
  scene_.ShowFrame(40, nullptr);
  EXPECT_LT(Largest(BoneAngles(*figure_), strideA), 1e-9);
  group_->GetMatrix(m);
  EXPECT_NEAR(m.m[3][2], 1.4, 1e-9);
  // Straight object keys: an even pace between keys; beyond the last key
  // the last value.
  scene_.ShowFrame(5, nullptr);
  group_->GetMatrix(m);
  // 0.175 is 5 × 0.035, the per-frame step of 0.7 spread over 20 frames.
  EXPECT_NEAR(m.m[3][2], 0.175, 1e-9);
  const std::vector<double> between = BoneAngles(*figure_);
  EXPECT_GT(Largest(between, strideA), 0.01);
  // Frame 90 lies past the last key at 40, so the translation stays at frame 40's 1.4.
  scene_.ShowFrame(90, nullptr);
  group_->GetMatrix(m);
  EXPECT_NEAR(m.m[3][2], 1.4, 1e-9);
  // Showing leaves nothing selected.
  PtrArray selected;
  scene_.GetSelectedObjects(selected);
  EXPECT_EQ(selected.count, 0);
}

TEST_F(FigureAnimationTest, RecordingOverAKeyKeepsItsKindAndAppendingAddsAKeyAfterTheLast) {
  RecordWalk();
  // This is the key at frame 10 on track 0, the object track. Its interpolation is changed so the
  // test can see whether re-recording keeps it.
  MAKeyInfo* key = scene_.GetKeyAt(10, 0);
  ASSERT_NE(key, nullptr);
  key->SetInterpolation(4);
  MatrixRecord m;
  MUtilIdentity(m);
  m.m[3][0] = 2;
  group_->SetMatrix(m);
  // Re-recording at an existing frame updates the same key object. The pointer held above now
  // carries the new matrix and still has interpolation 4.
  ASSERT_EQ(scene_.RecordKey(10, 0, nullptr), 1);
  EXPECT_EQ(key->GetInterpolation(), 4);
  EXPECT_EQ(static_cast<MAKeyObj*>(key)->matrix.m[3][0], 2);
  // Frame 55 lies past the last key, so a new key is added there and the frame count follows it to
  // 55.
  ASSERT_EQ(scene_.RecordKey(55, 0, nullptr), 1);
  EXPECT_EQ(scene_.GetFrameCount(true), 55);
  // The walk has only tracks 0 and 1, so recording on track 7 records nothing and returns 0.
  EXPECT_EQ(scene_.RecordKey(0, 7, nullptr), 0);
}

TEST_F(FigureAnimationTest, AnAnimationFilePutOnAnotherFigurePlaysTheSamePoses) {
  RecordWalk();
  testsupport::TempDir dir;
  scene_.SelectAll(false);
  // Only the figure's group is selected, so the written animation is that group's alone.
  group_->Select(true);
  {
    QFile out(dir.File("anim.Z4E"), platform::File::Mode::kCreateWrite);
    ASSERT_EQ(scene_.WriteSelectedAnimation(out), 0);
    // The file is flushed and closed before it is opened again for reading.
    out.FlushAndClose();
  }
  // Frame 25 falls between the keys at 20 and 30, so the comparison also covers values between
  // keys.
  scene_.ShowFrame(25, nullptr);
  const std::vector<double> expected = BoneAngles(*figure_);

  MDocObj other;
  std::unique_ptr<MGroupObj> built = standardfigure::BuildStandardFigure();
  MGroupObj* group = built.get();
  other.AddChild(built.release());
  QFile in(dir.File("anim.Z4E"), platform::File::Mode::kRead);
  other.SelectAll(false);
  // LoadAnimation puts the file's animation on the selected group of the other scene.
  group->Select(true);
  ASSERT_EQ(other.LoadAnimation(in, false), 0) << EngContext().failText;
  // No bytes may remain, so the reader consumed exactly what the writer produced.
  EXPECT_EQ(in.BytesLeft(), 0);
  other.ShowFrame(25, nullptr);
  ASSERT_EQ(FailState(), 0);
  EXPECT_LT(Largest(BoneAngles(*standardfigure::FigureOf(*group)), expected), 1e-9);
  // The file's tracks took the places of the new animation's own.
  EXPECT_EQ(DumpAnimations(other, other.CurrentAnimations()),
            "camera -1 frames 50 current 0 value 15 extra 0 1 100\n"
            "anim '' objects 1\n"
            " track 0 kind 3 'object' keys 0/1 10/1 20/1 30/1 40/1\n"
            " track 1 kind 1 'general_bone' keys 0/0 10/0 20/0 30/0 40/0\n");
}

TEST_F(FigureAnimationTest, TheSceneRecordKeepsItsAnimationsByteForByte) {
  RecordWalk();
  scene_.SetCurrentFrame(12);
  // The current frame and extra values are changed from their defaults so that the round trip has
  // to carry them through.
  scene_.SetExtraAnimValues(3, 4, 5);
  testsupport::TempDir dir;
  {
    QFile out(dir.File("scene.bin"), platform::File::Mode::kCreateWrite);
    scene_.WriteTo(out);
    out.FlushAndClose();
  }
  ASSERT_EQ(FailState(), 0);
  MDocObj read;
  {
    QFile in(dir.File("scene.bin"), platform::File::Mode::kRead);
    read.ReadFrom(in);
    EXPECT_EQ(in.BytesLeft(), 0);
    ASSERT_EQ(FailState(), 0) << EngContext().failText;
  }
  // The header comparison includes current frame 12 and extras 3 4 5 as well as the tracks and
  // keys.
  EXPECT_EQ(DumpAnimations(read, read.CurrentAnimations()), DumpAnimations(scene_, scene_.CurrentAnimations()));
  // The animation-list record is written again as it was read.
  auto listBytes = [&](MDocObj& scene, const std::string& name) {
    {
      QFile out(dir.File(name), platform::File::Mode::kCreateWrite);
      scene.WriteAnimList(out, nullptr);
      out.FlushAndClose();
    }
    return testsupport::ReadText(dir.File(name));
  };
  const std::string written = listBytes(scene_, "list.bin");
  int size = 0;
  QFile sizing(dir.File("unused.bin"), platform::File::Mode::kCreateWrite);
  // Passing a size pointer reports the record's length. It must equal the byte count of the plain
  // write.
  scene_.WriteAnimList(sizing, &size);
  EXPECT_EQ(static_cast<int>(written.size()), size);
  EXPECT_EQ(listBytes(read, "again.bin"), written);
  // The whole-scene file contains the animation-list record as one unbroken run of bytes.
  EXPECT_NE(testsupport::ReadText(dir.File("scene.bin")).find(written), std::string::npos);
  read.ShowFrame(20, nullptr);
  scene_.ShowFrame(20, nullptr);
  EXPECT_LT(Largest(BoneAngles(*FindBoneObj(&read)), BoneAngles(*figure_)), 1e-9);
}

TEST_F(FigureAnimationTest, SwappingTheSavedCopyUndoesAndRedoesAKey) {
  RecordWalk();
  // The copy kept here is what SwapSavedAnimation later trades places with.
  scene_.SaveAnimation();
  const std::string before = DumpAnimations(scene_, scene_.CurrentAnimations());
  ASSERT_EQ(scene_.RecordKey(15, 1, nullptr), 1);
  const std::string after = DumpAnimations(scene_, scene_.CurrentAnimations());
  ASSERT_NE(before, after);
  // The first swap returns -1 and brings back the dump from before the key at frame 15. The second
  // swap returns 1 and restores the dump with the key.
  EXPECT_EQ(scene_.SwapSavedAnimation(), -1);
  EXPECT_EQ(DumpAnimations(scene_, scene_.CurrentAnimations()), before);
  EXPECT_EQ(scene_.SwapSavedAnimation(), 1);
  EXPECT_EQ(DumpAnimations(scene_, scene_.CurrentAnimations()), after);
  scene_.DropSavedAnimation();
  // Once the copy is dropped there is nothing to swap, and the call returns 0.
  EXPECT_EQ(scene_.SwapSavedAnimation(), 0);
}

TEST_F(FigureAnimationTest, ADeletedFigureLeavesEveryAnimationList) {
  RecordWalk();
  // The order matters: keep a copy, take the snapshot, remove the group, end the edit, then
  // commit. The kept copy is what the later swap brings back.
  scene_.SaveAnimation();
  scene_.PrepareAnimationSnapshot();
  scene_.RemoveObject(group_);
  scene_.EndEdit(0);
  // The figure is gone, and its animation with it.
  EXPECT_EQ(scene_.CurrentAnimations().Count(), 0);
  EXPECT_EQ(scene_.GetTrackCount(), 0);
  scene_.CommitAnimationSnapshot();
  // Swapping brings back the kept copy, whose one animation now lists no objects.
  EXPECT_EQ(scene_.SwapSavedAnimation(), -1);
  // The copy kept before keeps no address of it either; its tracks record
  // nothing and show nothing.
  ASSERT_EQ(scene_.CurrentAnimations().Count(), 1);
  EXPECT_EQ(scene_.CurrentAnimations().At(0)->objects.count, 0);
  scene_.ShowFrame(10, nullptr);
  // Every track of the restored copy refuses a key at frame 0, returning 0, with no failure state
  // set.
  for (int track = 0; track < scene_.GetTrackCount(); ++track) EXPECT_EQ(scene_.RecordKey(0, track, nullptr), 0);
  EXPECT_EQ(FailState(), 0);
  EXPECT_EQ(scene_.DeleteSelectionTracks(), 0);
  EXPECT_FALSE(scene_.HasAnimations());
}

// The walk played frame by frame: the pictures go beside the tests; each
// step of the cycle differs from the last, and the figure comes back to the
// first stride's shape.
TEST_F(FigureAnimationTest, TheWalkPlaysFrameByFrameIntoPictures) {
  RecordWalk();
  std::vector<platform::Image> frames;
  // Frames 0 to 20 step by 5, then 30 and 40. Frame 40 closes the cycle.
  for (int frame : {0, 5, 10, 15, 20, 30, 40}) {
    scene_.ShowFrame(frame, nullptr);
    ASSERT_EQ(FailState(), 0);
    // Drawn in the group's own frame: the pictures show the poses.
    platform::Image image;
    std::string error;
    ASSERT_TRUE(RenderGroupAround(*group_, 200, 240, 60, false, {0, 0.95, 0}, 1.05, image, &error))
        << error;
    EXPECT_TRUE(testsupport::SaveLookPicture(image, "figure_pictures", "walk_frame_" + std::to_string(frame)));
    frames.push_back(std::move(image));
  }
  // With i running from 1 to 5, the pairs compared are 5/0, 10/5, 15/10, 20/15 and 30/20. Frame 40
  // is not set against 30 but against frame 0 below.
  for (std::size_t i = 1; i + 1 < frames.size(); ++i)
    EXPECT_GT(PixelsOffGolden(frames[i], frames[i - 1]), 100) << "step " << i;
  // At most 8 pixels may differ between frame 40 and frame 0. The pictures are drawn in the
  // group's own frame, so the distance walked does not show.
  EXPECT_LE(PixelsOffGolden(frames.back(), frames.front()), 8);
}

// The wave: the raised arm swings its forearm between keys.
TEST_F(FigureAnimationTest, TheWaveRaisesTheArmAndSwingsTheForearm) {
  ASSERT_TRUE(standardfigure::RecordStandardAnimation(scene_, *group_, "wave")) << EngContext().failText;
  // The wave lasts 36 frames, and frames 0, 12 and 16 are drawn.
  EXPECT_EQ(scene_.GetFrameCount(true), 36);
  std::vector<platform::Image> frames;
  for (int frame : {0, 12, 16}) {
    scene_.ShowFrame(frame, nullptr);
    ASSERT_EQ(FailState(), 0);
    platform::Image image;
    std::string error;
    ASSERT_TRUE(RenderGroupAround(*group_, 200, 240, 0, false, {0, 1.1, 0}, 0.9, image, &error)) << error;
    EXPECT_TRUE(testsupport::SaveLookPicture(image, "figure_pictures", "wave_frame_" + std::to_string(frame)));
    frames.push_back(std::move(image));
  }
  // Each of the two later frames must differ from the one before by more than 100 pixels.
  EXPECT_GT(PixelsOffGolden(frames[1], frames[0]), 100);
  EXPECT_GT(PixelsOffGolden(frames[2], frames[1]), 100);
}

}  // namespace
}  // namespace figuretest
