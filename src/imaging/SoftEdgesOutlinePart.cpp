// The outline of a part of a picture, pixel for pixel as the outline of
// the whole picture, or the sides the part would need more of.
//
// The outline's coverage (inside the shape, or within the radii of an
// edge pixel) is local: a part shows it exactly a little inside what it
// holds exactly. Its smoothing is not: each corner of a stair step walks
// along the step to its end and grades pixels by the step's length, and
// later walks read what earlier ones graded. So the walks are followed
// here over the part, in the whole picture's order, and every pixel is
// marked "unsure" (with the sides the doubt came from) that a walk the
// part cannot follow may write: a walk that leaves the part, one that
// reads an unsure pixel, and any walk from outside that may reach in. A
// pixel written with certainty later is sure again, unless what came in
// from outside may come at any time. The wanted pixels come out exactly
// when none of them is unsure.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "imaging/OutlineCoverage.h"
#include "imaging/PixelOpsInternal.h"
#include "imaging/SoftEdges.h"

namespace imaging {
namespace {

using detail::AddCoverage;
using detail::kFull;
using std::uint8_t;

// Doubt bits: the sides it came from, and whether it may come at any time
// (from a walk outside, whose place in the order is not known).
constexpr uint8_t kFromLeft = 1, kFromTop = 2, kFromRight = 4, kFromBottom = 8, kAnyTime = 16;
constexpr uint8_t kSides = kFromLeft | kFromTop | kFromRight | kFromBottom;

// The coverage of the part, its edge flags and doubts, and the walks over
// the sure rectangle `sure` in the whole picture's order.
class PartSmoothing {
 public:
  // `at`, `whole`: where the part lies in the whole picture. `sure`: the
  // pixels whose flags are the whole picture's; one pixel around them
  // (inside the part) the coverage is.
  PartSmoothing(std::vector<uint8_t>& coverage, int width, platform::POINT at, platform::SIZE whole,
                const platform::RECT& sure)
      : cov_(coverage), w_(width), at_(at), whole_(whole), sure_(sure),
        flags_(coverage.size()), doubt_(coverage.size()) {}

  void Run() {
    MarkEdgeDirections();
    DoubtWhatComesIn();
    for (int y = sure_.top; y < sure_.bottom; ++y)
      for (int x = sure_.left; x < sure_.right; ++x) {
        const std::size_t i = Index(x, y);
        const int flags = flags_[i];
        if (cov_[i] == kFull || flags == 0) continue;
        if (flags & 8) Walk(Row(x, y), +1);
        if (flags & 4) Walk(Row(x, y), -1);
        if (flags & 2) Walk(Column(x, y), +1);
        if (flags & 1) Walk(Column(x, y), -1);
      }
  }
  // The sides the doubt over `area` came from.
  uint8_t DoubtOver(const platform::RECT& area) const {
    uint8_t sides = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) sides |= doubt_[Index(x, y)];
    return sides & kSides;
  }

 private:
  // One axis of a walk: positions along it and across, in the part; steps
  // in the coverage; the sure positions along and across; where the part
  // lies along and across in the whole; the doubt bits of leaving it
  // backwards and forwards along.
  struct Axis {
    int along, across;
    std::ptrdiff_t step, stepAcross;
    int sureLo, sureHi, sureAcrossLo, sureAcrossHi;
    int offset, limit, offsetAcross, limitAcross;
    uint8_t leftBack, leftForward;
  };
  Axis Row(int x, int y) const {
    return {x, y, 1, w_, sure_.left, sure_.right, sure_.top, sure_.bottom, at_.x, whole_.cx, at_.y, whole_.cy,
            kFromLeft, kFromRight};
  }
  Axis Column(int x, int y) const {
    return {y, x, w_, 1, sure_.top, sure_.bottom, sure_.left, sure_.right, at_.y, whole_.cy, at_.x, whole_.cx,
            kFromTop, kFromBottom};
  }

  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + x; }
  bool InWhole(int x, int y) const {
    return x + at_.x >= 0 && x + at_.x < whole_.cx && y + at_.y >= 0 && y + at_.y < whole_.cy;
  }
  // The coverage of a pixel of the part; 0 beyond the whole picture, as
  // the whole's flags take it.
  int Cov(int x, int y) const {
    if (!InWhole(x, y)) return 0;
    return cov_[Index(x, y)];
  }
  bool Sure(int x, int y) const {
    return x >= sure_.left && x < sure_.right && y >= sure_.top && y < sure_.bottom;
  }

