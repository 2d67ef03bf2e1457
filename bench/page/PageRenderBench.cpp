// The page renderer on a busy page: 200 objects of every kind (shapes with
// shadows, text across and in columns, pictures, panel frames with blurred
// edges and members), drawn on screen at 100 % and exported at 600 dpi.
// The export, on two worker threads, is measured in megapixels a second
// and against filling an image of the same size: the first export against
// a fill of fresh memory, the ones after it against fills of memory
// already written (the least any export of it costs), fills and exports
// alternating on the same threads, best over best; drawn only and with its
// PNG file written.
// Then redraws of a 1280 × 1024 window on two large pages, whose cost must
// follow the window and not the page: four 4000 × 3000 pictures, all
// selected, and four page-sized rectangles on a page 4000 pixels wide, at
// several zooms. And the export of a page
// of the busy page's texts alone.
//
//   build/bench/page_render_bench --benchmark_filter=Export
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "page/PageBenchSupport.h"
#include "page/model/SDoc.h"
#include "page/model/SFig2D.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigPoly.h"
#include "page/model/SFigRect.h"
#include "page/model/SFigText.h"
#include "page/view/SView.h"
#include "platform/drawing/Blit.h"
#include "platform/drawing/Image.h"
#include "platform/process/Parallel.h"

