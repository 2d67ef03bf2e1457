#pragma once
// How far a turn of the wheel scrolls the page view, without a window.
// A turn has a horizontal and a vertical part, in eighths of a degree as a
// wheel clicks (120 a click) or in pixels as a touchpad swipes; each part
// scrolls its own axis. Small turns (a high-resolution wheel, a touchpad
// that reports angles) add up until they make a pixel.
#include "platform/drawing/WinTypes.h"

namespace app {

struct WheelTurn {
  platform::POINT angle;   // eighths of a degree; +x is to the left, +y away from the user
  platform::POINT pixels;  // what a touchpad reports as well; {0, 0} when it does not
  bool shift = false;      // Shift turns a wheel that only goes up and down sideways
};

// The bars the view shows and a wheel click's step on each.
struct WheelBars {
  bool horizontal = false;
  bool vertical = false;
  platform::SIZE step;  // pixels a click scrolls across (cx) and down (cy)
};

class WheelScroller {
 public:
  // The change of the scroll position the turn asks for: {0, 0} on an
  // axis without a bar. A turn that only goes up and down scrolls across
  // where the view has a horizontal bar and no vertical one, as scroll
  // views do.
  platform::POINT Scroll(const WheelTurn& turn, const WheelBars& bars);

 private:
  // What has not yet made a pixel, per axis, in pixels × 120.
  long long restX_ = 0;
  long long restY_ = 0;
};

}  // namespace app
