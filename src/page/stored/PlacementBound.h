#pragma once
// How far from its corner a page may place anything: the bound the page
// reader holds stored places, sizes and margins to, and that every command
// keeps (PageRules.h gathers the whole account of what a page may hold).
#include "page/stored/PropVal.h"

namespace page {

// No page reaches this many pixels from its corner: no pixel position made
// from a place, size or margin overflows an int at any zoom the view
// offers. The draw has its own, smaller bound on a work picture's side
// (kLargestSide, SObj_Internal.h).
inline constexpr double kFarthestPlacement = 1e7;

// A place, size or margin the page may hold: finite and within the bound.
bool PlacementValueHolds(double value);
// A finite value held within the bound (the reader's mend of damage).
double HoldPlacementValue(double value);
// Every value of the placement holds, and the angle is finite.
bool PlacementHolds(const PropSCVal& placement);

}  // namespace page
