// How the cost of a page of small 2D shapes grows with their number: 1,000,
// 10,000 and 100,000 rectangles and ovals of sizes of their own (8 to 14
// pixels, no two alike, so none shares another's kept picture) over a page
// the size of a 1280 x 1024 window, shown whole at 100 %. Each round, for
// each size in turn, on 2 threads:
//   save    the page written as a page file
//   open    the file read
//   first   the window's first drawing (nothing kept from before)
//   redraw  the same window drawn again (the best of three)
//   export  the page written as a PNG at 600 dpi (8.33 times the page)
// Reported: microseconds a shape for each (`<what>_us_<size>`), the best
// round of each; and the growth of each from 10,000 to 100,000 shapes
// (`<what>_x10`: 10 is linear growth), the headline the redraw's.
//
//   taskset -c 6,7 build/bench/page_scale_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "RenderFixtures.h"
#include "page/KeptPicture.h"
#include "page/PageFile.h"
#include "page/SDoc.h"
#include "page/SFigOval.h"
#include "page/SFigRect.h"
#include "page/SView.h"
#include "platform/Memory.h"
#include "platform/Parallel.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWindowWidth = 1280, kWindowHeight = 1024;
constexpr int kSizes[] = {1000, 10000, 100000};
const char* const kWhat[] = {"save", "open", "first", "redraw", "export"};

std::unique_ptr<page::SDoc> ShapesPage(int count) {
  auto doc = std::make_unique<page::SDoc>();
  doc->SetPageSize(kWindowWidth, kWindowHeight);
  std::uint32_t seed = 29u;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xFFFF) / 65535.0;
  };
  for (int k = 0; k < count; ++k) {
    std::unique_ptr<page::SFig> fig;
    if (k % 2)
      fig = std::make_unique<page::SFigOval>();
    else
      fig = std::make_unique<page::SFigRect>();
    const double x = 10 + next() * (kWindowWidth - 20), y = 10 + next() * (kWindowHeight - 20);
    const double w = 8 + 6 * next(), h = 8 + 6 * next();
    page::SObj& shape = pagetest::AddShape(*doc, std::move(fig), x, y, w, h);
    page::Prop2DVal v = shape.props2D;
    v.lineColor = 0x102030, v.fillColor = 0x40A0F0 + static_cast<platform::COLORREF>(k % 64), v.lineWidth = 1;
    shape.ApplyProp2D(v, false);
  }
  return doc;
}

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void BM_ShapeScale(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pennet-scale-bench";
  std::filesystem::create_directories(folder);
  std::map<std::string, double> best;  // "<what>_<size>" -> ms
  const auto note = [&best](const std::string& name, double ms) {
    const auto found = best.find(name);
    if (found == best.end() || ms < found->second) best[name] = ms;
  };
  std::map<int, std::unique_ptr<page::SDoc>> made;
  for (const int size : kSizes) made[size] = ShapesPage(size);
  for (auto _ : state) {
    for (const int size : kSizes) {
      const std::string n = std::to_string(size);
      const std::string path = (folder / ("page" + n + ".z4g")).string();
      platform::ReturnFreeMemory();
      auto start = Clock::now();
      if (page::SaveSDoc(*made[size], path) != 0) return state.SkipWithError("the page is not saved");
      note("save_" + n, Ms(start));
      page::SDoc doc;
      start = Clock::now();
      if (page::LoadSDoc(doc, path) != 0 || doc.GetObjectCount() != size) return state.SkipWithError("no open");
      note("open_" + n, Ms(start));
      page::SKeptPictures::Shared().Forget();
      page::SView view;
      view.zoom = 100;
      const platform::RECT window{0, 0, kWindowWidth, kWindowHeight};
      start = Clock::now();
      if (view.Draw(nullptr, doc, window, page::kDrawScreen) != 0) return state.SkipWithError("no draw");
      note("first_" + n, Ms(start));
      for (int again = 0; again < 3; ++again) {
        start = Clock::now();
        if (view.Draw(nullptr, doc, window, page::kDrawScreen) != 0) return state.SkipWithError("no redraw");
        note("redraw_" + n, Ms(start));
      }
      const std::string png = (folder / ("page" + n + ".png")).string();
      start = Clock::now();
      if (view.ExportPageImage(doc, kWindowWidth * 600 / 72, kWindowHeight * 600 / 72, 600, png) != 0)
        return state.SkipWithError("no export");
      note("export_" + n, Ms(start));
      state.counters["kept_" + n] = static_cast<double>(page::SKeptPictures::Shared().Count());
    }
  }
  for (const char* what : kWhat) {
    for (const int size : kSizes)
      state.counters[std::string(what) + "_us_" + std::to_string(size)] =
          1000 * best[std::string(what) + "_" + std::to_string(size)] / size;
    state.counters[std::string(what) + "_x10"] =
        best[std::string(what) + "_100000"] / best[std::string(what) + "_10000"];
  }
  std::filesystem::remove_all(folder);
  page::SKeptPictures::Shared().Forget();
  platform::SetWorkerThreads(0);
}
BENCHMARK(BM_ShapeScale)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
