#pragma once
// The member files of a page: pictures and 3D scenes lie beside the page
// stream in the page's folder, named after their object's id.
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

// A scene member extracted and unpacked before the page stream is read:
// its bytes as stored (kept for a scene that cannot be read) and the scene
// unpacked, or the page's code for a member that cannot be extracted.
struct SceneMemberAhead {
  int code = 0;
  imaging::MemberBytes bytes;
  facade::UnpackedScene scene;
};

// The picture member of an object: the ".PNG" one when it is there, else
// the ".JPG" one (then `jpeg` is set). Nothing when neither exists: a
// picture without image writes no member, and reads back as an empty
// picture.
std::optional<std::string> FindPictureMember(const std::string& folder, int objectId, bool& jpeg);

// Whole member files. Reading throws PnFileError(kResultCannotOpen) when the
// file cannot be read; writing throws kResultDiskFull or kResultFileIo.
std::string ReadMemberFile(const std::string& path);
void WriteMemberFile(const std::string& path, std::string_view bytes);

}  // namespace page
