// View records: written and read back, hand-built records read field by
// field, older and shorter forms, and the background picture's reference.
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/ObjectTestSupport.h"
#include "engine/core/QFile.h"
#include "platform/files/Paths.h"
#include "support/MessageCapture.h"
#include "support/TempDir.h"
#include "view/ViewTestSupport.h"

namespace {

using objecttest::Bytes;
using platform::RECT;
using view::QView;
using Mode = platform::File::Mode;

// Fixture on the view test base: helpers that write a view's record to a file and build records
// byte for byte, with dir_ holding the files the tests write.
class ViewRecordTest : public viewtest::ViewTest {
 protected:
  // Answers the bytes the view's writer put in a new file; the file is flushed and closed before
  // being read back, so the answer holds the whole record.
  std::vector<unsigned char> Written(QView& v, const std::string& path) {
    engine::QFile out(path, Mode::kCreateWrite);
    // The path is also set on the file object; the relative-picture test writes through here and
    // reads back a reference to a picture beside the scene file.
    out.filePath = path;
    v.WriteRecord(out);
    out.FlushAndClose();
    return testsupport::TempDir::ReadAll(path);
  }
  // The record's fixed part with the given draw mode, flag word and
  // background components.
  static Bytes FixedPart(int drawMode, std::uint32_t flags, int red, int green, int blue, int kind = 1601,
                         double yaw = 0.25, double pitch = -0.5) {
    Bytes b;
    // Offsets in bytes: draw mode 0, distance 4, zoom 12, camera spare 20, current projection kind
    // 28, saved kind 32.
    b.Int(drawMode).Double(42.0).Double(0.75).Double(3.0).Int(kind).Int(1600);
    // Yaw 36, pitch 44, roll 52, target x, y, z at 60, 68, 76 and depth unit 84, so the camera
    // part ends at 92.
    b.Double(yaw).Double(pitch).Double(0.125).Double(1).Double(2).Double(3).Double(250.0);
    // Flag word at 92, most significant byte first as the tests read it, then the red, green and
    // blue components at 96, 100 and 104 on a 0 to 65535 scale.
    b.Int(static_cast<std::int32_t>(flags)).Int(red).Int(green).Int(blue);
    // Light values at 108 to 164: first angle, second angle and intensity of one light, the same
    // for another, then ambient; the fixed part is 164 bytes.
    b.Double(0.5).Double(-0.5).Double(60.0).Double(-1.0).Double(0.0).Double(20.0).Double(40.0);
    return b;
  }
  // The extension's last 72 bytes: six light colours 0.1 to 0.6 as doubles (48 bytes), then six
  // ints: scene-fixed lights, shading, line kind, tone, thin lines and near divisor.
  static Bytes Tail(int sceneFixed, int shading, int line, int tone, int thin, int nearDivisor) {
    Bytes b;
    for (int i = 0; i < 6; ++i) b.Double(0.1 * (i + 1));
    return b.Int(sceneFixed).Int(shading).Int(line).Int(tone).Int(thin).Int(nearDivisor);
  }
  // A small 24-bit bitmap file: 4 × 2 pixels of one colour.
  static std::vector<unsigned char> BitmapFile() {
    Bytes b;
    auto le32 = [&b](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) b.data.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto le16 = [&b](std::uint16_t v) {
      b.data.push_back(static_cast<unsigned char>(v));
      b.data.push_back(static_cast<unsigned char>(v >> 8));
    };
    // File header: the signature, a file size of 78 (54 header bytes plus 24 of pixels), a
    // reserved word and the pixel offset 54.
    b.data.push_back('B');
    b.data.push_back('M');
    le32(54 + 24);
    le32(0);
    le32(54);
    // Info header of 40 bytes: 4 wide, 2 high, one plane, 24 bits per pixel.
    le32(40);
    le32(4);
    le32(2);
    le16(1);
    le16(24);
    // No compression, 24 bytes of pixels, the resolution in pixels per metre both ways, and no
    // palette entries.
    le32(0);
    le32(24);
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    // Each pixel is stored blue, green, red as 10, 20, 30; a row of 4 pixels is 12 bytes, already
    // a multiple of four, so no row padding is needed.
    for (int i = 0; i < 8; ++i) {
      b.data.push_back(10);
      b.data.push_back(20);
      b.data.push_back(30);
    }
    return b.data;
  }
  testsupport::TempDir dir_;
};

// Gives the record's camera, flag, colour, light and extension fields values unlike the defaults,
// writes them, reads them into a second view and compares field by field.
TEST_F(ViewRecordTest, ARecordReadsBackIntoAFreshView) {
  QView source(RECT{0, 0, 40, 40});
  source.SetDrawMode(6);
  source.SetProjectionKind(1602, false);
  source.SetDistance(12.5);
  source.SetZoomFactor(0.8);
  source.SetCameraSpare(2.0);
  source.SetAngles(0.1, -0.2, 0.3);
  source.SetTarget({4, 5, 6});
  source.SetDepthUnit(321.0);
  source.SetOptionFlag(0);
  source.SetSmoothShown(false);
  source.SetCullFaces(true);
  source.SetOutlineShown(true);
  source.SetGuideMode(1);
  source.SetDetailLevel(2);
  source.SetGridDivisor(17);
  source.SetFieldOfView(44, false);
  source.SetSpareBits(5);
  source.SetSamplingFactor(3);
  source.SetRecordSpare(1);
  source.SetBackgroundColor(255, 0, 128);
  view::LightSettings lights;
  source.GetLights(lights);
  lights.intensities[1] = 70.0;
  lights.colours[4] = 0.25;
  lights.sceneFixed = 1;
  source.SetLights(&lights, false);
  source.shadingKind = 4;
  source.lineKind = 6;
  source.toneFlag = 0;
  source.SetThinLines(true);
  source.SetNearDivisor(50);

  const std::string path = dir_.File("view.bin");
  const auto bytes = Written(source, path);
  // 164 fixed bytes, the 4-byte extension size, 5 bytes of picture kind and reference size with no
  // picture, and the 72-byte tail: 245 in all; red 255 is stored as 65535 and blue 128 as 32896.
  EXPECT_EQ(bytes.size(), 164u + 4 + 5 + 72);
  // Background components as c × 257.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 96, bytes.begin() + 108),
            (Bytes().Int(65535).Int(0).Int(32896).data));

