/*
 * Tests the material record MShader. It covers the binary record written and read back in the
 * older (-4) and newer (-101) format versions, the exact byte layout of every field, and the row
 * and channel order of stored pixels. It also checks that damaged records are rejected, that
 * texture files named in the record load from beside it, and how textures are fitted, copied and
 * compared, including when allocations fail. Finally it checks how textures reach GL. Byte streams
 * are assembled with Bytes helpers. The fixture writes a material to a temporary file and reads it
 * back, noting how many bytes remain so a test can confirm a read consumed exactly one record.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineScopes.h"
#include "ObjectTestSupport.h"
#include "engine/core/EngAlloc.h"
#include "engine/core/QFile.h"
#include "engine/image/OsUtilImage.h"
#include "engine/mesh/MShader.h"
#include "engine/render/GlLayer.h"
#include "platform/gl/GlContext.h"
#include "support/TempDir.h"

namespace {

using namespace engine;
using objecttest::Bytes;
using Mode = platform::File::Mode;

// A texture of width × height whose pixel (x, y) is (x, y, 7, 200 + x % 50)
// in memory order (row 0 the bottom).
RgbaImageRecord MakeTexture(int width, int height) {
  // The alpha channel, 200 + x % 50, is never 255 and varies along x, so a fresh texture has alpha
  // and is not uniform. The x and y bytes wrap past 255.
  RgbaImageRecord image{width, height, EngAllocArray<unsigned char>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = image.Pixel(x, y);
      p[0] = static_cast<unsigned char>(x);
      p[1] = static_cast<unsigned char>(y);
      p[2] = 7;
      p[3] = static_cast<unsigned char>(200 + x % 50);
    }
  return image;
}

unsigned char* CopyOf(const std::string& text) {
  // No terminating zero is copied, so tests compare these blocks with an explicit length.
  auto* block = EngAllocArray<unsigned char>(text.size());
  std::memcpy(block, text.data(), text.size());
  return block;
}

// The record's start: identity word, the eleven doubles and the kind.
Bytes RecordStart(int kind, double opacity = 1.0) {
  // The identity word is 4 bytes, the eleven doubles take 88 bytes, and the kind is 4 bytes. That
  // makes 96 bytes, with the kind at offsets 92 to 95.
  Bytes b;
  b.Int(3).Double(0.5).Double(0.5).Double(0.5).Double(0.75).Double(0.75).Double(0.75).Double(0.3);
  b.Double(1).Double(1).Double(1).Double(opacity).Int(kind);
  return b;
}

// The newer block with nothing stored.
Bytes EmptyBlock() {
  Bytes b;
  // The block size word of 116 counts only the bytes after it: the pair flag (4), six tone doubles
  // (48), the texture and mask sizes plus the extra count and stride (16), then five doubles and
  // two ints (48).
  b.Int(116).Int(0);
  for (int i = 0; i < 6; ++i) b.Double(0);
  b.Int(0).Int(0).Int(0).Int(0);
  // Here the derived values are 0.7 and 0, which differ from what UpdateDerivedValues gives for
  // the default specular, so reading them back shows they come from the block.
  b.Double(0.7).Double(0).Double(1).Int(0).Double(0).Double(1).Int(0);
  return b;
}

// A name field: the length byte, then the name.
Bytes NameField(const std::string& name) {
  Bytes b;
  b.data.push_back(static_cast<unsigned char>(name.size()));
  b.data.insert(b.data.end(), name.begin(), name.end());
  // Each name field is a fixed 256 bytes: a length byte, the name, then zero fill.
  return b.Fill(256 - 1 - name.size(), 0);
}

// A kind-2 record naming two files, then the newer block.
Bytes FilesRecord(const std::string& colour, const std::string& alpha) {
  Bytes b = RecordStart(2);
  // The sphere-map word, one 0xFF byte, three zero bytes, then a 16 × 16 size. For kind 2, the two
  // file names and 512 zero bytes come next instead of pixels.
  b.Int(1).Fill(1, 0xFF).Fill(3, 0).Int(16).Int(16);
  b.Append(NameField(colour)).Append(NameField(alpha)).Fill(512, 0);
  return b.Append(EmptyBlock());
}

class MShaderTest : public objecttest::EngineObjectTest {
 protected:
  void TearDown() override {
    EngContext().textureMode = 1;
    EngineObjectTest::TearDown();
  }

  std::vector<unsigned char> Written(const MShader& shader) {
    const std::string path = dir_ / "written.bin";
    // The file is flushed and closed before it is read back, so the returned bytes hold the whole
    // record.
    QFile out(path, Mode::kCreateWrite);
    shader.WriteTo(&out, nullptr);
    out.FlushAndClose();
    return testsupport::TempDir::ReadAll(path);
  }
  // Reads a material from the bytes, written as a file in the test folder.
  std::unique_ptr<MShader> Read(const std::vector<unsigned char>& bytes, const std::string& name = "read.bin") {
    QFile in(dir_.Write(name, bytes), Mode::kRead);
    auto shader = std::make_unique<MShader>();
    shader->ReadFrom(in);
    // Bytes left after the read: 0 means the read stopped exactly at the record's end.
    lastLeft_ = in.BytesLeft();
    return shader;
  }
  // A JPEG of a uniform colour in the test folder.
  void WriteJpeg(const std::string& name, int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    // The row stride may include padding beyond width × 3, so each pixel is placed at y × stride +
    // x × 3.
    const int stride = OsUtilRgbRowStride(width);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        rows[y * stride + x * 3] = r;
        rows[y * stride + x * 3 + 1] = g;
        rows[y * stride + x * 3 + 2] = b;
      }
    // Quality 100 keeps colours close; the tests still allow ±8 for the JPEG round trip.
    ASSERT_TRUE(EngWriteJpegFile(dir_ / name, width, height, rows.data(), 100, 72));
  }

  testsupport::TempDir dir_;
  std::int64_t lastLeft_ = -1;
};

// ---- record ------------------------------------------------------------------------

TEST_F(MShaderTest, RecordRoundTripKeepsEveryField) {
  for (int version : {-101, -4}) {
    for (bool textured : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "version " << version << (textured ? ", textured" : ""));
      // -101 selects the newer format with its trailing block, and -4 the older one without it.
      EngContext().formatVersion = version;
      MShader shader;
      shader.id = 12;
      shader.baseColor = {0.1, 0.2, 0.3};
      shader.diffuseColor = {0.4, 0.5, 0.6};
      shader.specular = 0.9;
      shader.shadeValue1 = 0.25;
      shader.opacity = 0.5;
      shader.sphereMap = textured ? 1 : 0;
      shader.usesColorPair = 1;
      shader.toneColorA = {1, 0, 0};
      shader.toneColorB = {0, 0, 1};
      shader.storedTextureBytes = CopyOf("JPEG bytes");
      shader.storedTextureSize = 10;
      shader.extraImage = CopyOf("abcdef");
      shader.extraCount = 2;
      shader.extraStride = 3;
      shader.extraValue2 = 4.5;
      shader.extraInt2 = 9;
      shader.UpdateDerivedValues();
      if (textured) shader.texture = MakeTexture(64, 128);

      const std::vector<unsigned char> bytes = Written(shader);
      int size = 0;
      // Passing a null file and a size pointer computes the record's length without writing
      // anything; that length must equal the number of bytes actually written.
      shader.WriteTo(nullptr, &size);
      EXPECT_EQ(static_cast<std::size_t>(size), bytes.size());
      auto read = Read(bytes);
      EXPECT_EQ(FailState(), kEngFailNone) << EngContext().failText;
      EXPECT_EQ(lastLeft_, 0);
      EXPECT_EQ(read->id, 12);
      EXPECT_EQ(read->opacity, 0.5);
      EXPECT_EQ(read->sphereMap, shader.sphereMap);
      // Only the newer format carries the colour pair, the stored bytes and the extra image, so
      // for the older format these come back empty.
      const bool newer = version < -4;
      EXPECT_EQ(read->IsEqual(shader, false), newer) << "the extra image travels in the newer block only";
      EXPECT_TRUE(read->IsEqual(shader, true) || !newer);
      EXPECT_EQ(read->usesColorPair, newer ? 1 : 0);
      EXPECT_EQ(read->storedTextureSize, newer ? 10 : 0);
      if (newer) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(read->storedTextureBytes), 10), "JPEG bytes");
      }
      // With specular 0.9 the derived values are 1 - 0.9 = 0.1 and 0.9 - 0.7 = 0.2. They match in
      // both formats, so the older format, which stores no block, must derive them from the
      // specular it reads.
      EXPECT_DOUBLE_EQ(read->diffuseComplement, 1 - 0.9);
      EXPECT_DOUBLE_EQ(read->specularExcess, 0.9 - 0.7);
      if (textured) {
        ASSERT_NE(read->texture.pixels, nullptr);
        EXPECT_EQ(std::memcmp(read->texture.pixels, shader.texture.pixels, shader.texture.ByteSize()), 0);
      }
    }
  }
}

// The record of the newer formats built by hand, every field its own value
// (each colour's three parts too), so that two fields written or read in
// each other's places show.
TEST_F(MShaderTest, ARecordWithAValueInEveryFieldHasItsLayout) {
  EngContext().formatVersion = -101;
  Bytes expected;
  expected.Int(12).Double(0.1).Double(0.2).Double(0.3).Double(0.4).Double(0.5).Double(0.6).Double(0.9);
  expected.Double(0.25).Double(0.35).Double(0.45).Double(0.55).Int(0);
  // The block size is the empty block's 116 plus the stored bytes: 3 texture bytes, 2 mask bytes
  // and 2 × 3 extra-image bytes, giving 127.
  expected.Int(116 + 3 + 2 + 6).Int(1);
  expected.Double(0.11).Double(0.12).Double(0.13).Double(0.14).Double(0.15).Double(0.16);
  expected.Int(3).Append(Bytes().Fill(1, 'a').Fill(1, 'b').Fill(1, 'c'));
  expected.Int(2).Append(Bytes().Fill(1, 'd').Fill(1, 'e'));
  // The extra image is written as its count and stride followed by count × stride bytes, here 2 ×
  // 3 = 6.
  expected.Int(2).Int(3).Append(Bytes().Fill(3, 'f').Fill(3, 'g'));
  expected.Double(0.65).Double(0.75).Double(0.85).Int(7).Double(0.95).Double(1.05).Int(9);

  MShader shader;
  shader.id = 12;
  shader.baseColor = {0.1, 0.2, 0.3};
  shader.diffuseColor = {0.4, 0.5, 0.6};
  shader.specular = 0.9;
  shader.shadeValue1 = 0.25, shader.shadeValue2 = 0.35, shader.shadeValue3 = 0.45;
  shader.opacity = 0.55;
  shader.usesColorPair = 1;
  shader.toneColorA = {0.11, 0.12, 0.13};
  shader.toneColorB = {0.14, 0.15, 0.16};
  shader.storedTextureBytes = CopyOf("abc");
  shader.storedTextureSize = 3;
  shader.storedMaskBytes = CopyOf("de");
  shader.storedMaskSize = 2;
  shader.extraImage = CopyOf("fffggg");
  shader.extraCount = 2, shader.extraStride = 3;
  shader.diffuseComplement = 0.65, shader.specularExcess = 0.75, shader.extraValue1 = 0.85;
  shader.extraInt1 = 7;
  shader.extraValue2 = 0.95, shader.extraValue3 = 1.05;
  shader.extraInt2 = 9;
  EXPECT_EQ(Written(shader), expected.data);

  auto read = Read(expected.data);
  ASSERT_EQ(FailState(), kEngFailNone) << EngContext().failText;
  EXPECT_EQ(lastLeft_, 0);
  EXPECT_EQ(read->id, 12);
  const auto expectPoint = [](const PointRecord& p, double x, double y, double z, const char* what) {
    EXPECT_EQ(p.x, x) << what;
    EXPECT_EQ(p.y, y) << what;
    EXPECT_EQ(p.z, z) << what;
  };
  expectPoint(read->baseColor, 0.1, 0.2, 0.3, "base colour");
  expectPoint(read->diffuseColor, 0.4, 0.5, 0.6, "diffuse colour");
  EXPECT_EQ(read->specular, 0.9);
  EXPECT_EQ(read->shadeValue1, 0.25);
  EXPECT_EQ(read->shadeValue2, 0.35);
  EXPECT_EQ(read->shadeValue3, 0.45);
  EXPECT_EQ(read->opacity, 0.55);
  EXPECT_EQ(read->usesColorPair, 1);
  expectPoint(read->toneColorA, 0.11, 0.12, 0.13, "first tone colour");
  expectPoint(read->toneColorB, 0.14, 0.15, 0.16, "second tone colour");
  ASSERT_EQ(read->storedTextureSize, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read->storedTextureBytes), 3), "abc");
  ASSERT_EQ(read->storedMaskSize, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read->storedMaskBytes), 2), "de");
  EXPECT_EQ(read->extraCount, 2);
  EXPECT_EQ(read->extraStride, 3);
  ASSERT_NE(read->extraImage, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read->extraImage), 6), "fffggg");
  EXPECT_EQ(read->diffuseComplement, 0.65);
  EXPECT_EQ(read->specularExcess, 0.75);
  EXPECT_EQ(read->extraValue1, 0.85);
  EXPECT_EQ(read->extraInt1, 7);
  EXPECT_EQ(read->extraValue2, 0.95);
  EXPECT_EQ(read->extraValue3, 1.05);
  EXPECT_EQ(read->extraInt2, 9);
}

TEST_F(MShaderTest, WrittenRecordPutsTheKindAt92AndPixelsTopRowFirstAsArgb) {
  MShader shader;
  shader.id = 5;
  shader.texture = MakeTexture(1, 2);  // bottom (0, 0, 7, 200), top (0, 1, 7, 200)
  EngContext().formatVersion = -4;
  Bytes expected = RecordStart(1);
  // Ints are written low byte last, so byte 3 is the identity's low byte; setting it makes the
  // identity 5.
  expected.data[3] = 5;
  expected.Int(1).Fill(1, 0xFF).Fill(3, 0).Int(1).Int(2);
  // Stored as A, R, G, B with the top row first. The top memory pixel (0, 1, 7, 200) therefore
  // becomes 200, 0, 1, 7.
  expected.Append(Bytes().Fill(1, 200).Fill(1, 0).Fill(1, 1).Fill(1, 7));  // top row first
  expected.Append(Bytes().Fill(1, 200).Fill(1, 0).Fill(1, 0).Fill(1, 7));
  const std::vector<unsigned char> bytes = Written(shader);
  EXPECT_EQ(bytes, expected.data);
  ASSERT_GT(bytes.size(), 100u);
  // Byte 95 is the last byte of the kind word at 92..95.
  EXPECT_EQ(bytes[95], 1) << "kind";
  // After the kind come the sphere-map word at 96..99 and then the 0xFF byte at 100.
  EXPECT_EQ(bytes[100], 0xFF);

  EngContext().textureMode = 0;  // textures off: written without them
  // With textures off, the record stops after the kind: 96 bytes.
  EXPECT_EQ(Written(shader).size(), 96u);
}

// The sides of the texture GL got when the material was drawn once:
// uploaded in a GL context of its own. Nothing when no context can be made.
struct Uploaded {
  int width = 0, height = 0;
};
// Uses an 8 × 8 context of its own and reads back the size of level 0 of the texture bound by
// uploading with name 0. It returns nothing if no context can be created.
std::optional<Uploaded> DrawnOnce(MShader& shader) {
  platform::GlContext context;
  if (!context.Create(8, 8)) return std::nullopt;
  shader.UploadTexture(0);
  Uploaded sent;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &sent.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &sent.height);
  platform::GlContext::ReleaseCurrent();
  return sent;
}

// A small texture: 3 × 2 pixels of bytes 9.
Bytes SmallTextureRecord() {
  Bytes small = RecordStart(1);
  // The record is 96 bytes of start, 16 bytes of word, flag and size, and 3 × 2 × 4 = 24 pixel
  // bytes, 136 bytes in all.
  return small.Int(1).Fill(1, 0xFF).Fill(3, 0).Int(3).Int(2).Fill(24, 9);
}

TEST_F(MShaderTest, PixelsReadAreTurnedBottomRowFirstAndKeptAsStoredWhenDrawn) {
  EngContext().formatVersion = -4;
  // 64 × 64: record row r holds (A, R, G, B) = (255 - r, r, 2r, 3).
  Bytes b = RecordStart(1);
  b.Int(1).Fill(1, 0xFF).Fill(3, 0).Int(64).Int(64);
  for (int r = 0; r < 64; ++r)
    for (int x = 0; x < 64; ++x)
      b.data.insert(b.data.end(), {static_cast<unsigned char>(255 - r), static_cast<unsigned char>(r),
                                   static_cast<unsigned char>(2 * r), 3});
  auto read = Read(b.data);
  ASSERT_NE(read->texture.pixels, nullptr) << EngContext().failText;
  const unsigned char* bottom = read->texture.Pixel(5, 0);
  const unsigned char* top = read->texture.Pixel(5, 63);
  // Memory row 0 is the record's last row, r = 63, turned into R, G, B, A: (63, 126, 3, 255 - 63 =
  // 192). Memory row 63 is record row 0: (0, 0, 3, 255).
  EXPECT_EQ(std::vector<int>(bottom, bottom + 4), (std::vector<int>{63, 126, 3, 192}));
  EXPECT_EQ(std::vector<int>(top, top + 4), (std::vector<int>{0, 0, 3, 255}));

  // A small texture stays as stored, read or drawn: GL gets a copy fitted
  // to 64 × 64, the material writes back what was read.
  auto small = Read(SmallTextureRecord().data);
  EXPECT_EQ(small->texture.width, 3);
  EXPECT_EQ(small->texture.height, 2);
  EXPECT_EQ(Written(*small), SmallTextureRecord().data) << "written back as read";
  const std::optional<Uploaded> sent = DrawnOnce(*small);
  ASSERT_TRUE(sent.has_value());
  // Only the copy handed to GL is fitted; the material's own 3 × 2 texture is written back
  // unchanged.
  EXPECT_EQ(sent->width, 64) << "GL's copy is fitted";
  EXPECT_EQ(sent->height, 64);
  EXPECT_EQ(small->texture.width, 3);
  EXPECT_EQ(small->texture.height, 2);
  EXPECT_EQ(Written(*small), SmallTextureRecord().data) << "drawn once, written as read";
}

// Memory running out at a texture's first drawing loses nothing: whichever
// allocation of the drawing fails, the material keeps its texture as read
// (a 3 × 2 texture writes 136 bytes, not the 96 of a material without one)
// and GL gets it as it is.
TEST_F(MShaderTest, OutOfMemoryAtTheFirstDrawingKeepsTheTextureAsRead) {
  EngContext().formatVersion = -4;
  const std::vector<unsigned char> stored = SmallTextureRecord().data;
  ASSERT_EQ(stored.size(), 136u);
  for (bool everyLater : {false, true}) {
    SCOPED_TRACE(everyLater ? "every allocation fails" : "the first allocation fails");
    auto read = Read(stored);
    std::optional<Uploaded> sent;
    {
      // The first allocation after this point fails, or with everyLater set every allocation from
      // the first onward fails. The scope ends before the record is written back.
      EngAllocFailureScope fail(1, everyLater);
      sent = DrawnOnce(*read);
    }
    ASSERT_TRUE(sent.has_value());
    // When fitting cannot allocate, GL receives the texture at its stored 3 × 2 size instead.
    EXPECT_EQ(sent->width, 3) << "sent unfitted";
    EXPECT_EQ(sent->height, 2);
    ASSERT_NE(read->texture.pixels, nullptr);
    EXPECT_EQ(Written(*read), stored);
  }
}

TEST_F(MShaderTest, SphereMapWordIsReadModuloSixteen) {
  EngContext().formatVersion = -4;
  // Only words whose remainder modulo 16 is 2 turn on the sphere map. The C++ remainder of -14 is
  // -14, not 2, so it reads as 0.
  const std::pair<int, int> cases[] = {{1, 0}, {2, 1}, {17, 0}, {18, 1}, {5, 0}, {0, 0}, {-14, 0}, {-15, 0}};
  for (auto [word, sphereMap] : cases) {
    Bytes b = RecordStart(1);
    b.Int(word).Fill(1, 0xFF).Fill(3, 0).Int(0).Int(0);
    auto read = Read(b.data);
    EXPECT_EQ(read->sphereMap, sphereMap) << word;
    EXPECT_EQ(FailState(), kEngFailNone);
  }
}

TEST_F(MShaderTest, DamagedRecordsFailToLoad) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Appends the given ints after a record start, so each case below can declare a block size or
  // field values that disagree with the bytes that follow.
  auto withBlock = [](Bytes head, std::initializer_list<std::int32_t> ints) {
    for (std::int32_t v : ints) head.Int(v);
    return head;
  };
  const Case cases[] = {
      {"pixels beyond the file", RecordStart(1).Int(1).Fill(4, 0).Int(1000).Int(1000).Fill(64, 0)},
      {"negative width", RecordStart(1).Int(1).Fill(4, 0).Int(-4).Int(4)},
      {"huge size product", RecordStart(1).Int(1).Fill(4, 0).Int(0x40000000).Int(0x40000000)},
      {"size product past 64 bits", RecordStart(1).Int(1).Fill(4, 0).Int(0x7FFFFFFF).Int(0x7FFFFFFF)},
      {"truncated colours", Bytes().Int(3).Double(0.5).Double(0.5)},
      {"negative block size", withBlock(RecordStart(0), {-8})},
      {"block beyond the file", withBlock(RecordStart(0), {5000})},
      {"group cut by its block", withBlock(RecordStart(0), {20, 0, 0, 0, 0, 0})},
      {"stored bytes beyond the block", withBlock(RecordStart(0).Int(116).Int(0).Fill(48, 0), {500, 0}).Fill(120, 0)},
      {"negative stored size", withBlock(RecordStart(0).Int(116).Int(0).Fill(48, 0), {-1, 0}).Fill(120, 0)},
      {"extra image beyond the block",
       withBlock(RecordStart(0).Int(116).Int(0).Fill(48, 0), {0, 0, 0x10000, 0x10000}).Fill(60, 0)},
      {"name block size", RecordStart(2).Int(1).Fill(4, 0).Int(16).Int(0x7FFFFFFF).Fill(512, 0)},
      {"name block beyond the file", RecordStart(2).Int(1).Fill(4, 0).Int(16).Int(4000).Fill(600, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngContext().ClearFailure();
    auto read = Read(c.bytes.data);
    // Every damaged record, including size products too large to fit (0x40000000 squared and
    // 0x7FFFFFFF squared, times four bytes per pixel), must be refused as a corrupt file with a
    // message, not wrapped or read past.
    EXPECT_EQ(FailState(), kEngFailFailed);
    EXPECT_EQ(FailReason(), kEngReasonCorruptFile);
    EXPECT_FALSE(EngContext().failText.empty());
  }
}

// ---- texture files ---------------------------------------------------------------------

TEST_F(MShaderTest, TextureFilesBesideTheRecordAreLoadedAndTheirMaskMerged) {
  // The colour file is reddish and the mask is a uniform grey of 100. The 8 × 8 mask does not
  // match the 16 × 8 colour file.
  WriteJpeg("Colour.jpg", 16, 8, 200, 30, 30);
  WriteJpeg("mask.jpg", 16, 8, 100, 100, 100);
  WriteJpeg("small-mask.jpg", 8, 8, 100, 100, 100);
  struct Case {
    const char* colour;
    const char* alpha;
    bool texture;
    int alphaValue;  // expected alpha of the texture, -1 for no texture
  };
  const Case cases[] = {
      {"Colour.jpg", "", true, 255},            // no mask
      {"colour.JPG", "mask.jpg", true, 100},     // names found whatever their case
      {"Colour.jpg", "small-mask.jpg", true, 255},  // a mask of another size is left out
      {"missing.jpg", "mask.jpg", false, -1},    // no colour file: no texture, no crash
      {"../Colour.jpg", "", false, -1},          // only files beside the record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.colour << " + " << c.alpha);
    auto read = Read(FilesRecord(c.colour, c.alpha).data);
    EXPECT_EQ(FailState(), kEngFailNone) << EngContext().failText;
    EXPECT_EQ(lastLeft_, 0);
    EXPECT_EQ(read->texture.pixels != nullptr, c.texture);
    if (!c.texture) continue;
    EXPECT_EQ(read->texture.width, 16) << "as the file holds it";
    EXPECT_EQ(read->texture.height, 8);
    const std::optional<Uploaded> sent = DrawnOnce(*read);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->width, 64) << "GL's copy is fitted";
    EXPECT_EQ(sent->height, 64);
    EXPECT_EQ(read->texture.width, 16) << "the texture is not";
    // Pixel (10, 4) lies inside both files. The mask's grey becomes the alpha, and 255 is expected
    // where no mask is merged.
    const unsigned char* p = read->texture.Pixel(10, 4);
    EXPECT_NEAR(p[0], 200, 8);
    EXPECT_NEAR(p[1], 30, 8);
    EXPECT_NEAR(p[3], c.alphaValue, 8);
  }
}

TEST_F(MShaderTest, KeptFileBytesAreStoredAndDecodedLater) {
  WriteJpeg("colour.jpg", 16, 8, 200, 30, 30);
  WriteJpeg("mask.jpg", 16, 8, 100, 100, 100);
  MShader shader;
  // With this set, the read stores the files' raw bytes instead of decoding them into a texture.
  shader.keepOriginalImages = 1;
  {
    QFile in(dir_.Write("kept.bin", FilesRecord("colour.jpg", "mask.jpg").data), Mode::kRead);
    shader.ReadFrom(in);
  }
  ASSERT_EQ(FailState(), kEngFailNone) << EngContext().failText;
  EXPECT_EQ(shader.texture.pixels, nullptr);
  const std::vector<unsigned char> file = testsupport::TempDir::ReadAll(dir_ / "colour.jpg");
  ASSERT_EQ(shader.storedTextureSize, static_cast<int>(file.size()));
  EXPECT_EQ(std::memcmp(shader.storedTextureBytes, file.data(), file.size()), 0);
  EXPECT_GT(shader.storedMaskSize, 0);

  // Decoding frees both stored blocks and builds the texture. Here the 16 × 8 file comes out at 64
  // wide, with the mask's grey of 100 as alpha.
  shader.DecodeStoredImages();
  EXPECT_EQ(shader.storedTextureBytes, nullptr);
  EXPECT_EQ(shader.storedMaskBytes, nullptr);
  ASSERT_NE(shader.texture.pixels, nullptr);
  EXPECT_EQ(shader.texture.width, 64);
  EXPECT_NEAR(shader.texture.Pixel(10, 10)[3], 100, 8);
}

// ---- texture -------------------------------------------------------------------------------

// Setting a texture fits a copy; running out of memory for either the
// fitted copy or the plain one records it and leaves the material with the
// texture it had.
TEST_F(MShaderTest, SetTextureFitsACopyAndOutOfMemoryKeepsTheMaterialAsItWas) {
  RgbaImageRecord image = MakeTexture(100, 30);
  RgbaImageRecord fits = MakeTexture(64, 64);
  MShader shader;
  shader.SetTexture(image);
  // 100 × 30 is fitted to 128 × 64, and the material holds its own copy, not the caller's pixels.
  EXPECT_EQ(shader.texture.width, 128);
  EXPECT_EQ(shader.texture.height, 64);
  EXPECT_NE(shader.texture.pixels, image.pixels);
  const unsigned char* kept = shader.texture.pixels;
  const std::vector<unsigned char> keptBytes(kept, kept + shader.texture.ByteSize());
  for (const RgbaImageRecord* set : {&image, &fits}) {
    SCOPED_TRACE(set->width);
    EngContext().ClearFailure();
    {
      // Failing the first allocation hits the fitted copy for the 100 × 30 image, or the plain
      // copy for the 64 × 64 one. In both cases the old pixels, size and bytes must survive.
      EngAllocFailureScope fail(1);
      EXPECT_NO_THROW(shader.SetTexture(*set));
    }
    EXPECT_EQ(FailReason(), kEngReasonOutOfMemory);
    ASSERT_EQ(shader.texture.pixels, kept);
    EXPECT_EQ(shader.texture.width, 128);
    EXPECT_EQ(std::vector<unsigned char>(kept, kept + shader.texture.ByteSize()), keptBytes);
  }
  EngContext().ClearFailure();
  shader.SetTexture(fits);
  EXPECT_EQ(shader.texture.width, 64);
  EXPECT_NE(shader.texture.pixels, fits.pixels) << "a copy";
  // SetTexture copied both images, so the test still owns and frees them.
  OsUtilFreeImage(image);
  OsUtilFreeImage(fits);
}

TEST_F(MShaderTest, TexelQuestionsAnswerFromThePixels) {
  MShader shader;
  EXPECT_FALSE(shader.TextureHasAlpha());
  shader.texture = MakeTexture(4, 4);
  EXPECT_TRUE(shader.TextureHasAlpha());
  // The first texel is reported as a colour without its alpha: (0, 0, 7).
  EXPECT_EQ(shader.GetFirstTexel(), platform::MakeRgb(0, 0, 7));
  EXPECT_FALSE(shader.IsTextureUniform());
  shader.FillTexture(platform::MakeRgb(9, 8, 7));
  EXPECT_TRUE(shader.IsTextureUniform());
  // FillTexture replaces only the colour; pixel (3, 3) keeps its alpha of 200 + 3.
  EXPECT_EQ(shader.texture.Pixel(3, 3)[3], 203) << "alpha stays";
  int height = 0, width = 0;
  // The height comes first in this call's argument order.
  shader.GetTextureSize(height, width);
  EXPECT_EQ(height, 4);
}

TEST_F(MShaderTest, CopyNeverLeavesTwoOwnersOfABlock) {
  MShader source;
  source.texture = MakeTexture(2, 2);
  source.storedMaskBytes = CopyOf("mask");  // mask bytes without texture bytes
  source.storedMaskSize = 4;
  source.extraImage = CopyOf("xy");
  source.extraCount = 1;
  source.extraStride = 2;
  // Allocation nth fails in turn. Whatever the copy managed before that point, no block in the
  // target may be shared with the source, including the target's own old stored texture bytes.
  for (int nth = 1; nth <= 3; ++nth) {  // the pixels, the mask bytes, the extra image
    SCOPED_TRACE(nth);
    EngContext().ClearFailure();
    MShader target;
    target.storedTextureBytes = CopyOf("old");
    target.storedTextureSize = 3;
    {
      EngAllocFailureScope fail(nth);
      source.CopyTo(&target);
    }
    EXPECT_EQ(FailReason(), kEngReasonOutOfMemory);
    for (const void* p : {static_cast<const void*>(target.texture.pixels), static_cast<const void*>(target.storedMaskBytes),
                          static_cast<const void*>(target.extraImage), static_cast<const void*>(target.storedTextureBytes)})
      for (const void* q : {static_cast<const void*>(source.texture.pixels),
                            static_cast<const void*>(source.storedMaskBytes), static_cast<const void*>(source.extraImage)})
        EXPECT_TRUE(p == nullptr || p != q);
  }
  EngContext().ClearFailure();
  MShader complete;
  source.CopyTo(&complete);
  // A copy with no failure compares equal, mask bytes included, even though the source has mask
  // bytes but no texture bytes.
  EXPECT_TRUE(complete.IsEqual(source, false));
  EXPECT_EQ(std::memcmp(complete.storedMaskBytes, "mask", 4), 0);
}

TEST_F(MShaderTest, EqualityByValuesTexturesAndExtraImage) {
  MShader a, b;
  EXPECT_TRUE(a.IsEqual(b, false));
  b.diffuseColor.x += 1e-9;
  // Values are compared within a tolerance: 1e-9 passes, and the test names 1e-8 as the bound.
  EXPECT_TRUE(a.IsEqual(b, false)) << "within 1e-8";
  b.opacity = 0.5;
  EXPECT_FALSE(a.IsEqual(b, false));
  EXPECT_TRUE(a.IsEqual(b, true)) << "textures only ignores values";
  b.toneColorA = {1, 1, 1};
  b.opacity = 1.0;
  EXPECT_TRUE(a.IsEqual(b, false)) << "the colour pair is not compared";
  a.texture = MakeTexture(2, 2);
  EXPECT_FALSE(a.IsEqual(b, true));
  EngContext().textureMode = 0;
  // With textures off, texture differences no longer count.
  EXPECT_TRUE(a.IsEqual(b, true)) << "textures off";
  EngContext().textureMode = 1;
  b.texture = MakeTexture(2, 2);
  EXPECT_TRUE(a.IsEqual(b, true));
  b.texture.pixels[5] = 99;
  EXPECT_FALSE(a.IsEqual(b, true));
  b.sphereMap = 1;
  a.FreeTexture();
  b.FreeTexture();
  // The sphere-map flag is still compared when neither side has a texture.
  EXPECT_FALSE(a.IsEqual(b, true));
  b.sphereMap = 0;
  a.extraImage = CopyOf("ab");
  a.extraCount = 1;
  a.extraStride = 2;
  // An extra image on one side only makes the two unequal.
  EXPECT_FALSE(a.IsEqual(b, true));
}

// ---- upload ----------------------------------------------------------------------------------

class MShaderUpload : public MShaderTest {
 protected:
  void SetUp() override {
    MShaderTest::SetUp();
    context_ = GlCreateContext(8, 8);
    ASSERT_NE(context_, nullptr);
    // 64 × 64 needs no fitting, so the bound texels can be compared byte for byte with the pixels.
    shader_.texture = MakeTexture(64, 64);
  }
  std::vector<unsigned char> BoundTexels() {
    std::vector<unsigned char> texels(64 * 64 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texels;
  }
  std::vector<unsigned char> Pixels() const {
    return {shader_.texture.pixels, shader_.texture.pixels + shader_.texture.ByteSize()};
  }
  MShader shader_;
  std::unique_ptr<platform::GlContext> context_;
};

TEST_F(MShaderUpload, WithoutNamedTexturesEveryUploadSendsThePixels) {
  prefs_.namedTextures = 0;
  // Without named textures the upload returns 0 and sends the pixels each time. With the restored
  // texture mode 1 the minifying filter is nearest.
  EXPECT_EQ(shader_.UploadTexture(0), 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_EQ(BoundTexels(), Pixels());
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_NEAREST);
}

TEST_F(MShaderUpload, NamedTexturesAreUploadedOnceAndBoundAfterwards) {
  prefs_.namedTextures = 1;
  // Texture mode 2 is the mode in which the magnifying filter is checked as linear.
  EngContext().textureMode = 2;
  const int name = shader_.UploadTexture(0);
  ASSERT_NE(name, 0);
  EXPECT_TRUE(glIsTexture(static_cast<GLuint>(name)));
  // Snapshot taken before FillTexture changes the pixels, to show that the later call rebinds the
  // name instead of sending the pixels again.
  const std::vector<unsigned char> uploaded = Pixels();
  shader_.FillTexture(platform::MakeRgb(1, 2, 3));
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(shader_.UploadTexture(name), name);
  EXPECT_EQ(BoundTexels(), uploaded) << "bound again, not uploaded again";
  GLint filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR);

  GLuint gone = static_cast<GLuint>(name);
  glDeleteTextures(1, &gone);
  // After the name's texture is deleted, the call still returns the name but beeps once.
  EXPECT_EQ(shader_.UploadTexture(name), name);
  EXPECT_EQ(beeps_, 1) << "a name that no longer names a texture beeps";
}

TEST_F(MShaderUpload, SphereMapsGetMipmapsAndSphereCoordinates) {
  prefs_.namedTextures = 1;
  shader_.sphereMap = 1;
  const int name = shader_.UploadTexture(0);
  GLint filter = 0, width = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);
  // Level 1 of a 64-wide texture is 32 wide, so mipmaps were built.
  EXPECT_EQ(width, 32) << "a second level";
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
  GLint mode = 0;
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  glDisable(GL_TEXTURE_GEN_S);
  // Re-binding an existing name turns sphere coordinates back on, even after they were disabled in
  // between.
  EXPECT_EQ(shader_.UploadTexture(name), name);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S)) << "binding again turns them on";
}

}  // namespace
