#pragma once
// What a page may hold: the one account of it that the page reader brings
// what it opens within, that every command keeps (SDoc::Execute refuses a
// command that would leave it), and that the structure check
// (PageProblems) tests after every command in debug builds and in the
// tests.
//
// - Places, sizes and margins are finite and within kFarthestPlacement of
//   the page's corner; angles are finite.
// - Ids are unique and within the stored range; every member lies in the
//   run of its container; containers nest at most kDeepestObjectNesting
//   deep.
// - A group object is selected exactly when all its members are (one
//   without members is unselected); no object keeps a temporary mark.
//
// A page the program writes holds all of it, so reading it back changes
// nothing: saving, opening and saving again gives the same file.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "page/SObj.h"

namespace page {

class SDoc;

// No page reaches this many pixels from its corner: no pixel position made
// from a place, size or margin overflows an int at any zoom the view
// offers. The draw has its own, smaller bound on a work picture's side
// (kLargestSide, SObj_Internal.h).
inline constexpr double kFarthestPlacement = 1e7;

// Ids grow by one per new object; a stored id this large can only be damage
// (and would let nextId overflow).
inline constexpr int kLargestStoredId = 0x3FFFFFFF;

// The flags that are the user's view of the page rather than what it holds:
// the selection and point editing. The page file keeps them, but changing
// them is no change of the page (SCom::ChangesPage).
inline constexpr std::uint32_t kObjViewFlags = kObjSelected | kObjEditing;

// A place, size or margin the page may hold: finite and within the bound.
bool PlacementValueHolds(double value);
// A finite value held within the bound (the reader's mend of damage).
double HoldPlacementValue(double value);
// Every value of the placement holds, and the angle is finite.
bool PlacementHolds(const PropSCVal& placement);
// How many of the objects have a placement that does not hold.
int CountPlacementsOutside(std::span<const std::unique_ptr<SObj>> objects);

// The list's structure, object by object in list order (so that a list
// read so far can be judged as it grows): ids unique and in range, every
// member directly inside a run that starts at its container (a group or
// panel frame earlier in the list), containers nested at most
// kDeepestObjectNesting deep.
class SStructureCheck {
 public:
  // Empty when the list up to `object` holds, else what breaks it.
  std::string Add(const SObj& object);

 private:
  std::unordered_set<int> ids_;
  std::vector<int> open_;  // the ids of the containers whose run is still going on
};

// Everything the page breaks of the rules above, each problem followed by
// "; " (empty when the page holds them all).
std::string PageProblems(const SDoc& doc);

}  // namespace page
