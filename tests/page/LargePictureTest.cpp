// Pictures as large as the program makes or accepts: a page converted at
// the conversion dialog's largest setting, a photograph pasted from another
// program or loaded from a file. Each is saved and reopened whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "EditTestSupport.h"
#include "PageTestSupport.h"
#include "RenderFixtures.h"
#include "imaging/ImageFiles.h"
#include "page/commands/SComInp.h"
#include "page/commands/SComSetProp.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigRect.h"
#include "page/view/SView.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"
#include "support/TempDir.h"

namespace {

using platform::Bgra;
using platform::Image;

// The one picture of a page.
const Image& OnlyPicture(const page::SDoc& doc) {
  static const Image none;
  for (const auto& object : doc.Objects())
    if (const Image* picture = object->fig ? object->fig->GetPicture() : nullptr) return *picture;
  ADD_FAILURE() << "the page holds no picture";
  return none;
}

bool SameLargePixels(const Image& a, const Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.Bpp() != b.Bpp()) return false;
  const auto row = static_cast<std::size_t>(a.Width()) * static_cast<std::size_t>(a.Bpp() / 8);
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), row) != 0) return false;
  return true;
}

// An A4 page at 72 dpi (595 x 842), with a dark background, a framed
// oval and a half-transparent rectangle, composed into one picture at 600
// dpi, the conversion dialog's largest setting: 4959 x 7017 pixels, 133 MB.
// Saved, it opens again with every pixel as it was.
TEST(LargePictures, APageComposedAtTheLargestSettingReopensPixelEqual) {
  testsupport::TempDir dir;
  page::SDoc doc;
  doc.SetPageSize(595, 842);
  doc.resolution = 72;
  page::SObj& back = pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), 297.5, 421, 595, 842);
  back.props2D.fillColor = 0x302010;
  page::SObj& oval = pagetest::AddShape(doc, std::make_unique<page::SFigOval>(), 300, 400, 400, 300);
  oval.props2D.fillColor = 0x40C0F0;
  oval.props2D.lineWidth = 4;
  page::SObj& veil = pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), 200, 600, 250, 200);
  veil.props2D.fillColor = 0x00FF00;
  veil.props2D.opacity = 50;
  // Drawn without supersampling: the picture's size is what matters here.
  for (page::SObj* object : {&back, &oval, &veil}) object->props2D.edgeQuality = 1;
  doc.SelectAll(true);

  page::SView view;
  page::SComPictureSink sink;
  ASSERT_EQ(view.ConvertToPicture(doc, 600.0 / 72, 1, sink), 0);
  doc.CloseCommandGroup();
  ASSERT_EQ(doc.GetObjectCount(), 1);
  const Image& made = OnlyPicture(doc);
  ASSERT_EQ(made.Width(), 4959);
  ASSERT_EQ(made.Height(), 7017);
  // The shapes are in it (composing keeps the lighter of the colours).
  const Bgra corner = made.GetBgra(40, 40), middle = made.GetBgra(2500, 3333), veiled = made.GetBgra(1667, 5000);
  EXPECT_NE(middle, corner);
  EXPECT_NE(veiled, corner);
  EXPECT_NE(veiled, middle);

  const std::string path = dir / "a4-600dpi.Z4G";
  ASSERT_EQ(page::SaveSDoc(doc, path), 0);
  page::SDoc reopened;
  std::string notice = "unset";
  ASSERT_EQ(page::LoadSDoc(reopened, path, &notice), 0);
  EXPECT_EQ(notice, "");
  ASSERT_EQ(reopened.GetObjectCount(), 1);
  EXPECT_TRUE(SameLargePixels(OnlyPicture(reopened), made));
}

// An opaque 8000 x 6000 photograph-sized picture with detail at its
// corners and middle.
Image Photograph() {
  Image image(8000, 6000, 32, true);
  image.Fill(Bgra{90, 140, 190, 255});
  for (const int top : {0, 2968, 5936})
    for (const int left : {0, 3968, 7936})
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          image.SetBgra(left + x, top + y, Bgra{static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(4 * y),
                                                static_cast<std::uint8_t>((left + top) >> 5), 255});
  return image;
}

// An 8000 x 6000 picture pasted as PNG from another program, or loaded
// from a JPEG file, becomes a picture object of its full size; the page
// holding the JPEG one (stored as JPEG again) saves and opens again with
// it. (A page of a large PNG picture reopening is the composed page above.)
TEST(LargePictures, APastedOrLoadedEightThousandBySixThousandPictureIsTakenWhole) {
  testsupport::TempDir dir;
  const std::string png = dir / "photo.png", jpeg = dir / "photo.jpg";
  {
    const Image photo = Photograph();
    ASSERT_TRUE(platform::SaveImageFile(photo, png));
    ASSERT_EQ(imaging::SaveJpegWithResolution(photo, 300, jpeg, 90), 0);
  }
  struct Case {
    const char* what;
    bool paste;
  } const cases[] = {{"pasted as PNG", true}, {"loaded from a JPEG file", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string saved = dir / "photo.Z4G";
    {
      page::SDoc doc;
      std::unique_ptr<page::SCom> command;
      if (c.paste) {
        const std::string bytes = testsupport::ReadText(png);
        ASSERT_TRUE(platform::SetClipboardPictures(&bytes, nullptr));
        command = std::make_unique<page::SComInpPaste>(&doc, page::SPoint{250, 250}, -1);
      } else {
        ASSERT_EQ(page::MakeInsertFileCommand(doc, jpeg, {250, 250}, -1, command), 0);
      }
      ASSERT_EQ(doc.Execute(std::move(command)), 0);
      doc.CloseCommandGroup();
      const Image& picture = OnlyPicture(doc);
      ASSERT_EQ(picture.Width(), 8000);
      ASSERT_EQ(picture.Height(), 6000);
      // The middle of the last patch: (32, 32) of its steps.
      const Bgra detail = picture.GetBgra(7936 + 32, 5936 + 32);
      EXPECT_NEAR(detail.b, 128, c.paste ? 0 : 8);
      EXPECT_NEAR(detail.g, 128, c.paste ? 0 : 8);
      if (c.paste) continue;
      ASSERT_EQ(page::SaveSDoc(doc, saved), 0);
    }
    page::SDoc reopened;
    std::string notice = "unset";
    ASSERT_EQ(page::LoadSDoc(reopened, saved, &notice), 0);
    EXPECT_EQ(notice, "");
    const Image& picture = OnlyPicture(reopened);
    EXPECT_EQ(picture.Width(), 8000);
    EXPECT_EQ(picture.Height(), 6000);
  }
  platform::ClearClipboard();
}

}  // namespace
