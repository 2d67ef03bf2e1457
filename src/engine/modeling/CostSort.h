#pragma once
// Sorting cost entries (the polygon reduction's lines by their collapse
// costs).
#include "engine/core/EngArrays.h"

namespace engine {

// Ascending cost, equal costs in entry order as a stable sort leaves them
// when the entries' values rise with their place, without the scratch
// block a stable sort takes: sorted by cost, then by value. Costs that are
// not numbers have no such order: a stable sort by cost decides then.
// Given a scratch block (kept by the caller from one sort to the next, and
// grown here as needed), the reduction's own entries, costs of +0 or more
// with values rising with their place, go through it a digit at a time,
// several times faster; without room for it, they are sorted in place.
void SortByCostThenPlace(SortEntryArray& entries, SortEntryArray* scratch = nullptr);

}  // namespace engine
