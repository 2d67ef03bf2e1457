#pragma once
// Colours expected at points of a page, worked out from where its shapes
// lie and nothing the renderer draws: the independent check beside tests
// that compare one drawing of the renderer with another.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"

namespace pagetest {

struct PageSpot {
  const char* what;
  double x, y;  // on the page
  platform::Bgra colour;
};

// Draws each window (in pixels of the page at `zoom`) on the screen, and
// expects every spot a window shows to have its colour there, within
// `tolerance` in each of blue, green and red.
inline void ExpectSpotsInWindows(page::SDoc& doc, int zoom, const std::vector<platform::RECT>& windows,
                                 const std::vector<PageSpot>& spots, int tolerance = 0) {
  for (const platform::RECT& w : windows) {
    page::SView view;
    view.zoom = zoom;
    ASSERT_EQ(view.Draw(nullptr, doc, w, page::kDrawScreen), 0);
    for (const PageSpot& s : spots) {
      const int x = static_cast<int>(s.x * zoom / 100) - w.left, y = static_cast<int>(s.y * zoom / 100) - w.top;
      if (x < 0 || y < 0 || x >= view.image.Width() || y >= view.image.Height()) continue;
      const platform::Bgra p = view.image.GetBgra(x, y);
      const bool near = std::abs(p.b - s.colour.b) <= tolerance && std::abs(p.g - s.colour.g) <= tolerance &&
                        std::abs(p.r - s.colour.r) <= tolerance;
      EXPECT_TRUE(near) << s.what << " at (" << s.x << ", " << s.y << ") in the window at " << w.left << "," << w.top
                        << ", zoom " << zoom << ": blue " << int{p.b} << ", green " << int{p.g} << ", red " << int{p.r}
                        << " instead of " << int{s.colour.b} << ", " << int{s.colour.g} << ", " << int{s.colour.r};
    }
  }
}

}  // namespace pagetest