  QView copy(RECT{0, 0, 40, 40});
  engine::QFile in(path, Mode::kRead);
  copy.ReadRecord(in);
  // The reader consumes exactly what the writer produced: nothing is read past the end and nothing
  // is left.
  EXPECT_FALSE(in.HasReadPastEnd());
  EXPECT_EQ(in.BytesLeft(), 0);
  EXPECT_EQ(copy.GetDrawMode(), 6);
  EXPECT_EQ(copy.GetDistance(), 12.5);
  EXPECT_EQ(copy.GetZoomFactor(), 0.8);
  EXPECT_EQ(copy.GetCameraSpare(), 2.0);
  EXPECT_EQ(copy.GetProjectionKind(), 1602);
  EXPECT_EQ(copy.GetTarget().z, 6.0);
  EXPECT_EQ(copy.GetDepthUnit(), 321.0);
  EXPECT_EQ(copy.GetOptionFlag(), 0);
  EXPECT_FALSE(copy.IsSmoothShown());
  EXPECT_TRUE(copy.IsCullFaces());
  EXPECT_TRUE(copy.IsOutlineShown());
  EXPECT_EQ(copy.GetGuideMode(), 1);
  EXPECT_EQ(copy.GetDetailLevel(), 2);
  EXPECT_EQ(copy.GetGridDivisor(), 17);
  EXPECT_EQ(copy.GetFieldOfView(), 44);
  EXPECT_EQ(copy.GetSpareBits(), 5);
  EXPECT_EQ(copy.GetSamplingFactor(), 3);
  EXPECT_EQ(copy.GetRecordSpare(), 1);
  int r, g, b;
  copy.GetBackgroundColor(r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 128);
  view::LightSettings read;
  copy.GetLights(read);
  EXPECT_EQ(read.intensities[1], 70.0);
  EXPECT_EQ(read.colours[4], 0.25);
  EXPECT_EQ(read.sceneFixed, 1);
  EXPECT_EQ(copy.shadingKind, 4);
  EXPECT_EQ(copy.lineKind, 6);
  EXPECT_EQ(copy.toneFlag, 0);
  EXPECT_TRUE(copy.IsThinLines());
  EXPECT_EQ(copy.GetNearDivisor(), 50);
}

