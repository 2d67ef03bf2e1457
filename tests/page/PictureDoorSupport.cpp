/*
 * Drives one picture's bytes through each way a picture can enter the program and records what
 * comes out, so tests can compare the doors on the same input. PrepareDoor stages the bytes for
 * the chosen door. They go on the clipboard for paste, inside a packed page or package archive for
 * the page-member and thumbnail doors, or into a plain file otherwise. TakeThrough then reads the
 * staged input through input.door, which PrepareDoor set. It fills an Outcome with the result
 * code, whether a picture was read, its raw pixel bytes, and how far the platform's admitted-bytes
 * counter grew.
 */
#include "PictureDoorSupport.h"

#include <filesystem>
#include <memory>

#include "engine/image/OsUtilImage.h"
#include "imaging/archive/SArchiver.h"
#include "imaging/clipboard/ClipboardPictures.h"
#include "page/commands/SComInp.h"
#include "page/library/LibraryItemModel.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/stored/PageMembers.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"

namespace pagetest {
namespace {

// Copies only the used bytes of each row, (Width * Bpp + 7) / 8. For example, 3 pixels at 24 bpp
// give (72 + 7) / 8 = 9 bytes, so row padding never enters the comparison. A null or empty image
// gives an empty string.
std::string PixelsOf(const platform::Image* image) {
  std::string pixels;
  if (image == nullptr || image->IsNull()) return pixels;
  const auto row = static_cast<std::size_t>((image->Width() * image->Bpp() + 7) / 8);
  for (int y = 0; y < image->Height(); ++y) pixels.append(reinterpret_cast<const char*>(image->Row(y)), row);
  return pixels;
}

// Only a page with exactly one object counts as holding a picture; any other count answers null.
const platform::Image* PictureOf(const page::SDoc& doc) {
  return doc.GetObjectCount() == 1 ? doc.GetObject(0)->fig->GetPicture() : nullptr;
}

}  // namespace

const char* DoorName(Door door) {
  switch (door) {
    case Door::kInsert: return "insert";
    case Door::kDrop: return "drop";
    case Door::kPaste: return "paste";
    case Door::kPageMember: return "page member";
    case Door::kThumbnail: return "package thumbnail";
    case Door::kFileTab: return "library file tab";
    case Door::kTexture: return "texture";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

// Saves a page holding one 4×4 picture, then overwrites that picture's member file with the given
// bytes before packing. The archive therefore carries the test bytes where the page expects its
// picture. Afterwards the temporary folder is removed and the packed file's path is returned.
std::string PageHolding(const testsupport::TempDir& dir, const std::string& bytes, bool store) {
  const std::string folder = dir / "page";
  std::filesystem::create_directories(folder);
  page::SDoc doc;
  auto image = std::make_unique<platform::Image>(4, 4, 32, true);
  std::unique_ptr<page::SObj> object = page::SDoc::MakePictureObject(std::move(image), false);
  const int id = doc.AddObject(std::move(object), -1, -1);
  page::WritePageFolder(doc, folder);
  testsupport::WriteText(folder + "/" + page::PictureMemberName(id, false), bytes);
  const std::string path = dir / "page.Z4G";
  imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, store);
  std::filesystem::remove_all(folder);
  return path;
}

// The package folder holds two text members, a title and an empty one, plus the picture as
// thumb3.jpg. It is packed the same way as the page archive.
std::string PackageWithThumbnail(const testsupport::TempDir& dir, const std::string& bytes, bool store) {
  const std::string folder = dir / "package";
  std::filesystem::create_directories(folder);
  testsupport::WriteText(folder + "/thumb1.txt", "title");
  testsupport::WriteText(folder + "/thumb2.txt", "");
  testsupport::WriteText(folder + "/thumb3.jpg", bytes);
  const std::string path = dir / "thumbnailed.Z4G";
  imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, store);
  std::filesystem::remove_all(folder);
  return path;
}

DoorInput PrepareDoor(Door door, const std::string& bytes, const char* extension, const char* mime,
                      const testsupport::TempDir& dir) {
  DoorInput input{door, {}, {}, mime};
  switch (door) {
    case Door::kPaste: input.clipboard = bytes; break;
    case Door::kPageMember: input.path = PageHolding(dir, bytes); break;
    case Door::kThumbnail: input.path = PackageWithThumbnail(dir, bytes); break;
    // Insert, drop, library file tab and texture all read a plain file named by the given
    // extension, for example picture.png.
    default:
      input.path = dir / (std::string("picture.") + extension);
      testsupport::WriteText(input.path, bytes);
  }
  return input;
}

Outcome TakeThrough(const DoorInput& input) {
  Outcome outcome;
  // The admitted-bytes counter is read before and after the door, so outcome.admitted counts only
  // what this door took in.
  const std::int64_t before = platform::ImageBytesAdmitted();
  switch (input.door) {
    case Door::kInsert: {
      const std::unique_ptr<page::SObj> object =
          page::SDoc::MakePictureObjectFromFile(input.path, {100, 100}, outcome.code);
      outcome.read = object != nullptr;
      if (object) outcome.pixels = PixelsOf(object->fig->GetPicture());
      break;
    }
    case Door::kDrop: {
      page::SDoc doc;
      std::unique_ptr<page::SCom> command;
      outcome.code = page::MakeInsertFileCommand(doc, input.path, {100, 100}, -1, command);
      // The command is executed only when it was made without error. Read then needs a
      // non-negative code and exactly one object on the page.
      if (outcome.code == 0) outcome.code = doc.Execute(std::move(command));
      outcome.read = outcome.code >= 0 && doc.GetObjectCount() == 1;
      outcome.pixels = PixelsOf(PictureOf(doc));
      break;
    }
    case Door::kPaste: {
      // PNG data goes on the clipboard as picture data; any other type is placed as a file
      // carrying the given MIME type.
      if (input.mime == "image/png")
        platform::SetClipboardPictures(&input.clipboard, nullptr);
      else
        platform::PlaceClipboardPictureFile(input.mime, input.clipboard);
      platform::Image pasted;
      outcome.code = imaging::PasteImageFromClipboard(pasted);
      outcome.read = outcome.code == 0 && !pasted.IsNull();
      outcome.pixels = PixelsOf(&pasted);
      // Clearing the clipboard keeps one case's picture from being pasted by the next.
      platform::ClearClipboard();
      break;
    }
    case Door::kPageMember: {
      page::SDoc doc;
      // LoadSDoc may fill a notice beside its code. keptAsStored is set only when the single
      // object is a picture.
      outcome.code = page::LoadSDoc(doc, input.path, &outcome.notice);
      outcome.read = PictureOf(doc) != nullptr;
      outcome.pixels = PixelsOf(PictureOf(doc));
      if (doc.GetObjectCount() == 1)
        if (const auto* picture = dynamic_cast<const page::SFigPic*>(doc.GetObject(0)->fig.get()))
          outcome.keptAsStored = picture->KeptAsStored() != page::SFigPic::Kept::kNo;
      break;
    }
    case Door::kThumbnail: {
      std::string text1, text2;
      platform::Image picture;
      outcome.code = imaging::ArcReadThumbnail(input.path, text1, text2, picture);
      outcome.read = !picture.IsNull();
      outcome.text = text1;
      outcome.pixels = PixelsOf(&picture);
      break;
    }
    case Door::kFileTab: {
      // This door sets no code, so outcome.code keeps its default value.
      const page::library::ItemThumbnail thumbnail = page::library::MakeFileThumbnail(input.path, false);
      outcome.read = !thumbnail.picture.IsNull();
      outcome.pixels = PixelsOf(&thumbnail.picture);
      break;
    }
    case Door::kTexture: {
      engine::RgbaImageRecord texture;
      // The loader reports success by answering 1. The width * height * 4 pixel bytes are copied
      // before the record is freed, so the outcome never refers to freed memory.
      outcome.read = engine::OsUtilLoadImageFile(input.path, texture.width, texture.height, texture.pixels) == 1;
      if (outcome.read) {
        outcome.pixels.assign(reinterpret_cast<const char*>(texture.pixels),
                              static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height) * 4);
        engine::OsUtilFreeImage(texture);
      }
      break;
    }
  }
  outcome.admitted = platform::ImageBytesAdmitted() - before;
  return outcome;
}

}  // namespace pagetest
