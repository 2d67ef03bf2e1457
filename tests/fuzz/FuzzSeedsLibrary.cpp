// Seeds of the library's text files: lines as the library holds them,
// encoded to Shift-JIS with CR LF ends by the program's own converter; and
// seeds from the sample library the build makes.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/QFile.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibEngine.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "imaging/archive/SArchiver.h"
#include "page/model/PageFile.h"
#include "platform/text/Cp932.h"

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

// ---- the sample library ------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// The member's bytes, or nothing when the package has no such member or it
// does not expand.
std::optional<std::string> MemberOf(const std::string& package, const char* name) {
  imaging::ArcPackage opened;
  if (opened.Open(package) != 0) return std::nullopt;
  const imaging::PackageEntry* entry = opened.Find(name);
  std::string bytes;
  if (entry == nullptr || opened.ExtractToBytes(*entry, bytes) < 0) return std::nullopt;
  return bytes;
}

// The selector of the kind among a target's format versions; -1 when the
// target has none for it.
int SelectorOf(int kind, std::initializer_list<int> versions) {
  int selector = 0;
  for (const int version : versions) {
    if (version == kind) return selector;
    ++selector;
  }
  return -1;
}

// A scene package's scene member (a plain scene file: kind, scene record,
// view list, layer-name block) split where the engine's readers end each
// part: the record with the block for the scene-record target, the view
// list for the view-list target. False when a part does not read.
bool WriteSceneMemberSeeds(const std::string& root, const std::string& name, const std::string& member) {
  std::int32_t kind = 0;
  std::int64_t recordEnd = 0, viewsEnd = 0;
  {
    engine::QFile in(std::string_view(member), name);
    in.ReadInt(kind);
    engine::EngContext().formatVersion = kind;
    engine::MDocObj scene;
    scene.ReadFrom(in);
    recordEnd = in.ReadPosition();
    if (kind < -1) {
      facade::KxLibR figure(facade::ViewMode::kReadOnly);
      figure.GetView().ReadViewList(in, scene);
    }
    viewsEnd = in.ReadPosition();
    if (engine::EngContext().failState != engine::kEngFailNone || in.HasReadPastEnd()) {
      engine::EngContext().ClearFailure();
      return false;
    }
  }
  const auto part = [&](std::int64_t from, std::int64_t to) {
    return member.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  const std::int64_t end = static_cast<std::int64_t>(member.size());
  if (const int selector = SelectorOf(kind, {-1, -2, -5, -101}); selector >= 0)
    WriteAll(root + "/scene_record/" + name,
             std::string(1, static_cast<char>(selector)) + part(4, recordEnd) + part(viewsEnd, end));
  if (const int selector = SelectorOf(kind, {-2, -5, -101}); selector >= 0)
    WriteAll(root + "/view_list/" + name, std::string(1, static_cast<char>(selector)) + part(recordEnd, viewsEnd));
  return true;
}

}  // namespace

bool WriteSampleLibrarySeeds(const std::string& root, const std::string& library) {
  std::error_code error;
  if (!fs::is_directory(library, error)) {
    std::fprintf(stderr, "fuzz_seeds: no sample library in %s\n", library.c_str());
    return false;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(library))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const char* target : {"page_file", "page_stream", "scene_open", "scene_record", "view_list", "animations",
                             "figure_records", "library_text"})
    fs::create_directories(root + "/" + target);
  facade::KxLibInitEngine();
  int n = 0;
  for (const fs::path& file : files) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string name = "library" + std::to_string(++n), path = file.string(), stem = file.filename().string();
    if (extension == ".z4g") {
      WriteAll(root + "/page_file/" + name + ".Z4G", ReadAll(path));
      if (const auto stream = MemberOf(path, page::kPageStreamName)) WriteAll(root + "/page_stream/" + name, *stream);
    } else if (extension == ".z4t" || extension == ".z4h" || extension == ".z4i") {
      WriteAll(root + "/scene_open/" + name + ".Z4T", ReadAll(path));
      if (const auto scene = MemberOf(path, "data.Z4T")) WriteSceneMemberSeeds(root, name, *scene);
    } else if (extension == ".z4e" || extension == ".z4n") {
      // Animations, and the hands an item brings (an animation of the hands).
      WriteAll(root + "/animations/" + name, std::string(1, '\2') + ReadAll(path));
    } else if (extension == ".z4w") {
      // A proportion preset: one pose record.
      WriteAll(root + "/figure_records/" + name, std::string(1, '\1') + ReadAll(path));
    } else if (stem == "indexsozai.txt") {
      WriteAll(root + "/library_text/" + name, std::string(1, '\0') + ReadAll(path));
    } else if (stem == "PennetShortCut.txt") {
      WriteAll(root + "/library_text/" + name, std::string(1, '\1') + ReadAll(path));
    } else if (stem.starts_with("KeyWords")) {
      WriteAll(root + "/library_text/" + name, std::string(1, '\2') + ReadAll(path));
    }
  }
  return true;
}

}  // namespace fuzzseeds