// Reads a record built byte by byte with a distinct value in each field, checks that the reader
// stops before the word after the record, then writes it back and compares the camera and light
// bytes.
TEST_F(ViewRecordTest, AHandBuiltRecordReadsAsItsFieldsSay) {
  // Detail bits 0, divisor 0 and lens 0 read as their defaults; spare bits
  // 6, factor 2 and the record spare from the top byte.
  const std::uint32_t flags = 1u | 2u | (0u << 8) | (0u << 16) | ((6u + 8u * 2u + 64u) << 24);
  Bytes record = FixedPart(2, flags, 65535, 32896, 0);
  // Extension size 77 = picture kind byte 0 and reference size 0 (5 bytes) plus the 72-byte tail.
  record.Int(5 + 72).Fill(1, 0).Int(0).Append(Tail(0, 3, 2, 1, 0, 300));
  record.Int(0x5EED);  // what follows the record
  engine::QFile in(dir_.Write("hand.bin", record.data), Mode::kRead);
  QView v(RECT{0, 0, 40, 40});
  v.ReadRecord(in);
  EXPECT_EQ(v.GetDistance(), 42.0);
  // The saved kind comes from offset 32 (1600), while the current kind at offset 28 reads as 1601.
  EXPECT_EQ(v.GetSavedProjectionKind(), 1600);
  EXPECT_EQ(v.GetDetailLevel(), 1);
  EXPECT_EQ(v.GetGridDivisor(), 5);
  EXPECT_EQ(v.GetFieldOfView(), 81);
  EXPECT_EQ(v.GetSpareBits(), 6);
  EXPECT_EQ(v.GetSamplingFactor(), 2);
  EXPECT_EQ(v.GetRecordSpare(), 1);
  EXPECT_FALSE(v.IsSmoothShown());
  int r, g, b;
  v.GetBackgroundColor(r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 128);
  EXPECT_EQ(b, 0);
  view::LightSettings lights;
  v.GetLights(lights);
  EXPECT_EQ(lights.firstAngles[0], 0.5);
  EXPECT_EQ(lights.intensities[0], 60.0);
  EXPECT_EQ(lights.secondAngles[1], 0.0);
  EXPECT_EQ(lights.ambient, 40.0);
  // The sixth colour, 0.1 × 6, is compared with a tolerance, as that double need not equal 0.6
  // exactly.
  EXPECT_DOUBLE_EQ(lights.colours[5], 0.6);
  EXPECT_EQ(v.shadingKind, 3);
  EXPECT_EQ(v.GetNearDivisor(), 300);
  std::int32_t next = 0;
  in.ReadInt(next);
  EXPECT_EQ(next, 0x5EED);

  // Every camera and light field has its own value, so a swap of two shows.
  EXPECT_EQ(v.GetZoomFactor(), 0.75);
  EXPECT_EQ(v.GetCameraSpare(), 3.0);
  EXPECT_EQ(v.GetProjectionKind(), 1601);
  double yaw = 0, pitch = 0, roll = 0;
  v.GetAngles(yaw, pitch, roll);
  EXPECT_EQ(yaw, 0.25);
  EXPECT_EQ(pitch, -0.5);
  EXPECT_EQ(roll, 0.125);
  EXPECT_EQ(v.GetTarget().x, 1.0);
  EXPECT_EQ(v.GetTarget().y, 2.0);
  EXPECT_EQ(v.GetTarget().z, 3.0);
  EXPECT_EQ(v.GetDepthUnit(), 250.0);
  EXPECT_EQ(lights.secondAngles[0], -0.5);
  EXPECT_EQ(lights.firstAngles[1], -1.0);
  EXPECT_EQ(lights.intensities[1], 20.0);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(lights.colours[i], 0.1 * (i + 1)) << "colour " << i;
  EXPECT_EQ(lights.sceneFixed, 0);
  EXPECT_EQ(v.lineKind, 2);
  EXPECT_EQ(v.toneFlag, 1);
  EXPECT_FALSE(v.IsThinLines());

  // Written back, the camera (fields up to the flag word) and the lights
  // (after the background) are the hand-built bytes.
  const std::vector<unsigned char> back = Written(v, dir_.File("back.bin"));
  // kCamera = 92: the draw mode, three doubles, two kinds, six doubles of angles and target, and
  // the depth unit; kLights = 108 skips the flag word and the three colour ints; the lights are 7
  // doubles, 56 bytes.
  constexpr std::size_t kCamera = 4 + 8 * 3 + 4 * 2 + 24 * 2 + 8, kLights = kCamera + 4 + 12, kLightBytes = 56;
  ASSERT_GE(back.size(), kLights + kLightBytes);
  // The flag word and colours are left out, since zero fields in the flag word come back as their
  // defaults and so are written differently.
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + kCamera, record.data.begin()));
  EXPECT_TRUE(std::equal(back.begin() + kLights, back.begin() + kLights + kLightBytes, record.data.begin() + kLights));
}

