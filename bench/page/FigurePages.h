#pragma once
// The pages of 3D figures the benchmarks open: `figures` standard figures
// (240 × 320 each) on an A4 page at 72 dpi, five a row, rows overlapping.
// The benchmark target defines PENNET_FIGURE_DATA (the build's figure
// folder) and links pennet_page and pennet_facade.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "page/model/FigureService.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"

namespace pagebench {

inline constexpr int kFigurePageWidth = 595;  // A4 at 72 dpi
inline constexpr int kFigurePageHeight = 842;

// The program's 3D side, started once for the whole run.
inline void StartFiguresOnce() {
  static const bool started = [] {
    if (page::StartFigureService() != 0) std::fprintf(stderr, "the 3D side does not start\n");
    return true;
  }();
  (void)started;
}

// The page files a run wrote, removed when it ends.
struct WrittenPages {
  std::vector<int> figures;
  std::vector<std::filesystem::path> paths;
  ~WrittenPages() {
    std::error_code ignored;
    for (const std::filesystem::path& path : paths) std::filesystem::remove(path, ignored);
  }
};

// The page file of `figures` figures in the temporary folder, written once
// per count and run, under a name of the run's own (runs side by side
// would otherwise write one another's pages while they are read).
inline std::string FigurePageFile(int figures) {
  StartFiguresOnce();
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("pennet-figure-bench-" + std::to_string(getpid()) + "-" + std::to_string(figures) + ".pnt");
  static WrittenPages written;
  if (std::find(written.figures.begin(), written.figures.end(), figures) != written.figures.end())
    return path.string();
  page::SDoc doc;
  doc.SetPageSize(kFigurePageWidth, kFigurePageHeight);
  for (int i = 0; i < figures; ++i) {
    const double x = 60 + (i % 5) * 118, y = 160 + (i / 5) * 170;
    int result = 0;
    std::unique_ptr<page::SObj> object =
        page::SDoc::MakeFigureObjectFromFile(std::string(PENNET_FIGURE_DATA) + "/standard_figure.Z4H", {x, y}, result,
                                             false);
    if (!object) {
      std::fprintf(stderr, "the standard figure cannot be opened\n");
      return path.string();
    }
    doc.AddObject(std::move(object), -1, -1);
  }
  if (page::SaveSDoc(doc, path.string()) != 0) std::fprintf(stderr, "the page cannot be saved\n");
  written.figures.push_back(figures);
  written.paths.push_back(path);
  return path.string();
}

}  // namespace pagebench
