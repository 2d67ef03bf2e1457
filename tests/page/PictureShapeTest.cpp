// The picture shape: what it keeps of a picture, how it is drawn and hit,
// and how it is stored.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "PageTestSupport.h"
#include "imaging/ImageFiles.h"
#include "imaging/PixelOps.h"
#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/stored/PageMembers.h"
#include "page/stored/PnFile.h"
#include "platform/pictures/ImageCodec.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace {

using page::SFigPic;
using page::SObj;
using platform::Bgra;
using platform::Image;
using pagetest::LeBytes;

// A 4 × 2 picture: the left half opaque blue, the right half transparent.
std::unique_ptr<Image> HalfTransparent() {
  auto image = std::make_unique<Image>(4, 2, 32, true);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) image->SetBgra(x, y, x < 2 ? Bgra{255, 0, 0, 255} : Bgra{0, 0, 0, 0});
  return image;
}

// A picture object centred on (50, 30), 40 × 20.
std::unique_ptr<SObj> PictureObject(std::unique_ptr<Image> image) {
  auto fig = std::make_unique<SFigPic>();
  EXPECT_EQ(fig->SetPicture(std::move(image), false, false), 0);
  auto object = std::make_unique<SObj>();
  object->SetFig(std::move(fig), false);
  object->placement.x = 50, object->placement.y = 30;
  object->placement.width = 40, object->placement.height = 20;
  object->props2D.edgeQuality = 1;
  return object;
}

// Indexed pictures of one and eight bits, of widths that end inside a byte,
// become opaque 32-bit pictures of their palette's colours pixel for pixel.
TEST(PictureShape, IndexedPicturesBecomeTheirPalettesColoursOpaque) {
  for (const int bpp : {1, 8}) {
    for (const int width : {1, 7, 9, 37}) {
      SCOPED_TRACE(testing::Message() << bpp << " bits, " << width << " wide");
      auto image = std::make_unique<Image>(width, 5, bpp);
      std::vector<Bgra> palette;
      for (int i = 0; i < (bpp == 1 ? 2 : 256); ++i)
        palette.push_back(Bgra{static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i ^ 0x5A), static_cast<std::uint8_t>(i)});
      image->SetPalette(palette);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < width; ++x) image->SetIndex(x, y, (x * 7 + y * 13) % (bpp == 1 ? 2 : 256));
      const Image source = *image;
      SFigPic pic;
      ASSERT_EQ(pic.SetPicture(std::move(image), false, false), 0);
      const Image& kept = *pic.GetPicture();
      ASSERT_EQ(kept.Bpp(), 32);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < width; ++x) {
          Bgra expected = source.GetBgra(x, y);
          expected.a = 255;
          EXPECT_EQ(kept.GetBgra(x, y), expected) << "pixel " << x << ", " << y;
        }
    }
  }
}

TEST(PictureShape, PicturesWithoutAlphaBecomeOpaqueAndOthersPremultiplied) {
  struct Case {
    const char* what;
    int bpp;
    bool alpha;
    Bgra stored;    // written into every pixel (8-bit: palette entry 3)
    Bgra expected;  // what the shape keeps
  };
  const Case cases[] = {
      {"24-bit", 24, false, {10, 20, 30, 0}, {10, 20, 30, 255}},
      {"32-bit without alpha", 32, false, {10, 20, 30, 7}, {10, 20, 30, 255}},
      {"8-bit with a palette", 8, false, {30, 30, 30, 0}, {3, 3, 3, 255}},
      {"32-bit with alpha", 32, true, {200, 100, 50, 128}, {100, 50, 25, 128}},
  };
  for (const Case& c : cases) {
    auto image = std::make_unique<Image>(3, 2, c.bpp, c.alpha);
    if (c.bpp == 8) {
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) image->SetIndex(x, y, 3);
    } else {
      image->Fill(c.stored);
    }
    SFigPic pic;
    ASSERT_EQ(pic.SetPicture(std::move(image), c.bpp == 24, false), 0) << c.what;
    ASSERT_NE(pic.GetPicture(), nullptr);
    EXPECT_EQ(pic.GetPicture()->Bpp(), 32) << c.what;
    EXPECT_EQ(pic.GetPicture()->GetBgra(2, 1), c.expected) << c.what;
  }
  SFigPic none;
  EXPECT_EQ(none.SetPicture(nullptr, false, false), page::kResultNoMemory);
  EXPECT_EQ(none.GetPicture(), nullptr);
}