TEST_F(ViewRecordTest, DetailLevelsUseTwoBits) {
  // Level -1 is stored as 0, which every reader takes for the default 1.
  for (int level : {-1, 0, 1, 2}) {
    QView v(RECT{0, 0, 40, 40});
    v.SetDetailLevel(level);
    const auto bytes = Written(v, dir_.File("detail.bin"));
    // The flag word is rebuilt most significant byte first from offsets 92 to 95; the detail level
    // sits in bits 5 and 6 as level + 1, so levels -1 to 2 store 0 to 3.
    const std::uint32_t flags = (bytes[92] << 24) | (bytes[93] << 16) | (bytes[94] << 8) | bytes[95];
    EXPECT_EQ((flags >> 5) & 3u, static_cast<unsigned>(level + 1));
    QView copy(RECT{0, 0, 40, 40});
    engine::QFile in(dir_.File("detail.bin"), Mode::kRead);
    copy.ReadRecord(in);
    EXPECT_EQ(copy.GetDetailLevel(), level == -1 ? 1 : level);
  }
}

// With the format version at -2, a kind-1603 camera with yaw 1.5708, near a quarter turn, reads as
// an axis view with marker 10 and axis code 1.
TEST_F(ViewRecordTest, ParallelCamerasNearAQuarterTurnBecomeAxisViews) {
  QView v(RECT{0, 0, 40, 40});
  // Both are cleared first, so the values checked after the read can only come from it.
  v.SetAxisCode(0);
  v.SetAxisViewMarker(0);
  engine::QFile in(dir_.Write("axis.bin", FixedPart(2, 1, 0, 0, 0, 1603, 1.5708, 0.3).data), Mode::kRead);
  engine::EngContext().formatVersion = -2;
  v.ReadRecord(in);
  EXPECT_EQ(v.GetAxisViewMarker(), 10);
  EXPECT_EQ(v.GetAxisCode(), 1);
}

// Draw mode 6 with blue component 257, which reads as 1, at format version -2 leaves toneFlag at
// 0.
TEST_F(ViewRecordTest, PageStyleWithABlueBackgroundDropsTheTones) {
  engine::EngContext().formatVersion = -2;
  QView v(RECT{0, 0, 40, 40});
  engine::QFile in(dir_.Write("tone.bin", FixedPart(6, 1, 0, 0, 257).data), Mode::kRead);
  v.ReadRecord(in);
  EXPECT_EQ(v.toneFlag, 0);
}

