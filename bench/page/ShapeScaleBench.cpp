// How the cost of a page of small 2D shapes grows with their number: 1,000,
// 10,000 and 100,000 rectangles and ovals of sizes of their own (8 to 14
// pixels, no two alike, so none shares another's kept picture) over a page
// the size of a 1280 x 1024 window, shown whole at 100 %. Each round, for
// each size in turn, on 2 threads:
//   save    the page written as a page file
//   open    the file read (the best of three)
//   first   the window's first drawing (nothing kept from before)
//   redraw  the same window drawn again (the best of three)
//   export  the page written as a PNG at 600 dpi (8.33 times the page)
// Reported: microseconds a shape for each (`<what>_us_<size>`), the best
// round of each; and the growth of each from 10,000 to 100,000 shapes
// (`<what>_x10`: 10 is linear growth), the headline the redraw's; beside
// the open, its processor time (`open_cpu_us_<size>`, `open_cpu_x10`) and
// its page faults a shape (`open_faults_a_shape_<size>`): each open comes
// after the allocator gave its free memory back, so every size pays the
// first touch of the pages it fills, which the faults count. And the
// export's peak memory beside Inkscape's (BM_ExportMemoryBesideInkscape).
// BM_ShapeRedraw and BM_ShapeOpen repeat the redraw and the open alone.
//
//   taskset -c 6,7 build/bench/page_scale_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "ProcessMemory.h"
#include "RenderFixtures.h"
#include "ShapePages.h"
#include "page/base/KeptPicture.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "page/view/SView.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWindowWidth = pagebench::kShapePageWidth, kWindowHeight = pagebench::kShapePageHeight;
constexpr int kSizes[] = {1000, 10000, 100000};
const char* const kWhat[] = {"save", "open", "first", "redraw", "export"};

using pagebench::ShapesPage;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

using pagebench::MinorFaults;
using pagebench::ProcessCpuMs;

void BM_ShapeScale(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pennet-scale-bench";
  std::filesystem::create_directories(folder);
  std::map<std::string, double> best;  // "<what>_<size>" -> ms
  const auto note = [&best](const std::string& name, double ms) {
    const auto found = best.find(name);
    if (found == best.end() || ms < found->second) best[name] = ms;
  };
  std::map<int, double> openCpuMs, openFaults;  // of the best open of each size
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
      // Opened three times, each after the allocator gave its free memory
      // back (what the save or the open before freed would otherwise serve
      // a smaller page's open from written memory and a larger one's, past
      // the allocator's thresholds, not): every size pays the first touch
      // of the pages it fills, and the best of the three is noted.
      std::unique_ptr<page::SDoc> opened;
      for (int again = 0; again < 3; ++again) {
        opened.reset();
        platform::ReturnFreeMemory();
        opened = std::make_unique<page::SDoc>();
        start = Clock::now();
        const double cpuStart = ProcessCpuMs(), faultsStart = MinorFaults();
        if (page::LoadSDoc(*opened, path) != 0 || opened->GetObjectCount() != size)
          return state.SkipWithError("no open");
        const double openMs = Ms(start);
        if (openMs <= best.try_emplace("open_" + n, openMs).first->second) {
          // The processor time and faults of the open whose time is noted.
          best["open_" + n] = openMs;
          openCpuMs[size] = ProcessCpuMs() - cpuStart;
          openFaults[size] = MinorFaults() - faultsStart;
        }
      }
      page::SDoc& doc = *opened;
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
  for (const int size : kSizes) {
    state.counters["open_cpu_us_" + std::to_string(size)] = 1000 * openCpuMs[size] / size;
    state.counters["open_faults_a_shape_" + std::to_string(size)] = openFaults[size] / size;
  }
  state.counters["open_cpu_x10"] = openCpuMs[100000] / openCpuMs[10000];
  std::filesystem::remove_all(folder);
  page::SKeptPictures::Shared().Forget();
  platform::SetWorkerThreads(0);
}
BENCHMARK(BM_ShapeScale)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the export's memory beside Inkscape's ----------------------------------