  // As the whole marks them, for the sure pixels: directions whose
  // neighbour is not covered, on uncovered pixels with at least two
  // covered neighbours; none for a one-pixel gap.
  void MarkEdgeDirections() {
    for (int y = sure_.top; y < sure_.bottom; ++y)
      for (int x = sure_.left; x < sure_.right; ++x) {
        const std::size_t i = Index(x, y);
        if (cov_[i] != 0) continue;
        flags_[i] = static_cast<uint8_t>(detail::EdgeFlags(Cov(x - 1, y), Cov(x + 1, y), Cov(x, y - 1), Cov(x, y + 1)));
      }
  }

  void Doubt(std::size_t i, uint8_t bits) { doubt_[i] |= bits; }
  // A pixel written with certainty: sure again, unless doubt may still
  // come at any time.
  void Settle(std::size_t i) {
    if (!(doubt_[i] & kAnyTime)) doubt_[i] = 0;
  }

  // The walks from outside the sure rectangle that may write inside it,
  // each side in turn: along the lines that cross the side (a walk forward
  // over uncovered pixels beside a covered line, or backward along a
  // covered line beside an uncovered one), and the backward walks along
  // the line just outside the side, which grade the line inside it beside
  // their covered pixels. Only sides within the whole picture have any.
  void DoubtWhatComesIn() {
    if (sure_.IsEmpty()) return;
    for (int y = sure_.top; y < sure_.bottom; ++y) {
      ComeIn(Row(sure_.left, y), +1);
      ComeIn(Row(sure_.right - 1, y), -1);
    }
    for (int x = sure_.left; x < sure_.right; ++x) {
      ComeIn(Column(x, sure_.top), +1);
      ComeIn(Column(x, sure_.bottom - 1), -1);
    }
    const auto beside = [&](int x, int y, int ox, int oy, uint8_t from) {
      if (InWhole(ox, oy) && Cov(ox, oy) == kFull && Cov(x, y) != kFull) Doubt(Index(x, y), from | kAnyTime);
    };
    for (int y = sure_.top; y < sure_.bottom; ++y) {
      beside(sure_.left, y, sure_.left - 1, y, kFromLeft);
      beside(sure_.right - 1, y, sure_.right, y, kFromRight);
    }
    for (int x = sure_.left; x < sure_.right; ++x) {
      beside(x, sure_.top, x, sure_.top - 1, kFromTop);
      beside(x, sure_.bottom - 1, x, sure_.bottom, kFromBottom);
    }
  }
  // Coverage along an axis: `a` along, `b` across.
  int At(const Axis& axis, int a, int b) const { return axis.step == 1 ? Cov(a, b) : Cov(b, a); }
  std::size_t IndexAt(const Axis& axis, int a, int b) const { return axis.step == 1 ? Index(a, b) : Index(b, a); }
  bool AcrossInWhole(const Axis& axis, int b) const {
    return b + axis.offsetAcross >= 0 && b + axis.offsetAcross < axis.limitAcross;
  }

  // The walks that may come in over the edge pixel `axis.along` of the
  // sure rectangle, going `dir` (inwards) along the line `axis.across`.
  void ComeIn(const Axis& axis, int dir) {
    const int inner = axis.along, outer = inner - dir;
    if (outer + axis.offset < 0 || outer + axis.offset >= axis.limit) return;  // the whole picture's edge
    const uint8_t from = (dir > 0 ? axis.leftBack : axis.leftForward) | kAnyTime;
    const int b = axis.across;
    const auto full = [&](int a, int across) { return AcrossInWhole(axis, across) && At(axis, a, across) == kFull; };
    const auto inSure = [&](int a) { return a >= axis.sureLo && a < axis.sureHi; };
    // Forward over uncovered pixels while a line beside stays covered.
    if (!full(outer, b) && !full(inner, b) &&
        ((full(outer, b - 1) && full(inner, b - 1)) || (full(outer, b + 1) && full(inner, b + 1))))
      for (int a = inner; inSure(a) && !full(a, b) && (full(a, b - 1) || full(a, b + 1)); a += dir)
        Doubt(IndexAt(axis, a, b), from);
    // Backward along a covered line, grading the uncovered line beside
    // (from the pixel outside, or from farther, over it).
    if (!full(inner, b)) return;
    for (const int t : {b - 1, b + 1}) {
      if (t < axis.sureAcrossLo || t >= axis.sureAcrossHi || full(outer, t) || full(inner, t)) continue;
      for (int a = inner; inSure(a) && full(a, b) && !full(a, t); a += dir) Doubt(IndexAt(axis, a, t), from);
    }
  }

  // A walk from the pixel `axis` (uncovered, flagged) in direction `dir`:
  // forward over the pixels beside a covered line, then backward along it.
  void Walk(const Axis& axis, int dir) {
    Forward(axis, dir);
    Backward(axis, dir);
  }