TEST(PictureShape, ANewObjectTakesThePicturesSize) {
  auto fig = std::make_unique<SFigPic>();
  fig->SetPicture(std::make_unique<Image>(37, 21, 24), false, false);
  SObj object;
  object.SetFig(std::move(fig), false);
  EXPECT_EQ(object.placement.width, 37);
  EXPECT_EQ(object.placement.height, 21);
}

TEST(PictureShape, IsHitOnlyWhereItsAlphaIsNotZero) {
  auto object = PictureObject(HalfTransparent());
  struct Case {
    page::SPoint at;
    bool hit;
  };
  // The box spans x 30 to 70: its left half is opaque.
  const Case cases[] = {{{35, 30}, true}, {{49, 25}, true}, {{51, 30}, false}, {{69, 35}, false}, {{20, 30}, false}};
  for (const Case& c : cases) EXPECT_EQ(object->HitTest(c.at, 1.0, nullptr, 0).hit, c.hit) << c.at.x;
  // Turned a half turn, the opaque half is on the right.
  object->placement.angle = 3.14159265358979;
  EXPECT_FALSE(object->HitTest({35, 30}, 1.0, nullptr, 0).hit);
  EXPECT_TRUE(object->HitTest({65, 30}, 1.0, nullptr, 0).hit);
}

TEST(PictureShape, IsStretchedOverItsBoxAndHiddenWithItsFill) {
  Image page(100, 60, 32);
  page.Fill(Bgra::FromColorRef(0xFFFFFF));
  auto object = PictureObject(HalfTransparent());
  page::SDrawBuffers buffers;
  page::PageTransform transform;
  ASSERT_EQ(object->Draw(&page, transform, nullptr, false, buffers), 0);
  EXPECT_EQ(page.GetBgra(31, 21), (Bgra{255, 0, 0, 255}));
  EXPECT_EQ(page.GetBgra(49, 39), (Bgra{255, 0, 0, 255}));
  EXPECT_EQ(page.GetBgra(51, 30).ToColorRef(), 0xFFFFFFu);
  EXPECT_EQ(page.GetBgra(29, 30).ToColorRef(), 0xFFFFFFu);

  // With its fill off it draws nothing, and is still there to be hit.
  page.Fill(Bgra::FromColorRef(0xFFFFFF));
  object->props2D.fillColorMode = page::Prop2DVal::kColorNone;
  object->props2D.lineColorMode = page::Prop2DVal::kColorGiven;
  ASSERT_EQ(object->Draw(&page, transform, nullptr, false, buffers), 0);
  EXPECT_EQ(page.GetBgra(40, 30).ToColorRef(), 0xFFFFFFu);
  EXPECT_TRUE(object->HitTest({40, 30}, 1.0, nullptr, 0).hit);
}

// A picture of 13 × 11 pixels of made-up colours, its first column
// transparent.
std::unique_ptr<Image> MadeUpPicture(unsigned& seed) {
  auto image = std::make_unique<Image>(13, 11, 32, true);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 13; ++x) {
      const auto v = static_cast<std::uint8_t>(seed = seed * 1103515245 + 12345);
      image->SetBgra(x, y, Bgra{v, static_cast<std::uint8_t>(x * 19), static_cast<std::uint8_t>(y * 23),
                                static_cast<std::uint8_t>(x == 0 ? 0 : 255)});
    }
  return image;
}

// The transform of an export at the zoom.
page::PageTransform ExportAt(double zoom) {
  page::PageTransform transform;
  transform.scale = transform.scaleX = transform.scaleY = zoom;
  transform.mode = page::kDrawExport;
  return transform;
}