namespace {

using page::SObj;

constexpr int kPageWidth = 595;  // A4 at 72 dpi
constexpr int kPageHeight = 842;
constexpr int kObjects = 200;
constexpr int kExportThreads = 2;

using pagebench::Add;

std::unique_ptr<platform::Image> Picture() {
  auto image = std::make_unique<platform::Image>(64, 64, 32, true);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      image->SetBgra(x, y, platform::Bgra{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 128,
                                          static_cast<std::uint8_t>(x + y < 20 ? 0 : 255)});
  return image;
}

// A 9 pt text in a 50 × 36 box: across for even `i`, in columns for odd.
void AddText(page::SDoc& doc, int i, double x, double y, const page::Prop2DVal& v) {
  auto text = std::make_unique<page::SFigText>();
  page::STextSettings s = text->GetSettings();
  s.text = i % 2 ? "縦書きの文字、ABC" : "横書きの文章です。";
  s.face = "ＭＳ Ｐゴシック";
  s.size = 9;
  s.vertical = i % 2 != 0;
  text->ApplySettings(s);
  Add(doc, std::move(text), x, y, 50, 36).ApplyProp2D(v, false);
}

std::unique_ptr<page::SDoc> BusyPage() {
  auto doc = std::make_unique<page::SDoc>();
  doc->SetPageSize(kPageWidth, kPageHeight);
  doc->grid.flag1 = false;
  for (int i = 0; i < kObjects; ++i) {
    const double x = 30 + (i % 10) * 56, y = 30 + (i / 10) * 40;
    page::Prop2DVal v;
    v.lineColor = 0x202020;
    v.fillColor = static_cast<platform::COLORREF>(0x3050F0 + i * 0x010203);
    switch (i % 5) {
      case 0: {
        SObj& o = Add(*doc, std::make_unique<page::SFigRect>(), x, y, 48, 32);
        v.effectColorMode = 0, v.effectX = v.effectY = 3, v.effectBlur = 2;
        o.ApplyProp2D(v, false);
        o.placement.angle = 0.2;
        break;
      }
      case 1: {
        AddText(*doc, i, x, y, v);
        break;
      }
      case 2: {
        auto picture = std::make_unique<page::SFigPic>();
        picture->SetPicture(Picture(), false, false);
        Add(*doc, std::move(picture), x, y, 40, 34).placement.angle = std::numbers::pi / 12;
        break;
      }
      case 3: {
        SObj& frame = Add(*doc, std::make_unique<page::SFigRect>(), x, y, 50, 34);
        frame.SetFlagsAll(page::kObjContainer | page::kObjFrame);
        v.edgeBlur = 2;
        frame.ApplyProp2D(v, false);
        // The next object is its member (its place is that of the case below).
        SObj& member = Add(*doc, std::make_unique<page::SFigOval>(), x + 10, y + 6, 40, 30, frame.id);
        member.ApplyProp2D(v, false);
        ++i;
        break;
      }
      default: {
        auto poly = std::make_unique<page::SFigPoly>();
        const std::vector<page::SPoint> points = {{0, 30}, {20, 0}, {40, 30}, {20, 20}};
        poly->SetNormalizedPoints(points);
        Add(*doc, std::move(poly), x, y, 40, 30).ApplyProp2D(v, false);
        break;
      }
    }
  }
  return doc;
}

void BM_RenderScreenAt100(benchmark::State& state) {
  auto doc = BusyPage();
  page::SView view;
  const platform::RECT window{-8, -8, kPageWidth + 8, kPageHeight + 8};
  for (auto _ : state) benchmark::DoNotOptimize(view.Draw(nullptr, *doc, window, page::kDrawScreen));
  state.counters["objects"] = doc->GetObjectCount();
}
BENCHMARK(BM_RenderScreenAt100)->Unit(benchmark::kMillisecond);

// The time of one fill of `written` (memory written before), on the worker
// threads as set, with a value of its own (`k`) so no fill repeats the last.
double WrittenFillSeconds(platform::Image& written, int k) {
  const auto start = std::chrono::steady_clock::now();
  written.Fill(platform::Bgra{255, 255, 255, static_cast<std::uint8_t>(255 - (k & 127))});
  benchmark::DoNotOptimize(written.Bits());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time of filling a new image of the size, best of three: its first
// touch of every page costs far more than the fill itself on these
// machines.
double FreshFillSeconds(int width, int height) {
  double best = 1e300;
  for (int k = 0; k < 3; ++k) {
    const auto start = std::chrono::steady_clock::now();
    platform::Image image(width, height, 32);
    image.Fill(platform::Bgra{255, 255, 255, 255});
    benchmark::DoNotOptimize(image.Bits());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The least work an export of the page does, in seconds (best of three, on
// the worker threads as set, each taking bands of rows): the page's pixels
// written once, as the background fill, and over them every object's box
// at the export's scale (turned boxes by their upright bounds) blended
// once from a written source by the program's blend, as the smallest
// drawing of that object would. All in memory
// written before the clock runs. Shadows, blur, text shaping, supersampling
// and members' masks come on top of this in a real export.
double LeastExportSeconds(const page::SDoc& doc, int width, int height, double& blendedMegapixels) {
  const double scale = width / static_cast<double>(kPageWidth);
  struct Box {
    int left, top, right, bottom;
  };
  std::vector<Box> boxes;
  int widest = 1, tallest = 1;
  for (const auto& object : doc.Objects()) {
    const page::PropSCVal& at = object->placement;
    const double c = std::abs(std::cos(at.angle)), s = std::abs(std::sin(at.angle));
    const double w = (at.width * c + at.height * s) * scale, h = (at.width * s + at.height * c) * scale;
    const double x = at.x * scale, y = at.y * scale;
    const Box box{std::clamp(static_cast<int>(x - w / 2), 0, width), std::clamp(static_cast<int>(y - h / 2), 0, height),
                  std::clamp(static_cast<int>(x + w / 2), 0, width), std::clamp(static_cast<int>(y + h / 2), 0, height)};
    if (box.right <= box.left || box.bottom <= box.top) continue;
    boxes.push_back(box);
    blendedMegapixels += (box.right - box.left) * static_cast<double>(box.bottom - box.top) / 1e6;
    widest = std::max(widest, box.right - box.left);
    tallest = std::max(tallest, box.bottom - box.top);
  }
  platform::Image picture(width, height, 32);
  picture.Fill(platform::Bgra{0, 0, 0, 0});
  // The source: half transparent, premultiplied, as large as the largest box.
  platform::Image source(widest, tallest, 32, true);
  for (int y = 0; y < tallest; ++y)
    for (int x = 0; x < widest; ++x)
      source.SetBgra(x, y, platform::Bgra{static_cast<std::uint8_t>(x & 127), static_cast<std::uint8_t>(y & 127), 64, 128});
  double best = 1e300;
  for (int k = 0; k < 3; ++k) {
    const auto start = std::chrono::steady_clock::now();
    picture.Fill(platform::Bgra{255, 255, 255, static_cast<std::uint8_t>(255 - k)});
    // Bands of rows among the threads; in each, the objects in their order,
    // with the program's own blend.
    platform::ParallelFor(height, 64, [&](int from, int to) {
      for (const Box& box : boxes) {
        const int top = std::max(from, box.top), bottom = std::min(to, box.bottom);
        if (top >= bottom) continue;
        platform::AlphaBlendBits(picture, {box.left, top, box.right, bottom}, source,
                                 {0, top - box.top, box.right - box.left, bottom - box.top}, {255, true});
      }
    });
    benchmark::DoNotOptimize(picture.Bits());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Processor time of the whole process, every thread.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Times exports of the busy page at 600 dpi on two worker threads. Each
// side of a ratio pays the same memory state: the first export, into
// fresh memory, against one fill of a new image ("first export times a
// fresh fill"), and the exports after it, whose page picture is written
// memory already, against fills of written memory of the page's size (the
// least any export of the page costs). Fills and exports alternate, fill /
// export / fill ... / export / fill, on the same threads, so the machine's
// moments weigh on both sides alike; the headline, "times a written fill",
// is the best export over the best fill. Where the export stays far above
// a fill, the best export over the least work of drawing the objects
// (LeastExportSeconds, "times the least work") says how much of it is the
// drawing's own overhead.
template <typename Export>
void TimeExportAt600Dpi(benchmark::State& state, Export exportPage) {
  auto doc = BusyPage();
  page::SView view;
  const int width = kPageWidth * 600 / 72, height = kPageHeight * 600 / 72;
  const double megapixels = width * static_cast<double>(height) / 1e6;
  // The fills on the export's threads too (a fill is split among them).
  platform::SetWorkerThreads(kExportThreads);
  const double freshFill = FreshFillSeconds(width, height);
  double blended = 0;
  const double leastWork = LeastExportSeconds(*doc, width, height, blended);
  const auto first = std::chrono::steady_clock::now();
  if (exportPage(view, *doc, width, height) != 0) state.SkipWithError("the export failed");
  const double firstExport = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
  // Memory of the page's size, written before, for the fills between the
  // exports.
  platform::Image written(width, height, 32);
  written.Fill(platform::Bgra{0, 0, 0, 0});
  double total = 0, best = 1e300, bestFill = 1e300, cpu = 0;
  int k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bestFill = std::min(bestFill, WrittenFillSeconds(written, ++k));
    state.ResumeTiming();
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (exportPage(view, *doc, width, height) != 0) state.SkipWithError("the export failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ProcessCpuSeconds() - cpuBefore;
    total += seconds;
    best = std::min(best, seconds);
  }
  bestFill = std::min(bestFill, WrittenFillSeconds(written, ++k));
  platform::SetWorkerThreads(0);
  const double each = total / static_cast<double>(state.iterations());
  state.counters["megapixels"] = megapixels;
  state.counters["threads"] = kExportThreads;
  state.counters["MP/s"] = megapixels / each;
  state.counters["best export ms"] = best * 1e3;
  state.counters["best written fill ms"] = bestFill * 1e3;
  state.counters["times a written fill"] = best / bestFill;
  state.counters["least work ms"] = leastWork * 1e3;
  state.counters["least work blended MP"] = blended;
  state.counters["times the least work"] = best / leastWork;
  state.counters["all threads' CPU ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
  state.counters["first export ms"] = firstExport * 1e3;
  state.counters["first export times a fresh fill"] = firstExport / freshFill;
}

void BM_ExportAt600Dpi(benchmark::State& state) {
  TimeExportAt600Dpi(state, [](page::SView& view, page::SDoc& doc, int width, int height) {
    return view.Draw(nullptr, doc, {0, 0, width, height}, page::kDrawExport);
  });
}
BENCHMARK(BM_ExportAt600Dpi)->Unit(benchmark::kMillisecond)->Iterations(12);

// Exports at 600 dpi of a page of the busy page's texts alone, 200 of them
// (half in columns), on the same threads, after a first export: what the
// text costs an export, apart from the other shapes.
void BM_ExportTextsAt600Dpi(benchmark::State& state) {
  auto doc = std::make_unique<page::SDoc>();
  doc->SetPageSize(kPageWidth, kPageHeight);
  doc->grid.flag1 = false;
  page::Prop2DVal v;
  v.lineColor = 0x202020;
  for (int i = 0; i < kObjects; ++i) AddText(*doc, i, 30 + (i % 10) * 56, 30 + (i / 10) * 40, v);
  page::SView view;
  const platform::RECT whole{0, 0, kPageWidth * 600 / 72, kPageHeight * 600 / 72};
  platform::SetWorkerThreads(kExportThreads);
  if (view.Draw(nullptr, *doc, whole, page::kDrawExport) != 0) state.SkipWithError("the export failed");
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state)
    if (view.Draw(nullptr, *doc, whole, page::kDrawExport) != 0) state.SkipWithError("the export failed");
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  platform::SetWorkerThreads(0);
  state.counters["texts"] = kObjects;
  state.counters["all threads' CPU ms"] = cpu * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExportTextsAt600Dpi)->Unit(benchmark::kMillisecond);

// The whole export command: drawing, then writing the PNG file with its
// resolution.
void BM_ExportPngFileAt600Dpi(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "pennet-render-bench.png").string();
  TimeExportAt600Dpi(state, [&path](page::SView& view, page::SDoc& doc, int width, int height) {
    return view.ExportPageImage(doc, width, height, 600, path);
  });
  std::filesystem::remove(path);
}
BENCHMARK(BM_ExportPngFileAt600Dpi)->Unit(benchmark::kMillisecond)->Iterations(3);

// The busy page's vector shapes alone (its 40 turned rectangles and 40
// ovals, without their shadows and panel frames) drawn at 600 dpi on one
// thread, each supersampled twice, drawn on the key and shrunk: the part of
// the export the vector drawing itself costs, per object.
void BM_VectorShapesAt600Dpi(benchmark::State& state) {
  auto doc = BusyPage();
  std::vector<SObj*> shapes;
  for (const auto& object : doc->Objects())
    if (dynamic_cast<page::SFig2D*>(object->fig.get()) != nullptr && !object->IsFrame()) {
      object->props2D.effectColorMode = 1;
      shapes.push_back(object.get());
    }
  page::PageTransform transform;
  transform.scale = transform.scaleX = transform.scaleY = 600.0 / 72;
  transform.mode = page::kDrawExport;
  page::SDrawBuffers buffers;
  platform::Image target(16, 16, 32, true);
  page::SObjDrawn drawn;
  for (auto _ : state)
    for (SObj* shape : shapes)
      if (shape->Draw(&target, transform, nullptr, false, buffers, &drawn) != 0) state.SkipWithError("a draw failed");
  state.counters["objects"] = static_cast<double>(shapes.size());
  state.counters["time an object"] = benchmark::Counter(static_cast<double>(shapes.size()),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_VectorShapesAt600Dpi)->Unit(benchmark::kMillisecond);

// A window of the program: 1280 × 1024, scrolled to the middle of the page.
constexpr int kWindowWidth = 1280, kWindowHeight = 1024;

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096 / 1e6;
}

// Times redraws of the window after a first one (which makes what is kept
// for the zoom), and reports that first one and the memory held after.
void TimeWindowRedraws(benchmark::State& state, page::SDoc& doc) {
  page::SView view;
  view.zoom = static_cast<int>(state.range(0));
  const platform::SIZE size = view.PagePixelSize(&doc);
  const int left = std::max(0, (size.cx - kWindowWidth) / 2), top = std::max(0, (size.cy - kWindowHeight) / 2);
  const platform::RECT window{left, top, left + kWindowWidth, top + kWindowHeight};
  const auto start = std::chrono::steady_clock::now();
  if (view.Draw(nullptr, doc, window, page::kDrawScreen) != 0) state.SkipWithError("the redraw failed");
  const double first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (auto _ : state)
    if (view.Draw(nullptr, doc, window, page::kDrawScreen) != 0) state.SkipWithError("the redraw failed");
  state.counters["first_redraw_ms"] = first * 1e3;
  state.counters["resident_MB"] = ResidentMegabytes();
}

// Four 4000 × 3000 photo-like pictures at their own size on a page of
// 8000 × 6000, all selected.
void BM_RedrawFourLargePictures(benchmark::State& state) {
  page::SDoc doc;
  doc.SetPageSize(8000, 6000);
  doc.grid.flag1 = false;
  for (int k = 0; k < 4; ++k) {
    auto image = std::make_unique<platform::Image>(4000, 3000, 32, true);
    for (int y = 0; y < 3000; ++y) {
      std::uint8_t* p = image->Row(y);
      for (int x = 0; x < 4000; ++x, p += 4)
        p[0] = static_cast<std::uint8_t>(x * 7 + k), p[1] = static_cast<std::uint8_t>(y * 5), p[2] = static_cast<std::uint8_t>(x ^ y), p[3] = 255;
    }
    auto picture = std::make_unique<page::SFigPic>();
    picture->SetPicture(std::move(image), false, true);
    Add(doc, std::move(picture), 2000 + (k % 2) * 4000, 1500 + (k / 2) * 3000, 4000, 3000);
  }
  doc.SelectAll(true);
  TimeWindowRedraws(state, doc);
}
BENCHMARK(BM_RedrawFourLargePictures)->Arg(25)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// Four rectangles the size of a page 4000 pixels wide, over each other.
void BM_RedrawFourPageSizedRectangles(benchmark::State& state) {
  page::SDoc doc;
  doc.SetPageSize(4000, 5657);
  doc.grid.flag1 = false;
  for (int k = 0; k < 4; ++k) {
    SObj& rect = Add(doc, std::make_unique<page::SFigRect>(), 2000 + k * 10, 2828 + k * 10, 4000, 5657);
    page::Prop2DVal v;
    v.lineColor = 0x202020;
    v.fillColor = static_cast<platform::COLORREF>(0x3050F0 + k * 0x102030);
    v.opacity = 70;
    rect.ApplyProp2D(v, false);
  }
  TimeWindowRedraws(state, doc);
}
BENCHMARK(BM_RedrawFourPageSizedRectangles)->Arg(25)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
