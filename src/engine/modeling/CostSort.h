#pragma once
// Sorting cost entries (the polygon reduction's lines by their collapse
// costs).
#include "engine/core/EngArrays.h"

namespace engine {

// Ascending cost, equal costs in entry order as a stable sort leaves them
// when the entries' values rise with their place, without the scratch
// block a stable sort takes: sorted by cost, then by value. Costs that are
// not numbers have no such order: a stable sort by cost decides then.
void SortByCostThenPlace(SortEntryArray& entries);

}  // namespace engine
