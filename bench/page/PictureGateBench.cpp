// The picture gate: what reading a picture's header and walking its data
// costs beside reading the picture whole, and what lying pictures cost
// through every way a picture comes in.
//
// BM_GateBesideRead/<kind>: honest 4000 x 3000 pictures as real writers
// make them (PNG, baseline and progressive JPEG, GIF, BMP), in memory: the
// gate alone (ReadImageDecodeCost: the header read, the data walked, as
// every read does first) against the whole read as a page reads a picture
// (LoadImageBytesTrueColour: the gate, the decode, the 32-bit picture), the
// two in turn each round: gate_us, read_ms (medians of the rounds, with
// their _min and _max), gate_share (the gate over the read, the median) and
// the processor time of every thread (gate_cpu_us, read_cpu_ms: less moved
// than the time by other programs on a loaded machine).
//
// BM_LyingPicture/<file>/<door>: each lying picture (sizes as found in the
// wild: XBM, icons and cursors naming 256 x 256 around a 20000 x 20000
// PNG, SVG, a progressive JPEG of 2000 empty scans, PPM, TIFF, an
// arithmetic JPEG declaring 16000 x 16000, a GIF pixel on a 23000 x 23000
// screen, BMPs and a PNG declaring 23000 x 23000) and, last, an honest
// optimised GIF animation, through each way in: insert (also a drop, from
// outside or from the library: the same command's read), paste, a page's
// picture member, a package's thumbnail, the library's file tab, a
// texture: `ms` the time (median of three, `ms_min`, `ms_max`; `cpu_ms` the
// processor time of every thread), `peak_MB`
// the peak of resident memory above what the process held before (median,
// `peak_MB_max`), `read` 1 when the way in took it. Run it under taskset
// -c 0,1: the page's workers are 2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/OsUtilImage.h"
#include "imaging/archive/SArchiver.h"
#include "imaging/clipboard/ClipboardPictures.h"
#include "imaging/gif/GifWriter.h"
#include "page/ProcessMemory.h"
#include "page/library/LibraryItemModel.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/stored/PageMembers.h"
#include "platform/Clipboard.h"
#include "platform/ImageCodec.h"
#include "platform/Memory.h"
#include "platform/Parallel.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// A folder of the benchmark's own under the temporary folder, removed at
// the end.
const std::string& Folder() {
  static const testsupport::TempDir folder;
  return folder.Path();
}

// ---- the gate beside the read ------------------------------------------------

platform::Image Photo(int width, int height) {
  platform::Image image(width, height, 24);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      row[x * 3] = static_cast<std::uint8_t>(x * 7 ^ y * 3);
      row[x * 3 + 1] = static_cast<std::uint8_t>(x + y);
      row[x * 3 + 2] = static_cast<std::uint8_t>((x * y) >> 4);
    }
  }
  return image;
}

const char* const kHonestKinds[] = {"png", "jpeg", "progressive jpeg", "gif", "bmp"};

std::string HonestPicture(int kind) {
  constexpr int kWidth = 4000, kHeight = 3000;
  const std::string path = Folder() + "/honest";
  switch (kind) {
    case 0: platform::SaveImageFile(Photo(kWidth, kHeight), path, "png"); return testsupport::ReadText(path);
    case 1: return testsupport::LibjpegPhoto(kWidth, kHeight, false, false);
    case 2: return testsupport::LibjpegPhoto(kWidth, kHeight, true, false);
    case 3: imaging::SaveImageAsGif(Photo(kWidth, kHeight), path); return testsupport::ReadText(path);
    default: platform::SaveImageFile(Photo(kWidth, kHeight), path, "bmp"); return testsupport::ReadText(path);
  }
}

void BM_GateBesideRead(benchmark::State& state) {
  const std::string bytes = HonestPicture(static_cast<int>(state.range(0)));
  state.SetLabel(kHonestKinds[state.range(0)]);
  std::vector<double> gate, read, share, gateCpu, readCpu;
  platform::Image out;
  for (auto _ : state) {
    int width = 0, height = 0;
    std::int64_t peak = 0;
    const double cpuStart = pagebench::ProcessCpuMs();
    const Clock::time_point start = Clock::now();
    const bool sized = platform::ReadImageDecodeCost(bytes, width, height, peak);
    const Clock::time_point gated = Clock::now();
    const double cpuGated = pagebench::ProcessCpuMs();
    const bool whole = platform::LoadImageBytesTrueColour(bytes, out, nullptr, nullptr, platform::kMaxImageBytes);
    const Clock::time_point done = Clock::now();
    const double cpuDone = pagebench::ProcessCpuMs();
    if (!sized || !whole) return state.SkipWithError("the honest picture is not read");
    gate.push_back(Ms(gated - start) * 1000);
    read.push_back(Ms(done - gated));
    share.push_back(gate.back() / 1000 / read.back());
    gateCpu.push_back((cpuGated - cpuStart) * 1000);
    readCpu.push_back(cpuDone - cpuGated);
  }
  state.counters["gate_cpu_us"] = Median(gateCpu);
  state.counters["read_cpu_ms"] = Median(readCpu);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
  state.counters["gate_us"] = Median(gate);
  state.counters["gate_us_min"] = *std::min_element(gate.begin(), gate.end());
  state.counters["gate_us_max"] = *std::max_element(gate.begin(), gate.end());
  state.counters["read_ms"] = Median(read);
  state.counters["read_ms_min"] = *std::min_element(read.begin(), read.end());
  state.counters["read_ms_max"] = *std::max_element(read.begin(), read.end());
  state.counters["gate_share"] = Median(share);
}
BENCHMARK(BM_GateBesideRead)->DenseRange(0, 4)->Iterations(7)->Unit(benchmark::kMillisecond);

