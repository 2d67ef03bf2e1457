/*
 * Builds the pictures of the gate benchmarks and takes any one of them through one of six ways in,
 * chosen by its index in kDoors. PageHolding and PackageWithThumbnail wrap a picture's bytes in a
 * packed page, as its picture member, or in a package, as its thumbnail. Each is built in a
 * members folder beside the output and removed once packed. TakeThrough reads that wrapper for
 * doors 2 and 3 and the bare file for the others. PreparedDoor does all writing ahead of time and
 * returns a closure that repeats only the read, so a timed loop counts the read alone.
 */
#include "page/PictureDoors.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/image/OsUtilImage.h"
#include "imaging/archive/SArchiver.h"
#include "page/commands/SComInp.h"
#include "page/library/LibraryItemModel.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/stored/PageMembers.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/Clipboard.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace gatebench {

const std::vector<Lying>& LyingPictures() {
  using namespace testsupport;
  // Built on the first call and kept for the process. Each entry's picture is made only when its
  // generator is called. The third field is the extension the file is written under, and it need
  // not match the bytes: the XBM entry, for one, is written as a .png.
  static const std::vector<Lying> pictures = {
      {"XBM 23000x23000", [] { return Xbm(23000, 23000, false); }, "png", "image/x-xbitmap"},
      {"icon 256 around PNG 20000x20000", [] { return IconHolding(OneBitPng(20000, 20000), 256, false); }, "png",
       "image/x-icon"},
      {"cursor 256 around PNG 20000x20000", [] { return IconHolding(OneBitPng(20000, 20000), 256, true); }, "png",
       "image/x-win-bitmap"},
      {"ICNS around PNG 20000x20000", [] { return IcnsHolding(OneBitPng(20000, 20000)); }, "png", "image/x-icns"},
      {"SVG 23000x23000", [] { return Svg(23000, 23000, false); }, "png", "image/svg+xml"},
      {"JPEG 4000x4000 2000 empty scans", [] { return ProgressiveGreyJpeg(4000, 4000, 2000); }, "jpg", "image/jpeg"},
      {"PPM raw 23000x23000", [] { return Ppm(23000, 23000, false, false); }, "png", "image/x-portable-pixmap"},
      {"PPM plain 23000x23000", [] { return Ppm(23000, 23000, true, false); }, "png", "image/x-portable-pixmap"},
      {"TIFF 23000x23000", [] { return Tiff(23000, 23000, false); }, "png", "image/tiff"},
      {"arithmetic JPEG 16000x16000", [] { return ArithmeticGreyJpeg(16000, 16000); }, "jpg", "image/jpeg"},
      {"GIF pixel on 23000x23000", [] { return GifOnScreen(23000, 23000, {{0, 0, 1, 1, 1}}); }, "gif", "image/gif"},
      {"BMP 23000x23000 no rows", [] { return BmpWithoutRows(23000, 23000); }, "bmp", "image/bmp"},
      {"RLE BMP 23000x23000", [] { return RunLengthBmpEndingAtOnce(23000, 23000); }, "bmp", "image/bmp"},
      {"PNG 23170x23170 no data", [] { return PngWithoutData(23170, 23170); }, "png", "image/png"},
      {"GIF 5600x5600 four overlapping frames of zeros", [] { return OverlappingZeroFramesGif(5600, 4); }, "gif",
       "image/gif"},
      {"GIF 16000x16000 31 overlapping frames of zeros", [] { return OverlappingZeroFramesGif(16000, 31); }, "gif",
       "image/gif"},
      {"GIF 5600x5600 frames at 60000,60000", [] { return FarFramesGif(5600, 4); }, "gif", "image/gif"},
      {"GIF 16000x16000 one frame of 34 KB of zeros", [] { return FullScreenZeroGif(16000, 34 << 10); }, "gif",
       "image/gif"},
      {"GIF 5600x5600 a pixel, then a frame spelling the screen", [] { return PixelThenScreenGif(5600); }, "gif",
       "image/gif"},
      {"GIF 16000x16000 a pixel, then a frame spelling the screen", [] { return PixelThenScreenGif(16000); }, "gif",
       "image/gif"},
      {"JPEG 64x48 of 65.5 MB of comments",
       [] { return JpegWithMarkers(LibjpegPhoto(64, 48, false, false), 0xFE, 1000, 65533); }, "jpg", "image/jpeg"},
      {"JPEG 64x48 of 1000 EXIF markers of 64 KB",
       [] { return JpegWithMarkers(LibjpegPhoto(64, 48, false, false), 0xE1, 1000, 65533); }, "jpg", "image/jpeg"},
      {"JPEG 64x48 of 100000 empty comments",
       [] { return JpegWithMarkers(LibjpegPhoto(64, 48, false, false), 0xFE, 100000, 0); }, "jpg", "image/jpeg"},
      {"PNG 64x48 of a compressed text of 8 MB",
       [] { return PngWithChunks(PngOfKind(64, 48, 8, 2, false), "zTXt", 1, 8'000'000); }, "png", "image/png"},
      {"PNG 64x48 of 10 compressed texts of 8 MB",
       [] { return PngWithChunks(PngOfKind(64, 48, 8, 2, false), "zTXt", 10, 8'000'000); }, "png", "image/png"},
      {"PNG 64x48 of 100 compressed texts of 8 MB",
       [] { return PngWithChunks(PngOfKind(64, 48, 8, 2, false), "zTXt", 100, 8'000'000); }, "png", "image/png"},
      {"JPEG 64x48 of 1,024 comments of 16 KiB",
       [] { return JpegWithMarkers(LibjpegPhoto(64, 48, false, false), 0xFE, 1024, 16 << 10); }, "jpg", "image/jpeg"},
      {"GIF 64x48 of a comment of 16 MiB",
       [] { return GifWithBlocks(GifOnScreen(64, 48, {{0, 0, 64, 48, 1}}), 0xFE, 1, 16 << 20); }, "gif", "image/gif"},
      {"GIF 64x48 of an application's block of 16 MiB",
       [] { return GifWithBlocks(GifOnScreen(64, 48, {{0, 0, 64, 48, 1}}), 0xFF, 1, 16 << 20); }, "gif", "image/gif"},
      {"honest optimised GIF", [] { return OptimisedGifAnimation(); }, "gif", "image/gif"},
  };
  return pictures;
}