// The object's work picture drawn whole at the zoom, turned and shrunk.
Image DrawnTurnedAndShrunk(SObj& object, double zoom) {
  const page::PropSCVal& at = object.placement;
  const int factor = object.props2D.SupersamplingFactor();
  const double boxW = zoom * at.width, boxH = zoom * at.height;
  const page::SPoint extent = object.fig->GetDrawExtent({boxW, boxH}, at.angle);
  const double scale = factor * zoom;
  const page::SDrawSize size{scale * at.width, scale * at.height, at.angle, at.margin, scale, zoom, page::kDrawExport};
  Image work(static_cast<int>(std::ceil(boxW)) * factor, static_cast<int>(std::ceil(boxH)) * factor, 32, true);
  EXPECT_TRUE(object.fig->DrawRaster(work, size, object.props2D, false));
  Image turned(static_cast<int>(std::ceil(extent.x)), static_cast<int>(std::ceil(extent.y)), 32, true);
  EXPECT_EQ(imaging::PnUtilRotateShrinkImage(work, turned, at.angle, factor), 0);
  return turned;
}

// Draws the object for an export at the zoom into `buffers` and compares
// its picture with the work picture drawn whole, turned and shrunk.
void ExpectDrawnAsTurnedAndShrunk(SObj& object, double zoom, page::SDrawBuffers& buffers) {
  Image target(8, 8, 32);
  page::SObjDrawn drawn;
  ASSERT_EQ(object.Draw(&target, ExportAt(zoom), nullptr, false, buffers, &drawn), 0);
  ASSERT_GE(drawn.index, 0);
  const Image expected = DrawnTurnedAndShrunk(object, zoom);
  const Image& picture = buffers.image[drawn.index];
  ASSERT_EQ(picture.Width(), expected.Width());
  ASSERT_EQ(picture.Height(), expected.Height());
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x)
      ASSERT_EQ(picture.GetBgra(x, y), expected.GetBgra(x, y)) << x << "," << y;
}

// A turned, supersampled picture is turned and shrunk from the stretched
// copy the shape keeps, without the work picture it would be copied into:
// its pixels must be those of the work picture drawn, turned and shrunk,
// for odd sizes and zooms, margins (also a damaged negative one), every
// supersampling factor, and a picture too large to keep.
TEST(PictureShape, ATurnedPictureIsItsDrawnWorkPictureTurnedAndShrunk) {
  struct Case {
    double w, h, margin, angle, zoom;
    int quality;
  };
  const Case cases[] = {{40, 20, 0, 0.3, 1, 2},     {37, 23, 6, std::numbers::pi / 12, 2.5, 2},
                        {41, 19, 3, -1.2, 1.75, 3}, {30, 30, -3, 2.0, 3, 4},
                        {25, 9, 0, 3.1, 1.3, 2},    {1100, 1000, 4, 0.5, 1, 2}};
  unsigned seed = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " margin " << c.margin << " angle " << c.angle
                                    << " zoom " << c.zoom << " quality " << c.quality);
    auto object = PictureObject(MadeUpPicture(seed));
    object->placement.width = c.w, object->placement.height = c.h;
    object->placement.margin = c.margin, object->placement.angle = c.angle;
    object->props2D.edgeQuality = c.quality;
    page::SDrawBuffers buffers;
    ExpectDrawnAsTurnedAndShrunk(*object, c.zoom, buffers);
  }
}

