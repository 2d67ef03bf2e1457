#include "app/view/WheelScroll.h"

#include <algorithm>

namespace app {

namespace {

// A bar clamps its value; bound a step so the sum cannot overflow it.
int Bounded(long long pixels) { return static_cast<int>(std::clamp<long long>(pixels, -(1 << 30), 1 << 30)); }

// One axis: the turn plus what earlier turns left, in whole pixels; what
// is left over stays for the next turn in the same direction.
int AxisPixels(int angle, int step, long long& rest) {
  if (angle == 0) return 0;
  if ((rest < 0) != (angle < 0)) rest = 0;  // a turn back starts afresh
  rest += static_cast<long long>(angle) * std::max(1, step);
  const long long pixels = rest / 120;
  rest -= pixels * 120;
  return Bounded(-pixels);
}

}  // namespace

platform::POINT WheelScroller::Scroll(const WheelTurn& turn, const WheelBars& bars) {
  platform::POINT angle = turn.angle;
  platform::POINT pixels = turn.pixels;
  const bool onlyUpAndDown = angle.x == 0 && pixels.x == 0;
  if (onlyUpAndDown && (turn.shift || (!bars.vertical && bars.horizontal))) {
    angle = {angle.y, 0};
    pixels = {pixels.y, 0};
  }
  platform::POINT by{};
  if (pixels.x != 0 || pixels.y != 0) {
    // A touchpad's pixels are the distance itself.
    restX_ = restY_ = 0;
    by = {Bounded(-static_cast<long long>(pixels.x)), Bounded(-static_cast<long long>(pixels.y))};
  } else {
    by = {AxisPixels(angle.x, bars.step.cx, restX_), AxisPixels(angle.y, bars.step.cy, restY_)};
  }
  // An axis without a bar does not move, and keeps nothing for later.
  if (!bars.horizontal) {
    by.x = 0;
    restX_ = 0;
  }
  if (!bars.vertical) {
    by.y = 0;
    restY_ = 0;
  }
  return by;
}

}  // namespace app
