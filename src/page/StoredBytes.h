#pragma once
// What the page file keeps of one object, as bytes: the measure by which a
// command tells whether it changed the page. A value the file keeps to the
// last bit (a material's colour, a camera's target) is compared as kept,
// never as a rounded view of it.
#include <optional>
#include <string>

namespace page {

class SObj;

// The object's record in the page stream followed by the member files it
// writes beside it (a 3D shape's scene, undeflated whatever the page's
// setting: the same scene gives the same bytes either way). Nothing when
// the record cannot be written.
std::optional<std::string> StoredBytesOf(const SObj& object);

}  // namespace page
