// Opening pages of many small pictures, whose time grows with their number
// alone; and opening and first drawing a page of pictures that store small
// and decode huge: one-bit 5000 x 5000 PNGs of a few kilobytes each, 100 MB each once
// read as the page holds pictures. The page's shared room for pictures
// bounds what they cost: the time, the peak of resident memory from before
// the opening, how much of it the first draw took beyond the open page
// (its work pictures, held to a few windows' worth), and how many were read
// and how many kept as stored.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ImageFiles.h"
#include "imaging/archive/SArchiver.h"
#include "page/ProcessMemory.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/stored/PageMembers.h"
#include "page/view/SView.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"

namespace {

using Clock = std::chrono::steady_clock;

// The page file, made with the program's own writers, of `count` pictures
// placed by `place` (index, placement), each its own member holding the
// same picture (".JPG" members when `jpeg`, else ".PNG").
std::string PageOfPictures(const std::string& name, int count, int side, const platform::Image& picture, bool jpeg,
                           const std::function<void(int, page::PropSCVal&)>& place) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  page::SDoc doc;
  doc.SetPageSize(side, side);
  for (int i = 0; i < count; ++i) {
    auto object = std::make_unique<page::SObj>();
    object->SetFig(std::make_unique<page::SFigPic>(), false);
    place(i, object->placement);
    doc.AddObject(std::move(object), -1, -1);
  }
  page::WritePageFolder(doc, folder.string());
  const std::string member = (folder / (jpeg ? "picture.jpg" : "picture.png")).string();
  if (!platform::SaveImageFile(picture, member, jpeg ? "jpg" : "png")) return {};
  for (const auto& object : doc.Objects())
    std::filesystem::copy_file(member, folder / page::PictureMemberName(object->id, jpeg));
  std::filesystem::remove(member);
  const std::string path = folder.string() + ".Z4G";
  if (imaging::ArcPackFolderToFile(folder.string(), path, page::kPageCallerBytes, false) != 0) return {};
  std::filesystem::remove_all(folder);
  return path;
}

// The page file of `count` such pictures, stacked at the page's top left.
std::string CheapPicturesPage(int count) {
  platform::Image cheap(5000, 5000, 1);
  for (int i = 0; i < 5000; i += 3) cheap.SetIndex(i, i, 1);
  return PageOfPictures("cheap-pictures-" + std::to_string(count), count, 5000, cheap, false,
                        [](int i, page::PropSCVal& placement) {
                          placement.x = placement.y = 2500 + i;
                          placement.width = placement.height = 5000;
                        });
}

void BM_OpenAndDrawCheapPictures(benchmark::State& state) {
  const std::string path = CheapPicturesPage(static_cast<int>(state.range(0)));
  if (path.empty()) return state.SkipWithError("the page cannot be made");
  double openMs = 0, drawMs = 0, openPeakMB = 0, drawPeakMB = 0, peakMB = 0;
  int read = 0, kept = 0;
  for (auto _ : state) {
    platform::ReturnFreeMemory();
    const double base = pagebench::ResidentMegabytes();
    pagebench::ResetPeakMemory();
    const auto start = Clock::now();
    page::SDoc doc;
    if (page::LoadSDoc(doc, path) != 0) return state.SkipWithError("the page does not open");
    const auto opened = Clock::now();
    const double openPeak = pagebench::PeakMegabytes() - base;
    openPeakMB += openPeak;
    // What the first draw takes beyond the open page: its work pictures.
    const double residentOpen = pagebench::ResidentMegabytes();
    pagebench::ResetPeakMemory();
    page::SView view;
    if (view.Draw(nullptr, doc, {0, 0, 1280, 1024}, page::kDrawScreen) != 0) state.SkipWithError("the draw failed");
    const auto drawn = Clock::now();
    const double drawPeak = pagebench::PeakMegabytes();
    drawPeakMB += drawPeak - residentOpen;
    openMs += std::chrono::duration<double, std::milli>(opened - start).count();
    drawMs += std::chrono::duration<double, std::milli>(drawn - opened).count();
    peakMB += std::max(openPeak, drawPeak - base);
    read = kept = 0;
    for (const auto& object : doc.Objects()) {
      const auto& picture = dynamic_cast<const page::SFigPic&>(*object->fig);
      read += picture.GetPicture() != nullptr;
      kept += picture.KeptAsStored() != page::SFigPic::Kept::kNo;
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024;
  state.counters["open_ms"] = openMs / n;
  state.counters["first_draw_ms"] = drawMs / n;
  state.counters["open_peak_MB"] = openPeakMB / n;
  state.counters["draw_peak_MB"] = drawPeakMB / n;
  state.counters["peak_MB"] = peakMB / n;
  state.counters["read"] = read;
  state.counters["kept"] = kept;
  std::filesystem::remove(path);
}
BENCHMARK(BM_OpenAndDrawCheapPictures)->Arg(2)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3);

// The page file of `count` small pictures (32 x 32), each its own JPEG
// member, side by side on the page: what a page of many cut-outs holds.
std::string ManyPicturesPage(int count) {
  platform::Image small(32, 32, 24);
  std::uint32_t state = 7;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32 * 3; ++x) small.Row(y)[x] = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  return PageOfPictures("many-pictures-" + std::to_string(count), count, 4000, small, true,
                        [](int i, page::PropSCVal& placement) {
                          placement.x = 20 + 40 * (i % 100);
                          placement.y = 20 + 40 * (i / 100);
                          placement.width = placement.height = 32;
                        });
}

