// The material library's text files (Shift-JIS, CR LF). The first byte
// picks the file (its value modulo 5); the rest is its bytes:
//   0  a web folder's index file, listed as a folder's items and its tree
//      children and searched for an item's title;
//   1  a folder's short-cut file, listed with the folder's items;
//   2  a keyword file, searched with and without every word;
//   3  a link file (".Z4J") in a folder's tree, and a web link text file;
//   4  the ".Z4K" side file of a scene file.
// The library's folders stand in the input folder: "data" (the data folder
// with "Object\a.z4t" and the data-file list) and "user".
#include <filesystem>
#include <vector>

#include "FuzzSupport.h"
#include "facade/KxLibR.h"
#include "page/library/LibraryFiles.h"
#include "page/library/LibrarySearch.h"
#include "page/model/PnGlobal.h"

namespace {

namespace fs = std::filesystem;
namespace library = page::library;

constexpr const char* kWebFolder = "http://lib.example/Obj/";

struct Library {
  std::string data, object, user, dataFileList, webIndex, webLink;
  library::LibraryContext context;
};

const Library& TheLibrary() {
  static const Library library = [] {
    Library l;
    const std::string root = fuzzsupport::InputFolder();
    l.data = root + "/data";
    l.object = l.data + "/Object";
    l.user = root + "/user";
    fs::create_directories(l.object);
    fs::create_directories(l.user);
    fs::create_directories(root + "/web");
    fuzzsupport::WriteInput(nullptr, 0, "data/Object/a.z4t");
    l.dataFileList = l.data + "/" + std::string(library::kDataFileListName);
    library::WriteDataFileList(l.data, l.dataFileList);
    l.webIndex = root + "/web/" + std::string(library::kIndexFileName);
    l.webLink = root + "/web/link.txt";
    l.context.dataFolder = l.data;
    // The web is these two local files: an index of any folder, a link text.
    const std::string index = l.webIndex, link = l.webLink;
    l.context.makeLocal = [index, link](std::string& path, bool) {
      path = path.ends_with(library::kIndexFileName) ? index : link;
      return 0;
    };
    l.context.keywordUrl = [](const std::string&) {};
    return l;
  }();
  return library;
}

bool Decodes(const std::string& path) {
  std::vector<std::string> lines;
  return library::ReadTextLines(path, lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Library& l = TheLibrary();
  static const page::PnGlobal global;
  const int kind = data[0] % 5;
  std::string path;
  bool accepted = true;
  if (kind == 0) {
    path = fuzzsupport::WriteInput(data + 1, size - 1, "web/" + std::string(library::kIndexFileName));
    accepted = Decodes(path);
    std::vector<library::ListItem> items;
    library::ReadIndexFile(l.context, kWebFolder, items);
    std::vector<library::TreeEntry> entries;
    int result = 0;
    library::ListTreeChildren(l.context, kWebFolder, entries, result);
    std::string title;
    library::FindIndexTitle(l.context, std::string(kWebFolder) + "a.z4t", title);
  } else if (kind == 1) {
    path = fuzzsupport::WriteInput(data + 1, size - 1, "data/Object/" + std::string(library::kShortCutFileName));
    accepted = Decodes(path);
    library::ListFolderItems(l.context, global, l.object);
  } else if (kind == 2) {
    path = fuzzsupport::WriteInput(data + 1, size - 1, "data/KeyWords_00.txt");
    accepted = Decodes(path);
    for (const bool anyWord : {false, true})
      library::RunLibrarySearch(l.dataFileList, l.data, l.user, "人物 a", anyWord, {});
  } else if (kind == 3) {
    path = fuzzsupport::WriteInput(data + 1, size - 1, "data/Object/link.Z4J");
    accepted = Decodes(path);
    std::vector<library::TreeEntry> entries;
    int result = 0;
    library::ListTreeChildren(l.context, l.object, entries, result);
    fuzzsupport::WriteInput(data + 1, size - 1, "web/link.txt");
    library::ListTreeChildren(l.context, "http://lib.example/link.txt", entries, result);
    fs::remove(l.webLink);
  } else {
    path = fuzzsupport::WriteInput(data + 1, size - 1, "data/scene.Z4K");
    std::vector<platform::StoredText> lines;
    accepted = facade::KxLibR::ReadMergedListFile(l.data + "/scene.Z4T", lines) == facade::kFacadeOk;
  }
  // Each input stands alone: nothing it wrote is left for the next.
  fs::remove(path);
  fuzzsupport::InputAccepted() = accepted;
  return 0;
}