  void Forward(const Axis& axis, int dir) {
    const int a0 = axis.along, b = axis.across;
    const std::size_t p = IndexAt(axis, a0, b);
    const bool hasBefore = b + axis.offsetAcross > 0, hasAfter = b + axis.offsetAcross + 1 < axis.limitAcross;
    bool before = hasBefore, after = hasAfter;
    const auto inWhole = [&](int a) { return a + axis.offset >= 0 && a + axis.offset < axis.limit; };
    for (long long k = 1; inWhole(a0 + static_cast<int>((k - 1) * dir)); ++k) {
      const int a = a0 + static_cast<int>((k - 1) * dir);
      // Past the sure pixels only a covered one just past them is known
      // (the coverage is sure a pixel farther): a walk that goes on writes
      // back to here what is not known.
      const bool sure = a >= axis.sureLo && a < axis.sureHi;
      if (!sure && !(a == (dir > 0 ? axis.sureHi : axis.sureLo - 1) && At(axis, a, b) == kFull)) {
        for (int c = a0; c != a; c += dir) Doubt(IndexAt(axis, c, b), dir > 0 ? axis.leftForward : axis.leftBack);
        break;
      }
      if (At(axis, a, b) == kFull) {
        for (int c = a0; c != a; c += dir) {
          const std::size_t i = IndexAt(axis, c, b);
          cov_[i] = 126;
          Settle(i);
        }
        break;
      }
      if (before && At(axis, a, b - 1) != kFull) before = false;
      if (after && At(axis, a, b + 1) != kFull) after = false;
      if (!before && !after) {
        const auto m = static_cast<long long>(static_cast<double>(k) / 1.618);
        for (long long i = 0; i < m; ++i) AddCoverage(cov_[IndexAt(axis, a0 + static_cast<int>(i * dir), b)]);
        const auto m2 = static_cast<long long>(static_cast<double>(m) / 1.618);
        for (long long i = 0; i < m2; ++i) AddCoverage(cov_[IndexAt(axis, a0 + static_cast<int>(i * dir), b)]);
        break;
      }
    }
    cov_[p] = 127;
    Settle(p);
  }

  void Backward(const Axis& axis, int dir) {
    const int a0 = axis.along, b = axis.across;
    const bool hasBefore = b + axis.offsetAcross > 0, hasAfter = b + axis.offsetAcross + 1 < axis.limitAcross;
    if (!hasBefore || !hasAfter) return;
    // One line beside is covered; the walk goes on only while the other,
    // `t`, is 0 (read below, where it may be in doubt).
    const bool beforeFull = At(axis, a0, b - 1) == kFull, afterFull = At(axis, a0, b + 1) == kFull;
    if (beforeFull == afterFull) return;
    const int t = beforeFull ? b + 1 : b - 1;
    // Writes only on the line beside: outside the sure rows, none here.
    if (t < axis.sureAcrossLo || t >= axis.sureAcrossHi) return;
    const auto inWhole = [&](int a) { return a + axis.offset >= 0 && a + axis.offset < axis.limit; };
    // What the walk may write when it cannot be followed: the line beside
    // the covered run behind the start, up to its end or the sure pixels'.
    const auto doubtRun = [&](uint8_t bits) {
      for (int a = a0 - dir;; a -= dir) {
        if (!inWhole(a)) return;
        if (a < axis.sureLo || a >= axis.sureHi) {
          bits |= dir > 0 ? axis.leftBack : axis.leftForward;
          // The run goes on past the sure pixels: those written so far
          // take the side it went out of too.
          for (int c = a0 - dir; c != a; c -= dir) Doubt(IndexAt(axis, c, t), bits & kSides);
          return;
        }
        if (At(axis, a, b) != kFull) return;
        Doubt(IndexAt(axis, a, t), bits & kSides);
      }
    };
    for (long long n = 0;; ++n) {
      const int a = a0 - static_cast<int>(n * dir), next = a - dir;
      if (!inWhole(a) || !inWhole(next)) return;
      const std::size_t tAt = IndexAt(axis, a, t);
      if (doubt_[tAt] & kSides) {
        doubtRun(doubt_[tAt]);
        return;
      }
      if (cov_[tAt] != 0) return;
      if (next < axis.sureLo || next >= axis.sureHi) {
        doubtRun(dir > 0 ? axis.leftBack : axis.leftForward);
        return;
      }
      if (At(axis, next, b) == kFull) continue;
      for (long long i = 1; i <= n; ++i) AddCoverage(cov_[IndexAt(axis, a0 - static_cast<int>(i * dir), t)]);
      const auto m = static_cast<long long>(static_cast<double>(n + 1) / 3.618);
      if (m < n - m)
        for (long long i = m + 1; i <= n - m; ++i) AddCoverage(cov_[IndexAt(axis, a0 - static_cast<int>(i * dir), t)]);
      return;
    }
  }

  std::vector<uint8_t>& cov_;
  int w_;
  platform::POINT at_;
  platform::SIZE whole_;
  platform::RECT sure_;
  std::vector<uint8_t> flags_, doubt_;
};

}  // namespace