// ---- lying pictures through every way in --------------------------------------

struct Lying {
  const char* name;
  std::function<std::string()> make;
  const char* extension;
  const char* mime;
};

const std::vector<Lying>& LyingPictures() {
  using namespace testsupport;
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
      {"honest optimised GIF", [] { return OptimisedGifAnimation(); }, "gif", "image/gif"},
  };
  return pictures;
}

const char* const kDoors[] = {"insert", "paste", "page member", "thumbnail", "file tab", "texture"};

// A page of one picture whose member holds the bytes.
std::string PageHolding(const std::string& bytes) {
  const std::string folder = Folder() + "/page";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  page::SDoc doc;
  std::unique_ptr<page::SObj> object =
      page::SDoc::MakePictureObject(std::make_unique<platform::Image>(4, 4, 32, true), false);
  const int id = doc.AddObject(std::move(object), -1, -1);
  page::WritePageFolder(doc, folder);
  testsupport::WriteText(folder + "/" + page::PictureMemberName(id, false), bytes);
  const std::string path = Folder() + "/page.Z4G";
  imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, false);
  std::filesystem::remove_all(folder);
  return path;
}

// A package whose thumbnail picture holds the bytes.
std::string PackageWithThumbnail(const std::string& bytes) {
  const std::string folder = Folder() + "/package";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  testsupport::WriteText(folder + "/thumb1.txt", "title");
  testsupport::WriteText(folder + "/thumb2.txt", "");
  testsupport::WriteText(folder + "/thumb3.jpg", bytes);
  const std::string path = Folder() + "/thumbnailed.Z4G";
  imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, false);
  std::filesystem::remove_all(folder);
  return path;
}

// Prepares the door for the bytes (files written, the clipboard filled)
// and answers the call that takes the picture in: true when taken.
std::function<bool()> Door(int door, const Lying& lying, const std::string& bytes) {
  const std::string file = Folder() + "/picture." + lying.extension;
  testsupport::WriteText(file, bytes);
  switch (door) {
    case 0:
      return [file] {
        int code = 0;
        return page::SDoc::MakePictureObjectFromFile(file, {100, 100}, code) != nullptr;
      };
    case 1:
      return [mime = std::string(lying.mime), bytes] {
        if (mime == "image/png")
          platform::SetClipboardPictures(&bytes, nullptr);
        else
          platform::PlaceClipboardPictureFile(mime, bytes);
        platform::Image pasted;
        const bool read = imaging::PasteImageFromClipboard(pasted) == 0 && !pasted.IsNull();
        platform::ClearClipboard();
        return read;
      };
    case 2:
      return [page = PageHolding(bytes)] {
        page::SDoc doc;
        if (page::LoadSDoc(doc, page) != 0 || doc.GetObjectCount() != 1) return false;
        return doc.GetObject(0)->fig->GetPicture() != nullptr;
      };
    case 3:
      return [package = PackageWithThumbnail(bytes)] {
        std::string text1, text2;
        platform::Image picture;
        imaging::ArcReadThumbnail(package, text1, text2, picture);
        return !picture.IsNull();
      };
    case 4:
      return [file] { return !page::library::MakeItemThumbnail({}, {{}, file, false}).picture.IsNull(); };
    default:
      return [file] {
        engine::RgbaImageRecord texture;
        const bool read = engine::OsUtilLoadImageFile(file, texture.width, texture.height, texture.pixels) == 1;
        if (read) engine::OsUtilFreeImage(texture);
        return read;
      };
  }
}

void BM_LyingPicture(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const Lying& lying = LyingPictures()[static_cast<std::size_t>(state.range(0))];
  const int door = static_cast<int>(state.range(1));
  state.SetLabel(std::string(lying.name) + " / " + kDoors[door]);
  const std::string bytes = lying.make();
  const std::function<bool()> take = Door(door, lying, bytes);
  std::vector<double> ms, cpu, peak;
  bool read = false;
  for (auto _ : state) {
    platform::ReturnFreeMemory();
    const double base = pagebench::ResidentMegabytes();
    pagebench::ResetPeakMemory();
    const double cpuStart = pagebench::ProcessCpuMs();
    const Clock::time_point start = Clock::now();
    read = take();
    ms.push_back(Ms(Clock::now() - start));
    cpu.push_back(pagebench::ProcessCpuMs() - cpuStart);
    peak.push_back(pagebench::PeakMegabytes() - base);
  }
  state.counters["cpu_ms"] = Median(cpu);
  state.counters["file_KB"] = static_cast<double>(bytes.size()) / 1024;
  state.counters["ms"] = Median(ms);
  state.counters["ms_min"] = *std::min_element(ms.begin(), ms.end());
  state.counters["ms_max"] = *std::max_element(ms.begin(), ms.end());
  state.counters["peak_MB"] = Median(peak);
  state.counters["peak_MB_max"] = *std::max_element(peak.begin(), peak.end());
  state.counters["read"] = read ? 1 : 0;
}
BENCHMARK(BM_LyingPicture)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 14, 1), benchmark::CreateDenseRange(0, 5, 1)})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
