// The page file: a package opened as a page (thumbnails, the member
// extraction and the page stream together).
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "imaging/archive/SArchiver.h"
#include "page/FigureService.h"
#include "page/PageFile.h"
#include "page/PnFile.h"
#include "page/SDoc.h"

namespace {

// The bounds a page's members and pictures are held to are the program's
// own amounts, which no page changes: smaller ones take every path the
// full ones do (members and pictures that fit, the one that no longer
// fits, those after it) for a fraction of the bytes. With the full bounds
// an input of a few kilobytes may expand its members to megabytes and
// decode and convert a quarter of a gigabyte of pixels, and fuzzing ran at
// about a dozen inputs a second.
constexpr std::int64_t kFuzzMemberBound = std::int64_t{1} << 20;
constexpr std::int64_t kFuzzPictureRoom = std::int64_t{4} << 20;
[[maybe_unused]] const std::int64_t kFullMemberBound = imaging::ArcSetMemberOutputLimit(kFuzzMemberBound);
[[maybe_unused]] const std::int64_t kFullPictureRoom = page::SetPagePictureRoom(kFuzzPictureRoom);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The program starts its 3D side before it opens pages; without it every
  // figure of a page is kept as stored and its scene never read.
  static const int started = page::StartFigureService();
  if (started < 0) std::abort();
  page::SDoc doc;
  std::string notice;
  const int result = page::LoadSDoc(doc, fuzzsupport::WriteInput(data, size, "page.Z4G"), &notice);
  // Opened whole: no shape kept as stored for damage or want of room.
  fuzzsupport::InputAccepted() = result == 0 && notice.empty();
  return 0;
}