// At format version -4 the writer stops after the 164-byte fixed part, the reader leaves extension
// fields such as shadingKind as they were, and SkipRecord consumes exactly those bytes.
TEST_F(ViewRecordTest, OlderFilesCarryNoExtension) {
  engine::EngContext().formatVersion = -4;
  QView v(RECT{0, 0, 40, 40});
  v.shadingKind = 5;
  const auto bytes = Written(v, dir_.File("old.bin"));
  EXPECT_EQ(bytes.size(), 164u);
  QView copy(RECT{0, 0, 40, 40});
  copy.shadingKind = 7;
  engine::QFile in(dir_.File("old.bin"), Mode::kRead);
  copy.ReadRecord(in);
  EXPECT_EQ(copy.shadingKind, 7) << "the view keeps its own";
  engine::QFile skipped(dir_.File("old.bin"), Mode::kRead);
  copy.SkipRecord(skipped);
  EXPECT_EQ(skipped.BytesLeft(), 0);
}

TEST_F(ViewRecordTest, ShorterAndLongerExtensionsStayInStep) {
  struct Case {
    int length;
    int expectedShading;
    int expectedNear;
  };
  // 57: the reference and the colours; 69: also the styles; 81 a longer
  // extension from a newer writer with four bytes of its own.
  for (const Case& c : {Case{57, 2, 200}, Case{69, 3, 200}, Case{81, 3, 300}}) {
    SCOPED_TRACE(c.length);
    Bytes record = FixedPart(2, 1, 0, 0, 0);
    // The full extension body is 77 bytes: 5 of picture kind and size, 48 of colours and 24 of
    // ints.
    Bytes extension = Bytes().Fill(1, 0).Int(0).Append(Tail(1, 3, 2, 1, 1, 300));
    // Cut to the stated length: 57 keeps the colours and the scene-fixed int, and 69 adds shading,
    // line and tone; lengths over 77 keep all 77 bytes.
    extension.data.resize(static_cast<std::size_t>(c.length > 77 ? 77 : c.length));
    // The four bytes past 77 are unknown to the reader, which must step over them by the stated
    // length so that 0x5EED comes next.
    if (c.length > 77) extension.Int(0x0BAD);
    record.Int(c.length).Append(extension).Int(0x5EED);
    engine::QFile in(dir_.Write("ext.bin", record.data), Mode::kRead);
    QView v(RECT{0, 0, 40, 40});
    v.ReadRecord(in);
    // Shading 3 is present from length 69 on; near divisor 300 only with the full tail, otherwise
    // the default 200 stays.
    EXPECT_EQ(v.shadingKind, c.expectedShading);
    EXPECT_EQ(v.GetNearDivisor(), c.expectedNear);
    std::int32_t next = 0;
    in.ReadInt(next);
    EXPECT_EQ(next, 0x5EED);
    EXPECT_EQ(engine::EngContext().failState, engine::kEngFailNone);
  }
}

TEST_F(ViewRecordTest, AnUnknownPictureReferenceIsSkippedByItsSize) {
  // Kind 2 with 12 bytes of its own: the rest of the extension still reads.
  Bytes record = FixedPart(2, 1, 0, 0, 0);
  // Stated size 89 = 5 + 12 + 72; picture kind 2 with 12 bytes of 0x77.
  record.Int(5 + 12 + 72).Fill(1, 2).Int(12).Fill(12, 0x77).Append(Tail(0, 4, 5, 1, 0, 400)).Int(0x5EED);
  engine::QFile in(dir_.Write("kind2.bin", record.data), Mode::kRead);
  QView v(RECT{0, 0, 40, 40});
  v.ReadRecord(in);
  EXPECT_EQ(v.shadingKind, 4);
  EXPECT_EQ(v.lineKind, 5);
  EXPECT_EQ(v.GetNearDivisor(), 400);
  std::int32_t next = 0;
  in.ReadInt(next);
  EXPECT_EQ(next, 0x5EED);
  EXPECT_EQ(v.GetBackgroundPicture(), nullptr);
}