// The shape keeps its picture turned for the next drawing alike: drawn
// again after each change of its picture, turn, size, margin, zoom or
// supersampling, and after going back to an earlier one, it is still the
// work picture drawn, turned and shrunk anew.
TEST(PictureShape, ATurnedPictureDrawnAgainFollowsEveryChange) {
  unsigned seed = 11;
  auto object = PictureObject(MadeUpPicture(seed));
  object->placement.width = 37, object->placement.height = 23;
  object->placement.margin = 6, object->placement.angle = std::numbers::pi / 12;
  object->props2D.edgeQuality = 2;
  auto& fig = static_cast<SFigPic&>(*object->fig);
  double zoom = 2.5;
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"first drawn", [] {}},
      {"drawn again unchanged", [] {}},
      {"mirrored", [&] { ASSERT_TRUE(fig.MirrorHorizontal()); }},
      {"given another picture of its size", [&] { ASSERT_EQ(fig.SetPicture(MadeUpPicture(seed), false, false), 0); }},
      // The other way round its extent is the same.
      {"turned the other way", [&] { object->placement.angle = -object->placement.angle; }},
      {"turned further", [&] { object->placement.angle += 0.05; }},
      {"turned back", [&] { object->placement.angle = std::numbers::pi / 12; }},
      {"with a wider margin", [&] { object->placement.margin = 8; }},
      {"made wider", [&] { object->placement.width = 39; }},
      {"zoomed", [&] { zoom = 2.75; }},
      {"supersampled three times", [&] { object->props2D.edgeQuality = 3; }},
      {"moved", [&] { object->placement.x += 3.5; }},
      {"as at first", [&] {
         object->placement.width = 37, object->placement.margin = 6, zoom = 2.5;
         object->props2D.edgeQuality = 2;
       }},
  };
  page::SDrawBuffers buffers;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    ExpectDrawnAsTurnedAndShrunk(*object, zoom, buffers);
  }
}

// Every picture shape's kept copies together stay within the limit: a page
// of many pictures stretched large keeps copies until the limit and draws
// the rest without them, the same pixels; the copies' room comes back as
// the shapes go.
TEST(PictureShape, ManyLargePicturesKeepCopiesOnlyUpToTheLimit) {
  const long long before = SFigPic::KeptPixelsOfAll();
  unsigned seed = 5;
  std::vector<std::unique_ptr<SObj>> objects;
  page::SDrawBuffers buffers;
  Image target(8, 8, 32);
  // 2000 × 2000 stretched and about 1400 × 1400 turned: six million a shape.
  constexpr int kShapes = 14;
  for (int i = 0; i < kShapes; ++i) {
    auto object = PictureObject(MadeUpPicture(seed));
    object->placement.width = object->placement.height = 1000;
    object->placement.angle = 0.5;
    object->props2D.edgeQuality = 2;
    page::SObjDrawn drawn;
    ASSERT_EQ(object->Draw(&target, ExportAt(1), nullptr, false, buffers, &drawn), 0);
    EXPECT_LE(SFigPic::KeptPixelsOfAll(), SFigPic::kKeptPixelsLimit) << "shape " << i;
    objects.push_back(std::move(object));
  }
  EXPECT_GT(SFigPic::KeptPixelsOfAll() - before, SFigPic::kKeptPixelsLimit / 2) << "the first shapes keep copies";
  // The first shape draws from its copies, the last one past the limit without.
  ExpectDrawnAsTurnedAndShrunk(*objects.front(), 1, buffers);
  ExpectDrawnAsTurnedAndShrunk(*objects.back(), 1, buffers);
  objects.clear();
  EXPECT_EQ(SFigPic::KeptPixelsOfAll(), before);
}

class PictureFileTest : public ::testing::Test {
 protected:
  // Reads a page of one picture object (id 1000) whose members lie in dir_;
  // with `rectangle`, a rectangle (id 1001) follows it.
  int ReadPicturePage(page::SDoc& doc, bool rectangle = false) { return ReadPictures(doc, 1, rectangle); }
  // The same with `pictures` picture objects (ids 1000, 1001, ...).
  int ReadPictures(page::SDoc& doc, int pictures, bool rectangle = false) {
    LeBytes objects;
    for (int i = 0; i < pictures; ++i) pagetest::ObjectHead(objects, 1000 + i, page::kFigPicture).Int(-1).Int(0);
    if (rectangle) pagetest::ObjectHead(objects, 1000 + pictures, page::kFigRect).Int(-1).Int(0).Int(0);
    dir_.Write(page::kPageStreamName, pagetest::OnePage(objects.Get(), pictures + (rectangle ? 1 : 0)));
    try {
      page::ReadPageFolder(doc, dir_.Path());
    } catch (const page::PnFileError& error) {
      return error.Code();
    }
    return 0;
  }
  testsupport::TempDir dir_;
};

