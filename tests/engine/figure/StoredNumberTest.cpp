// Every reader of a record that holds doubles refuses a damaged number as a
// load failure: NaN, either infinity and a value of absurd size, in each
// field of the table, written by the program's own writers. The same record
// with an ordinary value reads, so each row reaches the field it damages.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FigureTestSupport.h"
#include "engine/core/EngMath.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/QFile.h"
#include "engine/figure/MPose.h"
#include "engine/mesh/MMorph.h"
#include "engine/scene/AnimKeys.h"
#include "meshkit/MeshFixtures.h"
#include "support/TempDir.h"

namespace figuretest {
// A name of its own: test files are compiled together in batches.
namespace stored_number_test {

using namespace engine;
using meshkit::MeshFixture;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One field of one record: `write` puts the record on the file with the
// field set to the value; `read` reads it back with the record's reader.
struct NumberField {
  const char* what;
  std::function<void(QFile&, double)> write;
  std::function<void(QFile&)> read;
  // Values a field with a range of its own refuses besides the damaged
  // numbers every field refuses.
  std::vector<double> outOfRange = {};
};
void PrintTo(const NumberField& field, std::ostream* out) { *out << field.what; }

// A pose of one bone, its additions holding an offset, a pin and a ratio.
void MakeOneBonePose(MPose& pose) {
  pose.header.values[0] = 1;
  pose.bones.Add(PoseBoneRecord{{0, 0, 0}, {0, 1, 0}, {0.1, 0.2, 0.3}});
  pose.addPose.offsetVector = {1, 2, 3};
  pose.addPose.AddEntry(-1, -1, 2);  // a world pin
  pose.addPose.SetEntry(0, -1, -1, 2, {0.5, 0.5, 0.5}, 1.0);
  pose.addPose.ratios.Add(1.0);
}
void WritePose(QFile& file, MPose& pose) {
  int size = 0;
  pose.WriteTo(nullptr, &size, 0, nullptr);
  pose.WriteTo(&file, nullptr, size, nullptr);
}
template <class Set>
NumberField PoseField(const char* what, Set set, std::vector<double> outOfRange = {}) {
  return {what,
          [set](QFile& file, double v) {
            MPose pose;
            MakeOneBonePose(pose);
            set(pose, v);
            WritePose(file, pose);
          },
          [](QFile& file) { MPose().ReadFrom(file); }, std::move(outOfRange)};
}

template <class Key, class Set>
NumberField KeyField(const char* what, Set set) {
  return {what,
          [set](QFile& file, double v) {
            Key key;
            set(key, v);
            key.WriteTo(&file, nullptr, 0, nullptr);
          },
          [](QFile& file) { Key().ReadFrom(file); }};
}

// A mesh object (a cube with a textured face and a morph) through the
// object factory, as a scene writes and reads it.
template <class Set>
NumberField MeshField(const char* what, Set set) {
  return {what,
          [set](QFile& file, double v) {
            meshkit::MeshFixture f = meshkit::MakeCube();
            f.shader->texture = meshkit::BlankTexture();
            for (MFace* face : f->faces) face->SetShader(f.shader);
            f->faces.First()->SetUVs(0.125, 0.25, 0.5, 0.75, 1, 0.0625);
            std::unique_ptr<MMorphTgt> target = meshkit::MakeMorph(f, {0, 1});
            set(f, v);
            int counter = 0;
            f->AssignIndex(counter);
            f->WriteTo(file);
          },
          [](QFile& file) { delete ReadObject(file); }};
}

// The figure of the bone chain through the object factory.
template <class Set>
NumberField FigureField(const char* what, Set set) {
  return {what,
          [set](QFile& file, double v) {
            Chain chain = MakeChain(1, 4, 4);
            set(*chain.figure, v);
            int counter = 0;
            chain.figure->AssignIndex(counter);
            chain.figure->WriteTo(file);
          },
          [](QFile& file) { delete ReadObject(file); }};
}

std::vector<NumberField> Fields() {
  return {
      PoseField("PoseBoneAngle", [](MPose& p, double v) { p.bones[0].angles[1] = v; }),
      PoseField("PoseRestSegment", [](MPose& p, double v) { p.bones[0].end.y = v; }),
      PoseField("PoseFigureOffset", [](MPose& p, double v) { p.addPose.offsetVector.z = v; }),
      PoseField("PosePinVector", [](MPose& p, double v) { p.addPose.entryVectors[0].x = v; }),
      PoseField("PosePinWeight", [](MPose& p, double v) { p.addPose.entryWeights[0] = v; }),
      PoseField("PoseLengthRatio", [](MPose& p, double v) { p.addPose.ratios[0] = v; }, {-0.5, 1e4}),
      KeyField<MAKeyObj>("ObjectKeyMatrix",
                         [](MAKeyObj& k, double v) {
                           MUtilIdentity(k.matrix);
                           k.matrix.m[3][1] = v;
                         }),
      KeyField<MAKeyView>("CameraKeyDistance", [](MAKeyView& k, double v) { k.camera.distance = v; }),
      KeyField<MAKeyView>("CameraKeyAngle", [](MAKeyView& k, double v) { k.camera.pitch = v; }),
      KeyField<MAKeyView>("CameraKeyZoom", [](MAKeyView& k, double v) { k.camera.zoom = v; }),
      KeyField<MAKeyMorph>("MorphKeyWeight", [](MAKeyMorph& k, double v) { k.AddEntry("smile", v); }),
      MeshField("ObjectMatrix", [](MeshFixture& f, double v) { f->matrix.m[0][0] = v; }),
      MeshField("ShadowSettings", [](MeshFixture& f, double v) { f->shadowInfo.opacity = v; }),
      MeshField("LightValues", [](MeshFixture& f, double v) { f->lightInfo.lightDistance = v; }),
      MeshField("MeshTolerance", [](MeshFixture& f, double v) { f->SetTolerance(v); }),
      MeshField("VertexPosition", [](MeshFixture& f, double v) { f.v[2]->SetPosition({0, v, 0}); }),
      MeshField("FaceTexturePoint", [](MeshFixture& f, double v) { f->faces.First()->uv->corner[2].v = v; }),
      MeshField("MaterialColour", [](MeshFixture& f, double v) { f.shader->diffuseColor.y = v; }),
      MeshField("MaterialOpacity", [](MeshFixture& f, double v) { f.shader->opacity = v; }),
      MeshField("MorphFrame", [](MeshFixture& f, double v) { f->morphs.First()->frame.m[3][2] = v; }),
      FigureField("BoneRadius", [](MBoneObj& f, double v) { (*f.bones)[1].radius = v; }),
      FigureField("BoneRestEnd", [](MBoneObj& f, double v) { (*f.bones)[0].restEnd.x = v; }),
      FigureField("BonePosedMatrix", [](MBoneObj& f, double v) { (*f.bones)[0].posedMatrix.m[1][2] = v; }),
      FigureField("SkinWeight", [](MBoneObj& f, double v) { (*f.skinRecords)[0].weights[0] = v; }),
      FigureField("RestPosition", [](MBoneObj& f, double v) { (*f.restPositions)[0].z = v; }),
      FigureField("FigureLengthRatio", [](MBoneObj& f, double v) {
        f.addPose.ResizeRatioList(2);
        f.addPose.ratios[1] = v;
      }),
  };
}

class StoredNumberTest : public FigureTest, public ::testing::WithParamInterface<NumberField> {
 protected:
  // Writes the record with the field at `v` and reads it back: the failure
  // text, or empty when the record read.
  std::string ReadWith(double v) {
    const std::string path = dir_.File(std::string(GetParam().what) + ".bin");
    {
      QFile out(path, platform::File::Mode::kCreateWrite);
      GetParam().write(out, v);
      out.FlushAndClose();
    }
    EngContext().ClearFailure();
    QFile in(path, platform::File::Mode::kRead);
    GetParam().read(in);
    std::string text = EngContext().failState != kEngFailNone ? "failed: " + EngContext().failText : "";
    if (text.empty() && in.HasReadBadNumber()) text = "the stream saw a bad number, the reader did not fail";
    EngContext().ClearFailure();
    return text;
  }
  testsupport::TempDir dir_;
};

TEST_P(StoredNumberTest, ADamagedNumberIsALoadFailure) {
  ASSERT_EQ(ReadWith(0.5), "") << "the record itself must read";
  std::vector<double> damaged = {kNaN, kInf, -kInf, 1e300, -1e300, 2 * QFile::kMaxStoredMagnitude};
  for (const double v : GetParam().outOfRange) damaged.push_back(v);
  for (const double v : damaged) {
    const std::string text = ReadWith(v);
    EXPECT_NE(text.find("failed: "), std::string::npos) << "value " << v << ": " << text;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, StoredNumberTest, ::testing::ValuesIn(Fields()),
                         [](const ::testing::TestParamInfo<NumberField>& field) { return std::string(field.param.what); });

// The figure's carried matrices are kept without being read: whatever they
// hold comes back byte for byte.
TEST_F(FigureTest, CarriedMatricesComeBackAsStored) {
  Chain chain = MakeChain(1, 4, 4);
  chain.figure->extraMatrixA.m[2][3] = kNaN;
  chain.figure->extraMatrixB.m[0][1] = 1e300;
  testsupport::TempDir dir;
  const std::string path = dir.File("figure.bin");
  {
    QFile out(path, platform::File::Mode::kCreateWrite);
    int counter = 0;
    chain.figure->AssignIndex(counter);
    chain.figure->WriteTo(out);
    out.FlushAndClose();
  }
  QFile in(path, platform::File::Mode::kRead);
  std::unique_ptr<MObject> read(ReadObject(in));
  ASSERT_NE(read, nullptr) << EngContext().failText;
  ASSERT_TRUE(read->IsBoneObject());
  const auto& figure = static_cast<const MBoneObj&>(*read);
  EXPECT_TRUE(std::isnan(figure.extraMatrixA.m[2][3]));
  EXPECT_EQ(figure.extraMatrixB.m[0][1], 1e300);
}

}  // namespace stored_number_test
}  // namespace figuretest