// The order matches TakeThrough's cases 0 to 4. Any other index, 5 included, falls to the texture
// read.
const char* const kDoors[6] = {"insert", "paste", "page member", "thumbnail", "file tab", "texture"};

// The page is written from a document holding one 4 x 4 placeholder picture. That object's member
// file is then overwritten with the given bytes, so they are met only when the page is loaded and
// the member decoded.
std::string PageHolding(const std::string& folder, const std::string& bytes) {
  const std::string members = folder + "/page";
  // Clears members left by an earlier call in the same folder, which would otherwise be packed
  // too.
  std::filesystem::remove_all(members);
  std::filesystem::create_directories(members);
  page::SDoc doc;
  std::unique_ptr<page::SObj> object =
      page::SDoc::MakePictureObject(std::make_unique<platform::Image>(4, 4, 32, true), false);
  const int id = doc.AddObject(std::move(object), -1, -1);
  page::WritePageFolder(doc, members);
  // The member's name comes from the id the document gave the object, so the overwritten file is
  // the one the page refers to.
  testsupport::WriteText(members + "/" + page::PictureMemberName(id, false), bytes);
  const std::string path = folder + "/page.Z4G";
  imaging::ArcPackFolderToFile(members, path, page::kPageCallerBytes, false);
  std::filesystem::remove_all(members);
  return path;
}

