#pragma once
// The member files of a page: pictures and 3D scenes, members of the
// page's package beside the page stream (or files beside it in a folder),
// named after their object's id.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "facade/KxLibR.h"

namespace page {

// "image<id>_.PNG", or "image<id>_.JPG" for a picture that came from JPEG.
std::string PictureMemberName(int objectId, bool jpeg);
// "data<id>_.Z4T".
std::string SceneMemberName(int objectId);
// Whether a member's name has that form (case ignored).
bool IsSceneMemberName(std::string_view name);

// A scene member unpacked before the page stream reaches its shape: the
// scene unpacked (its records coming as the reader asks for them), or the
// page's code for a member that cannot be extracted.
struct SceneMemberAhead {
  int code = 0;
  facade::UnpackedScene scene;
  // The member's bytes as stored, for a shape kept as read when its scene
  // cannot be read: extracted whole under the page's budget (its packed
  // bytes when they do not inflate). Throws PnFileError.
  std::function<std::string()> storedBytes;
};

// The picture member of an object: the ".PNG" one when it is there, else
// the ".JPG" one (then `jpeg` is set). Nothing when neither exists: a
// picture without image writes no member, and reads back as an empty
// picture.
std::optional<std::string> FindPictureMember(const std::string& folder, int objectId, bool& jpeg);

// A whole member file; throws PnFileError(kResultCannotOpen) when it cannot
// be read.
std::string ReadMemberFile(const std::string& path);

}  // namespace page