// The same shapes as an SVG of the page's size in points (so Inkscape's
// 600 dpi is the same 10,666 x 8,533 pixels): rectangles and ellipses with
// their colours and 1-pixel lines.
std::string ShapesSvg(const page::SDoc& doc) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWindowWidth) +
                    "pt\" height=\"" + std::to_string(kWindowHeight) + "pt\" viewBox=\"0 0 " +
                    std::to_string(kWindowWidth) + " " + std::to_string(kWindowHeight) + "\">\n";
  const auto colour = [](platform::COLORREF c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return std::string(text);
  };
  char line[256];
  for (const auto& object : doc.Objects()) {
    const page::PropSCVal& p = object->placement;
    const std::string paint = "fill=\"" + colour(object->props2D.fillColor) + "\" stroke=\"" +
                              colour(object->props2D.lineColor) + "\" stroke-width=\"1\"/>\n";
    if (dynamic_cast<const page::SFigOval*>(object->fig.get()) != nullptr)
      std::snprintf(line, sizeof line, "<ellipse cx=\"%.3f\" cy=\"%.3f\" rx=\"%.3f\" ry=\"%.3f\" ", p.x, p.y,
                    p.width / 2, p.height / 2);
    else
      std::snprintf(line, sizeof line, "<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" ",
                    p.x - p.width / 2, p.y - p.height / 2, p.width, p.height);
    svg += line + paint;
  }
  return svg + "</svg>\n";
}

// A program run to its end: the peak of its resident memory as the kernel
// counts it (the whole process), its wall time, and whether it succeeded.
// The peak comes from GNU time, a small process of its own that starts the
// program: a program started straight from this large one would be given
// this one's peak (the kernel keeps the larger of the peaks across exec).
struct ProcessRun {
  double peakMB = 0, seconds = 0;
  bool ok = false;
};

ProcessRun RunProcess(const std::vector<std::string>& command, const std::filesystem::path& folder) {
  const std::string peakFile = (folder / "peak.txt").string();
  std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto start = Clock::now();
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {};
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return {};
  const double seconds = Ms(start) / 1e3;
  double kilobytes = 0;
  std::ifstream(peakFile) >> kilobytes;
  return {kilobytes / 1024.0, seconds, WIFEXITED(status) && WEXITSTATUS(status) == 0 && kilobytes > 0};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The 600 dpi PNG export of 1,000, 10,000 and 100,000 shapes as a user
// meets it, beside Inkscape's of the same shapes: each a process of its
// own that opens its file (our page file; the SVG) and writes the PNG, the
// two in turn for each size, three rounds, on the threads this runs on
// (ours takes 2 workers). Both sides pay the same: a whole process from
// its start under GNU time (/usr/bin/time), its peak resident memory as
// the kernel counts it (`_MB_`),
// and its wall time (`_s_`); medians of the rounds, and ours over
// Inkscape's (`mem_vs_inkscape_`, `time_vs_inkscape_`, with the least and
// the largest of the rounds).
//
//   taskset -c 4,5 build/bench/page_scale_bench --benchmark_filter=Inkscape
void BM_ExportMemoryBesideInkscape(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pennet-export-memory-bench";
  std::filesystem::create_directories(folder);
  const std::string width = std::to_string(kWindowWidth * 600 / 72), height = std::to_string(kWindowHeight * 600 / 72);
  for (const int size : kSizes) {
    const auto doc = ShapesPage(size);
    const std::string n = std::to_string(size);
    if (page::SaveSDoc(*doc, (folder / ("page" + n + ".z4g")).string()) != 0)
      return state.SkipWithError("the page is not saved");
    std::ofstream(folder / ("page" + n + ".svg")) << ShapesSvg(*doc);
  }
  std::map<std::string, std::vector<double>> runs;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round)
      for (const int size : kSizes) {
        const std::string n = std::to_string(size);
        const std::string page = (folder / ("page" + n)).string();
        const ProcessRun ours =
            RunProcess({PENNET_EXPORT_ONCE, page + ".z4g", page + "-ours.png", width, height, "600"}, folder);
        const ProcessRun theirs = RunProcess({"inkscape", "--export-type=png", "--export-dpi=600",
                                              "--export-filename=" + page + "-inkscape.png", page + ".svg"},
                                             folder);
        if (!ours.ok) return state.SkipWithError("our export failed (or /usr/bin/time is missing)");
        if (!theirs.ok) return state.SkipWithError("inkscape is missing or failed");
        runs["ours_MB_" + n].push_back(ours.peakMB);
        runs["inkscape_MB_" + n].push_back(theirs.peakMB);
        runs["ours_s_" + n].push_back(ours.seconds);
        runs["inkscape_s_" + n].push_back(theirs.seconds);
        runs["mem_vs_inkscape_" + n].push_back(ours.peakMB / theirs.peakMB);
        runs["time_vs_inkscape_" + n].push_back(ours.seconds / theirs.seconds);
      }
  }
  for (const auto& [name, values] : runs) {
    state.counters[name] = Median(values);
    if (name.rfind("_vs_") == std::string::npos) continue;
    state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
    state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ExportMemoryBesideInkscape)->Unit(benchmark::kSecond)->Iterations(1);

