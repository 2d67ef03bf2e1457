// Pages holding figures in a process where the 3D drawing library cannot be
// loaded (the environment names a file that does not exist): the program
// says so once on its own; a figure made, drawn, saved and opened again
// answers no failure, claims no memory ran out, and draws as the grey box
// that stands in for a figure with no picture.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "FigureTestSupport.h"
#include "facade/KxLibV.h"
#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SObj.h"
#include "page/view/SView.h"
#include "platform/gl/GlLibrary.h"
#include "support/MessageCapture.h"

namespace figurewithoutosmesatest {

using page::SDoc;
using pagetest::AddStandardFigure;

class FigureWithoutOsMesa : public pagetest::FigurePageTest {
 protected:
  // Before the first GL need of the process, which loads the library once.
  void SetUp() override {
    setenv("PENNET_OSMESA_LIBRARY", "/nonexistent-pennet-test/libOSMesa.so.8", 1);
    FigurePageTest::SetUp();
  }
};

// Pixels of the stand-in box's grey.
int GreyPixels(const platform::Image& image) {
  int grey = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const platform::Bgra c = image.GetBgra(x, y);
      grey += c.r == 0x80 && c.g == 0x80 && c.b == 0x80 ? 1 : 0;
    }
  return grey;
}

// The page drawn in each way the program draws it; the codes answered.
struct Drawn {
  int screen = 0, rotating = 0, resizing = 0, exported = 0;
  platform::Image onScreen, asExported;
};

Drawn DrawEachWay(SDoc& doc) {
  Drawn drawn;
  const platform::RECT page{0, 0, doc.GetPageWidth(), doc.GetPageHeight()};
  page::SView view;
  drawn.screen = view.Draw(nullptr, doc, page, page::kDrawScreen);
  drawn.onScreen = view.image;
  drawn.rotating = view.Draw(nullptr, doc, page, page::kDrawScreenRotating);
  drawn.resizing = view.Draw(nullptr, doc, page, page::kDrawScreenResizing);
  drawn.exported = view.Draw(nullptr, doc, page, page::kDrawExport);
  drawn.asExported = view.image;
  return drawn;
}

void ExpectDrawnAsStandIns(SDoc& doc, const char* what) {
  SCOPED_TRACE(what);
  const Drawn drawn = DrawEachWay(doc);
  EXPECT_EQ(drawn.screen, 0);
  EXPECT_EQ(drawn.rotating, 0);
  EXPECT_EQ(drawn.resizing, 0);
  EXPECT_EQ(drawn.exported, 0);
  // The box's four sides, some hundreds of pixels.
  EXPECT_GT(GreyPixels(drawn.onScreen), 400);
  EXPECT_GT(GreyPixels(drawn.asExported), 400);
  // The box is what a click takes, as the picture would be.
  page::SObj& figure = *doc.GetObject(0);
  const page::SPoint centre(figure.placement.x, figure.placement.y);
  EXPECT_TRUE(figure.HitTest(centre, 1.0, nullptr, 0).hit);
  EXPECT_FALSE(figure.HitTest(centre + page::SPoint(figure.placement.width, 0), 1.0, nullptr, 0).hit);
}

TEST_F(FigureWithoutOsMesa, AFigureMadeDrawnSavedAndOpenedAgainAnswersNoFailure) {
  const std::string outOfMemory = page::ErrorMessageOfCode(page::kResultNoMemory);
  testsupport::MessageCapture messages;
  SDoc doc;
  doc.SetPageSize(400, 400);
  AddStandardFigure(doc, 200, 200);
  ExpectDrawnAsStandIns(doc, "made");
  pagetest::Keep(DrawEachWay(doc).asExported, "figure-without-osmesa");

  const std::string path = dir_.File("figure.Z4G");
  ASSERT_EQ(page::SaveSDoc(doc, path), 0);
  SDoc back;
  std::string notice = "unset";
  ASSERT_EQ(page::LoadSDoc(back, path, &notice), 0);
  EXPECT_EQ(notice, "");
  ASSERT_EQ(back.GetObjectCount(), 1);
  EXPECT_TRUE(back.GetObject(0)->HasPosableFigure()) << "the figure is kept whole, only not drawn";
  ExpectDrawnAsStandIns(back, "opened again");

  // Saved again, nothing of the figure is lost for a machine that draws it.
  const std::string again = dir_.File("again.Z4G");
  ASSERT_EQ(page::SaveSDoc(back, again), 0);
  SDoc third;
  ASSERT_EQ(page::LoadSDoc(third, again), 0);
  EXPECT_TRUE(third.GetObject(0)->HasPosableFigure());

  for (const std::string& text : messages.texts) EXPECT_NE(text, outOfMemory);
  EXPECT_FALSE(platform::OsMesaLoaded());
}

}  // namespace figurewithoutosmesatest