// Sizes near the int limit in the extension or the picture reference are
// a damaged record (they were once summed in int and wrapped round): the
// read fails, and the fields after the reference keep their values.
TEST_F(ViewRecordTest, SizesNearTheIntLimitAreADamagedRecord) {
  struct Case {
    std::int32_t stated;
    std::int32_t referenceSize;
  };
  // Both sizes at the limit, a reference size 4 below it, a normal extension size with a huge
  // reference, and a negative reference size.
  for (const Case& c : {Case{INT32_MAX, INT32_MAX}, Case{INT32_MAX, INT32_MAX - 4}, Case{77, INT32_MAX},
                        Case{INT32_MAX, -8}}) {
    SCOPED_TRACE(::testing::Message() << c.stated << " " << c.referenceSize);
    // The failure state lives in the shared engine context, so it is cleared before each case and
    // after the loop.
    engine::EngContext().ClearFailure();
    Bytes record = FixedPart(2, 1, 0, 0, 0);
    record.Int(c.stated).Fill(1, 0).Int(c.referenceSize).Append(Tail(0, 4, 5, 1, 0, 400)).Int(0x5EED);
    engine::QFile in(dir_.Write("huge.bin", record.data), Mode::kRead);
    QView v(RECT{0, 0, 40, 40});
    // Kept from before the read, as the check is that the read leaves it unchanged.
    const int shading = v.shadingKind;
    v.ReadRecord(in);
    EXPECT_EQ(engine::EngContext().failState, engine::kEngFailFailed);
    EXPECT_EQ(v.shadingKind, shading);
    EXPECT_EQ(v.GetNearDivisor(), 200);
  }
  engine::EngContext().ClearFailure();
}

// A near divisor of 0 in an otherwise whole 77-byte extension is not taken, and the view keeps
// 200.
TEST_F(ViewRecordTest, ADamagedNearDivisorKeepsTheDefault) {
  Bytes record = FixedPart(2, 1, 0, 0, 0);
  record.Int(77).Fill(1, 0).Int(0).Append(Tail(0, 2, 1, 1, 0, 0));
  engine::QFile in(dir_.Write("near.bin", record.data), Mode::kRead);
  QView v(RECT{0, 0, 40, 40});
  v.ReadRecord(in);
  EXPECT_EQ(v.GetNearDivisor(), 200);
}

// GetBackgroundImage answers false with no picture or with a picture without pixels; with pixels
// it hands out the size and a pointer to the view's own pixel buffer.
TEST_F(ViewRecordTest, TheBackgroundPictureIsHandedToTheSceneAsItsPixels) {
  QView v(RECT{0, 0, 40, 40});
  engine::RgbaImageRecord image;
  EXPECT_FALSE(v.GetBackgroundImage(image)) << "no picture";
  auto picture = std::make_unique<view::BackgroundPicture>();
  picture->width = 3;
  picture->height = 2;
  // 3 × 2 pixels of four bytes each.
  picture->pixels.assign(3 * 2 * 4, 7);
  // Taken before the move, so the pointer handed out later can be compared with the buffer the
  // view now owns.
  const std::uint8_t* pixels = picture->pixels.data();
  v.SetBackgroundPicture(std::move(picture));
  ASSERT_TRUE(v.GetBackgroundImage(image));
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, pixels) << "the view keeps its pixels";
  v.SetBackgroundPicture(std::make_unique<view::BackgroundPicture>());
  EXPECT_FALSE(v.GetBackgroundImage(image)) << "a picture without pixels";
}

