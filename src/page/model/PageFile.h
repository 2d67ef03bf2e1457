#pragma once
// The page document on disk. A page file (".Z4G") is a package of one
// folder: the page stream "sdoc.Z4G", one member file per picture and per 3D
// figure, and the package's thumbnail members.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imaging/archive/SArchiver.h"
#include "page/model/SDoc.h"
#include "page/stored/PnFile.h"

namespace page {

// The page stream's name inside the page's folder.
inline constexpr const char* kPageStreamName = "sdoc.Z4G";
// The first 8 bytes of a page file's package: int32 6 and int32 1.
inline constexpr std::array<std::uint8_t, 8> kPageCallerBytes = {6, 0, 0, 0, 1, 0, 0, 0};

// Writes the page stream and the shapes' member files into a folder.
// Throws PnFileError.
void WritePageFolder(const SDoc& doc, const std::string& folder);
// Reads the page stream of a folder (and the members beside it) into the
// page. Throws PnFileError; the page is then unchanged.
void ReadPageFolder(SDoc& doc, const std::string& folder);

// Saves the page as a page file: the thumbnail members (thumbText1,
// thumbText2, thumbImage), the page stream and the members its shapes
// hand over, written straight into one package, a temporary in the page's
// folder (without a name until it is whole where the file system allows)
// that replaces the file at `path` only when complete: room is needed on
// that disk alone. 0, or a negative result code (kResultDiskFull when that
// disk has no room). `options` as for platform::SaveFileSafely
// (`unchangedSince`: the file must still be the one the page was read from
// or last saved to, else kResultChangedOnDisk); a name that is a link not
// to follow answers kResultRefusedLink, with nothing written.
int SaveSDoc(const SDoc& doc, const std::string& path, const platform::SaveOptions& options = {});
// Opens a page file into the page (which is left as it was on failure).
// Only the page stream and the members it names are read, in memory, each
// once, all under one budget (ArcOutputBudget) with the packages inside
// them; member names are compared ignoring case. Thumbnails that cannot be
// read are left out. `notice` (optional) receives KeptShapesNotice of the
// opened page. 0, or a negative result code: kResultCannotOpen for a file
// that is no readable package or lacks its page stream, kResultDamaged for
// a damaged stream or a member asked for twice, kResultNoMemory for a
// missing scene. A picture or scene member that cannot be read (also one
// whose packed bytes do not expand) costs only itself: kept as stored (see
// SFigPic, SFig3D). `shown` (optional) sees the page as far as it is read
// (SDoc::Read), on the calling thread, outside any parallel part: what it
// draws uses every free thread while kept threads unpack the scenes.
// The file's stamp, taken before it is read, goes to SDoc::fileOnDisk, who
// might read it then to SDoc::accessOnDisk, and its folder's stamp to
// SDoc::folderOnDisk.
int LoadSDoc(SDoc& doc, const std::string& path, std::string* notice = nullptr, const PageShown& shown = {});

// A picture member as a picture shape takes it from the page it reads.
struct PictureMember {
  // Where it lies in the page's package file, to be decoded or kept from
  // there; null for a member of a folder (PnFile::ReadMember) or of a
  // package whose file cannot be told.
  std::shared_ptr<imaging::ArcKeptMember> at;
  // Its bytes, read into memory: a deflated member, or one of a folder.
  // None for a member stored as it is in the package's file (decoded where
  // it lies), or one memory had no room to read (`noRoom`).
  std::optional<PnFile::StreamBytes> bytes;
  std::int64_t storedSize = 0;  // the bytes the picture is stored in
  bool noRoom = false;
};
// The picture member of that name of the page `file` reads (handed out
// once), or nothing when the page has none. A deflated one is read into
// memory once the memory it holds is asked for (ArcPackage::
// ExtractWithinRoom); the package's packed bytes as they are when they do
// not expand. Throws PnFileError when it is there but cannot be read.
std::optional<PictureMember> TakePictureMember(PnFile& file, const std::string& name);

// The message to show after opening a page that holds 3D shapes whose
// scenes could not be read (kept as read, so that saving loses nothing), or
// were read with a damaged part mended (a figure unbound, an animation of no
// object dropped), pictures that could not be decoded, values past what
// a page may hold held to its bounds, or stored values refused (a camera
// target no scene holds): the damaged-data
// message; pictures kept as stored past a bound the reader reads pictures
// to add the message naming each bound passed (one line a bound), and
// those kept for want of room the no-memory one.
// Empty when there are none.
std::string KeptShapesNotice(const SDoc& doc);

}  // namespace page