// Microseconds a shape of the iterations' time and processor time.
void NotePerShape(benchmark::State& state, int size, double wallMs, double cpuMs) {
  const double rounds = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["us_a_shape"] = 1000 * wallMs / rounds / size;
  state.counters["cpu_us_a_shape"] = 1000 * cpuMs / rounds / size;
}

// One of the steps above alone, repeated at one size (for a profile of it,
// or a steadier figure of it on a loaded machine): the redraw of the
// window with every picture of the first draw kept, or the page's open.
void BM_ShapeRedraw(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const int size = static_cast<int>(state.range(0));
  // Made and drawn first once for the size: the benchmark's later calls
  // of the same size redraw (with every picture kept) and nothing else.
  static int drawnSize = 0;
  static std::unique_ptr<page::SDoc> doc;
  static page::SView view;
  const platform::RECT window{0, 0, kWindowWidth, kWindowHeight};
  if (drawnSize != size) {
    doc = ShapesPage(size);
    page::SKeptPictures::Shared().Forget();
    view.zoom = 100;
    drawnSize = size;
    for (int draw = 0; draw < 2; ++draw)
      if (view.Draw(nullptr, *doc, window, page::kDrawScreen) != 0) return state.SkipWithError("no draw");
  }
  double wallMs = 0, cpuMs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const double cpuStart = ProcessCpuMs();
    if (view.Draw(nullptr, *doc, window, page::kDrawScreen) != 0) return state.SkipWithError("no redraw");
    cpuMs += ProcessCpuMs() - cpuStart;
    wallMs += Ms(start);
  }
  NotePerShape(state, size, wallMs, cpuMs);
  state.counters["kept"] = static_cast<double>(page::SKeptPictures::Shared().Count());
  platform::SetWorkerThreads(0);
}
BENCHMARK(BM_ShapeRedraw)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShapeOpen(benchmark::State& state) {
  platform::SetWorkerThreads(2);
  const int size = static_cast<int>(state.range(0));
  // Written once for the size, removed at the end of the program.
  static const struct Folder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "pennet-scale-bench-open";
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() { std::filesystem::remove_all(path); }
  } folder;
  const std::string path = (folder.path / ("page" + std::to_string(size) + ".z4g")).string();
  if (!std::filesystem::exists(path) && page::SaveSDoc(*ShapesPage(size), path) != 0)
    return state.SkipWithError("the page is not saved");
  double wallMs = 0, cpuMs = 0, faults = 0;
  for (auto _ : state) {
    auto doc = std::make_unique<page::SDoc>();
    const auto start = Clock::now();
    const double cpuStart = ProcessCpuMs(), faultsStart = MinorFaults();
    if (page::LoadSDoc(*doc, path) != 0 || doc->GetObjectCount() != size) return state.SkipWithError("no open");
    cpuMs += ProcessCpuMs() - cpuStart;
    faults += MinorFaults() - faultsStart;
    wallMs += Ms(start);
    state.PauseTiming();  // the page closed is not timed
    doc.reset();
    state.ResumeTiming();
  }
  NotePerShape(state, size, wallMs, cpuMs);
  state.counters["faults_a_shape"] =
      faults / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) / size;
  platform::SetWorkerThreads(0);
}
BENCHMARK(BM_ShapeOpen)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