// A picture beside the scene file is stored as kind 1, so when the scene and the picture move to
// another folder together, the reader finds the picture there.
TEST_F(ViewRecordTest, ARelativePictureMovesWithItsSceneFile) {
  testsupport::TempDir first, second;
  const std::string picture = first.Write("back.bmp", BitmapFile());
  QView source(RECT{0, 0, 40, 40});
  view::PicturePathRecord path;
  const std::string stored = platform::PathToStored(picture);
  // The reference is a length byte followed by the stored path.
  path.bytes[0] = static_cast<unsigned char>(stored.size());
  std::memcpy(path.bytes + 1, stored.data(), stored.size());
  auto loaded = std::make_unique<view::BackgroundPicture>();
  ASSERT_TRUE(source.LoadBackgroundPicture(path, *loaded));
  EXPECT_EQ(loaded->width, 4);
  // The bitmap holds blue 10, green 20, red 30; the loaded pixels put red first.
  EXPECT_EQ(loaded->pixels[0], 30) << "red first";
  ASSERT_NE(source.GetThumbnail(), nullptr);
  source.SetBackgroundPicture(std::move(loaded));
  source.SetBackgroundPicturePath(path);
  int kind = -1;
  engine::QFile probe(first.File("probe.bin"), Mode::kCreateWrite);
  // 261 = 5 + 256: the kind byte, the size int and a 256-byte reference.
  EXPECT_EQ(source.GetBackgroundPictureKind(kind, probe), 261);
  EXPECT_EQ(kind, 1);

  const auto bytes = Written(source, first.File("scene.bin"));
  // Offset 168 is the kind byte, after the 164 fixed bytes and the 4-byte extension size.
  EXPECT_EQ(bytes[168], 1) << "kind 1: beside the scene file";
  // Both move to another folder.
  second.Write("scene.bin", bytes);
  second.Write("back.bmp", BitmapFile());
  QView copy(RECT{0, 0, 40, 40});
  engine::QFile in(second.File("scene.bin"), Mode::kRead);
  copy.ReadRecord(in);
  ASSERT_NE(copy.GetBackgroundPicture(), nullptr);
  EXPECT_EQ(copy.GetBackgroundPicture()->height, 2);
  view::PicturePathRecord readPath;
  copy.GetBackgroundPicturePath(readPath);
  // The reference read back names the copy in the second folder, not the first folder's path.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(readPath.bytes + 1)),
            platform::PathToStored(second.File("back.bmp")));
}

TEST_F(ViewRecordTest, AMissingPictureIsReportedAndItsReferenceKeptAsRead) {
  Bytes record = FixedPart(2, 1, 0, 0, 0);
  const std::string stored = platform::PathToStored(dir_.File("gone.jpg"));
  Bytes field;
  // Reference field: a length byte, the stored path, then zero padding to 256 bytes.
  field.Fill(1, static_cast<unsigned char>(stored.size()));
  field.data.insert(field.data.end(), stored.begin(), stored.end());
  field.Fill(256 - field.data.size(), 0);
  // Extension size 333 = 5 + 256 + 72, picture kind 3.
  record.Int(261 + 72).Fill(1, 3).Int(256).Append(field).Append(Tail(0, 4, 1, 1, 0, 200)).Int(0x5EED);
  engine::QFile in(dir_.Write("missing.bin", record.data), Mode::kRead);
  testsupport::MessageCapture messages;
  QView v(RECT{0, 0, 40, 40});
  v.ReadRecord(in);
  // MessageCapture collects the messages shown during the read; exactly one, for the picture that
  // cannot be opened, is expected.
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Could not open back pict");
  EXPECT_EQ(v.GetBackgroundPicture(), nullptr);
  EXPECT_EQ(v.shadingKind, 4);
  std::int32_t next = 0;
  in.ReadInt(next);
  EXPECT_EQ(next, 0x5EED);
  // The reference is not lost: the record writes it back as it was read
  // (the picture may come back), until a picture is set or dropped.
  // (From the extension's size on: the fixed part's flag word reads its
  // empty fields as their defaults.)
  const std::vector<unsigned char> asRead(record.data.begin() + 164, record.data.end() - 4);
  const auto again = Written(v, dir_.File("again.bin"));
  ASSERT_GT(again.size(), 164u);
  EXPECT_EQ(std::vector<unsigned char>(again.begin() + 164, again.end()), asRead);
  // Once the picture is freed, the writer drops the kept reference.
  v.FreeBackgroundPicture();
  const auto dropped = Written(v, dir_.File("dropped.bin"));
  ASSERT_GT(dropped.size(), 172u);
  EXPECT_EQ(dropped[168], 0) << "no picture";
  // Without the 256-byte reference, 164 + 337 - 256 = 245 bytes: the size of a record with no
  // picture.
  EXPECT_EQ(dropped.size(), 164 + asRead.size() - 256);
}

// 1000 does not fit the flag word's lens byte (offset 93, bits 16 to 23), and the writer stores
// 255 instead.
TEST_F(ViewRecordTest, ALensOutsideAByteCannotReachTheFile) {
  QView v(RECT{0, 0, 40, 40});
  v.SetFieldOfView(1000, false);
  const auto bytes = Written(v, dir_.File("lens.bin"));
  EXPECT_EQ(bytes[93], 255);
}