std::string PackageWithThumbnail(const std::string& folder, const std::string& bytes) {
  const std::string members = folder + "/package";
  std::filesystem::remove_all(members);
  std::filesystem::create_directories(members);
  testsupport::WriteText(members + "/thumb1.txt", "title");
  testsupport::WriteText(members + "/thumb2.txt", "");
  testsupport::WriteText(members + "/thumb3.jpg", bytes);
  const std::string path = folder + "/thumbnailed.Z4G";
  imaging::ArcPackFolderToFile(members, path, page::kPageCallerBytes, false);
  std::filesystem::remove_all(members);
  return path;
}

// Returns true only when a picture came out. A refusal and a failure both give false.
bool TakeThrough(int door, const std::string& path, const std::string& mime) {
  switch (door) {
    case 0: {
      int code = 0;
      return page::SDoc::MakePictureObjectFromFile(path, {100, 100}, code) != nullptr;
    }
    case 1: {
      const std::string bytes = testsupport::ReadText(path);
      // PNG bytes are set as clipboard pictures. Every other type is placed as a file of the given
      // clipboard type.
      if (mime == "image/png")
        platform::SetClipboardPictures(&bytes, nullptr);
      else
        platform::PlaceClipboardPictureFile(mime, bytes);
      // As the user pastes: the command reads the picture, writes it to a
      // file of the program's own and inserts that file.
      page::SDoc doc;
      // Counts as read only if the command returns 0 and leaves exactly one object.
      const bool read = doc.Execute(std::make_unique<page::SComInpPaste>(&doc, page::SPoint{100, 100}, -1)) == 0 &&
                        doc.GetObjectCount() == 1;
      // Emptied so that the next take does not find this picture.
      platform::ClearClipboard();
      return read;
    }
    case 2: {
      page::SDoc doc;
      // The load must succeed and yield exactly the one object PageHolding put in before its
      // picture is looked at.
      if (page::LoadSDoc(doc, path) != 0 || doc.GetObjectCount() != 1) return false;
      return doc.GetObject(0)->fig->GetPicture() != nullptr;
    }
    case 3: {
      std::string text1, text2;
      platform::Image picture;
      // The call's own result is not used; the outcome is judged by whether the picture it filled
      // is null.
      imaging::ArcReadThumbnail(path, text1, text2, picture);
      return !picture.IsNull();
    }
    case 4: return !page::library::MakeItemThumbnail({}, {{}, path, false}).picture.IsNull();
    default: {
      engine::RgbaImageRecord texture;
      // The texture is freed only when the read returned 1.
      const bool read = engine::OsUtilLoadImageFile(path, texture.width, texture.height, texture.pixels) == 1;
      if (read) engine::OsUtilFreeImage(texture);
      return read;
    }
  }
}

// Made on the first call and removed at exit, so every caller shares one folder.
const std::string& BenchFolder() {
  static const testsupport::TempDir folder;
  return folder.Path();
}

// Takes a copy, so the caller's order is kept. For an even count it gives the upper middle: {3, 1,
// 4, 2} sorts to {1, 2, 3, 4}, and size / 2 = 2 picks 3. Empty gives 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::function<bool()> PreparedDoor(const std::string& folder, int door, const std::string& bytes,
                                   const std::string& name, const char* extension, const char* mime) {
  // Each name gets its own subfolder, so pictures prepared for the same door do not overwrite each
  // other.
  const std::string place = folder + "/" + name;
  std::filesystem::create_directories(place);
  std::string path = place + "/picture." + extension;
  testsupport::WriteText(path, bytes);
  // For the member and thumbnail doors, the path becomes the wrapper built beside the written
  // picture. For example, door 2 with name "a" reads <folder>/a/page.Z4G rather than
  // <folder>/a/picture.<ext>.
  if (door == 2) path = PageHolding(place, bytes);
  if (door == 3) path = PackageWithThumbnail(place, bytes);
  // The path and a string copy of the clipboard type are captured by value, so the closure does
  // not depend on the caller's strings.
  return [door, path, mime = std::string(mime)] { return TakeThrough(door, path, mime); };
}

}  // namespace gatebench
