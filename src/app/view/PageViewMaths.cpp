/*
 * Pure arithmetic for the page view. It steps a zoom percentage through kZoomSteps, sizes the
 * scroll area for a zoom and rescales the scroll position so the centre stays put. It also shrinks
 * a page size for the launcher's image.
 */
#include "app/view/PageViewMaths.h"

#include <algorithm>

namespace app {

int ZoomInStep(int zoom) {
  // Scans from the second-highest step down and answers the step above the first one the zoom
  // reaches: 120 first passes at 100 and gives 150, and anything from 300 up gives 400.
  for (int k = 6; k >= 0; --k) {
    if (zoom >= kZoomSteps[static_cast<std::size_t>(k)]) return kZoomSteps[static_cast<std::size_t>(k) + 1];
  }
  return zoom;
}

int ZoomOutStep(int zoom) {
  for (int k = 1; k <= 7; ++k) {
    // Scans upward and answers the step below the first one at or above the zoom: 120 stops at 150
    // and gives 100.
    if (zoom <= kZoomSteps[static_cast<std::size_t>(k)]) return kZoomSteps[static_cast<std::size_t>(k) - 1];
  }
  return zoom;
}

int ZoomStepIndex(int zoom) {
  const auto found = std::find(kZoomSteps.begin(), kZoomSteps.end(), zoom);
  return found == kZoomSteps.end() ? -1 : static_cast<int>(found - kZoomSteps.begin());
}

platform::SIZE ScrollTotalFor(int zoom, int pageWidth, int pageHeight) {
  // Example: zoom 150 on a 200×100 page gives 316 by 166, since integer division drops any
  // fraction.
  return {zoom * pageWidth / 100 + 16, zoom * pageHeight / 100 + 16};
}

platform::POINT ScrollKeepingCentre(platform::POINT oldPosition, platform::SIZE client, platform::SIZE oldTotal,
                                    platform::SIZE newTotal) {
  // 64-bit products: a large page at 400 % times its total overflows int.
  long long cx = oldPosition.x + client.cx / 2;
  long long cy = oldPosition.y + client.cy / 2;
  if (oldTotal.cx > 0 && oldTotal.cy > 0) {
    // A zero old total leaves the centre unscaled. Example: centre 500 with totals 1000 going to
    // 2000 becomes 1000.
    cx = cx * newTotal.cx / oldTotal.cx;
    cy = cy * newTotal.cy / oldTotal.cy;
  }
  return {static_cast<int>(std::max<long long>(0, cx - client.cx / 2)),
          static_cast<int>(std::max<long long>(0, cy - client.cy / 2))};
}

platform::SIZE LauncherImageSize(int width, int height, int maxSide) {
  // Example: 3000×1000 with maxSide 300 becomes 300×100, and the second test then finds nothing to
  // shrink.
  if (width > maxSide) height = static_cast<int>(static_cast<long long>(height) * maxSide / width), width = maxSide;
  if (height > maxSide) width = static_cast<int>(static_cast<long long>(width) * maxSide / height), height = maxSide;
  // A very long thin page keeps a side of at least one pixel.
  return {std::max(1, width), std::max(1, height)};
}

}  // namespace app