// Each camera and light value of the view record and of the camera record,
// written by the view's own writers as NaN, an infinity or a value of
// absurd size: the view record fails as damaged, the camera record is
// refused and changes nothing. The same records with ordinary values read.
TEST_F(ViewRecordTest, ADamagedCameraOrLightValueIsRefused) {
  // what names the case, set puts x into one value of the view, and inCameraRecord marks the
  // values that also go through the camera record.
  struct Field {
    const char* what;
    std::function<void(QView&, double)> set;
    bool inCameraRecord;
  };
  // Changes one light value by reading the view's lights, editing the copy and setting it back.
  const auto lights = [](QView& v, const std::function<void(view::LightSettings&)>& change) {
    view::LightSettings s;
    v.GetLights(s);
    change(s);
    v.SetLights(&s, false);
  };
  const std::vector<Field> fields = {
      {"distance", [](QView& v, double x) { v.SetDistance(x); }, true},
      {"zoom", [](QView& v, double x) { v.SetZoomFactor(x); }, true},
      {"yaw", [](QView& v, double x) { v.SetAngles(x, 0, 0); }, true},
      {"roll", [](QView& v, double x) { v.SetAngles(0, 0, x); }, true},
      {"target", [](QView& v, double x) { v.SetTarget({1, x, 2}); }, true},
      {"depth unit", [](QView& v, double x) { v.SetDepthUnit(x); }, false},
      {"camera spare", [](QView& v, double x) { v.SetCameraSpare(x); }, false},
      {"light angle", [&](QView& v, double x) { lights(v, [x](view::LightSettings& s) { s.secondAngles[1] = x; }); },
       false},
      {"light intensity", [&](QView& v, double x) { lights(v, [x](view::LightSettings& s) { s.intensities[0] = x; }); },
       false},
      {"ambient", [&](QView& v, double x) { lights(v, [x](view::LightSettings& s) { s.ambient = x; }); }, false},
      {"light colour", [&](QView& v, double x) { lights(v, [x](view::LightSettings& s) { s.colours[4] = x; }); },
       false},
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // NaN, both infinities, a huge finite value and twice the file's magnitude limit.
  const double damaged[] = {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, 1e300,
                            2 * engine::QFile::kMaxStoredMagnitude};
  for (const Field& f : fields) {
    for (const double x : {0.5, damaged[0], damaged[1], damaged[2], damaged[3], damaged[4]}) {
      SCOPED_TRACE(::testing::Message() << f.what << " = " << x);
      // 0.5 is the ordinary value that each record must read without a failure.
      const bool bad = x != 0.5;
      engine::EngContext().ClearFailure();
      QView source(RECT{0, 0, 40, 40});
      f.set(source, x);
      // Written with the view's own writer, so the check covers what the writer puts out as well
      // as what the reader refuses.
      Written(source, dir_.File("view.bin"));
      {
        engine::QFile in(dir_.File("view.bin"), Mode::kRead);
        QView copy(RECT{0, 0, 40, 40});
        copy.ReadRecord(in);
        EXPECT_EQ(engine::EngContext().failState, bad ? engine::kEngFailFailed : engine::kEngFailNone)
            << engine::EngContext().failText;
        engine::EngContext().ClearFailure();
      }
      // Only distance, zoom, the angles and the target are also checked through the camera record.
      if (!f.inCameraRecord) continue;
      {
        engine::QFile out(dir_.File("camera.bin"), Mode::kCreateWrite);
        source.WriteCameraRecord(out, 1.0);
        out.FlushAndClose();
      }
      engine::QFile in(dir_.File("camera.bin"), Mode::kRead);
      QView copy(RECT{0, 0, 40, 40});
      view::CameraState before, after;
      copy.GetCameraState(before);
      // ReadCameraRecord answers -1 for a refused record and 0 for one that reads; the states
      // before and after are compared byte for byte only for refused ones.
      EXPECT_EQ(copy.ReadCameraRecord(in, 1.0), bad ? -1 : 0);
      copy.GetCameraState(after);
      if (bad) {
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "a refused camera changes nothing";
      }
    }
  }
}

}  // namespace