TEST_F(PictureFileTest, ACopyOfAJpegPictureIsStoredAsPng) {
  Image jpeg(8, 6, 24);
  jpeg.Fill(Bgra{40, 80, 120, 0});
  ASSERT_EQ(imaging::SaveJpegWithResolution(jpeg, 72, dir_.File("image1000_.JPG"), 90), 0);
  page::SDoc doc;
  ASSERT_EQ(ReadPicturePage(doc), 0);
  ASSERT_TRUE(dynamic_cast<SFigPic&>(*doc.GetObject(0)->fig).IsJpeg());
  doc.AddObject(doc.GetObject(0)->Clone(), -1, -1);  // id 1001

  testsupport::TempDir out;
  page::WritePageFolder(doc, out.Path());
  EXPECT_TRUE(std::filesystem::exists(out.File("image1000_.JPG")));
  EXPECT_FALSE(std::filesystem::exists(out.File("image1001_.JPG")));
  Image copy;
  ASSERT_TRUE(platform::LoadImageFile(out.File("image1001_.PNG"), copy));
  EXPECT_EQ(copy.Width(), 8);
  EXPECT_EQ(copy.Height(), 6);
}

TEST_F(PictureFileTest, StoredValuesComeBackAsTheyWereAfterAChange) {
  // A premultiplied picture, mirrored so that it is written anew.
  auto object = PictureObject(HalfTransparent());
  page::SDoc doc;
  doc.AddObject(std::move(object), -1, -1);
  ASSERT_TRUE(doc.GetObject(0)->fig->MirrorHorizontal());
  page::WritePageFolder(doc, dir_.Path());

  page::SDoc again;
  ASSERT_EQ(ReadPicturePage(again), 0);
  const Image* picture = again.GetObject(0)->fig->GetPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetBgra(0, 0).a, 0);
  EXPECT_EQ(picture->GetBgra(3, 1), (Bgra{255, 0, 0, 255}));
}

TEST_F(PictureFileTest, AMissingMemberIsAnEmptyPictureAndABrokenOneIsKeptAsStored) {
  {
    page::SDoc doc;
    ASSERT_EQ(ReadPicturePage(doc), 0);
    EXPECT_EQ(doc.GetObject(0)->fig->GetPicture(), nullptr);
    // It saves again as it was: no member.
    testsupport::TempDir out;
    page::WritePageFolder(doc, out.Path());
    EXPECT_FALSE(std::filesystem::exists(out.File("image1000_.PNG")));
  }
  dir_.Write("image1000_.PNG", "not a picture");
  page::SDoc doc;
  EXPECT_EQ(ReadPicturePage(doc), 0);
  ASSERT_EQ(doc.GetObjectCount(), 1);
  EXPECT_EQ(dynamic_cast<SFigPic&>(*doc.GetObject(0)->fig).KeptAsStored(), SFigPic::Kept::kDamaged);
  // A good JPEG beside a broken PNG is taken instead.
  Image jpeg(2, 2, 24);
  ASSERT_EQ(imaging::SaveJpegWithResolution(jpeg, 72, dir_.File("image1000_.JPG"), 90), 0);
  EXPECT_EQ(ReadPicturePage(doc), 0);
  EXPECT_TRUE(dynamic_cast<SFigPic&>(*doc.GetObject(0)->fig).IsJpeg());
  EXPECT_EQ(dynamic_cast<SFigPic&>(*doc.GetObject(0)->fig).KeptAsStored(), SFigPic::Kept::kNo);
}

