// One picture through one way in as a process of its own, and ends: the
// whole process's time and peak memory (/usr/bin/time -v) beside the
// process that only starts ("none"). The heap keeps freed memory as the
// program's does.
//
//   page_picture_door_once prepare <folder>
//     writes every lying picture of the gate's benchmark as <folder>/<n>/
//     picture.<ext>, page.Z4G (a page whose picture member holds it) and
//     thumbnailed.Z4G (a package whose thumbnail it is), and zeros.Z4G (a
//     page whose three thumbnail members inflate to 900 MB of zeros); one
//     line for each: <n> <name> <clipboard type>
//   page_picture_door_once wrap <picture>
//     writes page.Z4G and thumbnailed.Z4G holding the picture's bytes in
//     the picture's folder (an honest picture through the member and
//     thumbnail ways)
//   page_picture_door_once <way> <path> [clipboard type]
//     way: none, insert, drop, paste, member, thumbnail, filetab, texture,
//     open (the page as the program opens it); prints "read" or "refused"
//     and the bytes the gate admitted to decoding
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/archive/SArchiver.h"
#include "page/PictureDoors.h"
#include "page/commands/SComInp.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/stored/PageMembers.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/HeadlessApplication.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"
#include "support/TempDir.h"

namespace {

void Prepare(const std::string& folder) {
  const auto& pictures = gatebench::LyingPictures();
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    const std::string dir = folder + "/" + std::to_string(n);
    std::filesystem::create_directories(dir);
    const std::string bytes = pictures[n].make();
    testsupport::WriteText(dir + "/picture." + pictures[n].extension, bytes);
    gatebench::PageHolding(dir, bytes);
    gatebench::PackageWithThumbnail(dir, bytes);
    std::printf("%zu\t%s\t%s\t%s\n", n, pictures[n].name, pictures[n].extension, pictures[n].mime);
  }
  // Three members of 300 MB of zeros each, sparse on disk, deflated by the
  // packer as the program packs a page.
  const std::string members = folder + "/zeros";
  std::filesystem::create_directories(members);
  page::WritePageFolder(page::SDoc(), members);
  for (const char* name : {"thumb1.txt", "thumb2.txt", "thumb3.jpg"}) {
    testsupport::WriteText(members + "/" + name, "");
    std::filesystem::resize_file(members + "/" + name, 300u << 20);
  }
  imaging::ArcPackFolderToFile(members, folder + "/zeros.Z4G", page::kPageCallerBytes, false);
  std::filesystem::remove_all(members);
}

bool Take(const std::string& way, const std::string& path, const std::string& mime) {
  if (way == "none") return false;
  if (way == "drop") {
    page::SDoc doc;
    std::unique_ptr<page::SCom> command;
    int code = page::MakeInsertFileCommand(doc, path, {100, 100}, -1, command);
    if (code == 0) code = doc.Execute(std::move(command));
    return code >= 0 && doc.GetObjectCount() == 1;
  }
  if (way == "open") {
    page::SDoc doc;
    return page::LoadSDoc(doc, path) == 0;
  }
  const char* const ways[] = {"insert", "paste", "member", "thumbnail", "filetab", "texture"};
  for (int door = 0; door < 6; ++door)
    if (way == ways[door]) return gatebench::TakeThrough(door, path, mime);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (!platform::MakeHeadlessApplication()) return 5;
  platform::SetWorkerThreads(2);
  // As the program runs once its 3D side has started at start-up: the heap
  // keeps freed memory for the next page.
  platform::KeepFreedHeapMemory(std::size_t{64} << 20);
  if (std::string(argv[1]) == "prepare") {
    Prepare(argv[2]);
    return 0;
  }
  if (std::string(argv[1]) == "wrap") {
    const std::string folder = std::filesystem::path(argv[2]).parent_path().string();
    const std::string bytes = testsupport::ReadText(argv[2]);
    gatebench::PageHolding(folder, bytes);
    gatebench::PackageWithThumbnail(folder, bytes);
    return 0;
  }
  const bool read = Take(argv[1], argv[2], argc > 3 ? argv[3] : "");
  std::printf("%s %lld\n", read ? "read" : "refused", static_cast<long long>(platform::ImageBytesAdmitted()));
  return 0;
}
