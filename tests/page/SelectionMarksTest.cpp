// The selection marks the page view draws after Select All are the ones a
// device context draws mark by mark, pixel for pixel: on pages of every
// plain shape kind, straight and turned, far smaller than a pixel and
// large, in groups (selected, and a member's group not) and panel frames,
// and with shapes in point editing; in windows where every mark shows,
// some show (cut by the window's edges) and none show; at several zooms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "MarkPages.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/process/Parallel.h"

namespace {

// How many pixels differ, and the first one.
struct Difference {
  int pixels = 0;
  int x = -1, y = -1;
};
Difference Compare(const platform::Image& a, const platform::Image& b) {
  Difference d;
  if (a.Width() != b.Width() || a.Height() != b.Height()) return {-1, -1, -1};
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (std::memcmp(a.Row(y) + 4 * x, b.Row(y) + 4 * x, 4) != 0 && d.pixels++ == 0) d.x = x, d.y = y;
  return d;
}

// How many pixels of the window are mark colours: a window where marks
// show has them.
int MarkPixels(const platform::Image& image) {
  int marks = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const platform::COLORREF c = image.GetBgra(x, y).ToColorRef();
      marks += c == 0x00FE00 || c == 0xFEFE00;
    }
  return marks;
}

struct PageCase {
  int shapes;
  unsigned seed;
};

class SelectionMarks : public ::testing::TestWithParam<PageCase> {};

TEST_P(SelectionMarks, AreTheMarksADeviceContextDrawsInEveryWindow) {
  platform::SetWorkerThreads(2);
  const auto doc = pagetest::MakeMarksPage(GetParam().shapes, GetParam().seed);
  int windowsWithMarks = 0, windowsWithout = 0;
  for (const pagetest::MarkWindow& window : pagetest::MarkWindows()) {
    SCOPED_TRACE(window.name);
    page::SView view;
    view.zoom = window.zoom;
    ASSERT_EQ(view.Draw(nullptr, *doc, window.target, page::kDrawScreen), 0);
    const platform::Image drawn = view.image;
    const platform::Image byDc = pagetest::WindowWithMarksByDc(view, *doc, window.target);
    const Difference d = Compare(drawn, byDc);
    EXPECT_EQ(d.pixels, 0) << "first at (" << d.x << ", " << d.y << ")";
    (MarkPixels(drawn) > 0 ? windowsWithMarks : windowsWithout)++;
  }
  EXPECT_GE(windowsWithMarks, 4) << "windows where marks show";
  EXPECT_GE(windowsWithout, 1) << "a window where none shows";
}

INSTANTIATE_TEST_SUITE_P(Pages, SelectionMarks,
                         ::testing::Values(PageCase{300, 1}, PageCase{1500, 2}, PageCase{4000, 3}));

TEST(SelectionMarks, OfShapesJustOutsideTheWindowShowAsADeviceContextDrawsThem) {
  const auto doc = pagetest::MakeEdgeMarksPage();
  const pagetest::MarkWindow window = pagetest::MarkWindows().front();
  page::SView view;
  view.zoom = window.zoom;
  ASSERT_EQ(view.Draw(nullptr, *doc, window.target, page::kDrawScreen), 0);
  const platform::Image drawn = view.image;
  const Difference d = Compare(drawn, pagetest::WindowWithMarksByDc(view, *doc, window.target));
  EXPECT_EQ(d.pixels, 0) << "first at (" << d.x << ", " << d.y << ")";
}

TEST(SelectionMarkKinds, OnePassGivesEachObjectsOwn) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const auto doc = pagetest::MakeMarksPage(600, seed);
    // Unselected objects, and members of groups selected or not.
    for (int i = 0; i < doc->GetObjectCount(); i += 5) doc->GetObject(i)->flags &= ~page::kObjSelected;
    std::vector<std::uint8_t> marks;
    doc->GetSelectionMarks(marks);
    ASSERT_EQ(marks.size(), static_cast<std::size_t>(doc->GetObjectCount()));
    int kinds[4] = {};
    for (int i = 0; i < doc->GetObjectCount(); ++i) {
      ASSERT_EQ(marks[static_cast<std::size_t>(i)], doc->GetSelectionMark(doc->GetObject(i))) << "object " << i;
      ++kinds[marks[static_cast<std::size_t>(i)]];
    }
    EXPECT_GT(kinds[0], 0);
    EXPECT_GT(kinds[1], 0);
    EXPECT_GT(kinds[2], 0);
    EXPECT_GT(kinds[3], 0);
  }
}

}  // namespace