// A picture member that cannot be decoded costs that picture alone: the
// page opens with the rest, with the damaged-data notice, and the member is
// written back byte for byte under its own name, also by a copy of the
// picture.
TEST_F(PictureFileTest, AnUndecodableMemberIsKeptAsStoredAndWrittenBackUnchanged) {
  Image sample(6, 4, 24);
  sample.Fill(Bgra{40, 80, 120, 0});
  ASSERT_TRUE(platform::SaveImageFile(sample, dir_.File("sample.png")));
  ASSERT_EQ(imaging::SaveJpegWithResolution(sample, 72, dir_.File("sample.jpg"), 90), 0);
  const std::string png = testsupport::ReadText(dir_.File("sample.png"));
  const std::string jpeg = testsupport::ReadText(dir_.File("sample.jpg"));
  struct Case {
    const char* what;
    const char* member;
    std::string bytes;
  } const cases[] = {
      {"not a picture", "image1000_.PNG", "not a picture"},
      {"a PNG cut in half", "image1000_.PNG", png.substr(0, png.size() / 2)},
      {"a PNG whose pixels are overwritten", "image1000_.PNG", png.substr(0, 60) + std::string(png.size() - 60, 'x')},
      {"an empty member", "image1000_.PNG", ""},
      {"a JPEG cut after its header", "image1000_.JPG", jpeg.substr(0, jpeg.size() / 3)},
      {"a JPEG that is not one", "image1000_.JPG", "\xFF\xD8\xFF\xE0 and then nothing of a picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.File("image1000_.PNG"));
    std::filesystem::remove(dir_.File("image1000_.JPG"));
    dir_.Write(c.member, c.bytes);
    page::SDoc doc;
    ASSERT_EQ(ReadPicturePage(doc, true), 0);
    ASSERT_EQ(doc.GetObjectCount(), 2);
    EXPECT_EQ(doc.GetObject(1)->id, 1001);
    EXPECT_EQ(doc.GetObject(1)->fig->GetTypeId(), page::kFigRect);
    auto& picture = dynamic_cast<SFigPic&>(*doc.GetObject(0)->fig);
    EXPECT_EQ(picture.KeptAsStored(), SFigPic::Kept::kDamaged);
    EXPECT_EQ(picture.GetPicture(), nullptr);
    EXPECT_FALSE(picture.MirrorHorizontal()) << "nothing to mirror";
    EXPECT_EQ(page::KeptShapesNotice(doc), page::ErrorMessageOfCode(page::kResultDamagedData));

    doc.AddObject(doc.GetObject(0)->Clone(), -1, -1);
    const int copyId = doc.GetObject(2)->id;
    EXPECT_EQ(dynamic_cast<SFigPic&>(*doc.GetObject(2)->fig).KeptAsStored(), SFigPic::Kept::kDamaged);
    testsupport::TempDir out;
    page::WritePageFolder(doc, out.Path());
    const bool jpegMember = std::string(c.member).ends_with(".JPG");
    for (const int id : {1000, copyId}) {
      const std::string member = out.File(page::PictureMemberName(id, jpegMember));
      ASSERT_TRUE(std::filesystem::exists(member)) << id;
      EXPECT_EQ(testsupport::ReadText(member), c.bytes) << id;
      EXPECT_FALSE(std::filesystem::exists(out.File(page::PictureMemberName(id, !jpegMember)))) << id;
    }
  }
}

// Pictures kept as stored past the reader's bounds may be whole: the page
// opens saying each bound its pictures pass once, in its own words, after
// the damaged-data message; a copy keeps the bound its picture passed.
TEST_F(PictureFileTest, ThePagesNoticeNamesEachBoundItsPicturesPassOnce) {
  dir_.Write("image1000_.JPG", testsupport::ProgressiveGreyJpeg(64, 64, 300));
  dir_.Write("image1001_.PNG", testsupport::GifOnScreen(2900, 2900, {{0, 0, 1, 1, 1}}));
  dir_.Write("image1002_.JPG", testsupport::ProgressiveGreyJpeg(64, 64, 400));
  dir_.Write("image1003_.PNG", "not a picture");
  page::SDoc doc;
  ASSERT_EQ(ReadPictures(doc, 4), 0);
  const int bounds[] = {page::kResultPicturePastScans, page::kResultPicturePastCanvas, page::kResultPicturePastScans,
                        0};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(dynamic_cast<SFigPic&>(*doc.GetObject(i)->fig).PastBoundCode(), bounds[i]) << i;
  EXPECT_EQ(page::KeptShapesNotice(doc), page::ErrorMessageOfCode(page::kResultDamagedData) + "\n" +
                                             page::ErrorMessageOfCode(page::kResultPicturePastScans) + "\n" +
                                             page::ErrorMessageOfCode(page::kResultPicturePastCanvas));
  const std::unique_ptr<page::SObj> copy = doc.GetObject(1)->Clone();
  EXPECT_EQ(dynamic_cast<SFigPic&>(*copy->fig).PastBoundCode(), page::kResultPicturePastCanvas);
}

// A kept picture stands in as a light grey box, framed and crossed, the
// size of its box less the margin (of a part: what falls into it); with its
// fill off it draws nothing. It can be picked anywhere inside.
TEST_F(PictureFileTest, AKeptPictureStandsInAsACrossedGreyBoxThatCanBePicked) {
  dir_.Write("image1000_.PNG", "not a picture");
  page::SDoc doc;
  ASSERT_EQ(ReadPicturePage(doc), 0);
  SObj& object = *doc.GetObject(0);
  object.placement.x = 50, object.placement.y = 30;
  object.placement.width = 40, object.placement.height = 20;
  object.props2D.edgeQuality = 1;
  Image page(100, 60, 32);
  page.Fill(Bgra::FromColorRef(0xFFFFFF));
  page::SDrawBuffers buffers;
  page::PageTransform transform;
  ASSERT_EQ(object.Draw(&page, transform, nullptr, false, buffers), 0);
  const platform::COLORREF light = platform::MakeRgb(232, 232, 232), dark = platform::MakeRgb(128, 128, 128);
  struct Pixel {
    int x, y;
    platform::COLORREF colour;
  } const pixels[] = {
      {30, 20, dark},  {69, 20, dark},  {30, 39, dark},  {69, 39, dark},   // corners of the frame
      {50, 20, dark},  {30, 30, dark},                                     // its edges
      {40, 30, light}, {60, 30, light}, {50, 23, light}, {50, 36, light},  // inside, off the cross
      {29, 30, 0xFFFFFF}, {70, 30, 0xFFFFFF}, {50, 19, 0xFFFFFF}, {50, 40, 0xFFFFFF},  // outside
  };
  for (const Pixel& p : pixels) EXPECT_EQ(page.GetBgra(p.x, p.y).ToColorRef(), p.colour) << p.x << "," << p.y;
  // The diagonals cross in the middle.
  int crossed = 0;
  for (int y = 28; y <= 31; ++y)
    for (int x = 48; x <= 51; ++x) crossed += page.GetBgra(x, y).ToColorRef() == dark;
  EXPECT_GE(crossed, 2);
  EXPECT_TRUE(object.HitTest({40, 25}, 1.0, nullptr, 0).hit);
  EXPECT_FALSE(object.HitTest({80, 25}, 1.0, nullptr, 0).hit);

  page.Fill(Bgra::FromColorRef(0xFFFFFF));
  object.props2D.fillColorMode = page::Prop2DVal::kColorNone;
  object.props2D.lineColorMode = page::Prop2DVal::kColorGiven;
  ASSERT_EQ(object.Draw(&page, transform, nullptr, false, buffers), 0);
  EXPECT_EQ(page.GetBgra(40, 30).ToColorRef(), 0xFFFFFFu);
  EXPECT_EQ(page.GetBgra(30, 20).ToColorRef(), 0xFFFFFFu);
}

// The page's shared room for pictures, for one scope.
class PictureRoom {
 public:
  explicit PictureRoom(std::int64_t bytes) : old_(page::SetPagePictureRoom(bytes)) {}
  ~PictureRoom() { page::SetPagePictureRoom(old_); }
  PictureRoom(const PictureRoom&) = delete;
  PictureRoom& operator=(const PictureRoom&) = delete;

 private:
  std::int64_t old_;
};

// Pictures that store small and decode large share the page's room: the
// pixels held once read stay within it and what each decoded picture's own
// bytes vouch for, and those past it are kept as stored (the no-memory
// notice), written back unchanged. A picture as the program stores it
// vouches for itself and needs none of the room.
TEST_F(PictureFileTest, PicturesPastThePagesRoomAreKeptAsStored) {
  // A one-bit 1000 x 1000 picture: a few hundred bytes, 4 MB once read.
  Image cheap(1000, 1000, 1);
  for (int i = 0; i < 1000; i += 7) cheap.SetIndex(i, i, 1);
  ASSERT_TRUE(platform::SaveImageFile(cheap, dir_.File("cheap.png")));
  const std::string cheapBytes = testsupport::ReadText(dir_.File("cheap.png"));
  ASSERT_LT(cheapBytes.size(), 4000u);
  // A picture the page writes (32 bits, premultiplied, varied).
  auto varied = std::make_unique<Image>(700, 500, 32, true);
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 700; ++x)
      varied->SetBgra(x, y, Bgra{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(x ^ y),
                                 static_cast<std::uint8_t>(y * 3), 255});
  page::SDoc written;
  written.AddObject(PictureObject(std::move(varied)), -1, -1);
  page::WritePageFolder(written, dir_.Path());
  const std::string variedBytes = testsupport::ReadText(dir_.File("image1000_.PNG"));

  struct Case {
    const char* what;
    const std::string* member;
    int pictures;
    std::int64_t room;
    bool all;  // every picture is read
  } const cases[] = {
      {"cheap pictures within the room", &cheapBytes, 12, page::kPagePictureRoom, true},
      {"cheap pictures past the room", &cheapBytes, 12, std::int64_t{10} << 20, false},
      {"cheap pictures and no room", &cheapBytes, 3, 0, false},
      {"a written picture and no room", &variedBytes, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < c.pictures; ++i) dir_.Write(page::PictureMemberName(1000 + i, false), *c.member);
    const PictureRoom room(c.room);
    page::SDoc doc;
    ASSERT_EQ(ReadPictures(doc, c.pictures, true), 0);
    ASSERT_EQ(doc.GetObjectCount(), c.pictures + 1);
    EXPECT_EQ(doc.GetObject(c.pictures)->fig->GetTypeId(), page::kFigRect);
    std::int64_t held = 0, vouched = 0;
    int read = 0;
    bool keptBefore = false;
    for (int i = 0; i < c.pictures; ++i) {
      const auto& picture = dynamic_cast<const SFigPic&>(*doc.GetObject(i)->fig);
      if (const Image* image = picture.GetPicture()) {
        EXPECT_FALSE(keptBefore) << "pictures of one size are read up to the first that does not fit, " << i;
        EXPECT_EQ(picture.KeptAsStored(), SFigPic::Kept::kNo);
        held += platform::TrueColourBytes(image->Width(), image->Height());
        vouched += 1024 * static_cast<std::int64_t>(c.member->size());
        ++read;
      } else {
        EXPECT_EQ(picture.KeptAsStored(), SFigPic::Kept::kNoRoom) << i;
        keptBefore = true;
      }
    }
    EXPECT_EQ(read == c.pictures, c.all);
    EXPECT_LE(held, c.room + vouched);
    EXPECT_EQ(page::KeptShapesNotice(doc), c.all ? "" : page::ErrorMessageOfCode(page::kResultNoMemory));
    testsupport::TempDir out;
    page::WritePageFolder(doc, out.Path());
    for (int i = 0; i < c.pictures; ++i)
      EXPECT_EQ(testsupport::ReadText(out.File(page::PictureMemberName(1000 + i, false))), *c.member) << i;
  }
}

}  // namespace
