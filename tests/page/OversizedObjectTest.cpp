// A page object whose stored size no picture can hold, or whose shape is of
// no kind, costs that object only: the page it is on opens and its other
// objects draw.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

#include "FigureTestSupport.h"
#include "RenderFixtures.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigRect.h"
#include "page/stored/PnFile.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"
#include "support/TempDir.h"

// A name of its own: test files are compiled together in batches.
namespace oversized_object_test {

using page::SDoc;
using page::SObj;
using pagetest::FigurePageTest;

constexpr platform::COLORREF kRed = 0x0000FF;
constexpr double kIntMax = std::numeric_limits<std::int32_t>::max();

// The object every page of the table holds besides the trigger: a red
// square at (150, 150), drawn over the trigger.
void AddRedSquare(SDoc& doc) {
  SObj& square = pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), 150, 150, 20, 20);
  page::Prop2DVal v = square.props2D;
  v.fillColor = v.lineColor = kRed;
  v.lineWidth = 1;
  v.edgeQuality = 1;
  square.ApplyProp2D(v, false);
}

std::unique_ptr<page::SFig> OnePixelPicture() {
  auto image = std::make_unique<platform::Image>(1, 1, 32, true);
  image->SetBgra(0, 0, platform::Bgra{0, 255, 0, 255});
  auto picture = std::make_unique<page::SFigPic>();
  picture->SetPicture(std::move(image), false, false);
  return picture;
}

struct Trigger {
  const char* what;
  // Adds the object under test to the page.
  std::function<void(SDoc&)> add;
};
void PrintTo(const Trigger& trigger, std::ostream* out) { *out << trigger.what; }

SObj& AddRect(SDoc& doc, double w, double h) {
  return pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), 100, 100, w, h);
}

class OversizedObjectTest : public ::testing::TestWithParam<Trigger> {
 protected:
  // The page written by the program's own writer and read back.
  int RoundTrip(const SDoc& written, SDoc& read) {
    page::WritePageFolder(written, dir_.Path());
    try {
      page::ReadPageFolder(read, dir_.Path());
    } catch (const page::PnFileError& error) {
      ADD_FAILURE() << error.what();
      return error.Code();
    }
    return 0;
  }
  testsupport::TempDir dir_;
};

TEST_P(OversizedObjectTest, ThePageOpensAndItsOtherObjectsDraw) {
  SDoc written;
  written.SetPageSize(200, 200);
  GetParam().add(written);
  AddRedSquare(written);
  SDoc doc;
  ASSERT_EQ(RoundTrip(written, doc), 0);
  ASSERT_EQ(doc.GetObjectCount(), 2) << "the trigger is kept, so saving loses nothing";
  page::SView view;
  ASSERT_EQ(view.Draw(nullptr, doc, {0, 0, 200, 200}, page::kDrawScreen), 0);
  EXPECT_EQ(view.image.GetBgra(150, 150).ToColorRef(), kRed);
  pagetest::Keep(view.image, std::string("damaged_object_") + GetParam().what);
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, OversizedObjectTest,
    ::testing::Values(
        Trigger{"ShapeOfNoKindWithoutTheGroupFlag",
                [](SDoc& doc) { pagetest::AddShape(doc, std::make_unique<page::SFig>(), 100, 100, 50, 50); }},
        Trigger{"WidthOf1e9", [](SDoc& doc) { AddRect(doc, 1e9, 50); }},
        Trigger{"WidthOfIntMax", [](SDoc& doc) { AddRect(doc, kIntMax, 50); }},
        Trigger{"WidthOf1e300", [](SDoc& doc) { AddRect(doc, 1e300, 50); }},
        Trigger{"HeightOf1e9", [](SDoc& doc) { AddRect(doc, 50, 1e9); }},
        Trigger{"HeightOfIntMax", [](SDoc& doc) { AddRect(doc, 50, kIntMax); }},
        Trigger{"HeightOf1e300", [](SDoc& doc) { AddRect(doc, 50, 1e300); }},
        Trigger{"MarginOf1e9", [](SDoc& doc) { AddRect(doc, 50, 50).placement.margin = 1e9; }},
        Trigger{"MarginOfIntMax", [](SDoc& doc) { AddRect(doc, 50, 50).placement.margin = kIntMax; }},
        Trigger{"MarginOf1e300", [](SDoc& doc) { AddRect(doc, 50, 50).placement.margin = 1e300; }},
        Trigger{"TextBoxOf1e5", [](SDoc& doc) { pagetest::AddText(doc, "abc", false, 100, 100, 1e5, 1e5); }},
        Trigger{"OnePixelPictureInA1e6Box",
                [](SDoc& doc) { pagetest::AddShape(doc, OnePixelPicture(), 100, 100, 1e6, 1e6); }}),
    [](const ::testing::TestParamInfo<Trigger>& trigger) { return std::string(trigger.param.what); });

// A 3D figure in a box no picture of the whole can hold (its picture is
// rendered whole) is left out; the page's other objects draw.
TEST_F(FigurePageTest, AFigureInABoxNoPictureCanHoldLeavesTheRestOfThePage) {
  SDoc doc;
  doc.SetPageSize(200, 200);
  SObj& figure = pagetest::AddStandardFigure(doc, 100, 100);
  page::PropSCVal place;
  place.TakeFromObject(figure);
  place.width = place.height = 20000;
  place.ApplyToObject(figure, false);
  AddRedSquare(doc);
  page::SView view;
  ASSERT_EQ(view.Draw(nullptr, doc, {0, 0, 200, 200}, page::kDrawScreen), 0);
  EXPECT_EQ(view.image.GetBgra(150, 150).ToColorRef(), kRed);
  pagetest::Keep(view.image, "damaged_object_FigureIn20000Box");
}

}  // namespace oversized_object_test
