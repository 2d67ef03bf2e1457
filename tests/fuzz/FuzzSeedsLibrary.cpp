// Seeds of the library's text files: lines as the library holds them,
// encoded to Shift-JIS with CR LF ends by the program's own converter.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

#include "FuzzSeeds.h"
#include "platform/Cp932.h"

namespace fuzzseeds {

namespace {

// The selector byte, then the lines in code page 932, each ended by CR LF.
bool WriteTextSeed(const std::string& path, int selector, std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  const std::optional<std::string> encoded = platform::Utf8ToCp932(text);
  if (!encoded) return false;
  WriteAll(path, std::string(1, static_cast<char>(selector)) + *encoded);
  return true;
}

}  // namespace

bool WriteLibraryTextSeeds(const std::string& root) {
  const std::string folder = root + "/library_text";
  std::filesystem::create_directories(folder);
  // 0 an index of title and name pairs; 1 a short-cut file; 2 a keyword
  // file of blocks, each an item line and its words; 3 link files, to a
  // data-folder path and to a web folder; 4 a ".Z4K" side file.
  return WriteTextSeed(folder + "/index", 0,
                       {"椅子", "chair.z4t", "人物", "human.z4h", "棚", "shelf.dir", "リンク", "more.z4j", "資料",
                        "Object\\a.z4t"}) &&
         WriteTextSeed(folder + "/shortcut", 1,
                       {"Object\\a.z4t", "http://lib.example/Obj/a.z4t", "", "Object\\ない.z4t"}) &&
         WriteTextSeed(folder + "/keywords", 2,
                       {"*Object\\a.z4t", "人物 椅子", "a", "", "*http://lib.example/Obj/b.z4t", "b", ""}) &&
         WriteTextSeed(folder + "/link_local", 3, {"Object\\a.z4t"}) &&
         WriteTextSeed(folder + "/link_web", 3, {"http://lib.example/Obj/"}) &&
         WriteTextSeed(folder + "/merged", 4, {"Human\\基本人物\\標準人物r.z4h", "", "Object\\小物\\椅子.z4t"});
}

}  // namespace fuzzseeds
