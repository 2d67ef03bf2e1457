// One honest picture through one way in as a process of its own, its
// memory counted where it is taken (CountedHeap: every block of the heap,
// which QImage, the codecs and our images all come from): the most held at
// once during the read beside what the gate admitted for it.
//
//   page_picture_decode_peak make <kind> <side> <path>
//     writes the honest picture of that kind (HonestKinds.h), side x side
//   page_picture_decode_peak <way> <path>
//     way: insert, paste, member, texture; prints "<read 0|1> <admitted bytes> <peak bytes>"
//
// Before the counted read the same way takes a small picture of the same
// format, so that the codec's plugin is loaded and the way's first-use
// state made: the count is the read's own.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/EngAlloc.h"
#include "engine/image/OsUtilImage.h"
#include "page/CountedHeap.h"
#include "page/HonestKinds.h"
#include "page/commands/SComInp.h"
#include "page/model/SDoc.h"
#include "platform/files/Paths.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/HeadlessApplication.h"
#include "platform/process/Parallel.h"
#include "support/TempDir.h"

namespace {

std::string MimeOf(const std::string& path) {
  const std::string extension = platform::ExtensionOf(path);
  if (extension == "jpg") return "image/jpeg";
  return "image/" + extension;
}

bool Take(const std::string& way, const std::string& path, const std::string& bytes) {
  if (way == "insert") {
    int code = 0;
    static std::unique_ptr<page::SObj> kept;
    kept = page::SDoc::MakePictureObjectFromFile(path, {100, 100}, code);
    return kept != nullptr;
  }
  if (way == "paste") {
    // The command the user runs: read, written to a file of the program's
    // own, inserted from it (two reads, one picture at a time).
    static std::unique_ptr<page::SDoc> doc;
    doc = std::make_unique<page::SDoc>();
    return doc->Execute(std::make_unique<page::SComInpPaste>(doc.get(), page::SPoint{100, 100}, -1)) == 0 &&
           doc->GetObjectCount() == 1;
  }
  if (way == "texture") {
    // A figure's texture: read as it is, its RGBA copy made beside it.
    int width = 0, height = 0;
    std::uint8_t* pixels = nullptr;
    const bool read = engine::OsUtilLoadImageFile(path, width, height, pixels) == 1;
    engine::EngFree(pixels);
    return read;
  }
  auto image = std::make_unique<platform::Image>();
  if (!platform::LoadImageBytesTrueColour(bytes, *image, nullptr, nullptr, platform::kMaxImageBytes)) return false;
  static std::unique_ptr<page::SObj> kept;
  kept = page::SDoc::MakePictureObject(std::move(image), platform::ExtensionOf(path) == "jpg");
  return kept != nullptr;
}

// The bytes a way reads from outside the read (the member's inflated bytes,
// the clipboard's): made before the count starts.
std::string Prepare(const std::string& way, const std::string& path) {
  if (way == "insert" || way == "texture") return {};
  std::string bytes = testsupport::ReadText(path);
  if (way == "paste") {
    if (MimeOf(path) == "image/png")
      platform::SetClipboardPictures(&bytes, nullptr);
    else
      platform::PlaceClipboardPictureFile(MimeOf(path), bytes);
  }
  return bytes;
}

int Measure(const std::string& way, const std::string& path) {
  // The same way once with a small picture of the format first.
  const testsupport::TempDir dir;
  const std::string small = dir / ("small." + platform::ExtensionOf(path));
  for (const gatebench::HonestKind& kind : gatebench::HonestKinds())
    if (platform::ExtensionOf(path) == kind.extension) {
      kind.write(small, 16, 16);
      break;
    }
  Take(way, small, Prepare(way, small));
  const std::string bytes = Prepare(way, path);
  const std::int64_t held = gatebench::HeapHeld();
  const std::int64_t admitted = platform::ImageBytesAdmitted();
  gatebench::ResetHeapPeak();
  const bool read = Take(way, path, bytes);
  std::printf("%d %" PRId64 " %" PRId64 "\n", read ? 1 : 0, platform::ImageBytesAdmitted() - admitted,
              gatebench::HeapPeak() - held);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string way = argv[1];
  if (way == "make") {
    if (argc < 5) return 2;
    const auto& kinds = gatebench::HonestKinds();
    const std::size_t kind = std::stoul(argv[2]);
    const int side = std::stoi(argv[3]);
    return kind < kinds.size() && kinds[kind].write(argv[4], side, side) ? 0 : 1;
  }
  if (!platform::MakeHeadlessApplication()) return 5;
  platform::SetWorkerThreads(2);
  return Measure(way, argv[2]);
}