// Opening pages of 500, 2,000 and 8,000 small pictures on the page's two
// worker threads: every member is looked up by one hash and read in
// memory, so the time per picture stays the same as the pages grow. In one
// process, the three sizes in turn each round (the same memory state for
// each), the median of the rounds: `ms` each, `us_per_picture`, and the
// larger pages against the smallest (`x4_pictures`, `x16_pictures`: 4 and
// 16 times the pictures, linear growth is 4 and 16).
void BM_OpenManyPictures(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const int sizes[] = {500, 2000, 8000};
  std::string paths[3];
  for (int k = 0; k < 3; ++k)
    if ((paths[k] = ManyPicturesPage(sizes[k])).empty()) return state.SkipWithError("a page cannot be made");
  std::vector<double> times[3];
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      platform::ReturnFreeMemory();
      page::SDoc doc;
      const auto start = Clock::now();
      const int code = page::LoadSDoc(doc, paths[k]);
      times[k].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (code != 0 || doc.GetObjectCount() != sizes[k]) return state.SkipWithError("a page does not open");
    }
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (int k = 0; k < 3; ++k) {
    const double ms = median(times[k]);
    state.counters["ms_" + std::to_string(sizes[k])] = ms;
    state.counters["us_per_picture_" + std::to_string(sizes[k])] = 1000 * ms / sizes[k];
  }
  state.counters["x4_pictures"] = median(times[1]) / median(times[0]);
  state.counters["x16_pictures"] = median(times[2]) / median(times[0]);
  for (const std::string& path : paths) std::filesystem::remove(path);
  platform::SetWorkerThreads(0);
}
BENCHMARK(BM_OpenManyPictures)->Unit(benchmark::kMillisecond)->Iterations(5);

// Saving a page that holds one 4000 x 3000 picture with alpha (a smooth
// picture with a little noise, as a photograph cut out is), and what its
// member's writing costs: the picture written by the program's PNG writer
// (`member_ms`) against the system codec's PNG writer on the same picture
// in the same round (`codec_ms`, the old writer of members), alternating;
// `save_ms` the whole save (members, then the package). Best of the
// rounds each, and the sizes written.
void BM_SaveLargePicture(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  auto picture = std::make_unique<platform::Image>(4000, 3000, 32, true);
  std::uint32_t noise = 11;
  for (int y = 0; y < 3000; ++y) {
    std::uint8_t* p = picture->Row(y);
    for (int x = 0; x < 4000; ++x, p += 4) {
      noise = noise * 1664525u + 1013904223u;
      const int n = static_cast<int>(noise >> 29);
      p[0] = static_cast<std::uint8_t>(x / 16 + n);
      p[1] = static_cast<std::uint8_t>(y / 12 + n);
      p[2] = static_cast<std::uint8_t>((x + y) / 28 + n);
      p[3] = 255;
    }
  }
  const platform::Image copy = *picture;
  page::SDoc doc;
  doc.SetPageSize(4000, 3000);
  auto object = std::make_unique<page::SObj>();
  auto fig = std::make_unique<page::SFigPic>();
  if (fig->SetPicture(std::move(picture), false, true) < 0) return state.SkipWithError("no picture");
  object->SetFig(std::move(fig), false);
  object->placement.x = 2000;
  object->placement.y = 1500;
  object->placement.width = 4000;
  object->placement.height = 3000;
  doc.AddObject(std::move(object), -1, -1);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "save-large-picture";
  std::filesystem::create_directories(folder);
  const std::string page = (folder / "page.Z4G").string(), ours = (folder / "ours.png").string(),
                    codec = (folder / "codec.png").string();
  double memberMs = 1e300, codecMs = 1e300, saveMs = 1e300;
  const auto timed = [](double& best, const std::function<bool()>& work) {
    const auto start = Clock::now();
    const bool ok = work();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    return ok;
  };
  for (auto _ : state) {
    if (!timed(codecMs, [&] { return platform::SaveImageFile(copy, codec, "png"); }) ||
        !timed(memberMs, [&] { return imaging::SavePngWithResolution(copy, 72, ours, platform::SaveKind::kWorkingCopy) == 0; }) ||
        !timed(saveMs, [&] { return page::SaveSDoc(doc, page) == 0; }))
      return state.SkipWithError("a write failed");
  }
  state.counters["member_ms"] = memberMs;
  state.counters["codec_ms"] = codecMs;
  state.counters["save_ms"] = saveMs;
  state.counters["member_vs_codec"] = memberMs / codecMs;
  state.counters["member_MB"] = static_cast<double>(std::filesystem::file_size(ours)) / 1e6;
  state.counters["codec_MB"] = static_cast<double>(std::filesystem::file_size(codec)) / 1e6;
  state.counters["page_MB"] = static_cast<double>(std::filesystem::file_size(page)) / 1e6;
  std::filesystem::remove_all(folder);
  platform::SetWorkerThreads(0);
}
BENCHMARK(BM_SaveLargePicture)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