namespace {

// The outline of the part `src` (a 32-bit picture, or an 8-bit one of its
// alphas), with `over` (lying on dst's pixels, or src itself when null)
// drawn over it.
PartSides OutlinePart(const Image& src, const Image* over, Image& dst, int rx, int ry, platform::COLORREF color,
                      int mode, const platform::RECT& wanted, platform::POINT to, PartPlace place,
                      const platform::RECT& exact) {
  PartSides missing;
  if ((!detail::Is32(src) && src.Bpp() != 8) || !detail::Is32(dst) || &src == &dst) return missing;
  const int w = src.Width(), h = src.Height();
  const platform::RECT want{std::clamp(wanted.left, 0, w), std::clamp(wanted.top, 0, h), std::clamp(wanted.right, 0, w),
                            std::clamp(wanted.bottom, 0, h)};
  if (want.IsEmpty()) return missing;
  const bool part = place.whole.cx > 0 && place.whole.cy > 0;
  const platform::SIZE whole = part ? place.whole : platform::SIZE{w, h};
  const platform::POINT at = part ? place.at : platform::POINT{};
  // As the whole takes them: past its size a footprint covers all of it.
  rx = std::clamp(rx, 0, whole.cx);
  ry = std::clamp(ry, 0, whole.cy);
  // The sure pixels: the exact ones less, on each side that does not lie
  // on the whole picture's edge, a pixel for the edges, the radius for the
  // footprints and a pixel for the flags.
  const platform::RECT e{std::clamp(exact.left, 0, w), std::clamp(exact.top, 0, h), std::clamp(exact.right, 0, w),
                         std::clamp(exact.bottom, 0, h)};
  const bool cutLeft = e.left + at.x > 0, cutTop = e.top + at.y > 0;
  const bool cutRight = e.right + at.x < whole.cx, cutBottom = e.bottom + at.y < whole.cy;
  const platform::RECT sure{e.left + (cutLeft ? rx + 2 : 0), e.top + (cutTop ? ry + 2 : 0),
                            e.right - (cutRight ? rx + 2 : 0), e.bottom - (cutBottom ? ry + 2 : 0)};
  missing = {want.left < sure.left, want.top < sure.top, want.right > sure.right, want.bottom > sure.bottom};
  if (missing.Any()) return missing;
  // Where the wanted pixels go in the destination.
  const platform::RECT placed{to.x + want.left - wanted.left, to.y + want.top - wanted.top,
                              to.x + want.right - wanted.left, to.y + want.bottom - wanted.top};
  if (placed.left < 0 || placed.top < 0 || placed.right > dst.Width() || placed.bottom > dst.Height()) return missing;
  bool made = true;
  try {
    const platform::SIZE region{w, h};
    const std::vector<uint8_t> inside = detail::InsideMask(src, region, mode);
    const std::vector<uint8_t> stamped = detail::DilateByBox(detail::EdgeMask(inside, region), region, rx, ry);
    std::vector<uint8_t> coverage(inside.size());
    for (std::size_t i = 0; i < coverage.size(); ++i) coverage[i] = inside[i] || stamped[i] ? kFull : 0;
    PartSmoothing smoothing(coverage, w, at, whole, sure);
    smoothing.Run();
    const uint8_t doubt = smoothing.DoubtOver(want);
    missing = {(doubt & kFromLeft) != 0, (doubt & kFromTop) != 0, (doubt & kFromRight) != 0,
               (doubt & kFromBottom) != 0};
    if (missing.Any()) return missing;
    detail::ColourCoverage(coverage.data(), w, want, dst, {placed.left, placed.top}, color);
  } catch (const std::bad_alloc&) {
    made = false;  // no room for the work masks
  }
  detail::LayShapeOverHalo(dst, placed, made, src, want, over);
  return missing;
}

}  // namespace

PartSides PnUtilMakeOutlinePart(const Image& src, Image& dst, int rx, int ry, platform::COLORREF color, int mode,
                                const platform::RECT& wanted, platform::POINT to, PartPlace place,
                                const platform::RECT& exact) {
  if (!detail::Is32(src)) return {};
  return OutlinePart(src, nullptr, dst, rx, ry, color, mode, wanted, to, place, exact);
}

PartSides PnUtilMakeOutlinePartOfAlphas(const Image& alphas, const Image& over, Image& dst, int rx, int ry,
                                        platform::COLORREF color, int mode, const platform::RECT& wanted,
                                        platform::POINT to, PartPlace place, const platform::RECT& exact) {
  if (alphas.Bpp() != 8 || !detail::Is32(over)) return {};
  return OutlinePart(alphas, &over, dst, rx, ry, color, mode, wanted, to, place, exact);
}

}  // namespace imaging
